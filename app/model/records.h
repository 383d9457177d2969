#pragma once

#include "app/model/constants.h"
#include "app/model/json.h"
#include "app/model/pvector.h"

#include <QHash>
#include <QList>
#include <QString>

#include <iterator>
#include <memory>
#include <optional>

namespace Kasumiba {

// What a record read from a file carries beyond its typed fields: the members the system does
// not name (kept with their values) and the order of all members as read. Records the system
// creates have neither and are written in their table order.
struct RecordExtras
{
    // Entries below a record's field count are its fields; FIELD_UNKNOWN + i is unknown member i.
    static constexpr quint32 FIELD_UNKNOWN = 1000;

    std::shared_ptr<const JsonObject> unknown;
    std::shared_ptr<const std::vector<quint32>> order;

    bool isEmpty() const { return !unknown && !order; }
    const Json *find(QStringView key) const { return unknown ? unknown->find(key) : nullptr; }
};

// An event on the board.
struct Card
{
    enum Field : quint16 { Id, EventNo, Title, Body, Color, TagIds, X, Y, W, H, FieldCount };

    QString id;
    QString eventNo;
    QString title;
    QString body;
    QString color = sharedText<&DEFAULT_CARD_COLOR>();
    QList<QString> tagIds;
    double x = 0;
    double y = 0;
    double w = CARD_DEFAULT_WIDTH;
    std::optional<double> h; // only once the user resized the card
    RecordExtras extras;
};

// A horizontal band that groups the cards lying inside it.
struct Lane
{
    enum Field : quint16 { Id, Title, X, Y, W, H, FieldCount };

    QString id;
    QString title;
    double x = 0;
    double y = 0;
    double w = LANE_DEFAULT_WIDTH;
    double h = LANE_DEFAULT_HEIGHT;
    RecordExtras extras;
};

// What a connection line means: the main storyline, a branch, an "if" route, a reference.
enum class ConnectionType : quint8 { Main, Branch, If, Reference };

// A side of a card, where a connection line leaves or meets it.
enum class CardSide : quint8 { Left, Right, Top, Bottom };

// The names the files use, in the order of the enums.
inline constexpr QStringView CONNECTION_TYPE_NAMES[] = {u"main", u"branch", u"if", u"reference"};
inline constexpr QStringView CARD_SIDE_NAMES[] = {u"left", u"right", u"top", u"bottom"};

constexpr QStringView connectionTypeName(ConnectionType type)
{
    return CONNECTION_TYPE_NAMES[int(type)];
}
constexpr QStringView cardSideName(CardSide side)
{
    return CARD_SIDE_NAMES[int(side)];
}
// Nothing for a name the files do not know.
inline std::optional<ConnectionType> connectionTypeFromName(QStringView name)
{
    for (size_t i = 0; i < std::size(CONNECTION_TYPE_NAMES); ++i) {
        if (CONNECTION_TYPE_NAMES[i] == name)
            return ConnectionType(i);
    }
    return std::nullopt;
}
inline std::optional<CardSide> cardSideFromName(QStringView name)
{
    for (size_t i = 0; i < std::size(CARD_SIDE_NAMES); ++i) {
        if (CARD_SIDE_NAMES[i] == name)
            return CardSide(i);
    }
    return std::nullopt;
}

// A typed line from one card to another.
struct Connection
{
    enum Field : quint16 { Id, From, To, Type, Directed, Disabled, FromSide, ToSide, FieldCount };

    QString id;
    QString from;
    QString to;
    ConnectionType type = ConnectionType::Main;
    bool directed = true;
    bool disabled = false;
    std::optional<CardSide> fromSide; // none: chosen automatically
    std::optional<CardSide> toSide;
    RecordExtras extras;
};

// A named, coloured, categorised label shared by the cards of one plot.
struct Tag
{
    enum Field : quint16 { Id, Name, Color, Category, CreatedAt, ArchivedAt, FieldCount };

    QString id;
    QString name;
    QString color = sharedText<&DEFAULT_TAG_COLOR>();
    QString category = sharedText<&DEFAULT_TAG_CATEGORY>();
    QString createdAt = sharedText<&DEFAULT_TAG_CREATED_AT>();
    std::optional<Json> archivedAt; // as read; only files set it

    bool isArchived() const { return archivedAt && archivedAt->isTruthy(); }
    RecordExtras extras;
};

// The viewport through which the board was last seen.
struct ViewState
{
    double x = 0;
    double y = 0;
    double zoom = 1;

    friend bool operator==(const ViewState &, const ViewState &) = default;
};

using CardRef = std::shared_ptr<const Card>;
using LaneRef = std::shared_ptr<const Lane>;
using ConnectionRef = std::shared_ptr<const Connection>;
using TagRef = std::shared_ptr<const Tag>;

// One sequence of records of a document, with a lookup by identifier that is built on first
// use and kept across versions whose identifiers stand at the same places. Lookups are meant
// for one thread at a time (the user-interface thread).
template<typename R>
class RecordList
{
public:
    using Ref = std::shared_ptr<const R>;

    RecordList() = default;
    RecordList(std::initializer_list<Ref> items)
        : m_items(items)
    {}
    explicit RecordList(PVector<Ref> items)
        : m_items(std::move(items))
    {}
    static RecordList fromVector(std::vector<Ref> items)
    {
        return RecordList(PVector<Ref>::fromVector(std::move(items)));
    }

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const Ref &at(qsizetype i) const { return m_items.at(i); }
    const Ref &operator[](qsizetype i) const { return m_items.at(i); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    const PVector<Ref> &items() const { return m_items; }
    std::vector<Ref> toVector() const { return m_items.toVector(); }
    bool isSameAs(const RecordList &o) const { return m_items.isSameAs(o.m_items); }

    // The place of the first record with this identifier, or -1.
    qsizetype indexOf(QStringView id) const
    {
        const qsizetype n = m_items.size();
        if (n <= 8) {
            for (qsizetype i = 0; i < n; ++i) {
                if (m_items.at(i)->id == id)
                    return i;
            }
            return -1;
        }
        // Records appended since the index was built are looked for one by one, until there are
        // enough of them to build a new index for this version.
        if (!m_index || n - m_indexed > 32)
            buildIndex();
        const auto it = m_index->constFind(id.toString());
        if (it != m_index->cend() && *it < m_indexed)
            return *it;
        for (qsizetype i = m_indexed; i < n; ++i) {
            if (m_items.at(i)->id == id)
                return i;
        }
        return -1;
    }
    Ref find(QStringView id) const
    {
        const qsizetype i = indexOf(id);
        return i < 0 ? Ref() : m_items.at(i);
    }
    bool contains(QStringView id) const { return indexOf(id) >= 0; }

    // Versions that keep every indexed identifier at its place share the index.
    RecordList replaced(qsizetype i, Ref record) const
    {
        RecordList list(m_items.set(i, record));
        if (m_index && (i >= m_indexed || m_items.at(i)->id == record->id))
            list.shareIndex(*this);
        return list;
    }
    RecordList appended(Ref record) const
    {
        RecordList list(m_items.pushBack(std::move(record)));
        list.shareIndex(*this);
        return list;
    }
    RecordList inserted(qsizetype i, Ref record) const
    {
        RecordList list(m_items.insert(i, std::move(record)));
        if (i >= m_indexed)
            list.shareIndex(*this);
        return list;
    }
    RecordList removed(qsizetype i) const
    {
        RecordList list(m_items.erase(i));
        if (i >= m_indexed)
            list.shareIndex(*this);
        return list;
    }
    template<typename Pred>
    RecordList removedIf(Pred pred) const
    {
        PVector<Ref> kept = m_items.removeIf(pred);
        if (kept.isSameAs(m_items))
            return *this;
        return RecordList(std::move(kept));
    }

private:
    void buildIndex() const
    {
        auto index = std::make_shared<QHash<QString, qsizetype>>();
        index->reserve(m_items.size());
        qsizetype i = 0;
        for (const Ref &r : m_items) {
            if (!index->contains(r->id)) // the first of repeated identifiers wins
                index->insert(r->id, i);
            ++i;
        }
        m_index = std::move(index);
        m_indexed = m_items.size();
    }
    void shareIndex(const RecordList &from)
    {
        if (from.m_index && from.m_indexed <= m_items.size()) {
            m_index = from.m_index;
            m_indexed = from.m_indexed;
        }
    }

    PVector<Ref> m_items;
    mutable std::shared_ptr<const QHash<QString, qsizetype>> m_index;
    mutable qsizetype m_indexed = 0; // the records before this place are in the index
};

// One plot: one board with its cards, lanes, connections, tags and last viewport.
struct PlotDocument
{
    enum Field : quint16 {
        Format,
        Version,
        Id,
        Title,
        Cards,
        Lanes,
        Connections,
        Tags,
        View,
        NextEventNo,
        FieldCount
    };

    double version = PLOT_VERSION;
    QString id;
    QString title = sharedText<&DEFAULT_PLOT_TITLE>();
    RecordList<Card> cards;
    RecordList<Lane> lanes;
    RecordList<Connection> connections;
    RecordList<Tag> tags;
    ViewState view;
    double nextEventNo = 1;
    RecordExtras extras;
};

using DocRef = std::shared_ptr<const PlotDocument>;

} // namespace Kasumiba
