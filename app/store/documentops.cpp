// The editing operations of the active document: cards, tags, lanes, connections, the title.
#include "app/store/workspacestore.h"

#include "app/model/plot.h"
#include "app/store/docedit.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr double DUPLICATE_OFFSET = 28;
constexpr double NEW_LANE_WIDTH = 1800;
constexpr double NEW_LANE_HEIGHT = 300;
constexpr double NEW_LANE_GAP = 24;

// The counter as a whole number, bounded as reading bounds it: a document built in memory may
// hold any double here, and converting one outside the integer range would be undefined.
qint64 eventNumber(double nextEventNo)
{
    // Written as a negation so that NaN, which fails this comparison, also gives 1, as do zero and
    // negative values.
    if (!(nextEventNo >= 1))
        return 1;
    // Capping comes before the conversion and also catches infinity. A fraction goes upwards: 4.2
    // gives 5. Up to the cap a double holds whole numbers exactly, so the counter survives the way
    // back to double.
    return qint64(std::min(std::ceil(nextEventNo), 1e15 + 1));
}

template<typename R>
RecordList<R> appendedRecord(const RecordList<R> &list, R record)
{
    return list.appended(std::make_shared<const R>(std::move(record)));
}

// A filled optional counts as a change even when its value is empty, so a title of no characters
// clears the title.
void applyChanges(Card &card, const CardChanges &changes)
{
    if (changes.eventNo)
        card.eventNo = *changes.eventNo;
    if (changes.title)
        card.title = *changes.title;
    if (changes.body)
        card.body = *changes.body;
    if (changes.color)
        card.color = *changes.color;
    if (changes.tagIds)
        card.tagIds = *changes.tagIds;
    if (changes.x)
        card.x = *changes.x;
    if (changes.y)
        card.y = *changes.y;
    if (changes.w)
        card.w = *changes.w;
    if (changes.h)
        card.h = *changes.h;
}

void applyChanges(Lane &lane, const LaneChanges &changes)
{
    if (changes.title)
        lane.title = *changes.title;
    if (changes.x)
        lane.x = *changes.x;
    if (changes.y)
        lane.y = *changes.y;
    if (changes.w)
        lane.w = *changes.w;
    if (changes.h)
        lane.h = *changes.h;
}

void applyChanges(Tag &tag, const TagChanges &changes)
{
    if (changes.name)
        tag.name = *changes.name;
    if (changes.color)
        tag.color = *changes.color;
    if (changes.category)
        tag.category = *changes.category;
}

void applyChanges(Connection &connection, const ConnectionChanges &changes)
{
    if (changes.type)
        connection.type = *changes.type;
    if (changes.directed)
        connection.directed = *changes.directed;
    if (changes.disabled)
        connection.disabled = *changes.disabled;
    if (changes.fromSide)
        connection.fromSide = *changes.fromSide;
    if (changes.toSide)
        connection.toSide = *changes.toSide;
}

} // namespace

QString WorkspaceStore::addCard(double x, double y)
{
    const QString id = makeId(u"card");
    edit([&](const DocRef &doc) {
        return withDocument(doc, [&](PlotDocument &d) {
            // The number of this card and the counter left behind come from the same value: a
            // counter of 7 gives the card number 7 and becomes 8.
            const qint64 number = eventNumber(d.nextEventNo);
            Card card;
            card.id = id;
            card.eventNo = formatEventNo(number);
            card.x = roundHalfUp(x);
            card.y = roundHalfUp(y);
            d.cards = appendedRecord(d.cards, std::move(card));
            d.nextEventNo = double(number + 1);
        });
    });
    select(Selection::card(id));
    return id;
}

void WorkspaceStore::updateCard(const QString &cardId, const CardChanges &changes,
                                const QString &mergeKey)
{
    edit(
        [&](const DocRef &doc) {
            return withCard(doc, cardId, [&](Card &card) { applyChanges(card, changes); });
        },
        mergeKey);
}

std::optional<QString> WorkspaceStore::duplicateCard(const QString &cardId)
{
    // This reference keeps the source record alive and unchanged while the edit puts a new
    // document in place.
    const CardRef source = active()->doc->cards.find(cardId);
    if (!source)
        return std::nullopt;
    const QString id = makeId(u"card");
    edit([&](const DocRef &doc) {
        // Unlike a new card, a copy never repeats a label that some card already shows.
        QSet<QString> labels;
        labels.reserve(doc->cards.size());
        for (const CardRef &card : doc->cards)
            labels.insert(card->eventNo);
        qint64 number = eventNumber(doc->nextEventNo);
        // With the counter at 5 and the labels of 5 and 6 in use, the copy takes 7 and the counter
        // becomes 8. The loop ends because the set of labels is finite.
        while (labels.contains(formatEventNo(number)))
            ++number;
        // Everything not overwritten below is carried over, tags and size included. Connections
        // belong to the document and are not copied.
        Card copy = *source;
        copy.id = id;
        copy.eventNo = formatEventNo(number);
        copy.x += DUPLICATE_OFFSET;
        copy.y += DUPLICATE_OFFSET;
        return withDocument(doc, [&](PlotDocument &d) {
            d.cards = appendedRecord(d.cards, std::move(copy));
            d.nextEventNo = double(number + 1);
        });
    });
    select(Selection::card(id));
    return id;
}

void WorkspaceStore::deleteCard(const QString &cardId)
{
    const bool deleted = edit([&](const DocRef &doc) {
        const qsizetype i = doc->cards.indexOf(cardId);
        if (i < 0)
            return doc;
        return withDocument(doc, [&](PlotDocument &d) {
            d.cards = d.cards.removed(i);
            // Connections at either end of the card go in the same new document, so none is left
            // pointing at a card that no longer exists.
            d.connections = d.connections.removedIf(
                [&](const ConnectionRef &c) { return c->from == cardId || c->to == cardId; });
        });
    });
    // An unknown identifier changes nothing and leaves the selection as it is.
    if (deleted)
        select(Selection::none());
}

std::optional<QString> WorkspaceStore::createTagOnCard(const QString &cardId, const QString &name,
                                                       const QString &color,
                                                       const QString &category)
{
    // Trimming comes before both the blank test and the search for an equal name, so spaces around
    // a name do not make a second tag.
    const QString trimmed = trimText(name);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Held for the whole method: attachTag() can replace the active document while tag in the loop
    // still refers into this one.
    const DocRef doc = active()->doc;
    // Checked before a tag is made, so an unknown card does not leave a new tag that nothing uses.
    if (!doc->cards.contains(cardId))
        return std::nullopt;
    for (const TagRef &tag : doc->tags) {
        // The name must match exactly, case included. An archived tag does not count, so its name
        // can be given to a new one. A reused tag keeps its own color and category, and the
        // arguments for them are ignored.
        if (tag->name == trimmed && !tag->isArchived()) {
            attachTag(cardId, tag->id);
            return tag->id;
        }
    }
    Tag tag;
    tag.id = makeId(u"tag");
    tag.name = trimmed;
    tag.color = color;
    tag.category = category;
    tag.createdAt = isoUtcText(QDateTime::fromMSecsSinceEpoch(clock().now(), Qt::UTC));
    const QString id = tag.id;
    // The tag and its use on the card arrive in one edit. The second step works on the result of
    // the first, not on current, which lacks the new tag. Since tag is moved out, the function can
    // serve a single call only.
    edit([&](const DocRef &current) {
        const DocRef withNewTag = withDocument(
            current, [&](PlotDocument &d) { d.tags = appendedRecord(d.tags, std::move(tag)); });
        return withCard(withNewTag, cardId, [&](Card &card) { card.tagIds.append(id); });
    });
    return id;
}

void WorkspaceStore::attachTag(const QString &cardId, const QString &tagId)
{
    // A card refers only to tags of its own plot.
    if (!active()->doc->tags.contains(tagId))
        return;
    edit([&](const DocRef &doc) {
        return withCard(doc, cardId, [&](Card &card) {
            if (!card.tagIds.contains(tagId))
                card.tagIds.append(tagId);
        });
    });
}

void WorkspaceStore::detachTag(const QString &cardId, const QString &tagId)
{
    edit([&](const DocRef &doc) {
        return withCard(doc, cardId, [&](Card &card) { card.tagIds.removeAll(tagId); });
    });
}

void WorkspaceStore::updateTag(const QString &tagId, const TagChanges &changes,
                               const QString &mergeKey)
{
    edit(
        [&](const DocRef &doc) {
            return withTag(doc, tagId, [&](Tag &tag) { applyChanges(tag, changes); });
        },
        mergeKey);
}

QString WorkspaceStore::addLane()
{
    const QString id = makeId(u"lane");
    edit([&](const DocRef &doc) {
        Lane lane;
        lane.id = id;
        lane.w = NEW_LANE_WIDTH;
        lane.h = NEW_LANE_HEIGHT;
        if (!doc->lanes.isEmpty()) {
            // Under all the others, at the left edge of the leftmost.
            lane.x = doc->lanes.at(0)->x;
            // The first lane gives the starting values, and the loop then widens them. With lanes
            // from 0 to 300 and from 400 to 600, bottom ends at 600 and the new lane starts at
            // 624.
            double bottom = doc->lanes.at(0)->y + doc->lanes.at(0)->h;
            for (const LaneRef &other : doc->lanes) {
                lane.x = std::min(lane.x, other->x);
                bottom = std::max(bottom, other->y + other->h);
            }
            lane.y = bottom + NEW_LANE_GAP;
        }
        // Follows the present number of lanes, so titles can repeat after a deletion; lanes are
        // told apart by id.
        lane.title = LANE_TITLE_PREFIX + QString::number(doc->lanes.size() + 1);
        return withDocument(
            doc, [&](PlotDocument &d) { d.lanes = appendedRecord(d.lanes, std::move(lane)); });
    });
    select(Selection::lane(id));
    return id;
}

void WorkspaceStore::updateLane(const QString &laneId, const LaneChanges &changes,
                                const QString &mergeKey)
{
    edit(
        [&](const DocRef &doc) {
            return withLane(doc, laneId, [&](Lane &lane) { applyChanges(lane, changes); });
        },
        mergeKey);
}

// Only the lane goes; cards are not touched, wherever they lie.
void WorkspaceStore::deleteLane(const QString &laneId)
{
    const bool deleted = edit([&](const DocRef &doc) {
        const qsizetype i = doc->lanes.indexOf(laneId);
        if (i < 0)
            return doc;
        return withDocument(doc, [&](PlotDocument &d) { d.lanes = d.lanes.removed(i); });
    });
    if (deleted)
        select(Selection::none());
}

std::optional<QString> WorkspaceStore::addConnection(const QString &from, const QString &to,
                                                     ConnectionType type, bool directed,
                                                     const std::optional<ConnectionSides> &sides)
{
    if (from == to)
        return std::nullopt;
    const DocRef doc = active()->doc;
    // Direction and type are part of the match, so a link from A to B does not stop one from B to
    // A or one of another type. Whether it is directed is not compared, and the existing value
    // stays.
    const auto existing = std::find_if(
        doc->connections.begin(), doc->connections.end(),
        [&](const ConnectionRef &c) { return c->from == from && c->to == to && c->type == type; });
    if (existing != doc->connections.end()) {
        const QString id = (*existing)->id;
        if (sides) {
            // Both members are filled, so a side that is none in sides is reset to automatic.
            // Without sides the stored ones stay as they are.
            ConnectionChanges changes;
            changes.fromSide = sides->fromSide;
            changes.toSide = sides->toSide;
            updateConnection(id, changes);
        }
        select(Selection::conn(id));
        return id;
    }
    Connection connection;
    connection.id = makeId(u"conn");
    connection.from = from;
    connection.to = to;
    connection.type = type;
    connection.directed = directed;
    if (sides) {
        connection.fromSide = sides->fromSide;
        connection.toSide = sides->toSide;
    }
    const QString id = connection.id;
    edit([&](const DocRef &current) {
        return withDocument(current, [&](PlotDocument &d) {
            d.connections = appendedRecord(d.connections, std::move(connection));
        });
    });
    select(Selection::conn(id));
    return id;
}

void WorkspaceStore::updateConnection(const QString &connectionId, const ConnectionChanges &changes)
{
    edit([&](const DocRef &doc) {
        return withConnection(doc, connectionId,
                              [&](Connection &connection) { applyChanges(connection, changes); });
    });
}

// The sides move with their cards: from A at the right to B at the left becomes from B at the left
// to A at the right. Swapping the ends alone would attach each card at the other's side.
void WorkspaceStore::reverseConnection(const QString &connectionId)
{
    edit([&](const DocRef &doc) {
        return withConnection(doc, connectionId, [](Connection &connection) {
            std::swap(connection.from, connection.to);
            std::swap(connection.fromSide, connection.toSide);
        });
    });
}

void WorkspaceStore::deleteConnection(const QString &connectionId)
{
    const bool deleted = edit([&](const DocRef &doc) {
        const qsizetype i = doc->connections.indexOf(connectionId);
        if (i < 0)
            return doc;
        return withDocument(doc,
                            [&](PlotDocument &d) { d.connections = d.connections.removed(i); });
    });
    if (deleted)
        select(Selection::none());
}

void WorkspaceStore::renamePlot(const QString &title)
{
    edit(
        [&](const DocRef &doc) {
            return withDocument(doc, [&](PlotDocument &d) { d.title = title; });
        },
        MergeKeys::PLOT_TITLE.toString());
}

void WorkspaceStore::replaceActiveDoc(DocRef doc)
{
    // A null document leaves the current one in place, so the active document does not become null
    // here.
    edit([&](const DocRef &current) { return doc ? doc : current; });
}

} // namespace Kasumiba
