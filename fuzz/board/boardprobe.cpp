/*
 * Works a board and its minimap by sending synthetic events straight to the widgets. The first
 * probeBoard loads the plot into the active tab and shows a board for it, then hands over to the
 * second, which runs the whole routine on a board already shown. View changes go through the store
 * or arrive as wheel events, and a paint follows them so that the new view is really drawn.
 */
#include "fuzz/board/boardprobe.h"

#include "app/board/canvas/viewport.h"
#include "app/board/minimap/minimap.h"
#include "app/board/view/boardview.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistore.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace Kasumiba {

namespace {

void settle()
{
    // Handling one event can post another, so one pass could leave work behind; a fixed count
    // still ends when events keep coming.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void hover(BoardView &view, QPointF at)
{
    QWidget *port = view.viewport();
    const QPointF global = port->mapToGlobal(at);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    // Sent directly, the tooltip request does not wait for the pointer to rest.
    QHelpEvent tip(QEvent::ToolTip, at.toPoint(), global.toPoint());
    QApplication::sendEvent(port, &tip);
}

void hoverAround(BoardView &view)
{
    // Fractions keep the points inside a viewport of whatever size: at 1000 by 700, (0.25, 0.3) is
    // (250, 210) and (0.02, 0.02) is (20, 14), close to the corner.
    const QSizeF size = view.viewport()->size();
    for (const QPointF f : {QPointF(0.5, 0.5), QPointF(0.25, 0.3), QPointF(0.75, 0.7),
                            QPointF(0.02, 0.02), QPointF(0.98, 0.98)})
        hover(view, QPointF(size.width() * f.x(), size.height() * f.y()));
    settle();
}

// grab() renders into a pixmap at once, so the paint code runs without waiting for an expose
// event.
void paint(QWidget &widget)
{
    (void)widget.grab();
    settle();
}

void ctrlWheel(BoardView &view, int notches)
{
    QWidget *port = view.viewport();
    const QPointF at(port->width() / 2.0, port->height() / 2.0);
    // One wheel notch is 120 units of angle, so -4 notches send -480.
    QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
}

// The view that shows this board point at the canvas centre.
ViewState centredOn(QPointF board, double zoom, QSizeF canvas)
{
    // A board point lands at offset + point * zoom. For x = 100, zoom 0.3 and a canvas 1000 wide
    // the offset is 500 - 30 = 470, and 470 + 30 is the middle again.
    return {canvas.width() / 2 - board.x() * zoom, canvas.height() / 2 - board.y() * zoom, zoom};
}

} // namespace

void probeBoard(WorkspaceStore &store, const DocRef &doc, QSize canvas)
{
    store.patchTab(
        store.active()->key,
        [&](Tab &t) {
            t.doc = doc;
            t.savedDoc = doc;
            t.past.clear();
            t.future.clear();
        },
        SessionSave::Skip);
    UiStore ui;
    BoardView view(store, ui);
    view.resize(canvas);
    view.show();
    settle();
    probeBoard(store, view);
}

void probeBoard(WorkspaceStore &store, BoardView &view)
{
    const DocRef doc = store.active()->doc;
    paint(view);
    hoverAround(view);

    const auto canvasSize = [&view] {
        return view.canvasSize();
    };
    Minimap minimap(store, canvasSize);
    minimap.resize(MINIMAP_WIDTH, MINIMAP_HEIGHT);
    minimap.show();
    paint(minimap);

    store.setView(fitAll(*store.active()->doc, view.canvasSize()));
    paint(view);
    hoverAround(view);
    paint(minimap);

    // Each step starts from the view the store holds by then, so the steps add up.
    for (int i = 0; i < 3; ++i)
        store.setView(zoomedIn(store.active()->doc->view, view.canvasSize()));
    paint(view);
    hoverAround(view);
    for (int i = 0; i < 6; ++i)
        store.setView(zoomedOut(store.active()->doc->view, view.canvasSize()));
    paint(view);
    ctrlWheel(view, 2);
    paint(view);
    ctrlWheel(view, -4);
    paint(view);
    hoverAround(view);

    // Each of the first records at the centre, at full and at compact detail.
    std::vector<QPointF> places;
    for (const CardRef &card : doc->cards) {
        if (places.size() >= 6)
            break;
        places.push_back(QPointF(card->x + card->w / 2, card->y + 40));
    }
    // The limit counts cards too: six cards leave room for three lanes, two cards for seven.
    for (const LaneRef &lane : doc->lanes) {
        if (places.size() >= 9)
            break;
        places.push_back(QPointF(lane->x + 40, lane->y + 20));
    }
    for (const QPointF &place : places) {
        for (const double zoom : {1.0, 0.3}) {
            store.setView(centredOn(place, zoom, view.canvasSize()));
            paint(view);
            hoverAround(view);
        }
    }
    paint(minimap);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(MINIMAP_WIDTH / 2.0, MINIMAP_HEIGHT / 2.0),
                      minimap.mapToGlobal(QPointF(MINIMAP_WIDTH / 2.0, MINIMAP_HEIGHT / 2.0)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&minimap, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, press.position(), press.globalPosition(),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&minimap, &release);
    paint(view);
    paint(minimap);
}

} // namespace Kasumiba
