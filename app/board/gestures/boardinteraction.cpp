/*
 * Turns presses, moves, releases and double-clicks on the canvas into gestures, control clicks,
 * selections and popovers. A press is hit-tested in board coordinates and judged by the effective
 * tool; it may leave behind a gesture, which then gets the moves, or a pressed control, which
 * waits for a release over the same part. The two are not held at once, and while one is held
 * further presses and double-clicks are swallowed. The returned outcome tells the caller whether
 * to pan, hand the event to the scene's items or leave it. A gesture ends by its release, or
 * without a drop when its button is up, the tab has changed or its edit is no longer open in the
 * store.
 */
#include "app/board/gestures/boardinteraction.h"

#include "app/board/gestures/boardgestures.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/scene/inlineeditor.h"
#include "app/board/scene/placeholderitem.h"
#include "app/store/workspacestore.h"
#include "app/ui/tooltable.h"
#include "app/ui/uistore.h"

namespace Kasumiba {

namespace {

// A card added by a double-click puts the pointer at its horizontal centre, this far below
// its top.
constexpr QPointF DOUBLE_CLICK_CARD_OFFSET(CARD_DEFAULT_WIDTH / 2, 40);

} // namespace

// Decides two things in press(): a panning tool does not pan from such a target, and a left press
// on one of a card, lane or placeholder arms a click that runs at the release instead of starting
// a gesture.
bool BoardHit::isControl() const
{
    switch (kind) {
    case Kind::Placeholder:
    case Kind::Control:
        return true;
    case Kind::Card:
        return isCardControl(cardPart);
    case Kind::Lane:
        return isLaneControl(lanePart);
    case Kind::None:
    case Kind::Conn:
        break;
    }
    return false;
}

BoardInteraction::BoardInteraction(BoardScene &scene)
    : m_scene(scene)
{
    // Undo, redo, edits and tab changes commit the gesture's edit first: the gesture is over
    // then, and only its own parts on the board (guides, preview) remain to be cleared.
    m_gestureEnded = m_scene.store().subscribe([this] {
        // The gesture's own steps can cause store changes too. m_gestureMoving holds the callback
        // back during a move, and moveGesture() makes the same check once the move has returned.
        // While the store still has an open edit, the change was no end of the gesture.
        if (m_gesture && !m_gestureMoving && !m_scene.store().currentGesture())
            finishGesture();
    });
}

// A gesture under way goes without a commit; its edit stays open in the store, and the next
// undo, edit or tab change commits it.
BoardInteraction::~BoardInteraction() = default;

QGraphicsItem *BoardInteraction::topmostAt(QPointF board) const
{
    const QGraphicsItem *edges = m_scene.edgeLayer();
    for (QGraphicsItem *item : m_scene.items(board, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (!item->isVisible())
            continue;
        // An item that accepts no mouse button is looked through, so that what lies beneath it
        // gets the press. The edge layer counts whatever buttons it accepts.
        if (item == edges || item->acceptedMouseButtons() != Qt::NoButton)
            return item;
    }
    return nullptr;
}

// Skips items of every other type, so a card is found even where topmostAt() would return
// something lying above it.
CardItem *BoardInteraction::cardAt(QPointF board) const
{
    for (QGraphicsItem *item : m_scene.items(board, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (item->isVisible() && item->type() == CardItem::Type)
            return static_cast<CardItem *>(item);
    }
    return nullptr;
}

bool BoardInteraction::textScrollsAt(QPointF board) const
{
    const InlineEditor *editor = m_scene.inlineEditor();
    // The box is in the editor's own coordinates and has to be mapped to the scene before it can
    // be compared with a board point.
    return editor && editor->scrollsText() && editor->mapRectToScene(editor->box()).contains(board);
}

BoardHit BoardInteraction::hitAt(QPointF board) const
{
    BoardHit hit;
    QGraphicsItem *item = topmostAt(board);
    if (!item)
        return hit;
    const InlineEditor *editor = m_scene.inlineEditor();
    // Tested ahead of the item types: a child item of the editor counts as the editor, so a press
    // on it goes to the scene's items and does not start a gesture.
    if (editor && (item == editor || editor->isAncestorOf(item))) {
        hit.kind = BoardHit::Kind::Control;
    } else if (item->type() == CardItem::Type) {
        const auto *card = static_cast<const CardItem *>(item);
        hit.kind = BoardHit::Kind::Card;
        hit.id = card->card()->id;
        // partAt() also writes the tag's id into the hit; clickControl() compares it later to tell
        // one chip of a card from another.
        hit.cardPart = card->partAt(board, &hit.tagId);
    } else if (item == m_scene.edgeLayer()) {
        hit.kind = BoardHit::Kind::Conn;
        hit.id = m_scene.edgeLayer()->connectionAt(board);
    } else if (item->type() == LaneItem::Type) {
        const auto *lane = static_cast<const LaneItem *>(item);
        hit.kind = BoardHit::Kind::Lane;
        hit.id = lane->lane()->id;
        hit.lanePart = lane->partAt(board);
    } else if (item->type() == PlaceholderItem::Type) {
        hit.kind = BoardHit::Kind::Placeholder;
    } else {
        hit.kind = BoardHit::Kind::Control;
    }
    return hit;
}

bool BoardInteraction::takeFocus()
{
    // As the scene's own press handling does: the inline editor loses the focus to a press
    // anywhere else, and commits.
    if (!m_scene.focusItem())
        return false;
    m_scene.setFocusItem(nullptr, Qt::MouseFocusReason);
    return true;
}

QPointF BoardInteraction::toBoard(QPointF canvas) const
{
    // The board as drawn, which is where the items lie under the pointer.
    return screenToBoard(drawnView(m_scene.store().active()->doc->view), canvas);
}

// hitAt() asks cards for their parts, which needs them laid out. The event handlers therefore
// convert their positions through here before a hit test, not through toBoard() alone.
QPointF BoardInteraction::prepareAt(QPointF canvas)
{
    const QPointF board = toBoard(canvas);
    m_scene.prepareAt(board);
    return board;
}

BoardInteraction::Outcome BoardInteraction::press(QPointF canvas, Qt::MouseButton button,
                                                  Qt::KeyboardModifiers modifiers)
{
    if (m_gesture || m_control)
        return Outcome::Taken; // a second button changes nothing
    const QPointF board = prepareAt(canvas);
    BoardHit hit = hitAt(board);
    // Comes before takeFocus(): a press inside the inline editor must not take the focus from it
    // and so end the editing.
    if (hit.kind == BoardHit::Kind::Control)
        return Outcome::Items;
    // A press that only pans leaves the focus alone, so it does not make an open inline editor
    // commit. Over a button or the placeholder the same press counts as an ordinary one.
    const bool handPan = button == Qt::LeftButton
                         && toolInfo(m_scene.ui().get().effectiveTool()).pans && !hit.isControl();
    // An editor that loses the focus commits its text, which can change what is on the board, so
    // the earlier hit is not relied on any further.
    if (!handPan && takeFocus())
        hit = hitAt(board);
    if (button == Qt::RightButton) {
        // Only a tag chip answers a context click; the system menu never shows on the board.
        switch (hit.kind) {
        case BoardHit::Kind::Card:
            if (hit.cardPart == CardPart::Chip)
                m_scene.ui().openPopover(PopoverRequest::tag(hit.id, hit.tagId));
            return Outcome::Taken;
        case BoardHit::Kind::Lane:
        case BoardHit::Kind::Placeholder:
            return Outcome::Taken;
        // Only empty board and connections are left here, since a Control hit has returned above.
        default:
            return Outcome::Ignored;
        }
    }
    if (button != Qt::LeftButton)
        return Outcome::Ignored;

    if (handPan)
        return Outcome::Pan;
    if (hit.isControl()) {
        // Nothing happens yet beyond remembering the target. The action waits for the release, so
        // sliding off the button before letting go calls the click off.
        ControlPress pressed{hit, {}};
        // Held through a QPointer: if the item is deleted between press and release, the pointer
        // reads as null and the click does nothing.
        if (hit.kind == BoardHit::Kind::Placeholder)
            pressed.placeholder = static_cast<PlaceholderItem *>(topmostAt(board));
        m_control = pressed;
        return Outcome::Taken;
    }
    if (auto gesture = startGesture(hit, canvas)) {
        startGesture(std::move(gesture), button, canvas, modifiers);
        return Outcome::Taken;
    }
    // Also reached after a press on a connection, which startGesture() may have selected while
    // returning null. pansAt() is false there, so the answer is Ignored and not PanOrClear, which
    // would clear that selection again.
    return pansAt(hit) ? Outcome::PanOrClear : Outcome::Ignored;
}

// Chooses the gesture from tool and target. Null means that no drag follows, but a selection or
// popover may already have been made on the way. From a card, the arrow tool draws a directed Main
// connection and the line tool an undirected Reference one.
std::unique_ptr<BoardGesture> BoardInteraction::startGesture(const BoardHit &hit, QPointF canvas)
{
    WorkspaceStore &store = m_scene.store();
    UiStore &ui = m_scene.ui();
    const GestureContext context{store, ui, m_scene, *this, store.active()->key};
    const Tool tool = ui.get().effectiveTool();

    // Has to precede the arrow and line branch, which returns null for everything but cards;
    // otherwise a connection could be picked with the select tool only.
    if (hit.kind == BoardHit::Kind::Conn
        && (tool == Tool::Select || tool == Tool::Arrow || tool == Tool::Line)) {
        store.select(Selection::conn(hit.id));
        ui.openPopover(PopoverRequest::conn(hit.id));
        return nullptr;
    }
    if (tool == Tool::Arrow || tool == Tool::Line) {
        if (hit.kind != BoardHit::Kind::Card)
            return nullptr;
        const bool arrow = tool == Tool::Arrow;
        return std::make_unique<ConnectGesture>(
            context, hit.id, arrow ? ConnectionType::Main : ConnectionType::Reference, arrow,
            canvas);
    }
    if (tool != Tool::Select)
        return nullptr;
    switch (hit.kind) {
    case BoardHit::Kind::Card:
        if (hit.cardPart == CardPart::Connect)
            return std::make_unique<ConnectGesture>(context, hit.id, ConnectionType::Main, true,
                                                    canvas);
        if (hit.cardPart == CardPart::Resize)
            return CardResizeGesture::start(context, hit.id, canvas);
        // Selected at the press and not at the drop, so a plain click that never leaves the dead
        // zone selects the card as well.
        store.select(Selection::card(hit.id));
        return CardMoveGesture::start(context, hit.id, canvas);
    case BoardHit::Kind::Lane:
        if (hit.lanePart == LanePart::Resize)
            return LaneResizeGesture::start(context, hit.id, canvas);
        if (hit.lanePart == LanePart::Head) {
            store.select(Selection::lane(hit.id));
            return LaneMoveGesture::start(context, hit.id, canvas);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// Stores what later events are checked against: the button that must stay down and the tab that
// must stay active. The position and modifiers are kept so that modifiersChanged() has a move to
// repeat.
void BoardInteraction::startGesture(std::unique_ptr<BoardGesture> gesture, Qt::MouseButton button,
                                    QPointF canvas, Qt::KeyboardModifiers modifiers)
{
    m_gesture = std::move(gesture);
    m_gestureButton = button;
    m_gestureTab = m_scene.store().active()->key;
    m_lastCanvas = canvas;
    m_modifiers = modifiers;
}

// Asked only when no gesture started. With the arrow tool a press on a lane thus gives PanOrClear
// as on empty board, while with the select tool a press on a lane's body gives Ignored.
bool BoardInteraction::pansAt(const BoardHit &hit) const
{
    switch (hit.kind) {
    case BoardHit::Kind::None:
        return true;
    case BoardHit::Kind::Lane:
        // Lane heads and handles move and resize with the select tool only.
        return m_scene.ui().get().effectiveTool() != Tool::Select;
    default:
        return false;
    }
}

bool BoardInteraction::move(QPointF canvas, Qt::MouseButtons buttons,
                            Qt::KeyboardModifiers modifiers)
{
    if (m_gesture) {
        // If the button is up, its release did not arrive here; if another tab is active, the
        // pointer is no longer over the plot that the gesture edits. Both end it without a drop,
        // and the move still counts as taken.
        if (!(buttons & m_gestureButton) || m_scene.store().active()->key != m_gestureTab) {
            finishGesture();
            return true;
        }
        moveGesture(canvas, modifiers);
        return true;
    }
    if (m_control) {
        // The release went elsewhere (a window that took the pointer): no click.
        if (!(buttons & Qt::LeftButton))
            m_control.reset();
        return true;
    }
    return false;
}

void BoardInteraction::moveGesture(QPointF canvas, Qt::KeyboardModifiers modifiers)
{
    m_lastCanvas = canvas;
    m_modifiers = modifiers;
    // Without this flag a store change caused inside move() could make the subscription destroy
    // the gesture while its own method is still running.
    m_gestureMoving = true;
    m_gesture->move(canvas, modifiers);
    m_gestureMoving = false;
    // Catches up on what the subscription skipped: if the edit was committed during the move, the
    // gesture ends now that its method has returned.
    if (m_gesture && !m_scene.store().currentGesture())
        finishGesture();
}

void BoardInteraction::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    if (!m_gesture || m_gestureMoving || modifiers == m_modifiers)
        return;
    // Repeats the last position with the new modifiers, so pressing Alt changes the snapping
    // without the pointer moving. Unchanged modifiers, as from a repeating key, have been dropped
    // above, and so has a change arriving in the middle of a move.
    moveGesture(m_lastCanvas, modifiers);
}

BoardInteraction::Outcome BoardInteraction::release(QPointF canvas, Qt::MouseButton button)
{
    // Letting go of some other button leaves the gesture running and ends in Items below.
    if (m_gesture && button == m_gestureButton) {
        // Taken out of the member first. If the drop commits the edit, the store's notification
        // finds m_gesture empty and does not finish the gesture a second time, while the local
        // pointer keeps the object alive until release() returns.
        const std::unique_ptr<BoardGesture> gesture = std::move(m_gesture);
        m_gestureButton = Qt::NoButton;
        gesture->release(canvas);
        return Outcome::Taken;
    }
    if (m_control) {
        // The pressed control is forgotten before the click runs, whichever button came up. A
        // button other than the left one therefore drops it without a click.
        const ControlPress pressed = *std::exchange(m_control, std::nullopt);
        if (button == Qt::LeftButton)
            clickControl(pressed, prepareAt(canvas));
        return Outcome::Taken;
    }
    return Outcome::Items;
}

void BoardInteraction::finishGesture()
{
    if (!m_gesture)
        return;
    // Emptied before finish() for the same reason as in release(): a commit inside it can notify
    // the subscription, and the nested call then returns at once.
    const std::unique_ptr<BoardGesture> gesture = std::move(m_gesture);
    m_gestureButton = Qt::NoButton;
    gesture->finish();
}

void BoardInteraction::clickControl(const ControlPress &pressed, QPointF board)
{
    UiStore &ui = m_scene.ui();
    const BoardHit &hit = pressed.hit;
    const QString &id = hit.id;
    switch (hit.kind) {
    case BoardHit::Kind::Card: {
        // Released over the same part of the same card, whatever lies over it now.
        const CardItem *card = m_scene.cardItem(id);
        QString tagId;
        // Pressing one chip and letting go over another gives the same part but a different tag,
        // and so no click.
        if (!card || card->partAt(board, &tagId) != hit.cardPart || tagId != hit.tagId)
            return;
        switch (hit.cardPart) {
        case CardPart::More:
            // The same popover whatever section it was opened on.
            ui.togglePopover(PopoverRequest::card(id), [&](const PopoverRequest &open) {
                return open.kind == PopoverRequest::Kind::Card && open.cardId == id;
            });
            break;
        case CardPart::Chip:
            // The match takes the tag as well as the card, so the popover of another chip on the
            // same card does not count as this one.
            ui.togglePopover(PopoverRequest::tag(id, tagId), [&](const PopoverRequest &open) {
                return open.kind == PopoverRequest::Kind::Tag && open.cardId == id
                       && open.tagId == tagId;
            });
            break;
        case CardPart::Overflow:
        case CardPart::AddTag:
            ui.openPopover(PopoverRequest::card(id, PopoverRequest::Focus::Tags));
            break;
        default:
            break;
        }
        return;
    }
    case BoardHit::Kind::Lane: {
        const LaneItem *lane = m_scene.laneItem(id);
        if (!lane || lane->partAt(board) != LanePart::More)
            return;
        ui.togglePopover(PopoverRequest::lane(id), [&](const PopoverRequest &open) {
            return open.kind == PopoverRequest::Kind::Lane && open.laneId == id;
        });
        return;
    }
    case BoardHit::Kind::Placeholder: {
        const PlaceholderItem *placeholder = pressed.placeholder;
        // The bounding rectangle is in the item's own coordinates, hence the mapping.
        if (!placeholder || !placeholder->boundingRect().contains(placeholder->mapFromScene(board)))
            return;
        // The item may go with the card that the click adds: what it needs is read first.
        const QPointF at = placeholder->pos();
        const QString added = m_scene.store().addCard(at.x(), at.y());
        ui.openPopover(PopoverRequest::card(added, PopoverRequest::Focus::Title));
        return;
    }
    default:
        return;
    }
}

BoardInteraction::Outcome BoardInteraction::doubleClick(QPointF canvas, Qt::MouseButton button)
{
    // Qt sends the second press of a double-click as this event; a gesture under way keeps it.
    if (m_gesture || m_control)
        return Outcome::Taken;
    const QPointF board = prepareAt(canvas);
    BoardHit hit = hitAt(board);
    if (hit.kind != BoardHit::Kind::Control && takeFocus())
        hit = hitAt(board);
    UiStore &ui = m_scene.ui();
    switch (hit.kind) {
    case BoardHit::Kind::Control:
        return Outcome::Items;
    case BoardHit::Kind::Placeholder:
        return Outcome::Taken;
    case BoardHit::Kind::Card: {
        // The second press on a card's button is taken without arming m_control, so its release
        // clicks nothing. A lane's More button below is armed again.
        if (hit.isControl() || button != Qt::LeftButton)
            return Outcome::Taken;
        const CardItem *card = m_scene.cardItem(hit.id);
        // Other parts, and any part of a card drawn compact, go on to the popover with its title
        // focused.
        if ((hit.cardPart == CardPart::Title || hit.cardPart == CardPart::Body) && card
            && card->inputs().lod != CardDetail::Compact) {
            WorkspaceStore &store = m_scene.store();
            // Closing a popover can write its field to the store, so that is done before the
            // inline editor opens on the card's text.
            ui.closePopover();
            store.select(Selection::card(hit.id));
            ui.setInlineEdit(InlineEdit{store.active()->key, hit.id,
                                        hit.cardPart == CardPart::Title ? CardTextField::Title
                                                                        : CardTextField::Body});
            return Outcome::Taken;
        }
        ui.openPopover(PopoverRequest::card(hit.id, PopoverRequest::Focus::Title));
        return Outcome::Taken;
    }
    case BoardHit::Kind::Lane:
        if (button != Qt::LeftButton)
            return Outcome::Ignored;
        if (hit.lanePart == LanePart::More) {
            // The second click of the button.
            m_control = ControlPress{hit, {}};
            return Outcome::Taken;
        }
        if (hit.lanePart == LanePart::Head) {
            ui.openPopover(PopoverRequest::lane(hit.id));
            return Outcome::Taken;
        }
        break;
    case BoardHit::Kind::None:
    case BoardHit::Kind::Conn:
        break;
    }
    // Empty board, connections and the remaining parts of a lane end up here. The select tool adds
    // a card; with other tools the double-click is taken without effect.
    if (button != Qt::LeftButton)
        return Outcome::Ignored;
    if (ui.get().effectiveTool() == Tool::Select)
        addCardAt(canvas);
    return Outcome::Taken;
}

// The offset is subtracted after the conversion, in board units, so it is the same share of the
// card at any zoom: a pointer at board point (500, 300) puts the card's top at 260 and its left
// edge half a default width left of 500.
void BoardInteraction::addCardAt(QPointF canvas)
{
    // At the plot's own view, which is the drawn one except beyond the board's reach.
    const QPointF at
        = screenToBoard(m_scene.store().active()->doc->view, canvas) - DOUBLE_CLICK_CARD_OFFSET;
    const QString id = m_scene.store().addCard(at.x(), at.y());
    m_scene.ui().openPopover(PopoverRequest::card(id, PopoverRequest::Focus::Title));
}

} // namespace Kasumiba
