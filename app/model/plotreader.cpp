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
// string. Open addressing in one array: a look-up touches one slot and the key's bytes, where a
// node-based map also chases a bucket and a node.
template<typename Key, typename Hash>
class IdIndex
{
public:
    void reserve(size_t count)
    {
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }

    // The first record of an identifier wins.
    void insert(const Key &key, const QString *id)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            rehash(std::max<size_t>(16, m_slots.size() * 2));
        const size_t hash = Hash()(key);
        Slot &slot = m_slots[slotOf(key, hash)];
        if (slot.id)
            return;
        slot = Slot{hash, key, id};
        ++m_count;
    }

    const QString *find(const Key &key) const
    {
        if (m_slots.empty())
            return nullptr;
        return m_slots[slotOf(key, Hash()(key))].id;
    }

private:
    struct Slot
    {
        size_t hash = 0;
        Key key{};
        const QString *id = nullptr;
    };

    // The key's slot, or the empty one where it would go.
    size_t slotOf(const Key &key, size_t hash) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = m_slots[i];
            if (!slot.id || (slot.hash == hash && slot.key == key))
                return i;
        }
    }

    void rehash(size_t capacity)
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity));
        for (const Slot &slot : old) {
            if (slot.id)
                m_slots[slotOf(slot.key, slot.hash)] = slot;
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

    template<size_t N>
    RecordRead<Value, N> read(const Value &object, const QStringView (&fieldNames)[N])
    {
        RecordRead<Value, N> r;
        m_order.clear();
        std::vector<JsonMember> unknown;
        QHash<QString, size_t> unknownIndex;
        m_source.forEachMember(object, [&](const auto &key, const Value &value) {
            size_t f = 0;
            while (f < N && !Source::keyIs(key, fieldNames[f]))
                ++f;
            if (f < N) {
                if (!r.field[f])
                    m_order.push_back(quint32(f));
                r.field[f] = value;
                return;
            }
            const size_t before = unknown.size();
            addMemberKeepingFirstPlace(unknown, 0, unknownIndex, m_source.keyText(key),
                                       m_source.toJson(value));
            if (unknown.size() > before)
                m_order.push_back(quint32(RecordExtras::FIELD_UNKNOWN + before));
        });
        if (!unknown.empty())
            r.extras.unknown = std::make_shared<const JsonObject>(JsonObject(std::move(unknown)));
        bool tableOrder = m_order.size() == N;
        for (size_t i = 0; tableOrder && i < N; ++i)
            tableOrder = m_order[i] == i;
        if (!tableOrder)
            r.extras.order = sharedOrder();
        return r;
    }

    bool isObject(const Field &v) const { return v && m_source.isObject(*v); }
    bool isArray(const Field &v) const { return v && m_source.isArray(*v); }
    bool isString(const Field &v) const { return v && m_source.isString(*v); }
    bool isBool(const Field &v) const { return v && m_source.isBool(*v); }
    bool isNumber(const Field &v) const { return v && m_source.isFiniteNumber(*v); }
    bool nonEmptyString(const Field &v) { return isString(v) && !m_source.string(*v).isEmpty(); }
    QString string(const Field &v) { return m_source.string(*v); }
    QString stringOr(const Field &v, QStringView fallback)
    {
        return isString(v) ? m_source.string(*v) : fallback.toString();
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
    return DEFAULT_TAG_CATEGORY.toString();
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
    const auto root = in.read(value, DOC_FIELDS);
    if (!in.isString(root[PlotDocument::Format])
        || in.string(root[PlotDocument::Format]) != PLOT_FORMAT)
        return fail(PlotFormatError::Kind::NotPlot);
    const auto &cardsValue = root[PlotDocument::Cards];
    const auto &connectionsValue = root[PlotDocument::Connections];
    if (!in.isArray(cardsValue) || !in.isArray(connectionsValue))
        return fail(PlotFormatError::Kind::Broken);

    auto doc = std::make_shared<PlotDocument>();

    // Tags first: cards keep only references to tags that survive.
    // Identifiers by their text in the source: references to a tag or card are checked without
    // building a string first, and then share the record's own identifier string.
    using IdTable = IdIndex<typename Source::Key, typename Source::KeyHash>;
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
            const auto r = in.read(item, TAG_FIELDS);
            if (!in.nonEmptyString(r[Tag::Id]))
                return;
            QString name
                = in.isString(r[Tag::Name]) ? trimText(in.string(r[Tag::Name])) : QString();
            if (name.isEmpty())
                return;
            auto tag = std::make_shared<Tag>();
            tag->id = in.string(r[Tag::Id]);
            tag->name = std::move(name);
            tag->color = in.stringOr(r[Tag::Color], DEFAULT_TAG_COLOR);
            tag->category = tagCategory(in.isString(r[Tag::Category]) ? in.string(r[Tag::Category])
                                                                      : QString());
            tag->createdAt = in.stringOr(r[Tag::CreatedAt], DEFAULT_TAG_CREATED_AT);
            if (r[Tag::ArchivedAt])
                tag->archivedAt = source.toJson(*r[Tag::ArchivedAt]);
            tag->extras = r.extras;
            tagIds.insert(*Source::key(*r[Tag::Id]), &tag->id);
            tags.push_back(std::move(tag));
        });
    }

    std::vector<CardRef> cards;
    cards.reserve(size_t(source.arraySize(*cardsValue)));
    IdTable cardIds;
    cardIds.reserve(size_t(source.arraySize(*cardsValue)));
    source.forEachElement(*cardsValue, [&](const Value &item) {
        if (!source.isObject(item))
            return;
        const auto r = in.read(item, CARD_FIELDS);
        if (!in.nonEmptyString(r[Card::Id]))
            return;
        auto card = std::make_shared<Card>();
        card->id = in.string(r[Card::Id]);
        card->eventNo = in.stringOr(r[Card::EventNo], u"");
        card->title = in.stringOr(r[Card::Title], u"");
        card->body = in.stringOr(r[Card::Body], u"");
        card->color = in.stringOr(r[Card::Color], DEFAULT_CARD_COLOR);
        if (in.isArray(r[Card::TagIds])) {
            // Long lists (only hostile files have them) look for repeats in a set.
            QSet<QString> seen;
            source.forEachElement(*r[Card::TagIds], [&](const Value &t) {
                const QString *tagId = idOf(tagIds, t);
                if (!tagId)
                    return;
                const QString &id = *tagId;
                if (card->tagIds.size() < 16) {
                    if (card->tagIds.contains(id))
                        return;
                } else {
                    if (seen.isEmpty())
                        seen = QSet<QString>(card->tagIds.begin(), card->tagIds.end());
                    if (seen.contains(id))
                        return;
                    seen.insert(id);
                }
                card->tagIds.append(id);
            });
        }
        card->x = in.numberOr(r[Card::X], 0);
        card->y = in.numberOr(r[Card::Y], 0);
        card->w = std::clamp(in.numberOr(r[Card::W], CARD_DEFAULT_WIDTH), CARD_MIN_WIDTH,
                             CARD_MAX_WIDTH);
        if (in.isNumber(r[Card::H]))
            card->h = std::max(CARD_MIN_HEIGHT, in.numberOr(r[Card::H], 0));
        card->extras = r.extras;
        cardIds.insert(*Source::key(*r[Card::Id]), &card->id);
        cards.push_back(std::move(card));
    });

    std::vector<LaneRef> lanes;
    if (in.isArray(root[PlotDocument::Lanes])) {
        source.forEachElement(*root[PlotDocument::Lanes], [&](const Value &item) {
            if (!source.isObject(item))
                return;
            const auto r = in.read(item, LANE_FIELDS);
            if (!in.nonEmptyString(r[Lane::Id]))
                return;
            auto lane = std::make_shared<Lane>();
            lane->id = in.string(r[Lane::Id]);
            lane->title = in.stringOr(r[Lane::Title], u"");
            lane->x = in.numberOr(r[Lane::X], 0);
            lane->y = in.numberOr(r[Lane::Y], 0);
            lane->w = std::max(LANE_MIN_WIDTH, in.numberOr(r[Lane::W], LANE_DEFAULT_WIDTH));
            lane->h = std::max(LANE_MIN_HEIGHT, in.numberOr(r[Lane::H], LANE_DEFAULT_HEIGHT));
            lane->extras = r.extras;
            lanes.push_back(std::move(lane));
        });
    }

    std::vector<ConnectionRef> connections;
    connections.reserve(size_t(source.arraySize(*connectionsValue)));
    source.forEachElement(*connectionsValue, [&](const Value &item) {
        if (!source.isObject(item))
            return;
        const auto r = in.read(item, CONNECTION_FIELDS);
        if (!in.nonEmptyString(r[Connection::Id]) || !r[Connection::From] || !r[Connection::To])
            return;
        const QString *from = idOf(cardIds, *r[Connection::From]);
        const QString *to = idOf(cardIds, *r[Connection::To]);
        if (!from || !to || *from == *to)
            return;
        auto conn = std::make_shared<Connection>();
        conn->id = in.string(r[Connection::Id]);
        conn->from = *from;
        conn->to = *to;
        // A stored type outside the four reads as "main"; only a stored "reference" is undirected
        // by default.
        const std::optional<ConnectionType> type
            = in.template named<ConnectionType>(r[Connection::Type], CONNECTION_TYPE_NAMES);
        conn->type = type.value_or(ConnectionType::Main);
        conn->directed = in.booleanOr(r[Connection::Directed], type != ConnectionType::Reference);
        conn->disabled = in.booleanOr(r[Connection::Disabled], false);
        conn->fromSide = in.template named<CardSide>(r[Connection::FromSide], CARD_SIDE_NAMES);
        conn->toSide = in.template named<CardSide>(r[Connection::ToSide], CARD_SIDE_NAMES);
        conn->extras = r.extras;
        connections.push_back(std::move(conn));
    });

    // Event numbers: empty labels continue after the highest number in use.
    double highest = 0;
    for (const CardRef &card : cards) {
        if (const auto n = leadingEventNumber(card->eventNo))
            highest = std::max(highest, *n);
    }
    double next = in.numberOr(root[PlotDocument::NextEventNo], 1);
    // A stored number that is no whole number would make odd labels; beyond 2^53 the numbers
    // stop being exact. No lower bound is set here, so that reading what was written changes
    // nothing.
    next = std::min(std::ceil(next), NEXT_EVENT_NO_CAP);
    next = std::max(next, highest + 1);
    for (CardRef &card : cards) {
        if (!card->eventNo.isEmpty())
            continue;
        auto numbered = std::make_shared<Card>(*card);
        numbered->eventNo = formatEventNo(qint64(next));
        card = std::move(numbered);
        next += 1;
    }

    if (in.isObject(root[PlotDocument::View])) {
        // Only the view's own three members are kept; the reader's order bookkeeping is unused.
        const auto v = in.read(*root[PlotDocument::View], VIEW_FIELDS);
        doc->view.x = in.numberOr(v[0], 0);
        doc->view.y = in.numberOr(v[1], 0);
        doc->view.zoom = std::clamp(in.numberOr(v[2], 1), ZOOM_MIN, ZOOM_MAX);
    }

    doc->version = std::max(1.0, in.numberOr(root[PlotDocument::Version], 1));
    doc->id = in.nonEmptyString(root[PlotDocument::Id]) ? in.string(root[PlotDocument::Id])
                                                        : makeId(u"plot");
    doc->title = in.stringOr(root[PlotDocument::Title], DEFAULT_PLOT_TITLE);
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

PlotResult normalizePlotFrom(SimdjsonSource &source, const simdjson::dom::element &value)
{
    return normalizeFrom(source, value);
}

PlotResult normalizePlotFrom(JsonTreeSource &source, const Json *value)
{
    return normalizeFrom(source, value);
}

PlotResult parsePlot(QStringView text)
{
    PlotResult result;
    const bool isJson = withJsonSource(text, JSON_MAX_DEPTH, [&](auto &source, const auto &root) {
        result = normalizeFrom(source, root);
    });
    if (!isJson)
        return PlotResult{nullptr, PlotFormatError{PlotFormatError::Kind::NotJson}};
    return result;
}
} // namespace Kasumiba
