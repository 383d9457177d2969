#include "app/model/plot.h"

#include "app/model/jsonio.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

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

QString base36(quint64 n)
{
    return QString::number(n, 36);
}

bool isTrimSpace(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

const Json *memberOf(const JsonObject &object, QStringView key)
{
    return object.find(key);
}

bool isNumber(const Json *v)
{
    return v && v->isFiniteNumber();
}

bool isString(const Json *v)
{
    return v && v->isString();
}

QString stringOr(const Json *v, QStringView fallback)
{
    return isString(v) ? v->toString() : fallback.toString();
}

double numberOr(const Json *v, double fallback)
{
    return isNumber(v) ? v->toNumber() : fallback;
}

bool nonEmptyString(const Json *v)
{
    return isString(v) && !v->toString().isEmpty();
}

template<size_t N>
bool isOneOf(QStringView s, const QStringView (&list)[N])
{
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

// Splits a record's members into its own fields and the rest, remembering the order as read.
// Orders are shared between records read alike, so ten thousand cards keep one order.
class ExtrasBuilder
{
public:
    template<size_t N>
    RecordExtras build(const JsonObject &object, const QStringView (&fieldNames)[N])
    {
        std::vector<quint32> order;
        order.reserve(size_t(object.size()));
        JsonObject unknown;
        for (const JsonMember &m : object.members()) {
            const auto it = std::find(std::begin(fieldNames), std::end(fieldNames), m.first);
            if (it != std::end(fieldNames)) {
                order.push_back(quint32(it - std::begin(fieldNames)));
            } else {
                order.push_back(quint32(RecordExtras::FIELD_UNKNOWN + unknown.size()));
                unknown.append(m.first, m.second);
            }
        }
        RecordExtras extras;
        if (!unknown.isEmpty())
            extras.unknown = std::make_shared<const JsonObject>(std::move(unknown));
        bool tableOrder = order.size() == N;
        for (size_t i = 0; tableOrder && i < N; ++i)
            tableOrder = order[i] == i;
        if (!tableOrder) {
            auto &shared = m_orders[order];
            if (!shared)
                shared = std::make_shared<const std::vector<quint32>>(order);
            extras.order = shared;
        }
        return extras;
    }

private:
    std::map<std::vector<quint32>, std::shared_ptr<const std::vector<quint32>>> m_orders;
};

constexpr QStringView CARD_FIELDS[]
    = {u"id", u"eventNo", u"title", u"body", u"color", u"tagIds", u"x", u"y", u"w", u"h"};
constexpr QStringView LANE_FIELDS[] = {u"id", u"title", u"x", u"y", u"w", u"h"};
constexpr QStringView CONNECTION_FIELDS[]
    = {u"id", u"from", u"to", u"type", u"directed", u"disabled", u"fromSide", u"toSide"};
constexpr QStringView TAG_FIELDS[]
    = {u"id", u"name", u"color", u"category", u"createdAt", u"archivedAt"};
constexpr QStringView DOC_FIELDS[] = {u"format", u"version",     u"id",   u"title", u"cards",
                                      u"lanes",  u"connections", u"tags", u"view",  u"nextEventNo"};

QString tagCategory(const Json *v)
{
    if (!isString(v))
        return DEFAULT_TAG_CATEGORY.toString();
    const QString &s = v->toString();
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

} // namespace

QString makeId(QStringView prefix)
{
    static std::atomic<quint32> counter{0};
    quint32 old = counter.load();
    quint32 next;
    do {
        next = (old + 1) % 1'000'000;
    } while (!counter.compare_exchange_weak(old, next));
    static constexpr char16_t digits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
    QString random(6, Qt::Uninitialized);
    for (QChar &c : random)
        c = QChar(digits[QRandomGenerator::global()->bounded(36)]);
    return prefix + u'_' + base36(quint64(QDateTime::currentMSecsSinceEpoch())) + base36(next)
           + random;
}

QString formatEventNo(qint64 n)
{
    QString digits = QString::number(n);
    if (n >= 0 && digits.size() < 2)
        digits.prepend(u'0');
    return u'#' + digits;
}

QString trimText(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isTrimSpace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

PlotResult normalizePlot(const Json &value)
{
    const auto fail = [](PlotFormatError::Kind kind) {
        return PlotResult{nullptr, PlotFormatError{kind}};
    };
    if (!value.isObject())
        return fail(PlotFormatError::Kind::NotPlot);
    const JsonObject &root = value.toObject();
    const Json *format = memberOf(root, u"format");
    if (!isString(format) || format->toString() != PLOT_FORMAT)
        return fail(PlotFormatError::Kind::NotPlot);
    const Json *cardsValue = memberOf(root, u"cards");
    const Json *connectionsValue = memberOf(root, u"connections");
    if (!cardsValue || !cardsValue->isArray() || !connectionsValue || !connectionsValue->isArray())
        return fail(PlotFormatError::Kind::Broken);

    ExtrasBuilder extras;
    auto doc = std::make_shared<PlotDocument>();

    // Tags first: cards keep only references to tags that survive.
    std::vector<TagRef> tags;
    QSet<QString> tagIds;
    if (const Json *v = memberOf(root, u"tags"); v && v->isArray()) {
        for (const Json &item : v->toArray()) {
            if (!item.isObject())
                continue;
            const JsonObject &o = item.toObject();
            const Json *id = memberOf(o, u"id");
            if (!nonEmptyString(id))
                continue;
            const Json *nameValue = memberOf(o, u"name");
            QString name = isString(nameValue) ? trimText(nameValue->toString()) : QString();
            if (name.isEmpty())
                continue;
            auto tag = std::make_shared<Tag>();
            tag->id = id->toString();
            tag->name = std::move(name);
            tag->color = stringOr(memberOf(o, u"color"), DEFAULT_TAG_COLOR);
            tag->category = tagCategory(memberOf(o, u"category"));
            tag->createdAt = stringOr(memberOf(o, u"createdAt"), DEFAULT_TAG_CREATED_AT);
            if (const Json *archived = memberOf(o, u"archivedAt"))
                tag->archivedAt = *archived;
            tag->extras = extras.build(o, TAG_FIELDS);
            tagIds.insert(tag->id);
            tags.push_back(std::move(tag));
        }
    }

    std::vector<CardRef> cards;
    cards.reserve(size_t(cardsValue->toArray().size()));
    QSet<QString> cardIds;
    for (const Json &item : cardsValue->toArray()) {
        if (!item.isObject())
            continue;
        const JsonObject &o = item.toObject();
        const Json *id = memberOf(o, u"id");
        if (!nonEmptyString(id))
            continue;
        auto card = std::make_shared<Card>();
        card->id = id->toString();
        card->eventNo = stringOr(memberOf(o, u"eventNo"), u"");
        card->title = stringOr(memberOf(o, u"title"), u"");
        card->body = stringOr(memberOf(o, u"body"), u"");
        card->color = stringOr(memberOf(o, u"color"), DEFAULT_CARD_COLOR);
        if (const Json *v = memberOf(o, u"tagIds"); v && v->isArray()) {
            for (const Json &t : v->toArray()) {
                if (t.isString() && tagIds.contains(t.toString())
                    && !card->tagIds.contains(t.toString()))
                    card->tagIds.append(t.toString());
            }
        }
        card->x = numberOr(memberOf(o, u"x"), 0);
        card->y = numberOr(memberOf(o, u"y"), 0);
        card->w = std::clamp(numberOr(memberOf(o, u"w"), CARD_DEFAULT_WIDTH), CARD_MIN_WIDTH,
                             CARD_MAX_WIDTH);
        if (const Json *h = memberOf(o, u"h"); isNumber(h))
            card->h = std::max(CARD_MIN_HEIGHT, h->toNumber());
        card->extras = extras.build(o, CARD_FIELDS);
        cardIds.insert(card->id);
        cards.push_back(std::move(card));
    }

    std::vector<LaneRef> lanes;
    if (const Json *v = memberOf(root, u"lanes"); v && v->isArray()) {
        for (const Json &item : v->toArray()) {
            if (!item.isObject())
                continue;
            const JsonObject &o = item.toObject();
            const Json *id = memberOf(o, u"id");
            if (!nonEmptyString(id))
                continue;
            auto lane = std::make_shared<Lane>();
            lane->id = id->toString();
            lane->title = stringOr(memberOf(o, u"title"), u"");
            lane->x = numberOr(memberOf(o, u"x"), 0);
            lane->y = numberOr(memberOf(o, u"y"), 0);
            lane->w = std::max(LANE_MIN_WIDTH, numberOr(memberOf(o, u"w"), LANE_DEFAULT_WIDTH));
            lane->h = std::max(LANE_MIN_HEIGHT, numberOr(memberOf(o, u"h"), LANE_DEFAULT_HEIGHT));
            lane->extras = extras.build(o, LANE_FIELDS);
            lanes.push_back(std::move(lane));
        }
    }

    std::vector<ConnectionRef> connections;
    connections.reserve(size_t(connectionsValue->toArray().size()));
    for (const Json &item : connectionsValue->toArray()) {
        if (!item.isObject())
            continue;
        const JsonObject &o = item.toObject();
        const Json *id = memberOf(o, u"id");
        const Json *from = memberOf(o, u"from");
        const Json *to = memberOf(o, u"to");
        if (!nonEmptyString(id) || !isString(from) || !isString(to)
            || !cardIds.contains(from->toString()) || !cardIds.contains(to->toString())
            || from->toString() == to->toString())
            continue;
        auto conn = std::make_shared<Connection>();
        conn->id = id->toString();
        conn->from = from->toString();
        conn->to = to->toString();
        const QString storedType = stringOr(memberOf(o, u"type"), u"main");
        conn->type = isOneOf(storedType, CONNECTION_TYPES) ? storedType : u"main"_s;
        const Json *directed = memberOf(o, u"directed");
        conn->directed
            = (directed && directed->isBool()) ? directed->toBool() : storedType != u"reference";
        const Json *disabled = memberOf(o, u"disabled");
        conn->disabled = disabled && disabled->isBool() && disabled->toBool();
        const Json *fromSide = memberOf(o, u"fromSide");
        if (isString(fromSide) && isOneOf(fromSide->toString(), CARD_SIDES))
            conn->fromSide = fromSide->toString();
        const Json *toSide = memberOf(o, u"toSide");
        if (isString(toSide) && isOneOf(toSide->toString(), CARD_SIDES))
            conn->toSide = toSide->toString();
        conn->extras = extras.build(o, CONNECTION_FIELDS);
        connections.push_back(std::move(conn));
    }

    // Event numbers: empty labels continue after the highest number in use.
    double highest = 0;
    for (const CardRef &card : cards) {
        if (const auto n = leadingEventNumber(card->eventNo))
            highest = std::max(highest, *n);
    }
    double next = numberOr(memberOf(root, u"nextEventNo"), 1);
    // A stored number that is no whole number or absurdly large would make odd labels.
    next = std::min(std::ceil(next), EVENT_NO_CAP + 1);
    next = std::max(next, highest + 1);
    for (CardRef &card : cards) {
        if (!card->eventNo.isEmpty())
            continue;
        auto numbered = std::make_shared<Card>(*card);
        numbered->eventNo = formatEventNo(qint64(next));
        card = std::move(numbered);
        next += 1;
    }

    if (const Json *v = memberOf(root, u"view"); v && v->isObject()) {
        const JsonObject &o = v->toObject();
        doc->view.x = numberOr(memberOf(o, u"x"), 0);
        doc->view.y = numberOr(memberOf(o, u"y"), 0);
        doc->view.zoom = std::clamp(numberOr(memberOf(o, u"zoom"), 1), ZOOM_MIN, ZOOM_MAX);
    }

    doc->version = std::max(1.0, numberOr(memberOf(root, u"version"), 1));
    const Json *id = memberOf(root, u"id");
    doc->id = nonEmptyString(id) ? id->toString() : makeId(u"plot");
    doc->title = stringOr(memberOf(root, u"title"), DEFAULT_PLOT_TITLE);
    doc->cards = RecordList<Card>::fromVector(std::move(cards));
    doc->lanes = RecordList<Lane>::fromVector(std::move(lanes));
    doc->connections = RecordList<Connection>::fromVector(std::move(connections));
    doc->tags = RecordList<Tag>::fromVector(std::move(tags));
    doc->nextEventNo = next;
    doc->extras = extras.build(root, DOC_FIELDS);
    return PlotResult{std::move(doc), std::nullopt};
}

PlotResult parsePlot(QStringView text)
{
    std::optional<Json> value = parseJson(text);
    if (!value)
        return PlotResult{nullptr, PlotFormatError{PlotFormatError::Kind::NotJson}};
    return normalizePlot(*value);
}

namespace {

// Writes a record's members in the order they were read, then the fields that were not read
// in table order. `writeField` answers false for a field without value (left out).
template<size_t N, typename WriteField>
void writeRecord(JsonWriter &w, const RecordExtras &extras, WriteField writeField)
{
    static_assert(N < 32);
    w.beginObject();
    quint32 written = 0;
    const qsizetype unknownCount = extras.unknown ? extras.unknown->size() : 0;
    std::vector<bool> unknownDone;
    if (extras.order) {
        for (quint32 entry : *extras.order) {
            if (entry < RecordExtras::FIELD_UNKNOWN) {
                if (!(written & (1u << entry))) {
                    written |= 1u << entry;
                    writeField(entry);
                }
            } else {
                const size_t i = entry - RecordExtras::FIELD_UNKNOWN;
                if (qsizetype(i) < unknownCount) {
                    if (unknownDone.empty())
                        unknownDone.assign(size_t(unknownCount), false);
                    unknownDone[i] = true;
                    const JsonMember &m = extras.unknown->members()[i];
                    w.key(m.first);
                    w.value(m.second);
                }
            }
        }
    }
    for (quint16 f = 0; f < N; ++f) {
        if (!(written & (1u << f)))
            writeField(f);
    }
    for (qsizetype i = 0; i < unknownCount; ++i) {
        if (!unknownDone.empty() && unknownDone[size_t(i)])
            continue;
        const JsonMember &m = extras.unknown->members()[size_t(i)];
        w.key(m.first);
        w.value(m.second);
    }
    w.endObject();
}

void writeCard(JsonWriter &w, const Card &c)
{
    writeRecord<Card::FieldCount>(w, c.extras, [&](quint16 f) {
        w.key(CARD_FIELDS[f]);
        switch (f) {
        case Card::Id:
            w.string(c.id);
            break;
        case Card::EventNo:
            w.string(c.eventNo);
            break;
        case Card::Title:
            w.string(c.title);
            break;
        case Card::Body:
            w.string(c.body);
            break;
        case Card::Color:
            w.string(c.color);
            break;
        case Card::TagIds:
            w.beginArray();
            for (const QString &t : c.tagIds)
                w.string(t);
            w.endArray();
            break;
        case Card::X:
            w.number(c.x);
            break;
        case Card::Y:
            w.number(c.y);
            break;
        case Card::W:
            w.number(c.w);
            break;
        case Card::H:
            if (c.h)
                w.number(*c.h);
            else
                w.null();
            break;
        }
    });
}

void writeLane(JsonWriter &w, const Lane &l)
{
    writeRecord<Lane::FieldCount>(w, l.extras, [&](quint16 f) {
        w.key(LANE_FIELDS[f]);
        switch (f) {
        case Lane::Id:
            w.string(l.id);
            break;
        case Lane::Title:
            w.string(l.title);
            break;
        case Lane::X:
            w.number(l.x);
            break;
        case Lane::Y:
            w.number(l.y);
            break;
        case Lane::W:
            w.number(l.w);
            break;
        case Lane::H:
            w.number(l.h);
            break;
        }
    });
}

void writeConnection(JsonWriter &w, const Connection &c)
{
    writeRecord<Connection::FieldCount>(w, c.extras, [&](quint16 f) {
        if ((f == Connection::FromSide && c.fromSide.isEmpty())
            || (f == Connection::ToSide && c.toSide.isEmpty()))
            return;
        w.key(CONNECTION_FIELDS[f]);
        switch (f) {
        case Connection::Id:
            w.string(c.id);
            break;
        case Connection::From:
            w.string(c.from);
            break;
        case Connection::To:
            w.string(c.to);
            break;
        case Connection::Type:
            w.string(c.type);
            break;
        case Connection::Directed:
            w.boolean(c.directed);
            break;
        case Connection::Disabled:
            w.boolean(c.disabled);
            break;
        case Connection::FromSide:
            w.string(c.fromSide);
            break;
        case Connection::ToSide:
            w.string(c.toSide);
            break;
        }
    });
}

void writeTag(JsonWriter &w, const Tag &t)
{
    writeRecord<Tag::FieldCount>(w, t.extras, [&](quint16 f) {
        if (f == Tag::ArchivedAt && !t.archivedAt)
            return;
        w.key(TAG_FIELDS[f]);
        switch (f) {
        case Tag::Id:
            w.string(t.id);
            break;
        case Tag::Name:
            w.string(t.name);
            break;
        case Tag::Color:
            w.string(t.color);
            break;
        case Tag::Category:
            w.string(t.category);
            break;
        case Tag::CreatedAt:
            w.string(t.createdAt);
            break;
        case Tag::ArchivedAt:
            w.value(*t.archivedAt);
            break;
        }
    });
}

} // namespace

void writePlot(JsonWriter &w, const PlotDocument &doc)
{
    writeRecord<PlotDocument::FieldCount>(w, doc.extras, [&](quint16 f) {
        w.key(DOC_FIELDS[f]);
        switch (f) {
        case PlotDocument::Format:
            w.string(PLOT_FORMAT);
            break;
        case PlotDocument::Version:
            w.number(std::max(double(PLOT_VERSION), doc.version));
            break;
        case PlotDocument::Id:
            w.string(doc.id);
            break;
        case PlotDocument::Title:
            w.string(doc.title);
            break;
        case PlotDocument::Cards:
            w.beginArray();
            for (const CardRef &c : doc.cards)
                writeCard(w, *c);
            w.endArray();
            break;
        case PlotDocument::Lanes:
            w.beginArray();
            for (const LaneRef &l : doc.lanes)
                writeLane(w, *l);
            w.endArray();
            break;
        case PlotDocument::Connections:
            w.beginArray();
            for (const ConnectionRef &c : doc.connections)
                writeConnection(w, *c);
            w.endArray();
            break;
        case PlotDocument::Tags:
            w.beginArray();
            for (const TagRef &t : doc.tags)
                writeTag(w, *t);
            w.endArray();
            break;
        case PlotDocument::View:
            w.beginObject();
            w.member(u"x", doc.view.x);
            w.member(u"y", doc.view.y);
            w.member(u"zoom", doc.view.zoom);
            w.endObject();
            break;
        case PlotDocument::NextEventNo:
            w.number(doc.nextEventNo);
            break;
        }
    });
}

QString serializePlot(const PlotDocument &doc)
{
    JsonWriter writer(2);
    // About 400 characters a card is typical; reserving avoids most regrowth.
    writer.reserve(1024 + doc.cards.size() * 420 + doc.connections.size() * 160);
    writePlot(writer, doc);
    return writer.take();
}

Json plotToJson(const PlotDocument &doc)
{
    JsonWriter writer(0);
    writePlot(writer, doc);
    return *parseJson(writer.take());
}

DocRef newPlotDocument(const QString &title)
{
    auto doc = std::make_shared<PlotDocument>();
    doc->id = makeId(u"plot");
    doc->title = title;
    doc->view = ViewState{80, 80, 1};
    doc->nextEventNo = 1;
    return doc;
}

QString isoUtcText(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s);
}

} // namespace Kasumiba
