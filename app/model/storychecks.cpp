#include "app/model/storychecks.h"

#include "app/model/plottext.h"
#include "app/model/route.h"
#include "app/model/routewalker_p.h"
#include "app/model/search.h"

#include <QHash>
#include <QSet>

#include <utility>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr QStringView GROUP_LABELS[] = {
    u"つながりのないカード",   u"行き止まりの IF ルート", u"重複したイベント番号",
    u"タイトル未入力のカード", u"重なったカード",         u"使われていないタグ",
};
static_assert(std::size(GROUP_LABELS) == CHECK_GROUP_COUNT);

// A sub-route of an outline: its rows are [begin, end), the first one its head.
struct Block
{
    qsizetype begin = 0;
    qsizetype end = 0;
    int parent = -1; // the innermost "if" sub-route around this one
    bool alive = false;

    bool contains(qsizetype row) const { return row >= begin && row < end; }
    bool contains(const Block &o) const { return begin <= o.begin && o.end <= end; }
};

// The "if" sub-routes of one outline that never come back: none of their link rows leads to a
// card listed outside them, unless through another "if" sub-route that itself comes back.
std::vector<Block> deadIfRoutes(const RouteOutline &outline)
{
    const std::vector<RouteRow> &rows = outline.rows;
    const qsizetype n = qsizetype(rows.size());
    std::vector<Block> blocks;
    std::vector<int> innermost(size_t(n), -1); // the innermost "if" sub-route of each row
    std::vector<int> open;
    for (qsizetype i = 0; i < n; ++i) {
        const RouteRow &row = rows[size_t(i)];
        // A row at a shallower depth, or the head of a sibling sub-route, ends the sub-route.
        while (!open.empty()) {
            const RouteRow &head = rows[size_t(blocks[size_t(open.back())].begin)];
            if (row.depth > head.depth || (row.depth == head.depth && !row.via))
                break;
            blocks[size_t(open.back())].end = i;
            open.pop_back();
        }
        if (row.via == ConnectionType::If) {
            blocks.push_back({i, n, open.empty() ? -1 : open.back()});
            open.push_back(int(blocks.size()) - 1);
        }
        innermost[size_t(i)] = open.empty() ? -1 : open.back();
    }
    if (blocks.empty())
        return {};

    QHash<QString, qsizetype> cardRow;
    for (qsizetype i = 0; i < n; ++i) {
        if (!rows[size_t(i)].isLink())
            cardRow.insert(rows[size_t(i)].cardId, i);
    }
    // A sub-route comes back when one of its links leaves it for a card that every other "if"
    // sub-route around that card lets through; repeated until nothing more comes back.
    bool changed = true;
    while (changed) {
        changed = false;
        for (Block &b : blocks) {
            if (b.alive)
                continue;
            for (qsizetype i = b.begin; i < b.end && !b.alive; ++i) {
                const RouteRow &row = rows[size_t(i)];
                if (!row.isLink())
                    continue;
                const qsizetype target = cardRow.value(row.cardId, -1);
                if (target < 0 || b.contains(target))
                    continue;
                bool through = true;
                for (int k = innermost[size_t(target)]; k >= 0 && through;
                     k = blocks[size_t(k)].parent) {
                    if (blocks[size_t(k)].contains(b))
                        break;
                    through = blocks[size_t(k)].alive;
                }
                if (through) {
                    b.alive = true;
                    changed = true;
                }
            }
        }
    }
    std::vector<Block> dead;
    for (const Block &b : blocks) {
        if (!b.alive)
            dead.push_back(b);
    }
    return dead;
}

void addPerCard(StoryChecks &checks, CheckGroup group, const QList<QString> &order,
                const QSet<QString> &ids)
{
    for (const QString &id : order) {
        if (ids.contains(id))
            checks.findings.push_back({group, {id}, {}});
    }
}

// Cards sharing one key, as one finding per key of more than one card, in reading order.
template<typename Key, typename KeyOf>
void addShared(StoryChecks &checks, CheckGroup group, const PlotDocument &doc,
               const QList<QString> &order, KeyOf keyOf)
{
    QHash<Key, QList<QString>> byKey;
    QList<Key> keys;
    for (const QString &id : order) {
        const std::optional<Key> key = keyOf(*doc.cards.find(id));
        if (!key)
            continue;
        auto it = byKey.find(*key);
        if (it == byKey.end()) {
            byKey.insert(*key, {id});
            keys.push_back(*key);
        } else {
            it->push_back(id);
        }
    }
    for (const Key &key : keys) {
        if (const QList<QString> &ids = byKey[key]; ids.size() > 1)
            checks.findings.push_back({group, ids, {}});
    }
}

} // namespace

QStringView checkGroupLabel(CheckGroup group)
{
    return GROUP_LABELS[int(group)];
}

StoryChecks checkStory(const PlotDocument &doc)
{
    StoryChecks checks;
    QList<QString> order = cardsInReadingOrder(doc);
    // Of repeated identifiers only the first card is the one every lookup finds.
    {
        QSet<QString> seen;
        order.removeIf([&seen](const QString &id) {
            if (seen.contains(id))
                return true;
            seen.insert(id);
            return false;
        });
    }

    if (!doc.connections.isEmpty()) {
        QSet<QString> unconnected(order.begin(), order.end());
        for (const ConnectionRef &c : doc.connections) {
            unconnected.remove(c->from);
            unconnected.remove(c->to);
        }
        addPerCard(checks, CheckGroup::Unconnected, order, unconnected);
    }

    // The same "if" sub-route can appear in the outlines of several start cards.
    QSet<QString> reported;
    RouteWalker walker(doc);
    for (const QString &start : routeStartCards(doc)) {
        const RouteOutline outline = walker.walk(start);
        for (const Block &b : deadIfRoutes(outline)) {
            const RouteRow &head = outline.rows[size_t(b.begin)];
            if (reported.contains(head.connectionId))
                continue;
            reported.insert(head.connectionId);
            CheckFinding finding{CheckGroup::DeadEndIf, {}, {}};
            for (qsizetype i = b.begin; i < b.end; ++i) {
                if (!outline.rows[size_t(i)].isLink())
                    finding.cardIds.push_back(outline.rows[size_t(i)].cardId);
            }
            // A route that only links on has no card of its own: it names where it leaves.
            for (qsizetype i = b.begin - 1; finding.cardIds.isEmpty() && i >= 0; --i) {
                if (outline.rows[size_t(i)].depth < head.depth)
                    finding.cardIds.push_back(outline.rows[size_t(i)].cardId);
            }
            checks.findings.push_back(std::move(finding));
        }
    }

    addShared<QString>(checks, CheckGroup::DuplicateEventNo, doc, order,
                       [](const Card &c) -> std::optional<QString> {
                           QString no = trimText(c.eventNo);
                           return no.isEmpty() ? std::nullopt : std::optional(std::move(no));
                       });

    QSet<QString> untitled;
    for (const QString &id : order) {
        if (trimText(doc.cards.find(id)->title).isEmpty())
            untitled.insert(id);
    }
    addPerCard(checks, CheckGroup::Untitled, order, untitled);

    addShared<std::pair<double, double>>(
        checks, CheckGroup::Overlapping, doc, order,
        [](const Card &c) { return std::optional(std::pair(c.x, c.y)); });

    QSet<QString> used;
    for (const CardRef &c : doc.cards) {
        for (const QString &t : c->tagIds)
            used.insert(t);
    }
    for (const TagRef &t : doc.tags) {
        if (!t->isArchived() && !used.contains(t->id))
            checks.findings.push_back({CheckGroup::UnusedTags, {}, {t->id}});
    }
    return checks;
}

} // namespace Kasumiba
