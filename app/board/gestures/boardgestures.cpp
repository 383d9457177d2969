/*
 * Turns pointer drags on the board into edits of the tab's document. A start function or
 * constructor reads the geometry at the press and opens an edit in the store through
 * GestureContext; moving and resizing then work out the result from the whole distance since the
 * press and hand it over as a transient change, and the end of the gesture commits. Drawing a
 * connection differs: its moves only update the scene's preview, and the connection is added after
 * its edit has been committed.
 */
#include "app/board/gestures/boardgestures.h"

#include "app/board/gestures/boardinteraction.h"
#include "app/board/lanes/lanerules.h"
#include "app/board/scene/boardscene.h"
#include "app/board/snapping/guidelayer.h"
#include "app/board/snapping/snapping.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistore.h"

#include <algorithm>
#include <cmath>

namespace Kasumiba {

namespace {

// Adds the horizontal and vertical distance in canvas pixels, so zoom has no influence: a drag of
// (3, -2) counts as 5. Reaching the limit exactly is enough.
bool pastDeadZone(QPointF d)
{
    return std::abs(d.x()) + std::abs(d.y()) >= MOVE_DEAD_ZONE;
}

} // namespace

DocRef GestureContext::doc() const
{
    // The tab is looked up again on each call, so the caller gets the present document, or null
    // once the tab is gone.
    const TabRef tab = store.getState()->findTab(tabKey);
    return tab ? tab->doc : DocRef();
}

double GestureContext::zoom() const
{
    const DocRef d = doc();
    // The fallback is 1 because the gestures divide by this value.
    return d ? d->view.zoom : 1;
}

QPointF GestureContext::toBoard(QPointF canvas) const
{
    const DocRef d = doc();
    return d ? screenToBoard(d->view, canvas) : canvas;
}

void GestureContext::begin(std::function<DocRef(const DocRef &)> settle)
{
    // The returned edit is what isOpen compares with the store later. Beginning again replaces it,
    // and from then on the context answers for the new edit.
    edit = store.beginGesture(std::move(settle));
}

bool GestureContext::isOpen() const
{
    return store.isGesture(edit);
}

void GestureContext::transient(const std::function<DocRef(const DocRef &)> &change) const
{
    // The store's call takes no edit, so without this check a late move could write into an edit
    // that something else has opened since.
    if (isOpen())
        store.transient(change);
}

void GestureContext::commit() const
{
    // Does nothing when the edit has already ended, so a gesture may be finished after another
    // part of the program has committed it.
    if (isOpen())
        store.commitGesture();
}

// Card move.

std::unique_ptr<BoardGesture> CardMoveGesture::start(const GestureContext &context,
                                                     const QString &cardId, QPointF canvas)
{
    const DocRef doc = context.doc();
    const CardRef card = doc ? doc->cards.find(cardId) : CardRef();
    const std::optional<QRectF> rect = context.scene.cardRect(cardId);
    // Leaves before the edit is begun, so a refused press opens nothing in the store.
    if (!card || !rect)
        return nullptr;
    std::unique_ptr<CardMoveGesture> g(new CardMoveGesture(context, canvas));
    g->m_cardId = cardId;
    g->m_start = QPointF(card->x, card->y);
    g->m_size = rect->size();
    // The neighbours' rectangles are taken once at the press and serve every snap of this drag.
    // The card itself is left out, or it would snap to its own old place.
    g->m_others.reserve(size_t(doc->cards.size()));
    for (const CardRef &other : doc->cards) {
        if (other->id == cardId)
            continue;
        if (const std::optional<QRectF> r = context.scene.cardRect(other->id))
            g->m_others.push_back(*r);
    }
    // Must come after m_cardId and m_size are set, because the function made here copies both.
    g->m_context.begin(g->dropBelowLaneHead());
    return g;
}

void CardMoveGesture::move(QPointF canvas, Qt::KeyboardModifiers modifiers)
{
    const QPointF d = canvas - m_press;
    if (!m_moved) {
        if (!pastDeadZone(d))
            return;
        // Stays set for the rest of the drag, so the card still follows when the pointer comes
        // back close to the press.
        m_moved = true;
        m_context.ui.closePopover();
        // Closing may have written an editor's last text, which committed the edit first: the
        // drag's step starts after it.
        if (!m_context.isOpen())
            m_context.begin(dropBelowLaneHead());
    }
    const double zoom = m_context.zoom();
    // Measured from the press and not from the previous move, so rounding errors don't add up.
    // With the card at x 100, a drag of 30 pixels gives 115 at zoom 2 and 160 at zoom 0.5.
    QPointF to(roundHalfUp(m_start.x() + d.x() / zoom), roundHalfUp(m_start.y() + d.y() / zoom));
    // Alt places the card without snapping; the guides of an earlier move have to be cleared here.
    if (modifiers & Qt::AltModifier) {
        m_context.scene.guideLayer()->setGuides({});
    } else {
        SnapResult snap = snapToNeighbours(QRectF(to, m_size), m_others, zoom);
        to = QPointF(snap.x, snap.y);
        m_context.scene.guideLayer()->setGuides(std::move(snap.guides));
    }
    m_context.transient([&](const DocRef &doc) { return withCardMoved(doc, m_cardId, to); });
}

std::function<DocRef(const DocRef &)> CardMoveGesture::dropBelowLaneHead() const
{
    // A card dropped into a lane's head band goes below the head, in the same undo step; the
    // store applies it at the commit, whoever commits.
    return [cardId = m_cardId, size = m_size](const DocRef &doc) {
        // The position comes from the document being committed, while the size is the one at the
        // press. Only values are captured, so the function doesn't depend on the gesture still
        // existing.
        const CardRef card = doc->cards.find(cardId);
        if (!card)
            return doc;
        const QRectF rect(card->x, card->y, size.width(), size.height());
        const std::optional<double> y = laneHeadDropY(*doc, rect);
        return y ? withCardMoved(doc, cardId, QPointF(card->x, *y)) : doc;
    };
}

void CardMoveGesture::finish()
{
    m_context.scene.guideLayer()->setGuides({});
    m_context.commit();
}

void CardMoveGesture::release(QPointF)
{
    finish();
}

// Card resize.

std::unique_ptr<BoardGesture> CardResizeGesture::start(const GestureContext &context,
                                                       const QString &cardId, QPointF canvas)
{
    const DocRef doc = context.doc();
    const CardRef card = doc ? doc->cards.find(cardId) : CardRef();
    if (!card)
        return nullptr;
    std::unique_ptr<CardResizeGesture> g(new CardResizeGesture(context, canvas));
    g->m_cardId = cardId;
    g->m_w0 = card->w;
    // The height comes from the scene's heights and not from the card record; the minimum stands
    // in when none is known.
    g->m_h0 = context.scene.heights().height(cardId).value_or(CARD_MIN_HEIGHT);
    g->m_context.begin();
    return g;
}

void CardResizeGesture::move(QPointF canvas, Qt::KeyboardModifiers)
{
    const QPointF d = canvas - m_press;
    const double zoom = m_context.zoom();
    // Width is held between two limits, height has only a lower one. As both start from the size
    // at the press, a pointer that overshot a limit must come back past it before the size changes
    // again.
    const double w = std::clamp(m_w0 + d.x() / zoom, CARD_MIN_WIDTH, CARD_MAX_WIDTH);
    const double h = std::max(CARD_MIN_HEIGHT, m_h0 + d.y() / zoom);
    m_context.transient([&](const DocRef &doc) { return withCardResized(doc, m_cardId, w, h); });
}

void CardResizeGesture::release(QPointF)
{
    finish();
}

void CardResizeGesture::finish()
{
    m_context.commit();
}

// Connect.

ConnectGesture::ConnectGesture(const GestureContext &context, const QString &sourceId,
                               ConnectionType type, bool directed, QPointF canvas)
    : m_context(context)
    , m_sourceId(sourceId)
    , m_type(type)
    , m_directed(directed)
    , m_pressBoard(context.toBoard(canvas))
{
    // An edit that never steps: the store ends the gesture as it ends any other.
    m_context.begin();
}

void ConnectGesture::move(QPointF canvas, Qt::KeyboardModifiers)
{
    BoardScene &scene = m_context.scene;
    const std::optional<QRectF> source = scene.cardRect(m_sourceId);
    if (!source)
        return; // the source card went away meanwhile
    const QPointF pointer = m_context.toBoard(canvas);
    const CardItem *over = m_context.hits.cardAt(pointer);
    // The source card counts as no target, since a connection can't end where it began.
    const QString target = over && over->card()->id != m_sourceId ? over->card()->id : QString();
    scene.setConnectTarget(target);

    const EdgeSide from = sideFacing(*source, pointer);
    const QPointF start = anchorPoint(*source, from);
    m_from = from;
    // Forgets the side found by an earlier move, so m_to is set only while the pointer is over a
    // target.
    m_to.reset();
    if (const std::optional<QRectF> rect
        = target.isEmpty() ? std::nullopt : scene.cardRect(target)) {
        // The target's side is chosen by the source's anchor, not by the pointer, so it stays put
        // while the pointer wanders within the target unless the source's side changes.
        const EdgeSide to = sideFacing(*rect, start);
        m_to = to;
        scene.setPreview(curveBetween(start, from, anchorPoint(*rect, to), to));
    } else {
        scene.setPreview(curveBetween(start, from, pointer, std::nullopt));
    }
}

void ConnectGesture::clear()
{
    m_context.scene.setPreview(std::nullopt);
    m_context.scene.setConnectTarget({});
}

void ConnectGesture::release(QPointF canvas)
{
    clear();
    // The edit is closed first, so that the connection is added outside it.
    m_context.commit();
    const CardItem *over = m_context.hits.cardAt(m_context.toBoard(canvas));
    if (!over || over->card()->id == m_sourceId)
        return;
    std::optional<ConnectionSides> sides;
    // The sides are those the last preview showed. Without a move over a target there are none,
    // and the connection is added without them.
    if (m_from && m_to)
        sides = ConnectionSides{m_from, m_to};
    const QString target = over->card()->id;
    if (const auto id
        = m_context.store.addConnection(m_sourceId, target, m_type, m_directed, sides)) {
        m_context.ui.openPopover(PopoverRequest::conn(*id));
    }
}

void ConnectGesture::finish()
{
    clear();
    m_context.commit();
}

// Lane move.

std::unique_ptr<BoardGesture> LaneMoveGesture::start(const GestureContext &context,
                                                     const QString &laneId, QPointF canvas)
{
    const DocRef doc = context.doc();
    const LaneRef lane = doc ? doc->lanes.find(laneId) : LaneRef();
    if (!lane)
        return nullptr;
    std::unique_ptr<LaneMoveGesture> g(new LaneMoveGesture(context, canvas));
    g->m_laneId = laneId;
    g->m_start = QPointF(lane->x, lane->y);
    // The cards that travel along are settled at the press; those the lane passes over later
    // aren't picked up.
    g->m_cards = cardsInLane(*doc, *lane, context.scene.heights());
    g->m_context.begin();
    return g;
}

void LaneMoveGesture::move(QPointF canvas, Qt::KeyboardModifiers)
{
    const QPointF d = canvas - m_press;
    if (!m_moved) {
        if (!pastDeadZone(d))
            return;
        m_moved = true;
    }
    const double zoom = m_context.zoom();
    // The offset is rounded once and applied to lane and cards alike, which keeps their distances.
    // At zoom 0.5 a drag of 15 pixels moves a lane from x 40 to 70 and shifts its cards by 30.
    const QPointF offset(roundHalfUp(d.x() / zoom), roundHalfUp(d.y() / zoom));
    m_context.transient([&](const DocRef &doc) {
        return withCardsShifted(withLaneMoved(doc, m_laneId, m_start + offset), m_cards, offset);
    });
}

void LaneMoveGesture::release(QPointF)
{
    finish();
}

void LaneMoveGesture::finish()
{
    m_context.commit();
}

// Lane resize.

std::unique_ptr<BoardGesture> LaneResizeGesture::start(const GestureContext &context,
                                                       const QString &laneId, QPointF canvas)
{
    const DocRef doc = context.doc();
    const LaneRef lane = doc ? doc->lanes.find(laneId) : LaneRef();
    if (!lane)
        return nullptr;
    std::unique_ptr<LaneResizeGesture> g(new LaneResizeGesture(context, canvas));
    g->m_laneId = laneId;
    g->m_w0 = lane->w;
    g->m_h0 = lane->h;
    g->m_context.begin();
    return g;
}

void LaneResizeGesture::move(QPointF canvas, Qt::KeyboardModifiers)
{
    const QPointF d = canvas - m_press;
    const double zoom = m_context.zoom();
    // Each side has a lower limit only. Nothing is rounded: at zoom 2, 25 pixels add 12.5 units.
    const double w = std::max(LANE_MIN_WIDTH, m_w0 + d.x() / zoom);
    const double h = std::max(LANE_MIN_HEIGHT, m_h0 + d.y() / zoom);
    m_context.transient([&](const DocRef &doc) { return withLaneResized(doc, m_laneId, w, h); });
}

void LaneResizeGesture::release(QPointF)
{
    finish();
}

void LaneResizeGesture::finish()
{
    m_context.commit();
}

} // namespace Kasumiba
