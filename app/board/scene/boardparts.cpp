/*
 * Locates the parts of the board's cards, lanes, connections and helpers, which are painted items
 * rather than widgets. anchorRect gives the scene rectangle a popover should attach to; findParts
 * answers automation lookups by object name, tooltip or accessible name with global rectangles.
 * Both read geometry from the scene's items at the moment of the call and keep no copy. Cards are
 * laid out before their layout is read, and findParts depends on m_toGlobal to convert scene
 * rectangles.
 */
#include "app/board/scene/boardparts.h"

#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/scene/inlineeditor.h"
#include "app/board/scene/laneitem.h"
#include "app/board/scene/placeholderitem.h"
#include "app/board/snapping/guidelayer.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace Kasumiba {

BoardParts::BoardParts(BoardScene &scene)
    : m_scene(scene)
{
    // The finder captures this object, so it must stay alive for as long as the finder can be
    // called.
    Automation::instance().addItemFinder(&scene,
                                         [this](const QString &name) { return findParts(name); });
}

// Returns nothing when the anchored record has no item or its part is not shown, so callers must
// handle a missing rectangle.
std::optional<QRectF> BoardParts::anchorRect(const PopoverAnchor &anchor)
{
    switch (anchor.kind) {
    case PopoverAnchor::Kind::Card: {
        CardItem *item = m_scene.cardItem(anchor.id);
        if (!item)
            return std::nullopt;
        // Brings the layout up to date first; the test for the edit button and the rectangle
        // returned both depend on it.
        item->layOut();
        // Compact cards have no edit button; their editor opens beside the sheet.
        if (item->layout().more.isNull())
            return item->partSceneRect(CardPart::Sheet);
        return item->partSceneRect(CardPart::More);
    }
    case PopoverAnchor::Kind::Tag: {
        CardItem *item = m_scene.cardItem(anchor.id);
        if (!item)
            return std::nullopt;
        item->layOut();
        const QRectF r = item->partSceneRect(CardPart::Chip, anchor.tagId);
        // A tag without a chip rectangle on the card gives no anchor, rather than an empty
        // rectangle to open a popover at.
        if (r.isNull())
            return std::nullopt;
        return r;
    }
    case PopoverAnchor::Kind::Conn: {
        // One point item serves whichever connection is anchored, so its position counts only
        // while it is visible and the scene names this connection as its owner.
        const QGraphicsObject *point = m_scene.connAnchor();
        if (!point->isVisible() || m_scene.anchoredConnection() != anchor.id)
            return std::nullopt;
        return point->sceneBoundingRect();
    }
    case PopoverAnchor::Kind::Lane: {
        const LaneItem *item = m_scene.laneItem(anchor.id);
        if (!item)
            return std::nullopt;
        return item->partSceneRect(LanePart::More);
    }
    // These kinds name no record on the board, so there is no scene rectangle to give.
    case PopoverAnchor::Kind::Widget:
    case PopoverAnchor::Kind::None:
        break;
    }
    return std::nullopt;
}

// Several parts can match one name, such as the sheet of each card; the item id tells them apart.
// Groups of items are visited only if the name could belong to them.
QList<AutomationItem> BoardParts::findParts(const QString &name)
{
    QList<AutomationItem> found;
    // Without the conversion to global coordinates no usable rectangle can be reported, so nothing
    // is found.
    if (!m_toGlobal)
        return found;
    // Does the actual matching: the code below offers it every part of an item, and it keeps those
    // whose object name, tooltip or accessible name equals the requested name exactly.
    const auto add = [&](const QString &objectName, const QRectF &sceneRect, const QString &itemId,
                         const QString &text = {}, const QString &toolTip = {},
                         const QString &accessibleName = {}) {
        if (name != objectName && name != toolTip && name != accessibleName)
            return;
        AutomationItem item;
        item.objectName = objectName;
        item.accessibleName = accessibleName;
        item.toolTip = toolTip;
        item.text = text;
        item.globalRect = m_toGlobal(sceneRect);
        item.itemId = itemId;
        found.append(item);
    };

    // Filter that spares laying out and walking the cards for names that cannot match. A name or
    // tip passed to add() for a card must also be listed here, or a lookup by it does not reach
    // the loop.
    static const QSet<QString> cardNames = {u"card"_s,
                                            u"card-accent"_s,
                                            u"card-head"_s,
                                            u"event-id"_s,
                                            u"card-more"_s,
                                            u"card-title"_s,
                                            u"card-body"_s,
                                            u"card-body-text"_s,
                                            u"tag-row"_s,
                                            u"tag-chip"_s,
                                            u"tag-more"_s,
                                            u"tag-add"_s,
                                            u"card-resize"_s,
                                            u"card-connect"_s,
                                            CARD_EDIT_TIP.toString(),
                                            CARD_TEXT_TIP.toString(),
                                            CARD_EMPTY_BODY_TIP.toString(),
                                            CARD_RESIZE_TIP.toString(),
                                            CARD_CONNECT_TIP.toString()};
    // The overflow chip's tooltip depends on its count and cannot stand in a fixed set. The prefix
    // merely lets the name through; add() then compares the full tip.
    const bool overflowTipName = name.startsWith(u"ほか ");
    if (cardNames.contains(name) || overflowTipName) {
        for (CardItem *item : m_scene.cardsInOrder()) {
            item->layOut();
            const CardLayout &l = item->layout();
            const QString id = item->card()->id;
            // Layout rectangles are in the card's own coordinates and have to be mapped to the
            // scene before add() converts them to global ones.
            const auto at = [&](const QRectF &r) {
                return item->mapRectToScene(r);
            };
            add(u"card"_s, at(l.sheet()), id, item->card()->title);
            add(u"card-accent"_s, at(QRectF(0, 0, l.width, CARD_ACCENT_HEIGHT)), id);
            add(u"card-head"_s, at(l.head), id);
            add(u"event-id"_s, at(l.eventId), id, l.eventNo);
            if (!l.more.isNull())
                add(u"card-more"_s, at(l.more), id, {}, CARD_EDIT_TIP.toString(),
                    CARD_EDIT_TIP.toString());
            // While the title is being edited it is not offered here; the inline editor is
            // reported further down. An empty title reports its placeholder text, whereas the card
            // entry above reports the stored title.
            if (!item->inputs().editing || *item->inputs().editing != CardTextField::Title)
                add(u"card-title"_s, at(l.title), id,
                    l.titleEmpty ? CARD_EMPTY_TITLE.toString() : item->card()->title,
                    CARD_TEXT_TIP.toString());
            switch (l.body) {
            case CardLayout::Body::Text:
                // The block carries the full stored body, and the inner entry the text that is
                // actually shown. The inner rectangle is inset by 10 at the sides and 8 above and
                // below, so a block of 200 × 60 gives 180 × 44.
                add(u"card-body"_s, at(l.bodyBlock), id, item->card()->body,
                    CARD_TEXT_TIP.toString());
                add(u"card-body-text"_s, at(l.bodyBlock.adjusted(10, 8, -10, -8)), id,
                    l.bodyText.shownText());
                break;
            case CardLayout::Body::Empty:
                add(u"card-body"_s, at(l.bodyBlock), id, CARD_EMPTY_BODY.toString(),
                    CARD_EMPTY_BODY_TIP.toString());
                break;
            case CardLayout::Body::Editing:
                // Reported without text or tooltip, because the body is in the editor at this
                // time.
                add(u"card-body"_s, at(l.bodyBlock), id);
                break;
            case CardLayout::Body::None:
                break;
            }
            if (l.hasTagRow)
                add(u"tag-row"_s, at(l.tagRow), id);
            for (const CardChip &chip : l.chips)
                add(u"tag-chip"_s, at(chip.rect), id, chip.name);
            // The text is a plus sign and the count, so three hidden tags read "+3"; the tooltip
            // comes from the same count.
            if (!l.overflow.isNull())
                add(u"tag-more"_s, at(l.overflow), id, u"+"_s + QString::number(l.overflowCount),
                    overflowTip(l.overflowCount));
            if (!l.addTag.isNull())
                add(u"tag-add"_s, at(l.addTag), id, CARD_ADD_TAG.toString());
            // The resize and connect handles are offered only while the card shows them. Their
            // rectangles come from partSceneRect instead of the layout.
            if (item->inputs().showHandles) {
                add(u"card-resize"_s, item->partSceneRect(CardPart::Resize), id, {},
                    CARD_RESIZE_TIP.toString());
                add(u"card-connect"_s, item->partSceneRect(CardPart::Connect), id, {},
                    CARD_CONNECT_TIP.toString());
            }
        }
    }
    // Checked for any name, since its accessible name comes from the editor and is in no fixed
    // set. A finished editor may still exist and is passed over.
    if (const InlineEditor *editor = m_scene.inlineEditor(); editor && !editor->isFinished()) {
        add(u"inline-edit"_s, editor->mapRectToScene(editor->box()), editor->cardId(),
            editor->text(), {}, editor->accessibleName());
    }

    // Serves the lanes as the card set serves the cards: a name or tip used in the loop below has
    // to be listed here as well.
    static const QSet<QString> laneNames = {u"lane"_s,
                                            u"lane-head"_s,
                                            u"lane-title"_s,
                                            u"lane-more"_s,
                                            u"lane-resize"_s,
                                            LANE_HEAD_TIP.toString(),
                                            LANE_EDIT_LABEL.toString(),
                                            LANE_RESIZE_TIP.toString()};
    if (laneNames.contains(name)) {
        for (const LaneItem *item : m_scene.lanesInOrder()) {
            const LaneLayout &l = item->layout();
            const QString id = item->lane()->id;
            add(u"lane"_s, item->partSceneRect(LanePart::None), id, item->lane()->title);
            add(u"lane-head"_s, item->partSceneRect(LanePart::Head), id, {},
                LANE_HEAD_TIP.toString());
            // The text is the title as the layout shows it, while the lane entry above gives the
            // stored one.
            add(u"lane-title"_s, item->mapRectToScene(l.title), id, l.shownTitle);
            add(u"lane-more"_s, item->partSceneRect(LanePart::More), id, {}, {},
                LANE_EDIT_LABEL.toString());
            add(u"lane-resize"_s, item->partSceneRect(LanePart::Resize), id, {},
                LANE_RESIZE_TIP.toString());
        }
    }
    if (name == u"add-card"_s || name == PLACEHOLDER_TEXT) {
        for (const PlaceholderItem *item : m_scene.placeholders()) {
            // Hidden placeholders are skipped. The visible ones belong to no record, so their item
            // id is empty.
            if (item->isVisible())
                add(u"add-card"_s, item->sceneBoundingRect(), {}, PLACEHOLDER_TEXT.toString(), {},
                    PLACEHOLDER_TEXT.toString());
        }
    }
    const GuideLayer *guides = m_scene.guideLayer();
    // Reported only while there are guides, so a lookup also tells whether any are showing.
    if (name == u"guide-layer"_s && !guides->guides().empty())
        add(u"guide-layer"_s, guides->sceneBoundingRect(), {});

    static const QSet<QString> edgeNames
        = {u"edge"_s,        u"edge-hit"_s,   u"edge-casing"_s,  u"edge-line"_s,
           u"edge-handle"_s, u"edge-layer"_s, u"edge-preview"_s, u"conn-anchor"_s};
    if (edgeNames.contains(name)) {
        // The layer counts as covering the whole scene rectangle, whether or not it has
        // connections to draw.
        add(u"edge-layer"_s, m_scene.sceneRect(), {});
        for (const EdgeLayer::Drawn &d : m_scene.edgeLayer()->drawnConnections()) {
            const QString &id = d.connection->id;
            const QRectF box = d.curve.path().boundingRect();
            const double hit = EDGE_HIT_WIDTH / 2;
            add(u"edge"_s, box, id);
            add(u"edge-hit"_s, box.adjusted(-hit, -hit, hit, hit), id);
            const double c = d.look.casingWidth / 2;
            add(u"edge-casing"_s, box.adjusted(-c, -c, c, c), id);
            const double w = d.look.width / 2;
            add(u"edge-line"_s, box.adjusted(-w, -w, w, w), id);
            if (d.look.handles) {
                // The handle's outline is centred on its circle, so half the outline width is
                // added to the radius. Each end of the curve gets a square of side 2r around it.
                const double r = EDGE_HANDLE_RADIUS + EDGE_HANDLE_WIDTH / 2;
                for (const QPointF &p : {d.curve.start, d.curve.end})
                    add(u"edge-handle"_s, QRectF(p - QPointF(r, r), QSizeF(2 * r, 2 * r)), id);
            }
        }
        // The preview has a curve only at times; without one there is nothing to report.
        if (const auto &curve = m_scene.edgePreview()->curve())
            add(u"edge-preview"_s, curve->path().boundingRect(), {});
        const QGraphicsObject *anchor = m_scene.connAnchor();
        if (anchor->isVisible())
            add(u"conn-anchor"_s, anchor->sceneBoundingRect(), m_scene.anchoredConnection());
    }
    return found;
}

} // namespace Kasumiba
