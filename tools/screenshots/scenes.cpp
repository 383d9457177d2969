/*
 * Photographs the board, the frame with its notices and dialogs, the file dialog, the
 * already-running screen and the skies. Most scenes make a Workspace, put a theme and content into
 * its store, show a Frame or a bare BoardView on it, and save a grab or an enlarged crop. Pointer
 * and keyboard input is sent as events, so the pictures do not depend on the real devices. Reduced
 * motion is one setting shared by all scenes: shootNotices and shootSky switch it off for a while
 * and have to switch it on again before they return.
 */
#include "tools/screenshots/shots.h"

#include "app/board/canvas/viewport.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/scene/laneitem.h"
#include "app/board/scene/placeholderitem.h"
#include "app/board/sky/ambientbackground.h"
#include "app/board/snapping/guidelayer.h"
#include "app/board/view/boardview.h"
#include "app/chrome/dialogs/closetabdialog.h"
#include "app/chrome/dialogs/modal.h"
#include "app/chrome/dialogs/quitdialog.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/notices/noticeitem.h"
#include "app/chrome/notices/noticestack.h"
#include "app/chrome/preview/previewfiledialog.h"
#include "app/model/plot.h"
#include "app/model/plotwriter.h"
#include "app/model/sample.h"
#include "app/platform/previewplatform.h"
#include "app/startup/alreadyrunning.h"
#include "app/style/button.h"
#include "host/mainwindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

namespace {

// The default area with its size of -1 by -1 is how QWidget::grab is asked for the whole widget.
QImage grabbed(QWidget &widget, const QRect &area = QRect(QPoint(0, 0), QSize(-1, -1)))
{
    return widget.grab(area).toImage();
}

// Close-ups are scaled up without smoothing, so that single pixels stay visible.
QImage closeUp(const QImage &image, int factor)
{
    return image.scaled(image.size() * factor);
}

// The widget's rectangle in the window's coordinates, which is what a grab of the window needs.
// The window must be an ancestor of the widget.
QRect inWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// A frame on the workspace, at the given size, in the workspace's theme.
struct Frame
{
    // The size is set before the frame is shown, so the first layout is already the right one. The
    // focus goes to the frame itself at the end, so that no control inside it shows a focus
    // outline.
    Frame(Workspace &w, const Shots &shots, QSize size)
        : frame(w.store, w.ui, [] {})
    {
        w.store.setTheme(shots.theme());
        frame.resize(size);
        showActive(frame);
        frame.setFocus();
    }

    QuitDialog *quitDialog() const { return frame.findChild<QuitDialog *>(); }

    AppFrame frame;
};

// A tab behind the others with unsaved changes.
void addUnsavedPlot(WorkspaceStore &store, const QString &title)
{
    const TabRef tab = makeTab(newPlotDocument(title), std::nullopt, newPlotDocument(title));
    // Appending to the state directly leaves the active tab as it is. The change is marked to skip
    // saving the session.
    store.set([&](WorkspaceState &state) { state.tabs.append(tab); }, SessionSave::Skip);
}

} // namespace

void shootBoard(Shots &shots)
{
    Workspace w;
    w.store.setView(HOME_VIEW);
    BoardView board(w.store, w.ui);
    board.resize(480, 320);
    board.show();

    // The canvas alone, as it lies over the ambient background, placed on the window colour
    // with a margin as it sits in the stage.
    const auto canvas = [&](const ViewState &view) {
        w.store.setView(view);
        QImage image(board.size(), QImage::Format_ARGB32_Premultiplied);
        // Starts out transparent, so the parts that the canvas leaves open show the window colour
        // once the image is laid over it below.
        image.fill(Qt::transparent);
        // The cast reaches QWidget::render, which a graphics view hides behind a render function
        // of its own. Drawing only the children leaves out the widget's own background.
        static_cast<QWidget &>(board).render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Leaves 10 pixels at the left, right and bottom and 8 at the top: a board of 480 by 320
        // becomes a picture of 500 by 338.
        QImage shot(image.size() + QSize(20, 18), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Style::color(ColorToken::BgApp));
        // The painter is a temporary that ends with this statement, so the image is finished
        // before it is returned.
        QPainter(&shot).drawImage(QPoint(10, 8), image);
        return shot;
    };
    const QImage atOne = canvas({37, 20, 1});
    shots.save(u"canvas"_s, atOne);
    // The top left 120 by 80 pixels become 720 by 480, large enough to judge single dots and the
    // rounded corner.
    shots.save(u"canvas-closeup"_s, closeUp(atOne.copy(0, 0, 120, 80), 6));
    shots.save(u"canvas-zoom02"_s, canvas({37, 20, 0.2}));
}

void shootSample(Shots &shots)
{
    Workspace w;
    Frame f(w, shots, {1440, 900});
    w.store.replaceActiveDoc(buildSamplePlot());
    f.frame.fitAll();
    // Kept so that it can be put back after every zoom step. Each picture then starts from the
    // fitted view and not from the zoom before it.
    const ViewState fitted = w.store.active()->doc->view;
    for (const auto &[name, zoom] : {std::pair{"sample-z100", 1.0}, std::pair{"sample-z60", 0.6},
                                     std::pair{"sample-z40", 0.4}}) {
        f.frame.zoomTo(zoom);
        shots.save(QString::fromLatin1(name), grabbed(f.frame));
        w.store.setView(fitted);
    }
    // Hover: a card lifted with its handles shown, then a connection drawn fuller and wider.
    BoardView &board = *f.frame.board();
    const CardRef first = w.store.active()->doc->cards.at(0);
    // Brings the first card to (200, 150) on the canvas at zoom 1, wherever it lies in the plot. A
    // card at (300, 200) gives a view offset of (-100, -50).
    w.store.setView({-first->x + 200, -first->y + 150, 1});
    const auto hoverAt = [&](QPointF boardPoint) {
        // The point is given in board coordinates and mapped with the current view, so the view
        // must be set before hoverAt is called. The event goes to the viewport, which is where a
        // graphics view takes its mouse events.
        const QPointF at = board.worldTransform().map(boardPoint);
        QMouseEvent move(QEvent::MouseMove, at, board.viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(board.viewport(), &move);
        // The hover eases in over a fifth of a second.
        QEventLoop wait;
        // Waits in an event loop instead of sleeping, because the animation only moves on while
        // events are handled. The 400 ms are twice the time the easing takes.
        QTimer::singleShot(400, &wait, &QEventLoop::quit);
        wait.exec();
    };
    // The crop begins at (120, 90) on the board, so the card at (200, 150) stands 80 pixels in and
    // 60 down from its corner.
    const QRect around(board.mapTo(&f.frame, QPoint(120, 90)), QSize(760, 420));
    CardItem *item = board.boardScene()->cardItem(first->id);
    // The view has not drawn its new place yet, so the card may not be laid out.
    item->layOut();
    hoverAt(item->partSceneRect(CardPart::Title).center());
    shots.save(u"sample-hover-card"_s, grabbed(f.frame, around));
    const auto drawn = board.boardScene()->edgeLayer()->drawnConnections();
    // Aims at the middle of the first drawn connection that leaves the hovered card. If none does,
    // the pointer stays on the card.
    for (const auto &d : drawn) {
        if (d.connection->from == first->id) {
            hoverAt(d.curve.mid);
            break;
        }
    }
    shots.save(u"sample-hover-connection"_s, grabbed(f.frame, around));
    // Far away from the plot, so that nothing is left hovered in the corner picture.
    hoverAt({-10000, -10000});

    // A card across the canvas's rounded corner, which cuts it as it cuts the dots.
    w.store.setView({-first->x - 30, -first->y - 20, 1});
    // The view puts the card's top left at (-30, -20), so the card lies across the canvas corner.
    // The 60 by 60 crop is saved at 360 by 360.
    const QRect corner(board.mapTo(&f.frame, QPoint(0, 0)), QSize(60, 60));
    shots.save(u"sample-corner"_s, closeUp(grabbed(f.frame, corner), 6));
}

void shootLanes(Shots &shots)
{
    // The image begins with the window colour and not transparent as in shootBoard, so the canvas
    // can be drawn straight onto it without a second image.
    const auto render = [](BoardView &board) {
        QImage image(board.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Style::color(ColorToken::BgApp));
        static_cast<QWidget &>(board).render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    {
        Workspace w;
        const QString act1 = w.store.addLane();
        w.store.updateLane(act1, {.title = u"第一幕・旅立ち"_s, .w = 1100, .h = 300});
        const QString act2 = w.store.addLane();
        w.store.updateLane(act2, {.title = QString(), .w = 1100, .h = 300});
        const QString narrow = w.store.addLane();
        w.store.updateLane(narrow,
                           {.title = u"とても長いレーンの名前は省略記号で切られて見えなくなる"_s,
                            .x = 1160,
                            .y = 0,
                            .w = 400,
                            .h = 300});
        const QString c1 = w.store.addCard(24, 48);
        w.store.updateCard(c1, {.title = u"差出人のない手紙"_s, .body = u"港町の郵便局で働く澪"_s});
        const QString c2 = w.store.addCard(320, 48);
        w.store.updateCard(c2, {.title = u"灯台へ向かう"_s, .color = u"teal"_s});
        w.store.addConnection(c1, c2, ConnectionType::Main, true);
        w.store.select(Selection::lane(act1));
        w.store.setView({30, 30, 0.7});
        BoardView board(w.store, w.ui);
        board.resize(1140, 560);
        board.show();
        shots.save(u"lanes"_s, render(board));

        // The head and the placeholder under the pointer, close up at zoom 1.
        w.store.select(Selection::none());
        w.ui.openPopover(PopoverRequest::lane(act2));
        w.store.setView({20, -300, 1});
        // Guides are set by hand, since no card is being dragged here that would bring them up.
        board.boardScene()->guideLayer()->setGuides(
            {{Guide::Axis::X, 24, 330, 560}, {Guide::Axis::Y, 400, 0, 700}});
        // The pointer over the placeholder of the untitled lane.
        const PlaceholderItem *item = board.boardScene()->placeholders().at(1);
        // The item's centre is in scene coordinates and has to go through the view's transform to
        // become a point in the viewport. The view is therefore set before this.
        const QPoint at = board.worldTransform().map(item->sceneBoundingRect().center()).toPoint();
        QMouseEvent move(QEvent::MouseMove, at, board.viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(board.viewport(), &move);
        QCoreApplication::processEvents();
        shots.save(u"lanes-closeup"_s, render(board));
    }
    {
        Workspace w;
        // Nothing is added to this plot, so the picture shows what the board draws when it is
        // empty.
        w.store.setView(HOME_VIEW);
        BoardView board(w.store, w.ui);
        board.resize(480, 320);
        board.show();
        shots.save(u"placeholder-empty-plot"_s, render(board));
    }
}

void shootFrame(Shots &shots)
{
    const struct
    {
        const char *name;
        int width;
        bool quitDialog;
    } cases[] = {
        {"frame", 1440, false},
        {"frame-quit", 1440, true},
        {"frame-narrow-quit", 700, true},
    };
    for (const auto &c : cases) {
        // A workspace and a frame for each case, so that a notice or an open dialog does not carry
        // over into the next picture.
        Workspace w;
        w.store.addCard(100, 100);
        Frame f(w, shots, {c.width, 900});
        w.store.renamePlot(u"港の話"_s);
        w.store.notify(NoticeTone::Success, u"保存しました：港の話"_s);
        w.store.notify(NoticeTone::Danger, u"保存できませんでした：ディスクがいっぱいです"_s, 0);
        if (c.quitDialog)
            w.ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
        shots.save(QString::fromLatin1(c.name), grabbed(f.frame));
    }
}

void shootDialogs(Shots &shots)
{
    // The second round repeats the pictures at 600 pixels instead of 1000. The suffix keeps its
    // files from overwriting those of the first.
    for (const bool narrow : {false, true}) {
        const QString suffix = narrow ? u"-narrow"_s : QString();
        Workspace w;
        Frame f(w, shots, {narrow ? 600 : 1000, 620});
        w.store.renamePlot(u"第一幕・旅立ち"_s);
        addUnsavedPlot(w.store, u"第二幕・港町の朝と手紙の行方について（改稿版）"_s);
        // A tab with an empty title, so that the dialogs also have to name a plot that has none.
        addUnsavedPlot(w.store, QString());

        // The first tab is the plot renamed above, as the two unsaved ones were appended behind
        // it.
        requestCloseTab(w.store, w.ui, w.store.getState()->tabs.first()->key);
        shots.save(u"dialog-close-tab"_s + suffix, grabbed(f.frame));

        w.ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
        QuitDialog *quit = f.quitDialog();
        shots.save(u"dialog-quit"_s + suffix, grabbed(f.frame));
        // Leaves more room below the panel than above it. A panel of 400 by 300 gives a crop of
        // 460 by 380, saved at 920 by 760.
        const QRect around = inWindow(quit->panel(), &f.frame).adjusted(-30, -30, 30, 50);
        shots.save(u"dialog-quit-zoom"_s + suffix, closeUp(grabbed(f.frame, around), 2));

        // Busy, with the keyboard focus shown on nothing.
        w.platform.hold();
        // The platform is on hold, so the saving that this click starts cannot finish and the
        // dialog is still busy when it is photographed.
        quit->saveAllButton()->click();
        shots.save(u"dialog-quit-busy"_s + suffix, grabbed(f.frame));
        // Lets the held work finish while the workspace and the frame still exist, since both end
        // with this round of the loop.
        w.platform.releaseAll();
    }
}

// A clock that the scene moves on by hand.
class SetClock final : public Clock
{
public:
    explicit SetClock(qint64 now)
        : m_now(now)
    {}
    qint64 now() const override { return m_now; }
    void advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now;
};

void shootFileDialog(Shots &shots)
{
    Workspace w;
    // A folder that is removed at the end of the scene, so the files put there for one family are
    // not found by the next. It is declared before the platform that uses it and so outlasts it.
    QTemporaryDir storage;
    SetClock clock(w.time.now());
    PreviewPlatform preview(clock, w.time, FileKeyValueStore(storage.path()));
    // Puts a local object in the place of the workspace's platform. It has to be swapped back
    // before this function returns, or the program would be left with a pointer to a destroyed
    // object.
    setPlatform(&preview);
    w.store.addCard(160, 120);
    w.store.addCard(480, 220);
    Frame f(w, shots, {1000, 700});
    auto *dialog = f.frame.findChild<PreviewFileDialog *>();
    const auto ask = [&](PreviewFileRequest::Kind kind, FileKind fileKind, const QString &name) {
        // The answer is ignored, as the scene only needs the dialog on screen. Nothing answers
        // between the pictures, so a later request arrives while the one before is still open.
        dialog->request({kind, fileKind, name}, [](std::optional<QString>) {});
        // The list's scroll bar shows itself through the event loop.
        QCoreApplication::processEvents();
    };

    // Has to come before the files are put below, because this picture shows the dialog with an
    // empty folder.
    ask(PreviewFileRequest::Kind::Save, FileKind::Plot, u"無題のプロット.kasumiba"_s);
    shots.save(u"file-dialog-save-empty"_s, grabbed(f.frame));

    // A folder of files written a few hours apart, one name too long for its line.
    const QStringList names{
        u"第一幕・旅立ち.kasumiba"_s,
        u"港の話.kasumiba"_s,
        u"第二幕・港町の朝と手紙の行方について（改稿版・その二・最終稿になるはずだった稿）.kasumiba"_s,
        u"控え-20240501-0900.kasumiba-backup"_s,
        u"story.kasumiba"_s,
        u"短編.KASUMIBA"_s,
        u"三題噺.kasumiba"_s,
        u"夏の終わり.kasumiba"_s,
    };
    for (const QString &name : names) {
        preview.putFile(PREVIEW_FOLDER + name, serializePlot(*newPlotDocument(name)));
        // Three hours and 61 seconds between files, so the minutes differ as well as the hours.
        // From the first to the last of the eight files that makes 21 hours, 7 minutes and 7
        // seconds.
        clock.advance(3 * 3600 * 1000 + 61 * 1000);
    }

    ask(PreviewFileRequest::Kind::Open, FileKind::Plot, {});
    // The pointer over the second file.
    const QList<PreviewFileItem *> items = dialog->items();
    if (items.size() > 1) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(items.at(1), &enter);
    }
    shots.save(u"file-dialog-open"_s, grabbed(f.frame));
    // Used again for the keyboard picture below, where the dialog is asked the same question and
    // lies in the same place.
    const QRect around = inWindow(dialog->panel(), &f.frame).adjusted(-20, -20, 20, 30);
    shots.save(u"file-dialog-open-zoom"_s, closeUp(grabbed(f.frame, around), 2));

    // Tab from the panel: the keyboard focus on the first file, with its outline.
    ask(PreviewFileRequest::Kind::Open, FileKind::Plot, {});
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // Sent to whichever widget has the focus after the request, so the dialog must have taken it
    // by now: focusWidget returns null when none has it.
    QApplication::sendEvent(QApplication::focusWidget(), &tab);
    QCoreApplication::processEvents();
    shots.save(u"file-dialog-open-keyboard"_s, closeUp(grabbed(f.frame, around), 2));

    // The name belongs to one of the files put above, so the dialog is shown with a name that is
    // already taken.
    ask(PreviewFileRequest::Kind::Save, FileKind::Plot, u"港の話.kasumiba"_s);
    shots.save(u"file-dialog-save"_s, grabbed(f.frame));

    ask(PreviewFileRequest::Kind::Open, FileKind::Backup, {});
    shots.save(u"file-dialog-import"_s, grabbed(f.frame));
    // What it asked is answered before the platform goes.
    dialog->cancelButton()->click();
    setPlatform(&w.platform);
}

void shootNotices(Shots &shots)
{
    Workspace w;
    Frame f(w, shots, {760, 520});
    w.store.notify(NoticeTone::Success, u"3件のプロットをバックアップしました"_s);
    w.store.notify(NoticeTone::Info, u"カードを削除しました（Ctrl+Z で元に戻せます）"_s);
    w.store.notify(NoticeTone::Danger,
                   u"そのファイルは別のタブで開いています。別の名前を選んでください。"_s);
    w.store.notify(NoticeTone::Danger,
                   u"開けませんでした：ファイル「第三幕・港町の朝と手紙の行方について（改稿版）."
                   u"kasumiba」は別のプログラムが使用中のため読み込めませんでした。"_s,
                   0);
    NoticeStack *stack = f.frame.notices();
    shots.save(u"notices"_s, grabbed(f.frame));
    // The rectangle is read only after the four notices are in, because the stack's size depends
    // on them.
    const QRect around = inWindow(stack, &f.frame).adjusted(-16, -16, 16, 16);
    shots.save(u"notices-zoom"_s, closeUp(grabbed(f.frame, around), 3));

    // A quarter through its entry a notice and its shadow are faded, still below their place.
    Style::instance().setReducedMotion(false);
    // The id is needed twice: to find the item whose animation is set below, and to dismiss the
    // notice afterwards.
    const int entering = w.store.notify(NoticeTone::Success, u"保存しました：第二幕.kasumiba"_s, 0);
    auto *motion = stack->item(entering)->findChild<QVariantAnimation *>();
    QImage shot; // none, and so a failure, when the notice does not move
    if (motion) {
        // Setting the time by hand gives the same moment on every run, however fast the machine
        // is. An entry of 200 ms would be shown at 50 ms.
        motion->setCurrentTime(motion->duration() / 4);
        // The stack now holds one notice more, so its rectangle is read again and the earlier one
        // is not reused.
        const QRect last = inWindow(stack, &f.frame).adjusted(-16, -60, 16, 16);
        shot = closeUp(grabbed(f.frame, last), 2);
    }
    shots.save(u"notices-entering"_s, shot);
    // Put back even when there was no animation to show, because the scenes after this one expect
    // everything at rest.
    Style::instance().setReducedMotion(true);
    w.store.dismissNotice(entering);

    // Notices stay above a dialog that opens after them.
    w.store.addCard(0, 0);
    // The card just added leaves the plot with unsaved work, which is what makes closing its tab a
    // question.
    requestCloseTab(w.store, w.ui, w.store.active()->key);
    shots.save(u"notices-over-dialog"_s, grabbed(f.frame));
}

void shootAlreadyRunning(Shots &shots)
{
    // The screen has one look: it shows before any theme applies.
    if (shots.family() != Family::Light)
        return;
    Host::MainWindow window;
    // This scene needs no Workspace, as the screen is made without a store or a theme.
    window.setContent(new AlreadyRunningScreen);
    window.resize(1440, 900);
    showActive(window);
    shots.save(u"already-running"_s, grabbed(window));
}

} // namespace Kasumiba::Screenshots

namespace Kasumiba::Screenshots {

void shootSky(Shots &shots)
{
    // The sky's layers at one moment of their motion, not at rest.
    Style::instance().setReducedMotion(false);
    // One call draws only the themes of the family that is set; main calls this once for each
    // family, which covers both.
    for (const SkyTheme &theme : SKY_THEMES) {
        if (theme.family != shots.family())
            continue;
        const QString name = u"sky-"_s + theme.key.toString();
        {
            // The inner block ends the bare sky and its workspace before those of the full frame
            // are made.
            Workspace w;
            w.store.setTheme(theme.key.toString());
            AmbientBackground sky(w.store);
            sky.resize(1440, 900);
            showActive(sky);
            sky.pin(theme.rep);
            shots.save(name + u"-bare"_s, grabbed(sky));
        }
        Workspace w;
        w.store.setTheme(theme.key.toString());
        AppFrame frame(w.store, w.ui, [] {});
        frame.resize(1440, 900);
        showActive(frame);
        frame.openSamplePlot();
        frame.fitAll();
        // Pinned to the same value as the bare sky above, so the two pictures of a theme show the
        // same sky with and without the frame.
        frame.ambient()->pin(theme.rep);
        shots.save(name, grabbed(frame));
    }
    // The setting is made only once in main, before the first scene, so the scenes of the next
    // family rely on it being restored here.
    Style::instance().setReducedMotion(true);
}

} // namespace Kasumiba::Screenshots
