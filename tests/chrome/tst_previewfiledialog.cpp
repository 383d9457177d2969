/*
 * Drives the preview's file dialog inside a real frame. Requests to save, open, export or import
 * start from the store or from keys, the dialog asks for a file, and its answer goes back to the
 * waiting request. The files belong to the preview platform, whose reads and writes finish when
 * the ManualTime is moved on by the matching delay. So a test answers the dialog, advances the
 * time and then looks at the tabs and paths. The Fixture installs the platform globally and takes
 * it away after the frame is gone.
 */
#include "app/board/view/boardview.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/preview/previewfiledialog.h"
#include "app/model/plot.h"
#include "app/model/plotwriter.h"
#include "app/platform/previewplatform.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"
#include "tests/support/manualtime.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

QString plotText(const QString &title)
{
    return serializePlot(*newPlotDocument(title));
}

// A restored workspace in a frame on the preview's own platform, with its storage in a folder.
struct Fixture
{
    // An empty path stands for the Fixture's own temporary folder. A test passes a path when two
    // Fixtures, one after the other, have to meet the same storage.
    explicit Fixture(const QString &storage = {})
        : platform(time, time, FileKeyValueStore(storage.isEmpty() ? dir.path() : storage))
    {
        // The frame is a pointer because it is made after this: the platform is installed and the
        // workspace marked as restored before the frame exists.
        setPlatform(&platform);
        store.set([](WorkspaceState &state) { state.restored = true; }, SessionSave::Skip);
        frame = std::make_unique<AppFrame>(store, ui);
        frame->resize(1440, 900);
        frame->show();
        frame->activateWindow();
        active = QTest::qWaitForWindowActive(frame.get());
        frame->setFocus();
    }
    ~Fixture()
    {
        // As the frame goes, its dialog answers a pending request and takes itself off the
        // platform, so the platform still has to be in place.
        frame.reset();
        setPlatform(nullptr);
    }

    PreviewFileDialog *dialog() const { return frame->findChild<PreviewFileDialog *>(); }
    QWidget *focus() const { return QApplication::focusWidget(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus() ? focus() : frame.get(), key, modifiers);
    }
    // Replaces the focused field's text as typed: keys for Latin text, an input method's
    // committed text for the rest, as Japanese arrives.
    void type(const QString &text)
    {
        // Selecting all makes the next input replace the text. An empty text passes the test for
        // Latin, types nothing and leaves the old name there, which is why noFinalName() types a
        // letter and deletes it.
        press(Qt::Key_A, Qt::ControlModifier);
        if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; })) {
            QTest::keyClicks(focus(), text);
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(focus(), &commit);
    }
    QStringList listed() const
    {
        QStringList names;
        for (const PreviewFileItem *item : dialog()->items())
            names << item->entry().name;
        return names;
    }
    const WorkspaceState &state() const { return *store.getState(); }

    // The folder and the time come first, since the platform and the store are built from them.
    QTemporaryDir dir;
    ManualTime time;
    PreviewPlatform platform;
    WorkspaceStore store{time, time};
    UiStore ui;
    std::unique_ptr<AppFrame> frame;
    bool active = false;
};

} // namespace

class tst_PreviewFileDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveAs_data();
    void saveAs();
    void noFinalName_data();
    void noFinalName();
    void clickAndDoubleClick_data();
    void clickAndDoubleClick();
    void listsOnlyTheKindsFiles_data();
    void listsOnlyTheKindsFiles();
    void escapeCancels_data();
    void escapeCancels();
    void keysWaitForTheComposition();
    void newRequestReplacesPending();
    void keysStayInsideTheDialog();
    void doubleClickDoesNotReachTheBoard();
    void blockedStorageLastsTheRun();
    void lookAndNames();
    void timeText();
    void goneDialogAnswersAndUnregisters();
};

// A name gets .kasumiba added unless it ends in that already, in capitals or not, and loses the
// spaces around it. The ending of a.kasumiba-backup is a different one, so it becomes
// a.kasumiba-backup.kasumiba.
void tst_PreviewFileDialog::saveAs_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("path");

    QTest::newRow("story, Enter") << u"story"_s << false
                                  << u"プレビュー用フォルダ/story.kasumiba"_s;
    QTest::newRow("story, 保存") << u"story"_s << true << u"プレビュー用フォルダ/story.kasumiba"_s;
    QTest::newRow("extension in capitals")
        << u"story.KASUMIBA"_s << false << u"プレビュー用フォルダ/story.KASUMIBA"_s;
    QTest::newRow("spaces around")
        << u"  港の話 "_s << true << u"プレビュー用フォルダ/港の話.kasumiba"_s;
    QTest::newRow("backup extension is no plot extension")
        << u"a.kasumiba-backup"_s << false << u"プレビュー用フォルダ/a.kasumiba-backup.kasumiba"_s;
}

void tst_PreviewFileDialog::saveAs()
{
    QFETCH(QString, typed);
    QFETCH(bool, byButton);
    QFETCH(QString, path);

    Fixture f;
    QVERIFY(f.active);
    f.platform.putFile(u"プレビュー用フォルダ/older.kasumiba"_s, plotText(u"前"_s));
    // The time between the two files decides the order checked at the end: the list is sorted by
    // time, and the file saved later has to come out as the newer.
    f.time.advance(1000);
    f.store.renamePlot(u"港の話"_s);

    f.press(Qt::Key_S, Qt::ControlModifier);
    PreviewFileDialog *dialog = f.dialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->heading(), u"名前を付けて保存"_s);
    QCOMPARE(dialog->nameField()->text(), u"港の話.kasumiba"_s);
    QCOMPARE(f.focus(), dialog->nameField());
    QVERIFY(dialog->saveButton()->isVisible());

    f.type(typed);
    if (byButton)
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    else
        f.press(Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    // The dialog closes at once, but the tab counts as saving while the write is under way. The
    // path and the clean state are looked at after the write delay has passed.
    QVERIFY(f.state().active()->saving);
    f.time.advance(PREVIEW_WRITE_DELAY_MS);
    QCOMPARE(f.state().active()->filePath, std::optional(path));
    QVERIFY(!isDirty(*f.state().active()));

    // Listed first the next time, newest first.
    f.press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialog->heading(), u"プロットを開く"_s);
    // section() drops the folder, so プレビュー用フォルダ/story.kasumiba becomes story.kasumiba.
    QCOMPARE(f.listed(), (QStringList{path.section(u'/', 1), u"older.kasumiba"_s}));
}

void tst_PreviewFileDialog::noFinalName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("ideographic spaces") << u"　　"_s;
}

void tst_PreviewFileDialog::noFinalName()
{
    QFETCH(QString, typed);
    Fixture f;
    auto save = f.store.save();
    PreviewFileDialog *dialog = f.dialog();
    QVERIFY(dialog->saveButton()->isEnabled());
    f.type(typed.isEmpty() ? u"x"_s : typed);
    if (typed.isEmpty())
        f.press(Qt::Key_Backspace);
    QVERIFY(!dialog->saveButton()->isEnabled());
    // Return has to respect the disabled button: the dialog stays, the request keeps waiting, and
    // a usable name can still finish it.
    f.press(Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QVERIFY(!save.isReady());
    f.type(u"名前"_s);
    QVERIFY(dialog->saveButton()->isEnabled());
}

void tst_PreviewFileDialog::clickAndDoubleClick_data()
{
    QTest::addColumn<bool>("saveRequest");
    QTest::addColumn<bool>("doubleClick");

    QTest::newRow("open, click") << false << false;
    QTest::newRow("open, double click") << false << true;
    QTest::newRow("save, click fills the name") << true << false;
    QTest::newRow("save, double click overwrites") << true << true;
}

void tst_PreviewFileDialog::clickAndDoubleClick()
{
    QFETCH(bool, saveRequest);
    QFETCH(bool, doubleClick);

    Fixture f;
    const QString harbour = u"プレビュー用フォルダ/港の話.kasumiba"_s;
    f.platform.putFile(harbour, plotText(u"港の話"_s));
    f.time.advance(10);
    f.platform.putFile(u"プレビュー用フォルダ/新しい方.kasumiba"_s, plotText(u"新しい方"_s));
    f.store.addCard(0, 0);

    if (saveRequest)
        f.press(Qt::Key_S, Qt::ControlModifier);
    else
        f.press(Qt::Key_O, Qt::ControlModifier);
    PreviewFileDialog *dialog = f.dialog();
    QCOMPARE(f.listed(), (QStringList{u"新しい方.kasumiba"_s, u"港の話.kasumiba"_s}));
    // Index 1 is the older file, as the list starts with the newest.
    PreviewFileItem *item = dialog->items().at(1);
    if (doubleClick)
        QTest::mouseDClick(item, Qt::LeftButton);
    else
        QTest::mouseClick(item, Qt::LeftButton);

    // In a save request a single click is no answer yet, only a proposal for the name. In an open
    // request it is enough.
    if (saveRequest && !doubleClick) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameField()->text(), u"港の話.kasumiba"_s);
        return;
    }
    QVERIFY(!dialog->isVisible());
    // The write delay is used for the open requests as well, so it must not be shorter than the
    // read delay.
    f.time.advance(PREVIEW_WRITE_DELAY_MS);
    const WorkspaceState &state = f.state();
    if (saveRequest) {
        // Overwritten without a question.
        QCOMPARE(state.tabs.size(), 1);
        QCOMPARE(state.active()->filePath, std::optional(harbour));
        // Writing the file again made it the newest, so it has moved from second place to first.
        QCOMPARE(f.platform.listFiles().front().path, harbour);
    } else {
        // Two tabs and not three: the second click of a double click must not open the file again.
        QCOMPARE(state.tabs.size(), 2);
        QCOMPARE(state.active()->filePath, std::optional(harbour));
        QCOMPARE(state.active()->doc->title, u"港の話"_s);
    }
}

void tst_PreviewFileDialog::listsOnlyTheKindsFiles_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("listed");

    // The file b comes before a because it is stored later. Capitals in the extension make no
    // difference, while a.kasumiba.json is left out, as its last extension is another.
    const QStringList plots{u"b.KASUMIBA"_s, u"a.kasumiba"_s};
    const QStringList backups{u"控え.kasumiba-backup"_s};
    QTest::newRow("save") << u"save"_s << u"名前を付けて保存"_s << plots;
    QTest::newRow("open") << u"open"_s << u"プロットを開く"_s << plots;
    QTest::newRow("export") << u"export"_s << u"バックアップを書き出す"_s << backups;
    QTest::newRow("import") << u"import"_s << u"バックアップを読み込む"_s << backups;
    QTest::newRow("picture export")
        << u"png"_s << u"名前を付けて保存"_s << QStringList{u"図.png"_s};
}

void tst_PreviewFileDialog::listsOnlyTheKindsFiles()
{
    QFETCH(QString, operation);
    QFETCH(QString, heading);
    QFETCH(QStringList, listed);

    Fixture f;
    const QStringList stored{u"a.kasumiba"_s, u"控え.kasumiba-backup"_s,
                             u"b.KASUMIBA"_s, u"a.kasumiba.json"_s,
                             u"メモ.txt"_s,   u"図.png"_s,
                             u"図.canvas"_s};
    for (const QString &name : stored) {
        // The files are a millisecond apart so that the newest-first order is certain. Each one
        // holds a plot whatever its extension, since the list is expected to go by the name.
        f.platform.putFile(PREVIEW_FOLDER + name, plotText(name));
        f.time.advance(1);
    }
    // Started and left to wait: the dialog is what this looks at.
    if (operation == u"save")
        f.store.save();
    else if (operation == u"open")
        f.store.open();
    else if (operation == u"export")
        f.store.exportBackup();
    else if (operation == u"png")
        f.store.exportFile(FileKind::Png,
                           [](const PlotDocument &) { return Result<QByteArray>::success({}); });
    else
        f.store.importBackup();
    PreviewFileDialog *dialog = f.dialog();
    QCOMPARE(dialog->heading(), heading);
    QCOMPARE(dialog->panel()->accessibleName(), heading);
    QCOMPARE(f.listed(), listed);
    // The three operations that write ask for a name; the other two choose among the files there
    // are.
    const bool save = operation == u"save" || operation == u"export" || operation == u"png";
    QCOMPARE(dialog->nameField()->isVisible(), save);
    QCOMPARE(dialog->saveButton()->isVisible(), save);
    if (operation == u"export")
        QVERIFY(dialog->nameField()->text().endsWith(u".kasumiba-backup"_s));
    if (operation == u"png")
        QVERIFY(dialog->nameField()->text().endsWith(u".png"_s));
    dialog->cancelButton()->click();
}

void tst_PreviewFileDialog::escapeCancels_data()
{
    QTest::addColumn<bool>("saveRequest");
    QTest::newRow("save, in the name field") << true;
    QTest::newRow("open") << false;
}

void tst_PreviewFileDialog::escapeCancels()
{
    QFETCH(bool, saveRequest);
    Fixture f;
    QVERIFY(f.active);
    f.platform.putFile(u"プレビュー用フォルダ/a.kasumiba"_s, plotText(u"a"_s));
    const QString card = f.store.addCard(0, 0);
    QCOMPARE(f.state().selection.id, card);

    auto task = saveRequest ? f.store.save() : f.store.importBackup();
    PreviewFileDialog *dialog = f.dialog();
    QVERIFY(dialog->isAncestorOf(f.focus()));
    f.press(Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // Ready without moving the time: cancelling waits for no delay, and the request ends with
    // false and not with a notice.
    QVERIFY(task.isReady());
    QCOMPARE(QCoro::waitFor(task), false);
    // Only the dialog saw it: the board keeps its selection, and nothing is reported.
    QCOMPARE(f.state().selection.id, card);
    QVERIFY(f.state().notices.isEmpty());
    QVERIFY(!f.state().active()->saving);
}

void tst_PreviewFileDialog::keysWaitForTheComposition()
{
    Fixture f;
    QVERIFY(f.active);
    f.press(Qt::Key_S, Qt::ControlModifier);
    PreviewFileDialog *dialog = f.dialog();
    QCOMPARE(f.focus(), dialog->nameField());
    // The proposed name is selected so that the composed text replaces it; otherwise the path at
    // the end would hold both.
    f.press(Qt::Key_A, Qt::ControlModifier);

    // Enter and Escape that the input method passes on while it composes belong to nobody.
    QInputMethodEvent preedit(u"みなと"_s, {});
    QApplication::sendEvent(f.focus(), &preedit);
    f.press(Qt::Key_Return);
    f.press(Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QVERIFY(!f.state().active()->saving);

    QInputMethodEvent commit;
    commit.setCommitString(u"港"_s);
    QApplication::sendEvent(f.focus(), &commit);
    f.press(Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    f.time.advance(PREVIEW_WRITE_DELAY_MS);
    QCOMPARE(f.state().active()->filePath, std::optional(u"プレビュー用フォルダ/港.kasumiba"_s));
}

void tst_PreviewFileDialog::newRequestReplacesPending()
{
    Fixture f;
    f.platform.putFile(u"プレビュー用フォルダ/a.kasumiba"_s, plotText(u"一"_s));
    f.store.addCard(0, 0);
    auto save = f.store.save();
    PreviewFileDialog *dialog = f.dialog();
    QCOMPARE(f.focus(), dialog->nameField());

    // Ctrl+O works inside the name field too; its request takes the dialog's place.
    f.press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->heading(), u"プロットを開く"_s);
    QVERIFY(!dialog->nameField()->isVisible());
    // The replaced request is answered with false at once, and is not left waiting for an answer
    // that can no longer come.
    QVERIFY(save.isReady());
    QCOMPARE(QCoro::waitFor(save), false);
    QVERIFY(!f.state().active()->filePath);

    QTest::mouseClick(dialog->items().at(0), Qt::LeftButton);
    f.time.advance(PREVIEW_READ_DELAY_MS);
    QCOMPARE(f.state().tabs.size(), 2);
    QCOMPARE(f.state().active()->doc->title, u"一"_s);
}

void tst_PreviewFileDialog::keysStayInsideTheDialog()
{
    Fixture f;
    QVERIFY(f.active);
    for (const char *name : {"a.kasumiba", "b.kasumiba"})
        f.platform.putFile(PREVIEW_FOLDER + QString::fromLatin1(name), plotText(u"x"_s));
    f.store.save();
    PreviewFileDialog *dialog = f.dialog();
    const QList<PreviewFileItem *> items = dialog->items();

    // Tab goes round in reading order: the list, the field, then the buttons.
    QList<QWidget *> order;
    // The focus starts in the name field. Two files, the field and two buttons make five stops, so
    // the fifth Tab is back where it began, and the round never leaves the dialog.
    for (int i = 0; i < 5; ++i) {
        f.press(Qt::Key_Tab);
        order << f.focus();
    }
    QCOMPARE(order, (QList<QWidget *>{dialog->cancelButton(), dialog->saveButton(), items.at(0),
                                      items.at(1), dialog->nameField()}));

    // Board keys pressed on a file do nothing to the board.
    items.at(0)->setFocus(Qt::TabFocusReason);
    const qsizetype cards = f.state().active()->doc->cards.size();
    f.press(Qt::Key_N);
    f.press(Qt::Key_Delete);
    QCOMPARE(f.state().active()->doc->cards.size(), cards);
    QVERIFY(dialog->isVisible());

    // Enter on a file in a save request takes its name.
    f.press(Qt::Key_Return);
    QCOMPARE(dialog->nameField()->text(), items.at(0)->entry().name);
}

void tst_PreviewFileDialog::doubleClickDoesNotReachTheBoard()
{
    Fixture f;
    QVERIFY(f.active);
    f.platform.putFile(u"プレビュー用フォルダ/a.kasumiba"_s, plotText(u"一"_s));
    f.store.open();
    PreviewFileDialog *dialog = f.dialog();
    PreviewFileItem *item = dialog->items().at(0);
    const QPoint at = item->mapTo(f.frame.get(), item->rect().center());

    // A card under the file, whose title the second click would start to edit.
    BoardView *board = f.frame->board();
    // The point is mapped to the scene so that a card can be put under the file. The card's corner
    // goes 40 to the left and 20 up from the point, which then lies on the card.
    const QPointF scene = board->mapToScene(board->mapFrom(f.frame.get(), at));
    const QString card = f.store.addCard(scene.x() - 40, scene.y() - 20);
    // addCard() selects the new card, and with that selection left the check for none below would
    // fail without any click reaching the board.
    f.store.select(Selection::none());

    // Sent to the window and not to the item, so that Qt finds the widget under the point for each
    // press. Once the first click has closed the dialog, the second could go to the board.
    QTest::mouseDClick(f.frame->windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(f.state().selection.kind, Selection::Kind::None);
    QVERIFY(!f.ui.get().inlineEdit);
    QVERIFY(!f.ui.get().popover.isOpen());
    f.time.advance(PREVIEW_READ_DELAY_MS);
    QCOMPARE(f.state().tabs.size(), 2);
}

void tst_PreviewFileDialog::blockedStorageLastsTheRun()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file can neither be made nor read.
    const QString blocked = dir.filePath(u"file/preview"_s);
    {
        // The inner block ends the first Fixture, and with it what its platform kept in memory,
        // before the second one starts on the same path.
        Fixture f(blocked);
        f.store.renamePlot(u"仮"_s);
        f.store.save();
        f.type(u"story"_s);
        f.press(Qt::Key_Return);
        f.time.advance(PREVIEW_WRITE_DELAY_MS);
        // The file cannot reach the disk, yet the save has to report success and nothing else.
        QVERIFY(f.state().notices.size() == 1
                && f.state().notices.at(0).tone == NoticeTone::Success);
        // The tab with this title is closed, so the title found after opening comes from the
        // stored file.
        f.store.closeTabNow(f.state().active()->key);

        f.store.open();
        QCOMPARE(f.listed(), QStringList{u"story.kasumiba"_s});
        QTest::mouseClick(f.dialog()->items().at(0), Qt::LeftButton);
        f.time.advance(PREVIEW_READ_DELAY_MS);
        QCOMPARE(f.state().active()->doc->title, u"仮"_s);
    }
    Fixture restarted(blocked);
    restarted.store.open();
    QVERIFY(restarted.dialog()->items().isEmpty());
    QVERIFY(restarted.dialog()->findChild<QWidget *>(u"fd-empty"_s));
}

void tst_PreviewFileDialog::lookAndNames()
{
    Fixture f;
    f.store.open();
    PreviewFileDialog *dialog = f.dialog();
    QCOMPARE(dialog->objectName(), u"modal-scrim"_s);
    QCOMPARE(dialog->panel()->objectName(), u"modal"_s);
    QCOMPARE(dialog->panel()->width(), PreviewFileDialog::WIDTH);
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(dialog->panel());
    QCOMPARE(panel->role(), QAccessible::AlertMessage);
    QVERIFY(panel->state().modal);
    auto *empty = dialog->findChild<TextLabel *>(u"fd-empty"_s);
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->text(), u"ファイルはまだありません"_s);
    for (const char *name : {"fd-folder", "fd-list", "fd-name-row"})
        QVERIFY2(dialog->findChild<QWidget *>(QString::fromLatin1(name)), name);
    QCOMPARE(dialog->fileList()->height(), 200);
    // The row exists in an open request too, but shows only when a name is asked for.
    QVERIFY(!dialog->findChild<QWidget *>(u"fd-name-row"_s)->isVisible());
    QCOMPARE(dialog->cancelButton()->text(), u"キャンセル"_s);
    dialog->cancelButton()->click();

    // On a narrow window the panel keeps 16 pixels to each side.
    f.frame->resize(500, 700);
    f.store.save();
    // This gives 468 pixels, so WIDTH is the width only where the window has room for it.
    QCOMPARE(dialog->panel()->width(), 500 - 32);
    QCOMPARE(dialog->saveButton()->text(), u"保存"_s);
}

void tst_PreviewFileDialog::timeText()
{
    // The QDateTime is in local time, like the expected text, so the test holds in any time zone.
    // Month, day and hour have no leading zero, while minutes and seconds have two digits:
    // 9:05:03.
    const QDateTime local(QDate(2026, 1, 5), QTime(9, 5, 3));
    QCOMPARE(PreviewFileDialog::timeText(local.toMSecsSinceEpoch()), u"2026/1/5 9:05:03"_s);
    const QDateTime evening(QDate(2026, 12, 21), QTime(21, 40, 59));
    QCOMPARE(PreviewFileDialog::timeText(evening.toMSecsSinceEpoch()), u"2026/12/21 21:40:59"_s);
}

void tst_PreviewFileDialog::goneDialogAnswersAndUnregisters()
{
    Fixture f;
    auto open = f.store.open();
    QCOMPARE(f.platform.dialog(), static_cast<PreviewFilePicker *>(f.dialog()));
    f.frame.reset();
    QVERIFY(!f.platform.dialog());
    // The dialog was destroyed with an open request pending. It has to answer that request, or the
    // task waiting for it would never end.
    QVERIFY(open.isReady());
    // Without a dialog the next request answers at once.
    auto save = f.store.save();
    QVERIFY(save.isReady());
    QCOMPARE(QCoro::waitFor(save), false);
}

// The class with Q_OBJECT is declared in this source file, so moc's output has to be included
// after it.
QTEST_MAIN(tst_PreviewFileDialog)
#include "tst_previewfiledialog.moc"
