#pragma once

#include "app/model/constants.h"
#include "app/model/json.h"
#include "app/model/pvector.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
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

// The two texts of a card that are edited in place.
enum class CardTextField { Title, Body };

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
// What the program calls each type, in the order of the enum.
inline constexpr QStringView CONNECTION_TYPE_LABELS[] = {u"本筋", u"分岐", u"IF", u"参照"};

constexpr QStringView connectionTypeName(ConnectionType type)
{
    return CONNECTION_TYPE_NAMES[int(type)];
}
constexpr QStringView connectionTypeLabel(ConnectionType type)
{
    return CONNECTION_TYPE_LABELS[int(type)];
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
// use and kept across versions whose identifiers stand at the same places. A list is shared
// with other threads (cards are measured and tiles drawn on the pool), so any number of
// threads may look up in one list at once: an index, once seen, never changes, and the one a
// list builds for itself is published once.
template<typename R>
class RecordList
{
    // The places of the first records, by identifier; the first of repeated ones wins.
    struct Index
    {
        QHash<QString, qsizetype> places;
        qsizetype count = 0; // the records before this place are in the index
    };
    using IndexRef = std::shared_ptr<const Index>;

public:
    using Ref = std::shared_ptr<const R>;

    RecordList() = default;
    RecordList(std::initializer_list<Ref> items)
        : m_items(items)
    {}
    explicit RecordList(PVector<Ref> items)
        : m_items(std::move(items))
    {}
    RecordList(const RecordList &o)
        : m_items(o.m_items)
        , m_shared(o.currentIndex())
    {}
    RecordList(RecordList &&o) noexcept
        : m_items(std::move(o.m_items))
        , m_shared(std::move(o.m_shared))
        , m_own(o.m_own.exchange(nullptr, std::memory_order_acq_rel))
    {}
    RecordList &operator=(const RecordList &o)
    {
        if (this != &o) {
            IndexRef index = o.currentIndex();
            m_items = o.m_items;
            m_shared = std::move(index);
            delete m_own.exchange(nullptr, std::memory_order_acq_rel);
        }
        return *this;
    }
    RecordList &operator=(RecordList &&o) noexcept
    {
        if (this != &o) {
            m_items = std::move(o.m_items);
            m_shared = std::move(o.m_shared);
            delete m_own.exchange(o.m_own.exchange(nullptr, std::memory_order_acq_rel),
                                  std::memory_order_acq_rel);
        }
        return *this;
    }
    ~RecordList() { delete m_own.load(std::memory_order_acquire); }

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
        if (m_items.size() <= 8)
            return scan(id, 0);
        return indexOf(id.toString());
    }
    // Looks up without copying the identifier.
    qsizetype indexOf(const QString &id) const
    {
        const qsizetype n = m_items.size();
        if (n <= 8)
            return scan(id, 0);
        const Index &index = lookupIndex();
        const auto it = index.places.constFind(id);
        if (it != index.places.cend() && *it < index.count)
            return *it;
        // Records appended since the index was built are looked for one by one.
        return scan(id, index.count);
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
        IndexRef index = currentIndex();
        const bool keeps = index && (i >= index->count || m_items.at(i)->id == record->id);
        return RecordList(m_items.set(i, std::move(record)), keeps ? std::move(index) : nullptr);
    }
    RecordList appended(Ref record) const
    {
        return RecordList(m_items.pushBack(std::move(record)), currentIndex());
    }
    RecordList inserted(qsizetype i, Ref record) const
    {
        IndexRef index = currentIndex();
        const bool keeps = index && i >= index->count;
        return RecordList(m_items.insert(i, std::move(record)), keeps ? std::move(index) : nullptr);
    }
    RecordList removed(qsizetype i) const
    {
        IndexRef index = currentIndex();
        PVector<Ref> items = m_items.erase(i);
        const bool keeps = index && i >= index->count && index->count <= items.size();
        return RecordList(std::move(items), keeps ? std::move(index) : nullptr);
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
    qsizetype scan(QStringView id, qsizetype from) const
    {
        for (qsizetype i = from; i < m_items.size(); ++i) {
            if (m_items.at(i)->id == id)
                return i;
        }
        return -1;
    }

    RecordList(PVector<Ref> items, IndexRef shared)
        : m_items(std::move(items))
        , m_shared(std::move(shared))
    {}

    // The index this list looks up in: its own once built, else the one it shares.
    IndexRef currentIndex() const
    {
        if (const IndexRef *own = m_own.load(std::memory_order_acquire))
            return *own;
        return m_shared;
    }
    // The shared index serves until enough records were appended after it; then the list
    // builds one for itself. Threads that build at once each build the same; the first to
    // publish wins and the others take its index.
    const Index &lookupIndex() const
    {
        if (const IndexRef *own = m_own.load(std::memory_order_acquire))
            return **own;
        if (m_shared && m_items.size() - m_shared->count <= 32)
            return *m_shared;
        auto *built = new IndexRef(buildIndex());
        const IndexRef *expected = nullptr;
        if (m_own.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            return **built;
        delete built;
        return **expected;
    }
    IndexRef buildIndex() const
    {
        auto index = std::make_shared<Index>();
        index->places.reserve(m_items.size());
        qsizetype i = 0;
        for (const Ref &r : m_items) {
            if (!index->places.contains(r->id)) // the first of repeated identifiers wins
                index->places.insert(r->id, i);
            ++i;
        }
        index->count = m_items.size();
        return index;
    }

    PVector<Ref> m_items;
    // Shared with the version this one was made from; never changes after construction.
    IndexRef m_shared;
    // Built by the first lookup that needs it and never replaced while the list lives.
    mutable std::atomic<const IndexRef *> m_own = nullptr;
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
