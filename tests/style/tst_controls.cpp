/*
 * Drives the styled controls with synthetic mouse, key, focus and resize events, then reads back
 * their sizes, colours and state, and in a few cases the pixels they paint. The tests share the
 * process-wide Style object, which init() puts back to the light family with motion on before
 * every test run, so a test may change either setting and leave it changed. Most expected colours
 * are asked of Style at the moment of comparison and so follow the active family, while hex
 * literals pin single palette values. Animations are stepped by hand or cut short by reduced
 * motion, so no result depends on elapsed time.
 */
#include "app/style/button.h"
#include "app/style/chipselect.h"
#include "app/style/labels.h"
#include "app/style/narrow.h"
#include "app/style/segmented.h"
#include "app/style/spinner.h"
#include "app/style/style.h"
#include "app/style/swatch.h"
#include "app/style/switch.h"
#include "app/style/tagchip.h"
#include "app/style/textfield.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Delivers the enter event directly, so the hover state can be read on the next line. The real
// pointer does not move and no leave event is sent here, so callers treat the control as hovered
// for the rest of the test.
void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

// A shown, active window to hold controls, so that focus and painting behave as on screen.
struct Window
{
    // Parent of the controls under test. Controls on the stack must be declared after the Window:
    // they are then destroyed first and detach themselves, whereas a parent going first would try
    // to delete them.
    QWidget widget;
    Window()
    {
        widget.resize(400, 200);
        widget.show();
        // Keyboard focus belongs to the active window, so without this the checks on hasFocus()
        // and focusWidget() could fail.
        QApplication::setActiveWindow(&widget);
    }
};

// Source-over blending of a translucent colour on an opaque one; the result is opaque. Black at
// alpha 0.1 over white gives 0 × 0.1 + 1 × 0.9 = 0.9 in each channel, about 230 of 255.
QColor over(const QColor &top, const QColor &bottom)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Compares channel by channel and ignores alpha. The limit is inclusive: with the default of 3, a
// red of 100 matches 103 but not 104, which leaves room for rounding when colours are blended and
// painted.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// slot ending in _data supplies the rows for the slot of the same name without the suffix, and
// init() runs again before each row.
class tst_Controls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void buttonLooks();
    void disabledButtonHasNoHoverAndNoPointer();
    void iconButtonNamesAndStates();
    void keyboardFocusShowsOutline();
    void outlineOnlyAfterKeyboardUse_data();
    void outlineOnlyAfterKeyboardUse();
    void segmentFocusReachesPastTrough();
    void tokenAliasInScope();
    void switchToggles();
    void disabledSwitchIgnoresClicks();
    void switchMovesOverTime();
    void segmentedControlEmitsChoice();
    void segmentedControlWithoutChoice();
    void swatchRows();
    void swatchLabelsAndContent();
    void textFieldFocusLook();
    void textAreaGrowsWithText();
    void spinnerTurnsUnlessMotionReduced();
    void familySwitchRepaintsInNewColours();
    void narrowLayout_data();
    void narrowLayout();
    void narrowWatcher();
    void tagChipsAndCategoryChoices();
};

void tst_Controls::init()
{
    // Needed because some tests, such as tokenAliasInScope(), end in the dark family, and the next
    // one would start there.
    Style::instance().setFamily(Family::Light);
    Style::instance().setReducedMotion(false);
}

void tst_Controls::buttonLooks()
{
    Window w;
    Button ghost(u"ファイル"_s, Button::Look::Ghost, &w.widget);
    QCOMPARE(ghost.sizeHint().height(), 34);
    QCOMPARE(ghost.textColor(), Style::color(ColorToken::TextSub));
    QCOMPARE(ghost.backgroundColor().alpha(), 0);
    hover(&ghost);
    QCOMPARE(ghost.textColor(), Style::color(ColorToken::TextMain));
    QCOMPARE(ghost.backgroundColor(), Style::color(ColorToken::BgHover));
    // The button is still hovered here, so this also fixes the precedence: the "on" background
    // wins over the hover background.
    ghost.setOn(true);
    QCOMPARE(ghost.backgroundColor(), Style::color(ColorToken::BgPressed));

    Button primary(u"保存"_s, Button::Look::Primary, &w.widget);
    const QColor brand = Style::color(ColorToken::BrandPrimary);
    QCOMPARE(primary.backgroundColor(), brand);
    QCOMPARE(primary.textColor(), Style::color(ColorToken::TextOnBrand));
    hover(&primary);
    QCOMPARE(primary.backgroundColor(), brightness(brand, 1.06));
    // Pressed wins over hovered, and its factor applies to the plain brand colour: the result is
    // brand × 0.96, not the hovered 1.06 shade darkened further.
    primary.setDown(true);
    QCOMPARE(primary.backgroundColor(), brightness(brand, 0.96));

    Button danger(u"削除"_s, Button::Look::Danger, &w.widget);
    QCOMPARE(danger.textColor(), Style::color(ColorToken::SemanticDanger));
    hover(&danger);
    QColor tint = Style::color(ColorToken::SemanticDanger);
    // Hovering a danger button fills it with its own text colour at one tenth opacity; the text
    // itself stays as it was.
    tint.setAlphaF(0.1f);
    QCOMPARE(danger.backgroundColor(), tint);
    QCOMPARE(danger.textColor(), Style::color(ColorToken::SemanticDanger));

    // The icon sits 6 pixels before the text inside 12 pixels of padding.
    Button withIcon(u"削除"_s, Button::Look::Danger, &w.widget);
    // Measured on the same button before it gets its icon, so the text width, which depends on the
    // font, cancels out. What remains is the 18 pixel icon and the 6 pixel gap.
    const int textOnly = withIcon.sizeHint().width();
    withIcon.setLineIcon(Icon::Trash);
    QCOMPARE(withIcon.sizeHint().width(), textOnly + 18 + 6);
}

void tst_Controls::disabledButtonHasNoHoverAndNoPointer()
{
    Window w;
    Button button(u"保存"_s, Button::Look::Primary, &w.widget);
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    button.setEnabled(false);
    // The event is sent straight to the disabled button, so the button itself has to refuse the
    // hover. Its background stays the plain brand colour rather than the 1.06 shade.
    hover(&button);
    QVERIFY(!button.isHovered());
    QCOMPARE(button.backgroundColor(), Style::color(ColorToken::BrandPrimary));
    QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
}

void tst_Controls::iconButtonNamesAndStates()
{
    Window w;
    IconButton button(Icon::Keyboard, u"ショートカット一覧"_s, u"ショートカット一覧 (?)"_s,
                      &w.widget);
    QCOMPARE(button.size(), QSize(30, 30));
    QCOMPARE(button.accessibleName(), u"ショートカット一覧"_s);
    QCOMPARE(button.toolTip(), u"ショートカット一覧 (?)"_s);
    QCOMPARE(button.iconColor(), Style::color(ColorToken::TextSub));
    button.setOn(true);
    QCOMPARE(button.iconColor(), Style::color(ColorToken::TextMain));

    // An empty tooltip stays empty; the accessible name is not used in its place.
    IconButton unnamedTip(Icon::Close, u"閉じる"_s, {}, &w.widget);
    QVERIFY(unnamedTip.toolTip().isEmpty());
}

void tst_Controls::keyboardFocusShowsOutline()
{
    Window w;
    // These buttons belong to the window, which is already visible. Children added after that stay
    // hidden until shown themselves, hence the show() calls below.
    auto *first = new Button(u"A"_s, Button::Look::Ghost, &w.widget);
    auto *second = new Button(u"B"_s, Button::Look::Ghost, &w.widget);
    first->move(40, 40);
    second->move(200, 40);
    first->show();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));

    // Starts from focus given by the mouse, which must not draw an outline, so that the outline
    // seen later can only come from the key press.
    second->setFocus(Qt::MouseFocusReason);
    QVERIFY(second->hasFocus());
    QVERIFY(!second->showsFocusOutline());

    // Focus by keyboard: Shift+Tab back from the second button.
    QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), first);
    QVERIFY(first->showsFocusOutline());
    QVERIFY(!second->showsFocusOutline());
    // Outside the button: the gap ring at 1 pixel, the outline at 3.
    const QImage shot = w.widget.grab().toImage();
    // The leftmost pixel column of the button, at x = 40. The samples are therefore at x = 39 for
    // the gap and x = 37 for the outline. Both lie outside the button's own rectangle, which is
    // why the whole window is grabbed. Using widget coordinates as image pixels relies on a device
    // pixel ratio of 1.
    const QPoint edge(first->x(), first->y() + first->height() / 2);
    QVERIFY(near(shot.pixelColor(edge - QPoint(1, 0)), Style::color(ColorToken::StateFocusGap)));
    QVERIFY(near(shot.pixelColor(edge - QPoint(3, 0)), Style::color(ColorToken::StateFocus)));

    second->setFocus(Qt::MouseFocusReason);
    QVERIFY(!first->showsFocusOutline());
    const QImage after = w.widget.grab().toImage();
    // The wide tolerance makes this negative check stricter: some channel must differ by more than
    // 40, so a faint remnant of the outline would still fail.
    QVERIFY(!near(after.pixelColor(edge - QPoint(3, 0)), Style::color(ColorToken::StateFocus), 40));
}

void tst_Controls::outlineOnlyAfterKeyboardUse_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("clicked") << false;
    QTest::newRow("pressed with Space") << true;
}

void tst_Controls::outlineOnlyAfterKeyboardUse()
{
    // A button that hides itself when pressed: Qt moves the focus on "by Tab", whatever pressed.
    QFETCH(bool, byKey);
    Window w;
    auto *first = new Button(u"A"_s, Button::Look::Ghost, &w.widget);
    auto *second = new Button(u"B"_s, Button::Look::Ghost, &w.widget);
    second->move(200, 40);
    first->show();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    // Hiding the focused button makes Qt pass the focus to the next one in the tab chain, with the
    // same focus reason in both rows.
    connect(first, &Button::clicked, first, &QWidget::hide);
    if (byKey) {
        // Puts the focus on the second button first, so that Shift+Tab has somewhere to go back
        // from and lands on the first.
        second->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Space);
    } else {
        QTest::mouseClick(first, Qt::LeftButton);
    }
    QVERIFY(first->isHidden());
    QCOMPARE(QApplication::focusWidget(), second);
    // Both rows end with the same button focused and differ only in the outline. The control
    // therefore has to go by the kind of input used last, as the focus reason alone cannot tell
    // the rows apart.
    QCOMPARE(second->showsFocusOutline(), byKey);
}

void tst_Controls::segmentFocusReachesPastTrough()
{
    Window w;
    auto *seg = new SegmentedControl(SegmentedControl::Variant::Two,
                                     {{u"a"_s, u"この接続"_s}, {u"b"_s, u"すべて"_s}}, &w.widget);
    seg->move(50, 50);
    seg->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    SegmentItem *first = seg->segment(u"a"_s);
    QTest::keyClick(&w.widget, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), first);
    QVERIFY(first->showsFocusOutline());
    // The outline lies 2 to 4 pixels round the segment, which is 3 pixels inside the trough.
    const QImage shot = w.widget.grab().toImage();
    // The trough starts at x = 50 and the segment at 53, so the pixel at x = 49 is outside the
    // control yet 3 to 4 pixels from the segment, within the outline's band. An outline clipped to
    // the control would leave this pixel unpainted.
    const QPoint outside(seg->x() - 1, seg->y() + seg->height() / 2);
    QVERIFY(near(shot.pixelColor(outside), Style::color(ColorToken::StateFocus)));

    // Moving the control carries the outline along.
    seg->move(120, 90);
    const QImage moved = w.widget.grab().toImage();
    QVERIFY(near(moved.pixelColor(seg->x() - 1, seg->y() + seg->height() / 2),
                 Style::color(ColorToken::StateFocus)));
}

void tst_Controls::tokenAliasInScope()
{
    Window w;
    QWidget bar(&w.widget);
    // Within the bar and its children, a request for TextSub is answered with TextMain. Widgets
    // outside the bar keep the normal colour, as the third button shows.
    Style::setTokenAlias(&bar, ColorToken::TextSub, ColorToken::TextMain);
    Button inside(u"ファイル"_s, Button::Look::Ghost, &bar);
    IconButton icon(Icon::Sun, u"背景の光の強さ"_s, u"背景の光の強さ"_s, &bar);
    Button outside(u"ファイル"_s, Button::Look::Ghost, &w.widget);
    QCOMPARE(inside.textColor(), Style::color(ColorToken::TextMain));
    QCOMPARE(icon.iconColor(), Style::color(ColorToken::TextMain));
    QCOMPARE(outside.textColor(), Style::color(ColorToken::TextSub));
    // The alias maps token to token, not to a fixed colour, so after the switch the same alias
    // yields the dark family's TextMain.
    Style::instance().setFamily(Family::Dark);
    QCOMPARE(inside.textColor(), QColor(u"#f2f0f5"_s));
}

void tst_Controls::switchToggles()
{
    Window w;
    Switch sw(u"無効"_s, &w.widget);
    QVERIFY(QAccessible::queryAccessibleInterface(&sw));
    QCOMPARE(QAccessible::queryAccessibleInterface(&sw)->role(), QAccessible::CheckBox);
    QCOMPARE(QAccessible::queryAccessibleInterface(&sw)->text(QAccessible::Name), u"無効"_s);
    // With reduced motion the knob jumps to its end position, so its progress can be read as 1.0
    // straight after the click.
    Style::instance().setReducedMotion(true);
    QSignalSpy toggled(&sw, &QAbstractButton::toggled);
    // The label is part of the switch: clicking it toggles too.
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(sw.width() - 4, sw.height() / 2));
    QVERIFY(sw.isChecked());
    QCOMPARE(sw.knobProgress(), 1.0);
    QTest::keyClick(&sw, Qt::Key_Space);
    QVERIFY(!sw.isChecked());
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(sw.trackRect().size(), QSizeF(34, 20));
}

void tst_Controls::disabledSwitchIgnoresClicks()
{
    Window w;
    Switch sw(u"無効"_s, &w.widget);
    sw.setEnabled(false);
    // Aimed at the middle of the track, so the click cannot have failed merely by missing the
    // control.
    QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.trackRect().center().toPoint());
    QTest::keyClick(&sw, Qt::Key_Space);
    QVERIFY(!sw.isChecked());
    QCOMPARE(sw.knobProgress(), 0.0);
}

void tst_Controls::switchMovesOverTime()
{
    Window w;
    Switch sw(u"無効"_s, &w.widget);
    sw.show();
    sw.setChecked(true);
    // Set from outside (the store's value) the knob glides too. The animation's clock is
    // stepped by hand, so nothing waits for real time.
    auto *glide = sw.findChild<QVariantAnimation *>();
    QVERIFY(glide);
    QCOMPARE(glide->duration(), 150);
    // The switch already counts as checked, but the knob has not left its start: the state changes
    // at once and only the drawing follows.
    QCOMPARE(sw.knobProgress(), 0.0);
    // 75 of 150 milliseconds is half the way, and the knob must be at exactly 0.5 there.
    // setCurrentTime() updates the value synchronously, without an event loop.
    glide->setCurrentTime(75);
    QCOMPARE(sw.knobProgress(), 0.5);
    glide->setCurrentTime(150);
    QCOMPARE(sw.knobProgress(), 1.0);
}

void tst_Controls::segmentedControlEmitsChoice()
{
    Window w;
    // Each entry gives a key, a label, an icon and a tooltip. The key is what activated() carries
    // and what segment() and currentKey() work with.
    SegmentedControl seg(SegmentedControl::Variant::Theme,
                         {{u"morning"_s, u"朝"_s, {}, u"Morning"_s},
                          {u"day"_s, u"昼"_s, {}, u"Day"_s},
                          {u"evening"_s, u"夕"_s, {}, u"Evening"_s},
                          {u"night"_s, u"夜"_s, {}, u"Night"_s}},
                         &w.widget);
    seg.setAccessibleName(u"テーマ"_s);
    seg.setCurrentKey(u"day"_s);
    seg.show();
    QSignalSpy activated(&seg, &SegmentedControl::activated);
    SegmentItem *night = seg.segment(u"night"_s);
    QCOMPARE(night->width(), 34);
    QCOMPARE(night->height(), 28);
    QCOMPARE(night->toolTip(), u"Night"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(night)->role(), QAccessible::RadioButton);
    QTest::mouseClick(night, Qt::LeftButton);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), u"night"_s);
    QCOMPARE(seg.currentKey(), u"night"_s);
    QCOMPARE(night->textColor(), Style::color(ColorToken::TextMain));
    QCOMPARE(seg.segment(u"day"_s)->textColor(), Style::color(ColorToken::TextSub));
    // The owner's value wins, and showing it is not a choice.
    seg.setCurrentKey(u"morning"_s);
    QCOMPARE(seg.currentKey(), u"morning"_s);
    QCOMPARE(activated.count(), 1);

    // Arrow keys move the choice along the group, as in any radio group.
    seg.segment(u"morning"_s)->setFocus(Qt::TabFocusReason);
    // The arrow goes from "morning" to the next segment, "day". Unlike setCurrentKey(), it counts
    // as the user's choice, so activated() is emitted a second time.
    QTest::keyClick(seg.segment(u"morning"_s), Qt::Key_Right);
    QCOMPARE(seg.currentKey(), u"day"_s);
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(1).at(0).toString(), u"day"_s);

    // Takes effect on the existing segments at once: their width drops from 34 to 28 pixels.
    seg.setNarrow(true);
    QCOMPARE(night->width(), 28);
}

void tst_Controls::segmentedControlWithoutChoice()
{
    Window w;
    SegmentedControl seg(SegmentedControl::Variant::Four,
                         {{u"a"_s, u"本線"_s, Icon::Arrow},
                          {u"b"_s, u"分岐"_s, Icon::Swap},
                          {u"c"_s, u"IF"_s, Icon::Line},
                          {u"d"_s, u"参照"_s, Icon::Card}},
                         &w.widget);
    seg.setCurrentKey(u"b"_s);
    // An unknown key clears the choice; the earlier "b" does not stay selected.
    seg.setCurrentKey(u"unknown"_s);
    QCOMPARE(seg.currentKey(), QString());
    seg.resize(300, seg.sizeHint().height());
    seg.show();
    QCOMPARE(seg.segment(u"a"_s)->height(), 48);
    // Four equal columns over the full width.
    QCOMPARE(seg.segment(u"a"_s)->width(), seg.segment(u"d"_s)->width());
    // The 300 pixels lose 3 of padding on either side and three gaps of 2 between the columns:
    // (300 − 6 − 6) / 4 = 72. One pixel of leeway covers rounding.
    QVERIFY(qAbs(seg.segment(u"a"_s)->width() - (300 - 6 - 3 * 2) / 4) <= 1);
}

void tst_Controls::swatchRows()
{
    Window w;
    SwatchRow row(u"カードの色"_s, &w.widget);
    // Swatches are added in palette order, and the index checks below depend on it: the swatch at
    // index 2 has to be teal.
    for (const PaletteEntry &entry : CARD_COLORS)
        row.addSwatch(Swatch::forCard(entry));
    row.setCheckedKey(u"teal"_s);
    QCOMPARE(row.checkedKey(), u"teal"_s);
    // A card coloured with a tag key shows the slate accent but checks no swatch.
    row.setCheckedKey(u"gray"_s);
    QCOMPARE(row.checkedKey(), QString());

    // Four squares of 26 and three gaps of 6, plus 8 around them, make 130 pixels, just enough for
    // four in a row. Three such rows need 78 + 12 + 8 = 98 pixels of height, so the check holds
    // for a palette of 9 to 12 entries.
    row.resize(26 * 4 + 6 * 3 + 8, 100);
    QCOMPARE(row.heightForWidth(row.width()), 3 * 26 + 2 * 6 + 8);
    const QList<Swatch *> swatches = row.swatches();
    row.show();
    // Squares 6 pixels apart, wrapping after four.
    QCOMPARE(swatches[1]->mapTo(&row, swatches[1]->box().topLeft().toPoint())
                 - swatches[0]->mapTo(&row, swatches[0]->box().topLeft().toPoint()),
             QPoint(32, 0));
    QCOMPARE(swatches[4]->y() - swatches[0]->y(), 32);

    QSignalSpy picked(&row, &SwatchRow::picked);
    QTest::mouseClick(swatches[2], Qt::LeftButton, {}, swatches[2]->box().center().toPoint());
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toString(), u"teal"_s);
    // The margin round the square is not part of it.
    QTest::mouseClick(swatches[2], Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(picked.count(), 1);
}

void tst_Controls::swatchLabelsAndContent()
{
    Window w;
    // The test owns the swatch although it also has a parent. Declared after the window, it is
    // deleted first and removes itself from the parent, so it is not deleted twice.
    std::unique_ptr<Swatch> card(Swatch::forCard(paletteEntry(CARD_COLORS, u"violet"), &w.widget));
    QCOMPARE(card->accessibleName(), u"紫"_s);
    QCOMPARE(card->toolTip(), u"紫"_s);
    QCOMPARE(card->contentColor(), QColor(Qt::white));
    QCOMPARE(card->fillColor(), QColor(u"#8460cf"_s));
    // The two tag tables run in parallel: index 1 must name the same tag colour in both, one for
    // the fill and one for the text.
    std::unique_ptr<Swatch> tag(Swatch::forTag(TAG_COLORS[1], TAG_TEXT_COLORS[1], &w.widget));
    QCOMPARE(tag->objectName(), u"tag-swatch"_s);
    QCOMPARE(tag->contentColor(), QColor(u"#1d4b97"_s));
    // The swatches already exist, so they have to look up their colours anew after the switch
    // instead of keeping those they were made with.
    Style::instance().setFamily(Family::Dark);
    QCOMPARE(tag->fillColor(), QColor(u"#24395e"_s));
    QCOMPARE(card->fillColor(), QColor(u"#a98cec"_s));
}

void tst_Controls::textFieldFocusLook()
{
    Window w;
    Style::instance().setReducedMotion(true);
    TextField field(TextField::Variant::Normal, &w.widget);
    TextField other(TextField::Variant::Mini, &w.widget);
    QCOMPARE(field.height(), 34);
    QCOMPARE(other.size(), QSize(76, 26));
    field.show();
    other.show();
    QCOMPARE(field.focusLook().progress(), 0.0);
    field.setFocus(Qt::MouseFocusReason);
    // Fields show their focus look however the focus came.
    QCOMPARE(field.focusLook().progress(), 1.0);
    // Moving the focus on changes both fields: the one left falls back to 0 and the one entered
    // goes to 1, at once under reduced motion.
    other.setFocus(Qt::TabFocusReason);
    QCOMPARE(field.focusLook().progress(), 0.0);
    QCOMPARE(other.focusLook().progress(), 1.0);

    // With motion back on, the same focus change starts at 0 and reaches 1 only when the 100
    // millisecond animation is moved to its end.
    Style::instance().setReducedMotion(false);
    field.setFocus(Qt::MouseFocusReason);
    auto *change = field.findChild<QVariantAnimation *>();
    QVERIFY(change);
    QCOMPARE(change->duration(), 100);
    QCOMPARE(field.focusLook().progress(), 0.0);
    change->setCurrentTime(100);
    QCOMPARE(field.focusLook().progress(), 1.0);
}

void tst_Controls::textAreaGrowsWithText()
{
    Window w;
    TextArea area(&w.widget);
    area.resize(240, area.height());
    area.show();
    // The height of an empty area, and the base from which it grows.
    QCOMPARE(area.height(), 80);
    area.setPlainText(u"一行目\n二行目\n三行目\n四行目\n五行目"_s);
    // Five lines of 13.5 × 1.65 pixels and 8 pixels of padding above and below, in a border.
    QVERIFY2(qAbs(area.height() - (5 * 22.275 + 18)) <= 2,
             qPrintable(QString::number(area.height())));
}

void tst_Controls::spinnerTurnsUnlessMotionReduced()
{
    Window w;
    Spinner spinner(18, ColorToken::TextSub, &w.widget);
    QVERIFY(!spinner.isTurning()); // not shown yet
    spinner.show();
    QVERIFY(spinner.isTurning());
    // The setting reaches a spinner that is already running: it stops and returns to angle 0
    // instead of freezing part way round.
    Style::instance().setReducedMotion(true);
    QVERIFY(!spinner.isTurning());
    QCOMPARE(spinner.angle(), 0.0);

    Spinner still(18, ColorToken::TextSub, &w.widget);
    still.show();
    QVERIFY(!still.isTurning());
    // This spinner was shown while motion was reduced and never began to turn. Lifting the setting
    // starts it without another show().
    Style::instance().setReducedMotion(false);
    QVERIFY(still.isTurning());
}

void tst_Controls::familySwitchRepaintsInNewColours()
{
    Window w;
    KeyCap cap(u"Ctrl+Z"_s, &w.widget);
    cap.move(20, 20);
    cap.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    // Grabs the cap afresh on every call, so it can be used before and after the theme change. The
    // sample is 2 pixels from the left edge at half height, clear of the text.
    const auto centreOfCapBackground = [&] {
        const QImage shot = cap.grab().toImage();
        return shot.pixelColor(2, cap.height() / 2);
    };
    // The cap is drawn on whatever lies behind it; grab() paints it on the window colour.
    const QColor behind = w.widget.palette().color(QPalette::Window);
    const QColor light = centreOfCapBackground();
    // BgHover is blended over the window colour before comparing, because the grabbed pixel holds
    // the mixed result and not the token's own value.
    QVERIFY(near(light, over(Style::color(ColorToken::BgHover), behind), 4));
    Style::instance().setTheme(u"night");
    // Nothing asks the cap to update in between, so the new colour shows that it reads the token
    // while painting. The first check rules out an unchanged pixel, the second a wrong new colour.
    const QColor dark = centreOfCapBackground();
    QVERIFY(!near(dark, light, 4));
    QVERIFY(near(dark, over(Style::color(ColorToken::BgHover), behind), 4));
    // init() resets the family but names no theme, so the day theme is put back here.
    Style::instance().setTheme(u"day");
}

void tst_Controls::narrowLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    // The limit belongs to the narrow side: 760 is the last narrow width and 761 the first normal
    // one.
    QTest::newRow("760 is narrow") << 760 << true;
    QTest::newRow("761 is normal") << 761 << false;
    QTest::newRow("minimum window") << 900 << false;
    QTest::newRow("very narrow") << 320 << true;
}

void tst_Controls::narrowLayout()
{
    QFETCH(int, width);
    QFETCH(bool, narrow);
    // The metrics follow from the width alone, so no widget is needed, and all of them switch
    // together at the same limit.
    const LayoutMetrics m = layoutMetricsForWidth(width);
    QCOMPARE(m.narrow, narrow);
    QCOMPARE(m.topBarGap, narrow ? 8 : 14);
    QCOMPARE(m.logoHeight, narrow ? 20 : 24);
    QCOMPARE(m.tabMaxWidth, narrow ? 150 : 240);
    QCOMPARE(m.themeSegmentWidth, narrow ? 28 : 34);
    QCOMPARE(m.saveStatusIconOnly, narrow);
    QCOMPARE(m.toolbarBottom, narrow ? 14 : 24);
    QCOMPARE(m.toolButtonSize, narrow ? 36 : 40);
    QCOMPARE(m.addButtonsIconOnly, narrow);
    QCOMPARE(m.navClusterRight, narrow ? 14 : 24);
    QCOMPARE(m.navClusterBottom, narrow ? 70 : 24);
    QCOMPARE(m.minimapVisible, !narrow);
}

void tst_Controls::narrowWatcher()
{
    QWidget window;
    // Sized before the watcher is made, so the watcher starts out in the normal layout.
    window.resize(1000, 600);
    NarrowWatcher watcher(&window);
    QSignalSpy changed(&watcher, &NarrowWatcher::narrowChanged);
    // Qt holds back resize events for a hidden widget, so the window is shown before the steps
    // below, each of which then arrives at once.
    window.show();
    window.resize(761, 600);
    QCOMPARE(changed.count(), 0);
    window.resize(760, 600);
    QCOMPARE(changed.count(), 1);
    QVERIFY(watcher.isNarrow());
    // Still narrow, so there is no second signal: narrowChanged reports crossings of the limit,
    // not every resize.
    window.resize(700, 600);
    QCOMPARE(changed.count(), 1);
    window.resize(761, 600);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!watcher.metrics().narrow);
}

void tst_Controls::tagChipsAndCategoryChoices()
{
    Style::instance().setFamily(Family::Dark);
    TagChip chip(u"港町"_s, u"teal"_s);
    QCOMPARE(chip.objectName(), u"tag-chip"_s);
    QCOMPARE(chip.height(), TagChip::HEIGHT);
    QCOMPARE(chip.backgroundColor(), QColor(u"#1d4a4a"_s));
    QCOMPARE(chip.textColor(), QColor(u"#b2e6e2"_s));
    // An unknown key is the first entry, text colour included.
    chip.setTag(u"港町"_s, u"pink"_s);
    QCOMPARE(chip.backgroundColor(), QColor(u"#3a4150"_s));
    QCOMPARE(chip.textColor(), QColor(u"#d5d9e2"_s));
    Style::instance().setFamily(Family::Light);

    QSignalSpy removed(&chip, &TagChip::removeClicked);
    // The remove button is fetched only after this call. Its accessible name includes the tag's
    // text, so a screen reader can tell one chip's button from another's.
    chip.setRemovable(true);
    QVERIFY(chip.removeButton());
    QCOMPARE(chip.removeButton()->objectName(), u"chip-x"_s);
    QCOMPARE(chip.removeButton()->accessibleName(), u"タグ「港町」を外す"_s);
    QTest::mouseClick(chip.removeButton(), Qt::LeftButton);
    QCOMPARE(removed.count(), 1);

    // Created without a parent here, so the test deletes it itself once the checks are done.
    ChipSelect *choices = ChipSelect::tagCategories();
    QCOMPARE(choices->objectName(), u"chips-select"_s);
    QCOMPARE(choices->accessibleName(), u"タグの種類"_s);
    QStringList labels;
    for (ChipOption *option : choices->options())
        labels << option->text();
    QCOMPARE(labels,
             (QStringList{u"役割"_s, u"感情"_s, u"人物"_s, u"場所"_s, u"分岐"_s, u"その他"_s}));
    choices->setCurrentKey(u"branch"_s);
    QCOMPARE(choices->option(u"branch"_s)->textColor(), Style::color(ColorToken::StateSelected));
    QCOMPARE(choices->option(u"role"_s)->textColor(), Style::color(ColorToken::TextSub));
    // Narrow rows wrap, 4 pixels apart.
    QCOMPARE(choices->heightForWidth(10000), ChipOption::HEIGHT);
    const int wrapped = choices->heightForWidth(120);
    QVERIFY(wrapped > ChipOption::HEIGHT);
    // With n rows the height is n × HEIGHT + (n − 1) × 4, and adding 4 makes it n × (HEIGHT + 4).
    // The remainder is thus 0 for any number of rows, and the test need not know how many the font
    // produces.
    QCOMPARE((wrapped + 4) % (ChipOption::HEIGHT + 4), 0);
    delete choices;

    TagColorSwatches swatches;
    QCOMPARE(swatches.accessibleName(), u"タグの色"_s);
    // QCOMPARE needs both sides to have the same type, hence the conversion to the qsizetype that
    // QList uses.
    QCOMPARE(swatches.swatches().size(), qsizetype(TAG_COLORS.size()));
    QCOMPARE(swatches.swatches().at(2)->toolTip(), u"青緑"_s);
    QCOMPARE(swatches.swatches().at(2)->objectName(), u"tag-swatch"_s);
}

// Supplies main() with the application object the widgets need. The include after it brings in the
// meta-object code, required because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(tst_Controls)
#include "tst_controls.moc"
