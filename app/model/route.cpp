#include "app/model/route.h"

#include "app/model/plottext.h"
#include "app/model/routewalker_p.h"
#include "app/model/search.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

bool isFollowed(const Connection &c)
{
    return !c.disabled && c.type != ConnectionType::Reference;
}

// The followed connections leaving each card, in plot order. A connection to or from a card
// that does not exist leads nowhere and is left out.
using Exits = QHash<QString, std::vector<const Connection *>>;

Exits buildExits(const PlotDocument &doc)
{
    Exits exits;
    for (const ConnectionRef &c : doc.connections) {
        if (!isFollowed(*c) || !doc.cards.contains(c->from) || !doc.cards.contains(c->to))
            continue;
        exits[c->from].push_back(c.get());
        if (!c->directed && c->to != c->from)
            exits[c->to].push_back(c.get());
    }
    return exits;
}

QString otherEnd(const Connection &c, const QString &cardId)
{
    return c.from == cardId ? c.to : c.from;
}

// A sub-route waiting to be walked: the connection that starts it.
struct Pending
{
    const Connection *connection = nullptr;
    QString target;
};

// One line of the outline: its own rows, and under each the sub-routes that leave there.
struct Line
{
    std::vector<RouteRow> rows;
    std::vector<std::vector<Pending>> pending;
    std::vector<std::vector<int>> children;
};

QString escapeMarkdown(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'_':
        case u'[':
        case u']':
        case u'<':
        case u'>':
            out += u'\\';
            break;
        default:
            break;
        }
        out += ch;
    }
    return out;
}

// A tag's name as one word after "#": white space inside it would end the word. The "_" put in
// its place comes after escaping, as it never starts emphasis inside a word.
QString tagWord(QString name)
{
    for (QChar &ch : name) {
        if (ch.isSpace())
            ch = u'_';
    }
    return name;
}

enum class Style { Markdown, Text };

QString rowLine(const PlotDocument &doc, const RouteRow &row, Style style)
{
    const auto text = [style](QStringView t) {
        return style == Style::Markdown ? escapeMarkdown(t) : t.toString();
    };
    QString line(row.depth * 2, u' ');
    if (style == Style::Markdown)
        line += u"- "_s;
    if (row.via)
        line += connectionTypeLabel(*row.via) + u"："_s;
    if (row.isLink())
        return line + text(routeLinkText(doc, row));

    const CardRef card = doc.cards.find(row.cardId);
    const QString label = text(routeCardLabel(*card));
    line += style == Style::Markdown ? u"**"_s + label + u"**"_s : label;
    const QString body = firstBodyLine(*card);
    if (!body.isEmpty())
        line += u" — "_s + text(body);
    for (const QString &tagId : card->tagIds) {
        if (const TagRef tag = doc.tags.find(tagId); tag && !trimText(tag->name).isEmpty())
            line += u" #"_s + tagWord(text(trimText(tag->name)));
    }
    return line;
}

QString rowLines(const PlotDocument &doc, const RouteOutline &outline, Style style)
{
    QString out;
    for (const RouteRow &row : outline.rows)
        out += rowLine(doc, row, style) + u'\n';
    return out;
}

} // namespace

class RouteWalker::Impl
{
public:
    explicit Impl(const PlotDocument &doc)
        : m_doc(doc)
        , m_exits(buildExits(doc))
    {}

    RouteOutline walk(QStringView startId)
    {
        m_lines.clear();
        m_lineBase.clear();
        m_listed.clear();
        RouteOutline outline;
        outline.startId = startId.toString();
        if (!m_doc.cards.contains(startId))
            return outline;

        walkLine(outline.startId, 0, std::nullopt, nullptr);
        // The lines are walked depth first, each line's own continuation before anything that
        // leaves it; the path holds the cards from the start to where the walk is.
        struct Frame
        {
            int line;
            size_t row = 0;
            size_t sub = 0;
        };
        std::vector<Frame> stack{{0}};
        pushPath(m_lines[0].rows[0]);
        while (!stack.empty()) {
            Frame &f = stack.back();
            const int lineIndex = f.line;
            if (f.row >= m_lines[lineIndex].rows.size()) {
                popPathTo(m_lineBase[lineIndex]);
                stack.pop_back();
                continue;
            }
            if (f.sub < m_lines[lineIndex].pending[f.row].size()) {
                const Pending p = m_lines[lineIndex].pending[f.row][f.sub++];
                const size_t row = f.row;
                const int depth = m_lines[lineIndex].rows[row].depth + 1;
                const int child = walkLine(p.target, depth, p.connection->type, p.connection);
                m_lines[lineIndex].children[row].push_back(child);
                stack.push_back({child});
                pushPath(m_lines[child].rows[0]);
                continue;
            }
            if (++f.row < m_lines[lineIndex].rows.size()) {
                f.sub = 0;
                pushPath(m_lines[lineIndex].rows[f.row]);
            }
        }
        outline.rows = flatten();
        return outline;
    }

private:
    // Walks one line's own rows, claiming its cards; its sub-routes wait in `pending`.
    int walkLine(QString cardId, int depth, std::optional<ConnectionType> via,
                 const Connection *arrival)
    {
        Line line;
        const qsizetype base = m_path.size();
        while (true) {
            RouteRow row;
            row.cardId = cardId;
            row.depth = depth;
            row.via = std::exchange(via, std::nullopt);
            row.connectionId = arrival ? arrival->id : QString();
            if (m_listed.contains(cardId)) {
                row.kind
                    = m_onPath.value(cardId) > 0 ? RouteRow::Kind::Returns : RouteRow::Kind::Joins;
                line.rows.push_back(std::move(row));
                line.pending.emplace_back();
                break;
            }
            m_listed.insert(cardId);
            pushPath(row);
            const Connection *next = nullptr;
            std::vector<Pending> others;
            for (const Connection *c : m_exits.value(cardId)) {
                // An undirected line also leaves the card it was entered by; going back along
                // it is not a way onward.
                if (c == arrival)
                    continue;
                if (!next && c->type == ConnectionType::Main)
                    next = c;
                else
                    others.push_back({c, otherEnd(*c, cardId)});
            }
            line.rows.push_back(std::move(row));
            line.pending.push_back(std::move(others));
            if (!next)
                break;
            arrival = next;
            cardId = otherEnd(*next, cardId);
        }
        popPathTo(base);
        line.children.resize(line.rows.size());
        m_lines.push_back(std::move(line));
        m_lineBase.push_back(base);
        return int(m_lines.size()) - 1;
    }

    void pushPath(const RouteRow &row)
    {
        if (row.isLink())
            return;
        m_path.push_back(row.cardId);
        ++m_onPath[row.cardId];
    }
    void popPathTo(qsizetype size)
    {
        while (m_path.size() > size) {
            const QString id = m_path.takeLast();
            if (--m_onPath[id] == 0)
                m_onPath.remove(id);
        }
    }

    std::vector<RouteRow> flatten()
    {
        std::vector<RouteRow> rows;
        struct Frame
        {
            int line;
            size_t row = 0;
            size_t child = 0;
            bool emitted = false;
        };
        std::vector<Frame> stack{{0}};
        while (!stack.empty()) {
            Frame &f = stack.back();
            Line &line = m_lines[f.line];
            if (f.row >= line.rows.size()) {
                stack.pop_back();
                continue;
            }
            if (!f.emitted) {
                rows.push_back(std::move(line.rows[f.row]));
                f.emitted = true;
            }
            if (f.child < line.children[f.row].size()) {
                const int child = line.children[f.row][f.child++];
                stack.push_back({child});
                continue;
            }
            ++f.row;
            f.child = 0;
            f.emitted = false;
        }
        return rows;
    }

    const PlotDocument &m_doc;
    const Exits m_exits;
    std::vector<Line> m_lines;
    std::vector<qsizetype> m_lineBase; // the path's length where each line begins
    QSet<QString> m_listed;
    QList<QString> m_path;
    QHash<QString, int> m_onPath;
};

RouteWalker::RouteWalker(const PlotDocument &doc)
    : m_impl(std::make_unique<Impl>(doc))
{}

RouteWalker::~RouteWalker() = default;

RouteOutline RouteWalker::walk(QStringView startId)
{
    return m_impl->walk(startId);
}

RouteOutline walkRoute(const PlotDocument &doc, QStringView startId)
{
    return RouteWalker(doc).walk(startId);
}

QList<QString> routeStartCards(const PlotDocument &doc)
{
    QSet<QString> arrivedAt;
    for (const ConnectionRef &c : doc.connections) {
        // A line that loops back to its own card does not make that card a continuation.
        if (isFollowed(*c) && c->from != c->to && doc.cards.contains(c->from))
            arrivedAt.insert(c->to);
    }
    QList<QString> starts;
    QSet<QString> seen;
    for (const QString &id : cardsInReadingOrder(doc)) {
        // Of repeated identifiers only one card is the one the walk reaches.
        if (arrivedAt.contains(id) || seen.contains(id))
            continue;
        seen.insert(id);
        starts.push_back(id);
    }
    return starts;
}

QString routeCardLabel(const Card &card)
{
    const QString title = trimText(card.title).isEmpty() ? CARD_EMPTY_TITLE.toString() : card.title;
    const QString eventNo = trimText(card.eventNo);
    return eventNo.isEmpty() ? title : eventNo + u' ' + title;
}

QString routeHeading(const PlotDocument &doc, const RouteOutline &outline)
{
    const CardRef card = doc.cards.find(outline.startId);
    if (!card)
        return u"ルート："_s;
    const QString title
        = trimText(card->title).isEmpty() ? CARD_EMPTY_TITLE.toString() : card->title;
    const QString eventNo = trimText(card->eventNo);
    return u"ルート："_s + (eventNo.isEmpty() ? title : eventNo + u"　"_s + title);
}

QString routeLinkText(const PlotDocument &doc, const RouteRow &row)
{
    QString name;
    if (const CardRef card = doc.cards.find(row.cardId)) {
        name = trimText(card->eventNo);
        if (name.isEmpty())
            name = trimText(card->title).isEmpty() ? CARD_EMPTY_TITLE.toString() : card->title;
    }
    return row.kind == RouteRow::Kind::Returns ? u"↺ "_s + name + u" に戻る"_s
                                               : u"→ "_s + name + u" に合流"_s;
}

QString firstBodyLine(const Card &card)
{
    for (const QStringView line : QStringView(card.body).split(u'\n')) {
        QString text = trimText(line);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString outlineMarkdown(const PlotDocument &doc, const RouteOutline &outline)
{
    const QString title
        = trimText(doc.title).isEmpty() ? DEFAULT_PLOT_TITLE.toString() : trimText(doc.title);
    QString out = u"# "_s + escapeMarkdown(title) + u'\n';
    if (!outline.rows.empty())
        out += u'\n' + outlineMarkdownList(doc, outline);
    return out;
}

QString outlineMarkdownList(const PlotDocument &doc, const RouteOutline &outline)
{
    return rowLines(doc, outline, Style::Markdown);
}

QString outlineText(const PlotDocument &doc, const RouteOutline &outline)
{
    if (outline.rows.empty())
        return {};
    return routeHeading(doc, outline) + u'\n' + rowLines(doc, outline, Style::Text);
}

} // namespace Kasumiba
