/*
 * Drives a real NoticeStack through a real store and checks what ends up on screen. A notice is
 * posted or dismissed on the store, the stack changes its items within that same call, and the
 * test reads their order, geometry, pixels or accessibility right after, without waiting for
 * events. Time comes from the store fixture's clock, advanced by hand, and fades are moved by
 * setting the animation's time. The Style singleton is the one state the tests share, so it is set
 * again before each of them.
 */
#include "app/chrome/notices/noticeitem.h"
#include "app/chrome/notices/noticestack.h"
#include "app/style/button.h"
#include "app/style/fonts.h"
#include "app/style/style.h"
#include "tests/support/storefixture.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Stands in for the window: the app background under a notice stack.
class Window : public QWidget
{
public:
    // The height matters to the expected positions: with a margin of 24 the lowest notice ends at
    // 700 - 24 = 676.
    Window() { resize(1000, 700); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Style::color(ColorToken::BgApp));
    }
};

// A dialog scrim opened after the stack, as the frame opens dialogs while notices show.
class Scrim : public QWidget
{
public:
    // Qt puts a new child above its older siblings, so a scrim made after the stack covers it
    // unless the stack raises itself again. A child added to a visible parent also stays hidden
    // until show() is called.
    explicit Scrim(QWidget *parent)
        : QWidget(parent)
    {
        // Taken once: the scrim does not follow a later resize of its parent.
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The alpha 0x52 is 82 of 255, about a third, so the background still shows through and a
        // shadow can be told from the plain scrim.
        QPainter(this).fillRect(rect(), QColor(0x0a, 0x10, 0x1e, 0x52));
    }
};

// The member order matters. The stack needs the store and the window, so it is built last and
// destroyed first, which takes it out of the window's children. Were the window destroyed before
// it, the window would try to delete a member as its child.
struct Fixture
{
    Test::StoreFixture store;
    Window window;
    NoticeStack stack{store.store, &window};

    // Returns the id the store gave the notice, which is also the key for stack.item(). A duration
    // of 0 keeps the notice until it is dismissed.
    int notify(NoticeTone tone, const QString &text, qint64 durationMs = NOTICE_DURATION_MS)
    {
        return store.store.notify(tone, text, durationMs);
    }
    // Ids in the stack's own order, oldest first. An item that is still fading out is counted too.
    QList<int> ids() const
    {
        QList<int> ids;
        for (const NoticeItem *item : stack.items())
            ids.append(item->noticeId());
        return ids;
    }
    // The window must be an ancestor of the widget, as mapTo() requires. QRect's bottom() and
    // right() are the last pixel inside, hence the + 1 and - 1 in the checks that use this.
    QRect inWindow(const QWidget *w) const
    {
        return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
    }
};

// Sum of the differences of the three channels, from 0 to 765, with alpha left out. For example
// (10, 20, 30) against (12, 15, 30) gives 2 + 5 + 0 = 7.
int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
           + std::abs(a.blue() - b.blue());
}

// The closest any pixel of the area comes to the colour.
int nearest(const QImage &image, const QRect &area, const QColor &colour)
{
    // The largest distance there is, so an empty area gives 765 and fails a closeness check.
    int best = 3 * 255;
    // Both bounds are inclusive because bottom() and right() name the last row and column. The
    // area has to lie inside the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::min(best, colourDistance(image.pixelColor(x, y), colour));
    }
    return best;
}

// Long enough to fill three lines at the column's full width; the height expected in longTextWraps
// depends on it.
const QString LONG_TEXT
    = u"開けませんでした：ファイル「第三幕・港町の朝と手紙の行方について（改稿版）."
      u"kasumiba」は別のプログラムが使用中のため読み込めませんでした。"_s;

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row.
// Each run builds its own store, window and stack, so ids start at 1 again.
class tst_NoticeStack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure here keeps all the tests from running, which is wanted: the exact heights and
    // widths below hold only for the embedded fonts.
    void initTestCase();
    void init();
    void showsTextToneAndCloseButton_data();
    void showsTextToneAndCloseButton();
    void closeButtonDismissesInStore();
    void timedNoticesGo_data();
    void timedNoticesGo();
    void oldestOnTopAtBottomLeft();
    void itemsKeepIdentity();
    void longTextWraps();
    void shortTextStaysOnOneLine_data();
    void shortTextStaysOnOneLine();
    void drawnAboveDialog();
    void motion_data();
    void motion();
    void windowGoesFirst_data();
    void windowGoesFirst();
};

void tst_NoticeStack::initTestCase()
{
    QVERIFY(registerEmbeddedFonts());
}

// Runs before each test and each data row, so a row that turned motion on cannot affect the next.
// With reduced motion, items stand in place at once and leave at once, which the geometry checks
// rely on.
void tst_NoticeStack::init()
{
    Style::instance().setReducedMotion(true);
    Style::instance().setFamily(Family::Light);
}

void tst_NoticeStack::showsTextToneAndCloseButton_data()
{
    QTest::addColumn<NoticeTone>("tone");
    QTest::addColumn<QString>("toneClass");
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<ColorToken>("colour");
    QTest::newRow("info") << NoticeTone::Info << u"tone-info"_s << Icon::Dot << 10
                          << ColorToken::SemanticInfo;
    QTest::newRow("success") << NoticeTone::Success << u"tone-success"_s << Icon::Check << 16
                             << ColorToken::SemanticSuccess;
    QTest::newRow("danger") << NoticeTone::Danger << u"tone-danger"_s << Icon::Warning << 16
                            << ColorToken::SemanticDanger;
}

void tst_NoticeStack::showsTextToneAndCloseButton()
{
    QFETCH(NoticeTone, tone);
    QFETCH(QString, toneClass);
    QFETCH(Icon, icon);
    QFETCH(int, iconSize);
    QFETCH(ColorToken, colour);

    Fixture f;
    f.window.show();
    // The window is already shown, so it is the stack itself that stays hidden while it has no
    // notices.
    QVERIFY(!f.stack.isVisible());
    const int id = f.notify(tone, u"保存しました：第一幕.kasumiba"_s);
    NoticeItem *item = f.stack.item(id);
    QVERIFY(item);
    QVERIFY(item->isVisible());
    QCOMPARE(item->objectName(), u"notice"_s);
    QCOMPARE(item->property("toneClass").toString(), toneClass);
    QCOMPARE(item->text(), u"保存しました：第一幕.kasumiba"_s);
    QCOMPARE(NoticeItem::toneIcon(tone), icon);
    QCOMPARE(NoticeItem::toneIconSize(tone), iconSize);

    IconButton *close = item->closeButton();
    QCOMPARE(close->objectName(), u"icon-btn"_s);
    QCOMPARE(close->accessibleName(), u"閉じる"_s);
    QCOMPARE(close->lineIcon(), Icon::Close);
    QCOMPARE(close->iconPixelSize(), 14);
    QCOMPARE(close->size(), QSize(30, 30));

    QCOMPARE(f.stack.objectName(), u"notices"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(&f.stack)->role(), QAccessible::StatusBar);
    QAccessibleInterface *text = nullptr;
    QAccessibleInterface *itemAccess = QAccessible::queryAccessibleInterface(item);
    // Looks the text up by role, so the order of the item's accessible children does not matter.
    for (int i = 0; i < itemAccess->childCount(); ++i) {
        if (itemAccess->child(i)->role() == QAccessible::StaticText)
            text = itemAccess->child(i);
    }
    QVERIFY(text);
    QCOMPARE(text->text(QAccessible::Name), item->text());

    // The icon is drawn in the tone's colour left of the text; only a danger border is red.
    const QImage shot = item->grab().toImage();
    // As wide as the icon and as high as the item, so only the icon's horizontal place is fixed:
    // 12 to 21 for the 10-pixel dot, 12 to 27 for the others.
    const QRect iconArea(12, 0, iconSize, item->height());
    // Smoothed edges blend the icon's pixels with what lies behind, so one pixel within 40 of the
    // colour, summed over the channels, is enough.
    QVERIFY2(nearest(shot, iconArea, Style::color(colour)) < 40,
             "no pixel of the icon in the tone's colour");
    const QColor edge = shot.pixelColor(0, item->height() / 2);
    const bool reddish = edge.red() > edge.green() + 40;
    QCOMPARE(reddish, tone == NoticeTone::Danger);
}

void tst_NoticeStack::closeButtonDismissesInStore()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Duration 0, so only the click can take this one away.
    const int first
        = f.notify(NoticeTone::Danger, u"保存できませんでした：ディスクがいっぱいです"_s, 0);
    const int second
        = f.notify(NoticeTone::Info, u"カードを削除しました（Ctrl+Z で元に戻せます）"_s);

    NoticeItem *item = f.stack.item(first);
    QTest::mouseClick(item->closeButton(), Qt::LeftButton);
    QCOMPARE(f.store.state().notices.size(), 1);
    QCOMPARE(f.store.state().notices.first().id, second);
    QCOMPARE(f.ids(), QList<int>{second});
    QVERIFY(!f.stack.item(first));
    // The clicked item goes once its click has returned.
    QPointer<NoticeItem> gone(item);
    // The item has left the stack but is still alive here, because its own button was handling the
    // click. The test does not return to an event loop, so the deferred deletion has to be
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gone);

    f.store.store.dismissNotice(second);
    QVERIFY(f.stack.items().isEmpty());
    QVERIFY(!f.stack.isVisible());
}

void tst_NoticeStack::timedNoticesGo_data()
{
    QTest::addColumn<NoticeTone>("tone");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("info, default") << NoticeTone::Info << qint64(NOTICE_DURATION_MS);
    // Shows that the time belongs to the notice and not to its tone: a danger notice goes too when
    // given a duration.
    QTest::newRow("danger, 5 s") << NoticeTone::Danger << qint64(5000);
    QTest::newRow("success, 6 s") << NoticeTone::Success << qint64(6000);
    QTest::newRow("sticky") << NoticeTone::Danger << qint64(0);
}

void tst_NoticeStack::timedNoticesGo()
{
    QFETCH(NoticeTone, tone);
    QFETCH(qint64, duration);
    Fixture f;
    f.window.show();
    const int id = f.notify(tone, u"通知"_s, duration);
    const int sticky = f.notify(NoticeTone::Danger, u"閉じるまで残る"_s, 0);
    if (duration == 0) {
        // A whole day, 86,400,000 ms, still removes neither notice.
        f.store.time.advance(24 * 3600 * 1000);
        QCOMPARE(f.ids(), (QList<int>{id, sticky}));
        return;
    }
    // One millisecond short of the duration both notices stand; the next one removes the timed
    // notice and leaves the sticky one, so the limit is exact.
    f.store.time.advance(duration - 1);
    QCOMPARE(f.ids(), (QList<int>{id, sticky}));
    f.store.time.advance(1);
    QCOMPARE(f.ids(), QList<int>{sticky});
}

void tst_NoticeStack::oldestOnTopAtBottomLeft()
{
    Fixture f;
    f.window.show();
    f.notify(NoticeTone::Success, u"保存しました：a.kasumiba"_s);
    f.notify(NoticeTone::Info, u"カードを削除しました（Ctrl+Z で元に戻せます）"_s);
    f.notify(NoticeTone::Danger, u"開けませんでした：見つかりません"_s, 6000);
    QCOMPARE(f.ids(), (QList<int>{1, 2, 3}));

    // Worked from below: the newest item spans 630 to 675, the one above it 576 to 621, and 630 -
    // 621 - 1 = 8.
    const QList<NoticeItem *> items = f.stack.items();
    for (int i = 0; i + 1 < items.size(); ++i)
        QCOMPARE(f.inWindow(items[i + 1]).top() - f.inWindow(items[i]).bottom() - 1, 8);
    const QRect newest = f.inWindow(items.last());
    QCOMPARE(newest.bottom() + 1, f.window.height() - 24);
    for (NoticeItem *item : items) {
        QCOMPARE(f.inWindow(item).left(), 24);
        QCOMPARE(item->width(), items.first()->width()); // the column's width
        QCOMPARE(item->height(), 46); // one line: 30-pixel button and 8 pixels above and below
    }

    // The column follows the window's bottom edge.
    f.window.resize(1200, 500);
    QCOMPARE(f.inWindow(f.stack.items().last()).bottom() + 1, 500 - 24);
}

void tst_NoticeStack::itemsKeepIdentity()
{
    Fixture f;
    f.window.show();
    f.notify(NoticeTone::Info, u"一"_s, 0);
    f.notify(NoticeTone::Info, u"二"_s, 0);
    f.notify(NoticeTone::Info, u"三"_s, 0);
    // Pointers are kept so that the checks below fail if the stack rebuilds an item for a notice
    // that never left.
    const QList<NoticeItem *> before = f.stack.items();

    f.store.store.dismissNotice(2);
    QCOMPARE(f.stack.items(), (QList<NoticeItem *>{before[0], before[2]}));
    QCOMPARE(f.inWindow(before[2]).top() - f.inWindow(before[0]).bottom() - 1, 8);

    f.notify(NoticeTone::Success, u"四"_s, 0);
    QCOMPARE(f.stack.items().mid(0, 2), (QList<NoticeItem *>{before[0], before[2]}));
    // The id of a dismissed notice is not given out again: the fourth notice is 4, although 2 is
    // free.
    QCOMPARE(f.ids(), (QList<int>{1, 3, 4}));

    // Dismissing what is already gone changes nothing.
    f.store.store.dismissNotice(2);
    QCOMPARE(f.ids(), (QList<int>{1, 3, 4}));
}

// The column is as wide as its widest item, up to 420 pixels, so a long notice also widens the
// short one above it. Its three lines take 3 × 19.5 = 58.5 pixels, and with 16 of padding that is
// 74.5, rounded up to 75.
void tst_NoticeStack::longTextWraps()
{
    Fixture f;
    f.window.show();
    const int shortId = f.notify(NoticeTone::Info, u"短い"_s, 0);
    QVERIFY(f.stack.item(shortId)->width() < 420);
    const int shortHeight = f.stack.item(shortId)->height();

    const int longId = f.notify(NoticeTone::Danger, LONG_TEXT, 0);
    NoticeItem *item = f.stack.item(longId);
    QCOMPARE(item->width(), 420);
    // Three lines of 19.5 pixels with 8 pixels above and below.
    QCOMPARE(item->height(), 75);
    QVERIFY(item->height() > shortHeight);
    QCOMPARE(f.stack.item(shortId)->width(), 420);
    const QRect close = f.inWindow(item->closeButton());
    QCOMPARE(close.right() + 1, f.inWindow(item).right() + 1 - 8);

    // A window narrower than the limit leaves the column 24 pixels inside it.
    f.window.resize(300, 600);
    QCOMPARE(item->width(), 300 - 24);
}

void tst_NoticeStack::shortTextStaysOnOneLine_data()
{
    QTest::addColumn<NoticeTone>("tone");
    QTest::addColumn<QString>("text");
    // Texts that wrapped their last word while far narrower than the column's limit.
    QTest::newRow("plot 4") << NoticeTone::Success << u"保存しました：プロット 4"_s;
    QTest::newRow("plot 14") << NoticeTone::Success << u"保存しました：プロット 14"_s;
    QTest::newRow("year") << NoticeTone::Success << u"保存しました：夏祭り 2024"_s;
    QTest::newRow("digits") << NoticeTone::Info << u"4444"_s;
    QTest::newRow("latin") << NoticeTone::Danger << u"開けませんでした：harbour.kasumiba"_s;
}

void tst_NoticeStack::shortTextStaysOnOneLine()
{
    QFETCH(NoticeTone, tone);
    QFETCH(QString, text);
    Fixture f;
    f.window.show();
    NoticeItem *item = f.stack.item(f.notify(tone, text, 0));
    // Below the limit, the width cannot be what forces a wrap. A second line would make the item 2
    // × 19.5 + 16 = 55 pixels high instead of 46.
    QVERIFY(item->width() < NOTICE_STACK_MAX_WIDTH);
    QCOMPARE(item->height(), 46);
}

void tst_NoticeStack::drawnAboveDialog()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const int id = f.notify(NoticeTone::Danger, u"保存できませんでした：権限がありません"_s, 0);
    auto *scrim = new Scrim(&f.window);
    scrim->show();

    NoticeItem *item = f.stack.item(id);
    const QRect place = f.inWindow(item);
    QWidget *hit = f.window.childAt(place.center());
    // childAt() gives the deepest widget at the point, which may be a part of the item.
    QVERIFY(hit == item || item->isAncestorOf(hit));
    // The notice's body is painted over the scrim, its shadow too.
    const QImage shot = f.window.grab().toImage();
    // Three pixels down is inside the 8-pixel padding, and 40 pixels in is past the icon, so no
    // glyph can colour this pixel.
    QCOMPARE(shot.pixelColor(place.left() + 40, place.top() + 3),
             Style::color(ColorToken::BgOverlay));
    const QColor below = shot.pixelColor(place.center().x(), place.bottom() + 10);
    // The same column of pixels near the window's top, far from the notice: background and scrim
    // alone, to compare the shadow with.
    const QColor scrimOnly = shot.pixelColor(place.center().x(), 20);
    QVERIFY2(below.lightness() < scrimOnly.lightness(), "the shadow is hidden under the scrim");

    // The gaps of the column do not catch presses meant for what lies below.
    f.notify(NoticeTone::Info, u"二つ目"_s, 0);
    // The second notice has pushed the first one up, so its bottom is read again instead of taken
    // from the earlier rectangle.
    const QRect gap(place.left(), f.inWindow(item).bottom() + 1, place.width(), 8);
    QCOMPARE(f.window.childAt(gap.center()), scrim);
}

void tst_NoticeStack::motion_data()
{
    QTest::addColumn<bool>("reduced");
    QTest::newRow("motion") << false;
    QTest::newRow("reduced motion") << true;
}

void tst_NoticeStack::motion()
{
    QFETCH(bool, reduced);
    Style::instance().setReducedMotion(reduced);
    Fixture f;
    f.window.show();
    const int id = f.notify(NoticeTone::Success, u"保存しました：b.kasumiba"_s, 0);
    NoticeItem *item = f.stack.item(id);
    // Found by type among the item's children. With reduced motion none is made at all.
    auto *animation = item->findChild<QVariantAnimation *>();
    const QRect rest(24, f.window.height() - 24 - 46, item->width(), 46);
    if (reduced) {
        QVERIFY(!animation);
        QCOMPARE(item->presence(), 1.0);
        QCOMPARE(f.inWindow(item), rest);
        f.store.store.dismissNotice(id);
        QVERIFY(f.stack.items().isEmpty());
        return;
    }
    QVERIFY(animation);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    // Setting the time by hand makes the start and end states exact, whatever the speed of the
    // machine.
    animation->setCurrentTime(0);
    QCOMPARE(item->presence(), 0.0);
    QVERIFY(item->graphicsEffect());
    QCOMPARE(f.inWindow(item), rest.translated(0, 8)); // rises into place
    animation->setCurrentTime(animation->duration());
    QCOMPARE(item->presence(), 1.0);
    // The effect is there only while the item fades; at rest it is removed.
    QVERIFY(!item->graphicsEffect());
    QCOMPARE(f.inWindow(item), rest);

    // Leaving, it fades where it stands and goes at the end; the store is already done with it.
    f.store.store.dismissNotice(id);
    QVERIFY(f.store.state().notices.isEmpty());
    QCOMPARE(f.stack.items(), QList<NoticeItem *>{item});
    QVERIFY(item->isLeaving());
    // The same animation object serves for arriving and for leaving.
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    animation->setCurrentTime(animation->duration());
    QVERIFY(f.stack.items().isEmpty());
}

void tst_NoticeStack::windowGoesFirst_data()
{
    QTest::addColumn<bool>("reduced");
    QTest::newRow("at rest") << true;
    QTest::newRow("while fading") << false;
}

// Here the stack is on the heap as the window's child, so deleting the window deletes it, while
// the store lives on. Without reduced motion the dismissed notice is still fading at that moment,
// hence two items instead of one.
void tst_NoticeStack::windowGoesFirst()
{
    // The frame's teardown deletes the window with the stack, its items and their shadows in it.
    QFETCH(bool, reduced);
    Style::instance().setReducedMotion(reduced);
    Test::StoreFixture store;
    auto *window = new Window;
    auto *stack = new NoticeStack(store.store, window);
    window->show();
    store.store.notify(NoticeTone::Info, u"一"_s, 0);
    store.store.notify(NoticeTone::Danger, u"二"_s, 0);
    store.store.dismissNotice(1);
    QCOMPARE(stack->items().size(), reduced ? 1 : 2);
    delete window;
    // Posting a notice and letting it expire changes the store twice after the stack is gone. A
    // connection left behind would call into a deleted object here.
    store.store.notify(NoticeTone::Info, u"三"_s);
    store.time.advance(NOTICE_DURATION_MS);
}

// Creates the QApplication the widgets need and runs the slots. The moc file has to be included
// below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_NoticeStack)
#include "tst_noticestack.moc"
