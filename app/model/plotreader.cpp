#include "app/model/plotreader.h"

#include "app/model/jsonreader.h"
#include "app/model/plotfields.h"
#include "app/model/plotsource_p.h"
#include "app/model/plottext.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

using namespace Qt::StringLiterals;

namespace Kasumiba {

QString PlotFormatError::message() const
{
    switch (kind) {
    case Kind::NotJson:
        return PLOT_ERROR_NOT_JSON.toString();
    case Kind::NotPlot:
        return PLOT_ERROR_NOT_PLOT.toString();
    case Kind::Broken:
        return PLOT_ERROR_BROKEN.toString();
    }
    return {};
}

namespace {

// Above this an event number counts as this, so that every number stays exact in a double.
constexpr double EVENT_NO_CAP = 1e15;
constexpr double NEXT_EVENT_NO_CAP = 9007199254740992.0; // 2^53

// Record identifiers by their text in the source, pointing at the record's own identifier
// string. Open addressing in one array: a slot holds where the identifier's characters are,
// so that a look-up checks them without first visiting the record, and the two can be fetched
// at the same time.
template<typename Source>
class IdIndex
{
public:
    using Key = typename Source::Key;

    void reserve(size_t count)
    {
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }

    static size_t hashOf(const Key &key) { return typename Source::KeyHash()(key); }

    // Asks for the slot of a hash ahead of its look-up.
    void prefetch(size_t hash) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }
    // Once the slot is at hand: asks for the string it points at and its characters.
    void prefetchTarget(size_t hash) const
    {
        if (m_slots.empty())
            return;
        const Slot &slot = m_slots[hash & (m_slots.size() - 1)];
        if (slot.id) {
            __builtin_prefetch(slot.id);
            __builtin_prefetch(slot.units);
        }
    }

    // The first record of an identifier wins. `id` stays unchanged while the index is used.
    void insert(const Key &key, const QString *id) { insert(key, hashOf(key), id); }
    void insert(const Key &key, size_t hash, const QString *id)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            rehash(std::max<size_t>(16, m_slots.size() * 2));
        Slot &slot = m_slots[slotOf(key, hash)];
        if (slot.id)
            return;
        slot = Slot{hash, id, reinterpret_cast<const char16_t *>(id->constData()), id->size()};
        ++m_count;
    }

    const QString *find(const Key &key, size_t hash) const
    {
        if (m_slots.empty())
            return nullptr;
        return m_slots[slotOf(key, hash)].id;
    }
    const QString *find(const Key &key) const { return find(key, hashOf(key)); }

private:
    struct Slot
    {
        size_t hash = 0;
        const QString *id = nullptr;
        const char16_t *units = nullptr;
        qsizetype size = 0;
    };

    // The key's slot, or the empty one where it would go.
    size_t slotOf(const Key &key, size_t hash) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = m_slots[i];
            if (!slot.id
                || (slot.hash == hash && Source::keyIs(key, QStringView(slot.units, slot.size))))
                return i;
        }
    }

    // The identifiers in the table are distinct: each goes to the first free slot.
    void rehash(size_t capacity)
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity));
        const size_t mask = capacity - 1;
        for (const Slot &slot : old) {
            if (!slot.id)
                continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].id)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

template<size_t N>
bool isOneOf(QStringView s, const QStringView (&list)[N])
{
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

// One pass over a record's members: its own fields by number, the rest kept with their values,
// and the order as read. A repeated key keeps its first place and its last value. Orders are
// shared between records read alike, so ten thousand cards keep one order.
template<typename Value, size_t N>
struct RecordRead
{
    std::array<std::optional<Value>, N> field{};
    RecordExtras extras;

    const std::optional<Value> &operator[](size_t i) const { return field[i]; }
};

template<typename Source>
class PlotReader
{
public:
    using Value = typename Source::Value;
    using Field = std::optional<Value>;

    explicit PlotReader(Source &source)
        : m_source(source)
    {}

    // A record's field names with their numbers on the source.
    template<size_t N>
    struct Fields
    {
        const QStringView (&names)[N];
        std::array<quint16, N> numbers;
    };
    template<size_t N>
    Fields<N> fields(const QStringView (&names)[N]) const
    {
        return Fields<N>{names, m_source.nameNumbers(names)};
    }

    template<size_t N>
    RecordRead<Value, N> read(const Value &object, const Fields<N> &fields)
    {
        RecordRead<Value, N> r;
        // Files written by the program hold each record's fields in table order, which needs no
        // order of its own: the field after the last one is tried first, and the order is kept
        // only from the first member that leaves table order.
        size_t next = 0;
        size_t inOrder = 0; // while in table order: fields 0 to inOrder - 1 have been read
        bool tableOrder = true;
        const auto leaveTableOrder = [&] {
            tableOrder = false;
            m_order.clear();
            for (size_t i = 0; i < inOrder; ++i)
                m_order.push_back(quint32(i));
        };
        std::vector<JsonMember> unknown;
        QHash<QString, size_t> unknownIndex;
        m_source.forEachMember(object, [&](const auto &key, const Value &value) {
            const auto is = [&](size_t f) {
                return Source::nameIs(key, fields.numbers[f], fields.names[f]);
            };
            size_t f = next;
            if (f >= N || !is(f)) {
                f = 0;
                while (f < N && !is(f))
                    ++f;
            }
            if (f < N) {
                // A repeated member keeps its first place.
                if (!r.field[f]) {
                    if (tableOrder && f == inOrder)
                        ++inOrder;
                    else if (tableOrder)
                        leaveTableOrder();
                    if (!tableOrder)
                        m_order.push_back(quint32(f));
                }
                r.field[f] = value;
                next = f + 1;
                return;
            }
            const size_t before = unknown.size();
            addMemberKeepingFirstPlace(unknown, 0, unknownIndex, m_source.keyText(key),
                                       m_source.toJson(value));
            if (unknown.size() > before) {
                if (tableOrder)
                    leaveTableOrder();
                m_order.push_back(quint32(RecordExtras::FIELD_UNKNOWN + before));
            }
        });
        if (!unknown.empty())
            r.extras.unknown = std::make_shared<const JsonObject>(JsonObject(std::move(unknown)));
        // Fields missing after a table-order prefix are written in table order anyway.
        if (!tableOrder)
            r.extras.order = sharedOrder();
        return r;
    }

    bool isObject(const Field &v) const { return v && m_source.isObject(*v); }
    bool isArray(const Field &v) const { return v && m_source.isArray(*v); }
    bool isString(const Field &v) const { return v && m_source.isString(*v); }
    bool isBool(const Field &v) const { return v && m_source.isBool(*v); }
    bool isNumber(const Field &v) const { return v && m_source.isFiniteNumber(*v); }
    bool nonEmptyString(const Field &v) const { return isString(v) && !Source::key(*v)->empty(); }
    QString string(const Field &v) { return m_source.string(*v); }
    QString stringOr(const Field &v, const QString &fallback)
    {
        return isString(v) ? m_source.string(*v) : fallback;
    }
    // For texts that many records repeat (colours, categories): one shared string each.
    QString sharedStringOr(const Field &v, const QString &fallback)
    {
        return isString(v) ? m_source.sharedString(*v) : fallback;
    }
    double numberOr(const Field &v, double fallback) const
    {
        return isNumber(v) ? m_source.number(*v) : fallback;
    }
    bool booleanOr(const Field &v, bool fallback) const
    {
        return isBool(v) ? m_source.boolean(*v) : fallback;
    }
    // The enum value whose name a string member holds, or nothing.
    template<typename Enum, size_t N>
    std::optional<Enum> named(const Field &v, const QStringView (&names)[N]) const
    {
        if (!isString(v))
            return std::nullopt;
        const auto key = Source::key(*v);
        for (size_t i = 0; i < N; ++i) {
            if (Source::keyIs(*key, names[i]))
                return Enum(i);
        }
        return std::nullopt;
    }
    Source &source() { return m_source; }

private:
    std::shared_ptr<const std::vector<quint32>> sharedOrder()
    {
        if (m_last && *m_last == m_order)
            return m_last;
        auto &slot = m_orders[m_order];
        if (!slot)
            slot = std::make_shared<const std::vector<quint32>>(m_order);
        m_last = slot;
        return slot;
    }

    Source &m_source;
    std::vector<quint32> m_order;
    std::shared_ptr<const std::vector<quint32>> m_last;
    std::map<std::vector<quint32>, std::shared_ptr<const std::vector<quint32>>> m_orders;
};

QString tagCategory(const QString &s)
{
    if (isOneOf(s, TAG_CATEGORY_KEYS))
        return s;
    if (s == u"person" || s == u"people")
        return u"character"_s;
    if (s == u"place")
        return u"location"_s;
    return sharedText<&DEFAULT_TAG_CATEGORY>();
}

// The number an event label starts with ("#12abc" is 12), or nothing.
std::optional<double> leadingEventNumber(QStringView label)
{
    if (label.size() < 2 || label[0] != u'#')
        return std::nullopt;
    double n = 0;
    qsizetype i = 1;
    for (; i < label.size(); ++i) {
        const char16_t c = label[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        n = std::min(n * 10 + (c - u'0'), EVENT_NO_CAP);
    }
    if (i == 1)
        return std::nullopt;
    return n;
}

template<typename Source>
PlotResult normalizeFrom(Source &source, const typename Source::Value &value)
{
    using Value = typename Source::Value;
    const auto fail = [](PlotFormatError::Kind kind) {
        return PlotResult{nullptr, PlotFormatError{kind}};
    };
    if (!source.isObject(value))
        return fail(PlotFormatError::Kind::NotPlot);
    PlotReader<Source> in(source);
    const auto root = in.read(value, in.fields(DOC_FIELDS));
    if (!in.isString(root[PlotDocument::Format])
        || in.string(root[PlotDocument::Format]) != PLOT_FORMAT)
        return fail(PlotFormatError::Kind::NotPlot);
    const auto &cardsValue = root[PlotDocument::Cards];
    const auto &connectionsValue = root[PlotDocument::Connections];
    if (!in.isArray(cardsValue) || !in.isArray(connectionsValue))
        return fail(PlotFormatError::Kind::Broken);

    auto doc = std::make_shared<PlotDocument>();
    const auto tagFields = in.fields(TAG_FIELDS);
    const auto cardFields = in.fields(CARD_FIELDS);
    const auto laneFields = in.fields(LANE_FIELDS);
    const auto connectionFields = in.fields(CONNECTION_FIELDS);

    // Tags first: cards keep only references to tags that survive.
    // Identifiers by their text in the source: references to a tag or card are checked without
    // building a string first, and then share the record's own identifier string.
    using IdTable = IdIndex<Source>;
    const auto idOf = [](const IdTable &table, const Value &v) -> const QString * {
        const auto key = Source::key(v);
        return key ? table.find(*key) : nullptr;
    };

    std::vector<TagRef> tags;
    IdTable tagIds;
    if (in.isArray(root[PlotDocument::Tags])) {
        source.forEachElement(*root[PlotDocument::Tags], [&](const Value &item) {
            if (!source.isObject(item))
                return;
            const auto r = in.read(item, tagFields);
            if (!in.nonEmptyString(r[Tag::Id]))
                return;
            QString name
                = in.isString(r[Tag::Name]) ? trimText(in.string(r[Tag::Name])) : QString();
            if (name.isEmpty())
                return;
            auto tag = std::make_shared<Tag>();
            tag->id = in.string(r[Tag::Id]);
            tag->name = std::move(name);
            tag->color = in.sharedStringOr(r[Tag::Color], sharedText<&DEFAULT_TAG_COLOR>());
            tag->category = tagCategory(in.sharedStringOr(r[Tag::Category], QString()));
            tag->createdAt
                = in.sharedStringOr(r[Tag::CreatedAt], sharedText<&DEFAULT_TAG_CREATED_AT>());
            if (r[Tag::ArchivedAt])
                tag->archivedAt = source.toJson(*r[Tag::ArchivedAt]);
            tag->extras = r.extras;
            tagIds.insert(*Source::key(*r[Tag::Id]), &tag->id);
            tags.push_back(std::move(tag));
        });
    }

    // Event numbers are taken in passing, while each card is still at hand.
    double highest = 0;
    qsizetype unnumbered = 0;
    std::vector<CardRef> cards;
    cards.reserve(size_t(source.arraySize(*cardsValue)));
    IdTable cardIds;
    cardIds.reserve(size_t(source.arraySize(*cardsValue)));
    source.forEachElement(*cardsValue, [&](const Value &item) {
        if (!source.isObject(item))
            return;
        const auto r = in.read(item, cardFields);
        if (!in.nonEmptyString(r[Card::Id]))
            return;
        // The card's slot is wanted at the end, by then it has arrived.
        const auto idKey = *Source::key(*r[Card::Id]);
        const size_t idHash = IdTable::hashOf(idKey);
        cardIds.prefetch(idHash);
        auto card = std::make_shared<Card>();
        card->id = in.string(r[Card::Id]);
        card->eventNo = in.stringOr(r[Card::EventNo], QString());
        card->title = in.stringOr(r[Card::Title], QString());
        card->body = in.stringOr(r[Card::Body], QString());
        card->color = in.sharedStringOr(r[Card::Color], sharedText<&DEFAULT_CARD_COLOR>());
        if (in.isArray(r[Card::TagIds])) {
            // A tag's identifier text always finds the same string: repeats are found by
            // address. Long lists (only hostile files have them) look for repeats in a set.
            const qsizetype listed = source.arraySize(*r[Card::TagIds]);
            card->tagIds.reserve(std::min<qsizetype>(listed, 16));
            QSet<const QString *> seen;
            std::array<const QString *, 16> first{};
            qsizetype count = 0;
            source.forEachElement(*r[Card::TagIds], [&](const Value &t) {
                const QString *tagId = idOf(tagIds, t);
                if (!tagId)
                    return;
                if (count < qsizetype(first.size())) {
                    if (std::find(first.begin(), first.begin() + count, tagId)
                        != first.begin() + count)
                        return;
                    first[size_t(count)] = tagId;
                } else {
                    if (seen.isEmpty())
                        seen = QSet<const QString *>(first.begin(), first.end());
                    if (seen.contains(tagId))
                        return;
                    seen.insert(tagId);
                }
                ++count;
                card->tagIds.append(*tagId);
            });
        }
        card->x = in.numberOr(r[Card::X], 0);
        card->y = in.numberOr(r[Card::Y], 0);
        card->w = std::clamp(in.numberOr(r[Card::W], CARD_DEFAULT_WIDTH), CARD_MIN_WIDTH,
                             CARD_MAX_WIDTH);
        if (in.isNumber(r[Card::H]))
            card->h = std::max(CARD_MIN_HEIGHT, in.numberOr(r[Card::H], 0));
        card->extras = r.extras;
        if (card->eventNo.isEmpty())
            ++unnumbered;
        else if (const auto n = leadingEventNumber(card->eventNo))
            highest = std::max(highest, *n);
        cardIds.insert(idKey, idHash, &card->id);
        cards.push_back(std::move(card));
    });

    std::vector<LaneRef> lanes;
    if (in.isArray(root[PlotDocument::Lanes])) {
        source.forEachElement(*root[PlotDocument::Lanes], [&](const Value &item) {
            if (!source.isObject(item))
                return;
            const auto r = in.read(item, laneFields);
            if (!in.nonEmptyString(r[Lane::Id]))
                return;
            auto lane = std::make_shared<Lane>();
            lane->id = in.string(r[Lane::Id]);
            lane->title = in.stringOr(r[Lane::Title], QString());
            lane->x = in.numberOr(r[Lane::X], 0);
            lane->y = in.numberOr(r[Lane::Y], 0);
            lane->w = std::max(LANE_MIN_WIDTH, in.numberOr(r[Lane::W], LANE_DEFAULT_WIDTH));
            lane->h = std::max(LANE_MIN_HEIGHT, in.numberOr(r[Lane::H], LANE_DEFAULT_HEIGHT));
            lane->extras = r.extras;
            lanes.push_back(std::move(lane));
        });
    }

    // Each end of a connection is a visit to a random card. Connections go in batches: a
    // batch is read, the slots of its ends are fetched, then the cards' strings, and only then
    // is each connection made, so that the visits of a batch overlap instead of waiting in
    // turn.
    struct PendingConnection
    {
        RecordRead<Value, Connection::FieldCount> r;
        typename Source::Key fromKey;
        typename Source::Key toKey;
        size_t fromHash;
        size_t toHash;
    };
    constexpr size_t BATCH = 32;
    std::vector<PendingConnection> batch;
    batch.reserve(BATCH);
    std::vector<ConnectionRef> connections;
    connections.reserve(size_t(source.arraySize(*connectionsValue)));
    const auto makeConnections = [&] {
        for (const PendingConnection &c : batch)
            cardIds.prefetchTarget(c.fromHash), cardIds.prefetchTarget(c.toHash);
        for (const PendingConnection &c : batch) {
            // One identifier text always finds the same card's string.
            const QString *from = cardIds.find(c.fromKey, c.fromHash);
            const QString *to = cardIds.find(c.toKey, c.toHash);
            if (!from || !to || from == to)
                continue;
            const auto &r = c.r;
            auto conn = std::make_shared<Connection>();
            conn->id = in.string(r[Connection::Id]);
            conn->from = *from;
            conn->to = *to;
            // A stored type outside the four reads as "main"; only a stored "reference" is
            // undirected by default.
            const std::optional<ConnectionType> type
                = in.template named<ConnectionType>(r[Connection::Type], CONNECTION_TYPE_NAMES);
            conn->type = type.value_or(ConnectionType::Main);
            conn->directed
                = in.booleanOr(r[Connection::Directed], type != ConnectionType::Reference);
            conn->disabled = in.booleanOr(r[Connection::Disabled], false);
            conn->fromSide = in.template named<CardSide>(r[Connection::FromSide], CARD_SIDE_NAMES);
            conn->toSide = in.template named<CardSide>(r[Connection::ToSide], CARD_SIDE_NAMES);
            conn->extras = r.extras;
            connections.push_back(std::move(conn));
        }
        batch.clear();
    };
    source.forEachElement(*connectionsValue, [&](const Value &item) {
        if (!source.isObject(item))
            return;
        auto r = in.read(item, connectionFields);
        if (!in.nonEmptyString(r[Connection::Id]) || !r[Connection::From] || !r[Connection::To])
            return;
        const auto fromKey = Source::key(*r[Connection::From]);
        const auto toKey = Source::key(*r[Connection::To]);
        if (!fromKey || !toKey)
            return;
        const size_t fromHash = IdTable::hashOf(*fromKey);
        const size_t toHash = IdTable::hashOf(*toKey);
        cardIds.prefetch(fromHash);
        cardIds.prefetch(toHash);
        batch.push_back(PendingConnection{std::move(r), *fromKey, *toKey, fromHash, toHash});
        if (batch.size() == BATCH)
            makeConnections();
    });
    makeConnections();

    // Event numbers: empty labels continue after the highest number in use.
    double next = in.numberOr(root[PlotDocument::NextEventNo], 1);
    // A stored number that is no whole number would make odd labels; beyond 2^53 the numbers
    // stop being exact. No lower bound is set here, so that reading what was written changes
    // nothing.
    next = std::min(std::ceil(next), NEXT_EVENT_NO_CAP);
    next = std::max(next, highest + 1);
    for (CardRef &card : cards) {
        if (unnumbered == 0)
            break;
        if (!card->eventNo.isEmpty())
            continue;
        --unnumbered;
        auto numbered = std::make_shared<Card>(*card);
        numbered->eventNo = formatEventNo(qint64(next));
        card = std::move(numbered);
        next += 1;
    }

    if (in.isObject(root[PlotDocument::View])) {
        // Only the view's own three members are kept; the reader's order bookkeeping is unused.
        const auto v = in.read(*root[PlotDocument::View], in.fields(VIEW_FIELDS));
        doc->view.x = in.numberOr(v[0], 0);
        doc->view.y = in.numberOr(v[1], 0);
        doc->view.zoom = std::clamp(in.numberOr(v[2], 1), ZOOM_MIN, ZOOM_MAX);
    }

    doc->version = std::max(1.0, in.numberOr(root[PlotDocument::Version], 1));
    doc->id = in.nonEmptyString(root[PlotDocument::Id]) ? in.string(root[PlotDocument::Id])
                                                        : makeId(u"plot");
    doc->title = in.stringOr(root[PlotDocument::Title], sharedText<&DEFAULT_PLOT_TITLE>());
    doc->cards = RecordList<Card>::fromVector(std::move(cards));
    doc->lanes = RecordList<Lane>::fromVector(std::move(lanes));
    doc->connections = RecordList<Connection>::fromVector(std::move(connections));
    doc->tags = RecordList<Tag>::fromVector(std::move(tags));
    doc->nextEventNo = next;
    doc->extras = root.extras;
    return PlotResult{std::move(doc), std::nullopt};
}

} // namespace

PlotResult normalizePlot(const Json &value)
{
    JsonTreeSource source;
    return normalizeFrom(source, &value);
}

PlotResult normalizePlotFrom(TapeSource &source, const TapeSource::Value &value)
{
    return normalizeFrom(source, value);
}

PlotResult normalizePlotFrom(Utf8TapeSource &source, const Utf8TapeSource::Value &value)
{
    return normalizeFrom(source, value);
}

PlotResult normalizePlotFrom(JsonTreeSource &source, const Json *value)
{
    return normalizeFrom(source, value);
}

namespace {

template<typename Text>
PlotResult parsePlotText(Text text)
{
    PlotResult result;
    const bool isJson = withJsonSource(text, JSON_MAX_DEPTH, [&](auto &source, const auto &root) {
        result = normalizeFrom(source, root);
    });
    if (!isJson)
        return PlotResult{nullptr, PlotFormatError{PlotFormatError::Kind::NotJson}};
    return result;
}

} // namespace

PlotResult parsePlot(QStringView text)
{
    return parsePlotText(text);
}

PlotResult parsePlot(QByteArrayView utf8)
{
    return parsePlotText(utf8);
}

} // namespace Kasumiba
