#include "app/board/view/boardview.h"

#include "app/board/gestures/boardinteraction.h"
#include "app/board/scene/boardparts.h"
#include "app/board/scene/boardscene.h"
#include "app/style/style.h"
#include "app/ui/tooltable.h"
#include "app/ui/uistore.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// The view's own scroll range: far beyond any board, so that its scroll position can stay at
// the origin and the view's transform alone places the board.
constexpr double VIEW_REACH = 1e7;
// How long the view rests before what lies under a still pointer is looked up again.
constexpr qint64 HOVER_SETTLE_MS = 80;

// Qt reports either exact pixels (touchpads that have them) or wheel angles in eighths of a
// degree, 120 to a notch. A notch scrolls the system's number of lines (3 unless the user set
// otherwise), which the board then reads at 16 pixels a line. Qt's deltas are positive for
// scrolling up and left, the board's for down and right, hence the signs.
WheelTurn wheelTurnOf(const QWheelEvent &event)
{
    WheelTurn turn;
    if (!event.pixelDelta().isNull()) {
        turn.delta = -QPointF(event.pixelDelta());
        turn.unit = WheelTurn::Unit::Pixels;
    } else {
        const double lines = QGuiApplication::styleHints()->wheelScrollLines();
        turn.delta = -QPointF(event.angleDelta()) / 120.0 * lines;
        turn.unit = WheelTurn::Unit::Lines;
    }
    turn.ctrl = event.modifiers() & Qt::ControlModifier;
    turn.meta = event.modifiers() & Qt::MetaModifier;
    turn.shift = event.modifiers() & Qt::ShiftModifier;
    turn.pointer = event.position();
    return turn;
}

// Tells of every modifier key going down or up anywhere in the application.
class ModifierWatch : public QObject
{
public:
    explicit ModifierWatch(std::function<void(Qt::KeyboardModifiers)> changed)
        : m_changed(std::move(changed))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        Qt::KeyboardModifier changed = Qt::NoModifier;
        switch (key->key()) {
        case Qt::Key_Alt:
            changed = Qt::AltModifier;
            break;
        case Qt::Key_Shift:
            changed = Qt::ShiftModifier;
            break;
        case Qt::Key_Control:
            changed = Qt::ControlModifier;
            break;
        case Qt::Key_Meta:
            changed = Qt::MetaModifier;
            break;
        default:
            return false;
        }
        // Platforms differ in whether a modifier key's own event counts it as held: the key
        // and whether it went down say.
        Qt::KeyboardModifiers modifiers = key->modifiers();
        modifiers.setFlag(changed, event->type() == QEvent::KeyPress);
        m_changed(modifiers);
        return false;
    }

private:
    std::function<void(Qt::KeyboardModifiers)> m_changed;
};

} // namespace

QRect BoardView::canvasRectInStage(const QRect &stage)
{
    return stage.adjusted(STAGE_INSET_SIDES, STAGE_INSET_TOP, -STAGE_INSET_SIDES,
                          -STAGE_INSET_SIDES);
}

BoardView::BoardView(WorkspaceStore &store, UiStore &ui, QWidget *parent)
    : QGraphicsView(parent)
    , m_store(store)
    , m_ui(ui)
    , m_scene(std::make_unique<BoardScene>(store, ui))
    , m_view(
          store, [](const WorkspaceState &state) { return state.active()->doc->view; },
          [this](const ViewState &) {
              applyView();
              Q_EMIT viewChanged();
          })
    , m_tool(std::make_unique<Selector<Tool, UiStore>>(
          ui, [](const UiState &state) { return state.effectiveTool(); },
          [this](Tool) { updateToolLook(); }))
{
    setObjectName(u"canvas"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setSceneRect(QRectF(-VIEW_REACH, -VIEW_REACH, 2 * VIEW_REACH, 2 * VIEW_REACH));
    // A focused text item scrolls the view to show its caret; the board moves only with the
    // plot's view, so any such scroll is taken back at once.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { keepScrollAtOrigin(); });
    setScene(m_scene.get());
    setMouseTracking(true);
    // The ambient background shows through everything the canvas leaves unpainted.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setBackgroundBrush(Qt::NoBrush);
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    m_scene->parts().setGlobalMapper([this](const QRectF &r) { return globalRect(r); });
    m_interaction = std::make_unique<BoardInteraction>(*m_scene);
    updateToolLook();
    applyView();
    connect(&Style::instance(), &Style::familyChanged, this, [this] { viewport()->update(); });
}

BoardView::~BoardView()
{
    m_store.scheduler().cancel(m_hoverRefresh);
    m_modifierWatch.reset();
    m_interaction.reset();
    // The scene goes first, while the view it draws into still stands.
    setScene(nullptr);
    m_scene.reset();
}

bool BoardView::hasGesture() const
{
    return m_interaction->hasGesture();
}

QTransform BoardView::worldTransform() const
{
    const ViewState v = drawnView(view());
    return QTransform(v.zoom, 0, 0, v.zoom, v.x, v.y);
}

QPointF BoardView::toScene(QPointF canvas) const
{
    return screenToBoard(drawnView(view()), canvas);
}

QSizeF BoardView::canvasSize() const
{
    if (!isVisible() && window() != this)
        return window()->size();
    return size();
}

QRect BoardView::globalRect(const QRectF &board) const
{
    const QRectF canvas = worldTransform().mapRect(board);
    const QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
    return canvas.translated(origin).toAlignedRect();
}

std::optional<QRect> BoardView::anchorRect(const PopoverAnchor &anchor) const
{
    const std::optional<QRectF> board = m_scene->parts().anchorRect(anchor);
    if (!board)
        return std::nullopt;
    return globalRect(*board);
}

void BoardView::applyView()
{
    // Qt replays the last mouse move on every new transform, which looks up what lies under
    // the pointer in every frame of a pan; the hover follows once the view rests instead.
    const bool interactive = isInteractive();
    setInteractive(false);
    setTransform(worldTransform());
    setInteractive(interactive);
    keepScrollAtOrigin();
    hoverAfterViewChange();
}

void BoardView::hoverAfterViewChange()
{
    m_viewChangedAt = m_store.clock().now();
    if (m_hoverRefresh || !m_pointer)
        return;
    m_hoverRefresh = m_store.scheduler().schedule(HOVER_SETTLE_MS, [this] { refreshHover(); });
}

void BoardView::refreshHover()
{
    m_hoverRefresh = 0;
    const qint64 rested = m_store.clock().now() - m_viewChangedAt;
    if (rested < HOVER_SETTLE_MS) {
        m_hoverRefresh
            = m_store.scheduler().schedule(HOVER_SETTLE_MS - rested, [this] { refreshHover(); });
        return;
    }
    // A held button belongs to a gesture or a pan, which follow the pointer themselves.
    if (!m_pointer || m_pointerButtons != Qt::NoButton || m_pan || hasGesture())
        return;
    const QPointF at = *m_pointer;
    QMouseEvent move(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(viewport(), &move);
}

void BoardView::keepScrollAtOrigin()
{
    // The view's translation is in its transform; its scroll position never moves.
    if (horizontalScrollBar()->value() != 0)
        horizontalScrollBar()->setValue(0);
    if (verticalScrollBar()->value() != 0)
        verticalScrollBar()->setValue(0);
}

QCursor BoardView::toolCursor() const
{
    if (m_pan)
        return Qt::ClosedHandCursor;
    return toolInfo(m_tool->value()).cursor;
}

void BoardView::updateToolLook()
{
    const Tool tool = m_tool->value();
    setProperty("toolClass", QString(u"tool-"_s + toolName(tool)));
    setCursor(toolCursor());
    viewport()->setCursor(toolCursor());
}

void BoardView::updateCursor(QPointF at)
{
    // Items under the pointer show their own cursor; elsewhere the tool's shows, also after
    // the tool changed while the pointer was over an item.
    if (!m_pan) {
        for (const QGraphicsItem *item : items(at.toPoint())) {
            if (item->isEnabled() && item->hasCursor()) {
                viewport()->setCursor(item->cursor());
                return;
            }
        }
    }
    viewport()->setCursor(toolCursor());
}

void BoardView::drawBackground(QPainter *painter, const QRectF &)
{
    painter->save();
    painter->resetTransform();
    m_grid.paint(*painter, view(), viewport()->size(), viewport()->devicePixelRatioF());
    painter->restore();
}

void BoardView::paintEvent(QPaintEvent *event)
{
    // Cards about to be drawn for the first time are laid out first, so that the frame draws
    // them at their real heights.
    m_scene->prepareArea(worldTransform().inverted().mapRect(QRectF(event->rect())));
    QGraphicsView::paintEvent(event);
    m_scene->frameDone();
}

bool BoardView::viewportEvent(QEvent *event)
{
    // Whatever asks what lies under the pointer (Qt's dispatch, the gestures, tooltips) finds
    // the cards there laid out.
    std::optional<QPointF> at;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        m_pointerButtons = static_cast<QMouseEvent *>(event)->buttons();
        [[fallthrough]];
    case QEvent::Wheel:
        at = static_cast<QSinglePointEvent *>(event)->position();
        m_pointer = at;
        break;
    case QEvent::Enter:
        m_pointer = static_cast<QEnterEvent *>(event)->position();
        break;
    case QEvent::Leave:
        m_pointer.reset();
        break;
    case QEvent::ToolTip:
        at = QPointF(static_cast<QHelpEvent *>(event)->pos());
        break;
    case QEvent::ContextMenu:
        at = QPointF(static_cast<QContextMenuEvent *>(event)->pos());
        break;
    default:
        break;
    }
    if (at && m_scene)
        m_scene->prepareAt(toScene(*at));
    return QGraphicsView::viewportEvent(event);
}

void BoardView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    keepScrollAtOrigin();
}

void BoardView::wheelEvent(QWheelEvent *event)
{
    const bool zoomKey = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!zoomKey && m_interaction->textScrollsAt(toScene(event->position()))) {
        // The text box under the pointer scrolls; the board stays.
        QGraphicsView::wheelEvent(event);
        keepScrollAtOrigin();
        event->accept();
        return;
    }
    event->accept();
    m_store.setView(viewAfterWheel(view(), wheelTurnOf(*event), height()));
}

void BoardView::startPan(PanKind kind, QMouseEvent *event)
{
    // Qt keeps sending moves and the release here until the button goes up, also from outside
    // the canvas, so the implicit grab is the pointer capture the pan needs.
    m_pan = Pan{kind, event->button(), event->globalPosition(), view(), m_store.active()->key};
    event->accept();
    updateToolLook();
}

void BoardView::mousePressEvent(QMouseEvent *event)
{
    if (m_pan || m_interaction->hasGesture()) {
        // A second button during a pan or gesture changes nothing.
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        startPan(PanKind::Middle, event);
        return;
    }
    switch (m_interaction->press(event->position(), event->button(), event->modifiers())) {
    case BoardInteraction::Outcome::Taken:
        event->accept();
        watchModifiers();
        return;
    case BoardInteraction::Outcome::Ignored:
        event->ignore();
        return;
    case BoardInteraction::Outcome::Items:
        QGraphicsView::mousePressEvent(event);
        return;
    case BoardInteraction::Outcome::Pan:
        startPan(PanKind::Hand, event);
        return;
    case BoardInteraction::Outcome::PanOrClear:
        startPan(PanKind::EmptyBoard, event);
        return;
    }
}

void BoardView::watchModifiers()
{
    // The keys go to whatever has the focus (a popover's field, the frame), so the view
    // listens at the application while the gesture runs.
    if (m_interaction->hasGesture() && !m_modifierWatch) {
        m_modifierWatch = std::make_unique<ModifierWatch>([this](Qt::KeyboardModifiers modifiers) {
            m_interaction->modifiersChanged(modifiers);
        });
    }
}

void BoardView::stopWatchingModifiers()
{
    if (!m_interaction->hasGesture())
        m_modifierWatch.reset();
}

void BoardView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_interaction->move(event->position(), event->buttons(), event->modifiers())) {
        event->accept();
        stopWatchingModifiers();
        return;
    }
    if (!m_pan) {
        QGraphicsView::mouseMoveEvent(event);
        updateCursor(event->position());
        return;
    }
    event->accept();
    // The release went elsewhere (a window that took the pointer): the pan is over.
    if (!(event->buttons() & m_pan->button)) {
        endPan();
        return;
    }
    // Another tab came forward mid-pan (a shortcut, a hand-over): its view is not this pan's.
    if (m_store.active()->key != m_pan->tabKey) {
        m_pan->moved = true;
        endPan();
        return;
    }
    const QPointF delta = event->globalPosition() - m_pan->startGlobal;
    if (std::abs(delta.x()) + std::abs(delta.y()) > PAN_CLICK_SLOP)
        m_pan->moved = true;
    m_store.setView(pannedView(m_pan->startView, delta));
}

void BoardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pan && event->button() == m_pan->button) {
        event->accept();
        endPan();
        return;
    }
    const bool toItems = m_pan
                         || m_interaction->release(event->position(), event->button())
                                == BoardInteraction::Outcome::Items;
    stopWatchingModifiers();
    if (toItems) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
}

void BoardView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double-click as this event; a pan under way keeps it.
    if (m_pan) {
        event->accept();
        return;
    }
    switch (m_interaction->doubleClick(event->position(), event->button())) {
    case BoardInteraction::Outcome::Items:
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    case BoardInteraction::Outcome::Ignored:
        event->ignore();
        return;
    default:
        event->accept();
        return;
    }
}

void BoardView::endPan()
{
    const Pan pan = *m_pan;
    m_pan.reset();
    updateToolLook();
    if (pan.kind == PanKind::EmptyBoard && !pan.moved) {
        m_store.select(Selection::none());
        m_ui.closePopover();
    }
}

} // namespace Kasumiba
