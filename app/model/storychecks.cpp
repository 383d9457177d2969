#include "app/model/storychecks.h"

#include "app/model/routewalker_p.h"
#include "app/model/search.h"

#include <QHash>

#include <algorithm>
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

// The "if" sub-routes of one walk that never come back: none of their link rows leads to a
// card listed outside them, unless through another "if" sub-route that itself comes back.
// `cardRow` is scratch space, one entry per card of the plot.
std::vector<Block> deadIfRoutes(const std::vector<WalkRow> &rows, std::vector<int> &cardRow)
{
    const qsizetype n = qsizetype(rows.size());
    std::vector<Block> blocks;
    std::vector<int> innermost(size_t(n), -1); // the innermost "if" sub-route of each row
    std::vector<int> open;
    for (qsizetype i = 0; i < n; ++i) {
        const WalkRow &row = rows[size_t(i)];
        // A row at a shallower depth, or the head of a sibling sub-route, ends the sub-route.
        while (!open.empty()) {
            const WalkRow &head = rows[size_t(blocks[size_t(open.back())].begin)];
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

    for (qsizetype i = 0; i < n; ++i) {
        if (!rows[size_t(i)].isLink())
            cardRow[size_t(rows[size_t(i)].card)] = int(i);
    }
    // A sub-route comes back when one of its links leaves it for a card that every other "if"
    // sub-route around that card lets through; repeated until nothing more comes back.
    bool changed = true;
    while (changed) {
        changed = false;
        for (Block &b : blocks) {
            for (qsizetype i = b.begin; i < b.end && !b.alive; ++i) {
                const WalkRow &row = rows[size_t(i)];
                if (!row.isLink())
                    continue;
                const qsizetype target = cardRow[size_t(row.card)];
                if (b.contains(target))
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

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.isSpace() || ch == QChar(0xfeff); });
}

QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && (text.front().isSpace() || text.front() == QChar(0xfeff)))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar(0xfeff)))
        text.chop(1);
    return text;
}

// Cards sharing one key, as one finding per key of more than one card, in reading order; the
// findings in the order of their first cards.
template<typename Key, typename KeyOf>
void addShared(StoryChecks &checks, CheckGroup group, const PlotDocument &doc,
               const std::vector<int> &order, KeyOf keyOf)
{
    QHash<Key, size_t> first; // the place in `order` of the key's first card
    std::vector<std::pair<size_t, CheckFinding>> found;
    QHash<Key, size_t> finding;
    for (size_t k = 0; k < order.size(); ++k) {
        const Card &card = *doc.cards[order[k]];
        const std::optional<Key> key = keyOf(card);
        if (!key)
            continue;
        if (const auto f = finding.constFind(*key); f != finding.cend()) {
            found[*f].second.cardIds.push_back(card.id);
        } else if (const auto it = first.constFind(*key); it != first.cend()) {
            finding.insert(*key, found.size());
            found.push_back({*it, {group, {doc.cards[order[*it]]->id, card.id}, {}}});
        } else {
            first.insert(*key, k);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &f : found)
        checks.findings.push_back(std::move(f.second));
}

} // namespace

QStringView checkGroupLabel(CheckGroup group)
{
    return GROUP_LABELS[int(group)];
}

StoryChecks checkStory(const PlotDocument &doc)
{
    StoryChecks checks;
    const qsizetype n = doc.cards.size();
    // Places in reading order; of repeated identifiers only the first card, the one every
    // lookup finds.
    std::vector<int> order;
    order.reserve(size_t(n));
    {
        std::vector<bool> seen(size_t(n), false);
        for (const QString &id : cardsInReadingOrder(doc)) {
            const qsizetype i = doc.cards.indexOf(id);
            if (!seen[size_t(i)]) {
                seen[size_t(i)] = true;
                order.push_back(int(i));
            }
        }
    }

    RouteWalker walker(doc);
    std::vector<bool> connected(size_t(n), false);
    std::vector<bool> arrivedAt(size_t(n), false);
    for (qsizetype k = 0; k < doc.connections.size(); ++k) {
        const Connection *c = doc.connections[k].get();
        const auto [from, to] = walker.connectionEnds()[size_t(k)];
        if (from >= 0)
            connected[size_t(from)] = true;
        if (to >= 0)
            connected[size_t(to)] = true;
        // As routeStartCards: a self-loop, or a line from a missing card, arrives nowhere.
        if (from >= 0 && to >= 0 && from != to && !c->disabled
            && c->type != ConnectionType::Reference)
            arrivedAt[size_t(to)] = true;
    }
    if (!doc.connections.isEmpty()) {
        for (const int i : order) {
            if (!connected[size_t(i)])
                checks.findings.push_back({CheckGroup::Unconnected, {doc.cards[i]->id}, {}});
        }
    }

    // Only the walks that can meet an "if" connection are taken; the same "if" sub-route can
    // appear in the walks of several start cards.
    const std::vector<bool> reachesIf = walker.reachesIf();
    std::vector<bool> reported(size_t(doc.connections.size()), false);
    std::vector<int> cardRow(size_t(n), -1);
    for (const int start : order) {
        if (arrivedAt[size_t(start)] || !reachesIf[size_t(start)])
            continue;
        const std::vector<WalkRow> &rows = walker.walkRows(start);
        for (const Block &b : deadIfRoutes(rows, cardRow)) {
            const WalkRow &head = rows[size_t(b.begin)];
            if (reported[size_t(head.connection)])
                continue;
            reported[size_t(head.connection)] = true;
            CheckFinding finding{CheckGroup::DeadEndIf, {}, {}};
            for (qsizetype i = b.begin; i < b.end; ++i) {
                if (!rows[size_t(i)].isLink())
                    finding.cardIds.push_back(doc.cards[rows[size_t(i)].card]->id);
            }
            // A route that only links on has no card of its own: it names where it leaves.
            for (qsizetype i = b.begin - 1; finding.cardIds.isEmpty() && i >= 0; --i) {
                if (rows[size_t(i)].depth < head.depth)
                    finding.cardIds.push_back(doc.cards[rows[size_t(i)].card]->id);
            }
            checks.findings.push_back(std::move(finding));
        }
    }

    addShared<QStringView>(checks, CheckGroup::DuplicateEventNo, doc, order,
                           [](const Card &c) -> std::optional<QStringView> {
                               const QStringView no = trimmed(c.eventNo);
                               return no.isEmpty() ? std::nullopt : std::optional(no);
                           });

    for (const int i : order) {
        if (isBlank(doc.cards[i]->title))
            checks.findings.push_back({CheckGroup::Untitled, {doc.cards[i]->id}, {}});
    }

    addShared<std::pair<double, double>>(
        checks, CheckGroup::Overlapping, doc, order,
        [](const Card &c) { return std::optional(std::pair(c.x, c.y)); });

    QHash<QString, bool> used;
    for (const TagRef &t : doc.tags)
        used.insert(t->id, false);
    for (const CardRef &c : doc.cards) {
        for (const QString &t : c->tagIds) {
            if (const auto it = used.find(t); it != used.end())
                *it = true;
        }
    }
    for (const TagRef &t : doc.tags) {
        if (!t->isArchived() && !used.value(t->id))
            checks.findings.push_back({CheckGroup::UnusedTags, {}, {t->id}});
    }
    return checks;
}

} // namespace Kasumiba
