/*
 * Decides what presses and double-clicks on the board do. The constructor hands the view three
 * callbacks; each first asks `hitAt` what lies under the pointer and then chooses by that and by
 * the tool in effect. `press` may select something or open a popover and returns a gesture for the
 * view to drive, or null, and `pansAt` tells whether a point counts as empty board. No pointer
 * state is kept here between calls.
 */
#include "app/board/boardinteraction.h"

#include "app/board/boardgestures.h"
#include "app/board/boardscene.h"
#include "app/board/boardview.h"
#include "app/board/carditem.h"
#include "app/board/edgelayer.h"
#include "app/board/placeholderitem.h"
#include "app/store/workspacestore.h"

namespace Kasumiba {

namespace {

// A card added by a double-click puts the pointer at its horizontal centre, this far below
// its top.
constexpr QPointF DOUBLE_CLICK_CARD_OFFSET(CARD_DEFAULT_WIDTH / 2, 40);

} // namespace

// The callbacks capture `this`, so this object must stay alive and in place for as long as the
// view may call them.
BoardInteraction::BoardInteraction(BoardView &view)
    : m_view(view)
{
    m_view.setGestureStarter(
        [this](QPointF canvas, Qt::KeyboardModifiers) { return press(canvas); });
    m_view.setEmptyBoardTest([this](QPointF canvas) { return pansAt(canvas); });
    m_view.setDoubleClickHandler([this](QPointF canvas) { doubleClick(canvas); });
}

BoardHit BoardInteraction::hitAt(QPointF canvas) const
{
    const BoardScene &scene = *m_view.boardScene();
    const QPointF point = screenToBoard(m_view.view(), canvas);
    BoardHit hit;
    // The scene is asked in board coordinates, while `canvas` is in view pixels, hence the
    // conversion above. Parts are then tested in the item's own coordinates through mapFromScene.
    QGraphicsItem *item = scene.topmostAt(point);
    if (!item)
        return hit;
    if (item->type() == CardItem::Type) {
        const auto *card = static_cast<const CardItem *>(item);
        hit.kind = BoardHit::Kind::Card;
        hit.id = card->card()->id;
        hit.cardPart = card->layout().partAt(card->mapFromScene(point), card->inputs().showHandles);
    } else if (item == scene.edgeLayer()) {
        // One item draws the connections, so it is recognised by its pointer, and the layer itself
        // must say which connection lies at the point.
        hit.kind = BoardHit::Kind::Conn;
        hit.id = scene.edgeLayer()->connectionAt(point);
    } else if (item->type() == LaneItem::Type) {
        const auto *lane = static_cast<const LaneItem *>(item);
        hit.kind = BoardHit::Kind::Lane;
        hit.id = lane->lane()->id;
        hit.lanePart = lane->layout().partAt(lane->mapFromScene(point));
    } else if (item->type() == PlaceholderItem::Type) {
        hit.kind = BoardHit::Kind::Placeholder;
    } else {
        // An item of no kind named above counts as a control, which starts no gesture, does not
        // pan and ignores double-clicks.
        hit.kind = BoardHit::Kind::Control;
    }
    return hit;
}

std::unique_ptr<BoardGesture> BoardInteraction::press(QPointF canvas)
{
    BoardScene &scene = *m_view.boardScene();
    WorkspaceStore &store = scene.store();
    UiStore &ui = scene.ui();
    // The key of the active tab is taken at the press, so the gesture knows which tab it began in.
    const GestureContext context{store, ui, scene, store.active()->key};
    const BoardHit hit = hitAt(canvas);
    const Tool tool = ui.get().effectiveTool();

    // Tested before the arrow and line tools, which would otherwise drop a press on a connection
    // because it is not on a card.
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
        // The handles are tested before the selection is set, so connecting or resizing leaves the
        // selection as it was; only a press elsewhere on the card selects it and starts a move.
        if (hit.cardPart == CardPart::Connect)
            return std::make_unique<ConnectGesture>(context, hit.id, ConnectionType::Main, true,
                                                    canvas);
        if (hit.cardPart == CardPart::Resize)
            return CardResizeGesture::start(context, hit.id, canvas);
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

bool BoardInteraction::pansAt(QPointF canvas) const
{
    const BoardHit hit = hitAt(canvas);
    switch (hit.kind) {
    case BoardHit::Kind::None:
        return true;
    case BoardHit::Kind::Lane:
        // Lane heads and handles move and resize with the select tool only.
        return m_view.boardScene()->ui().get().effectiveTool() != Tool::Select;
    default:
        return false;
    }
}

void BoardInteraction::doubleClick(QPointF canvas)
{
    BoardScene &scene = *m_view.boardScene();
    UiStore &ui = scene.ui();
    const BoardHit hit = hitAt(canvas);
    if (hit.kind == BoardHit::Kind::Control || hit.kind == BoardHit::Kind::Placeholder
        || hit.kind == BoardHit::Kind::Card)
        return;
    // Comes before the tool check, so a lane's popover opens from its head with whichever tool is
    // in effect.
    if (hit.kind == BoardHit::Kind::Lane && hit.lanePart == LanePart::Head) {
        ui.openPopover(PopoverRequest::lane(hit.id));
        return;
    }
    if (ui.get().effectiveTool() != Tool::Select)
        return;
    // The offset is in board units, so it is subtracted after the conversion: a double-click at
    // board height 300 puts the card's top at 260. The new id is then used to open the card's
    // popover on its title.
    const QPointF at = screenToBoard(m_view.view(), canvas) - DOUBLE_CLICK_CARD_OFFSET;
    const QString id = scene.store().addCard(at.x(), at.y());
    ui.openPopover(PopoverRequest::card(id, PopoverRequest::Focus::Title));
}

} // namespace Kasumiba
