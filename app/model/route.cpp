/*
 * Turns the cards and connections of a plot into an outline of rows, and writes outlines as
 * Markdown or plain text. RouteWalker::Impl tabulates the followed connections once; a walk then
 * claims cards line by line into m_lines, and flatten puts those lines into reading order.
 * RouteWalker::walk swaps the places in the rows for identifiers, which the text functions look up
 * again, so the walk and the text must be given the same plot. The row buffer belongs to the
 * walker, and the next walk overwrites it.
 */
#include "app/model/route.h"

#include "app/model/plottext.h"
#include "app/model/routewalker_p.h"
#include "app/model/search.h"

#include <QSet>

#include <span>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Shared by the walker and routeStartCards, so that a connection the walk ignores cannot keep a
// card from being offered as a start.
bool isFollowed(const Connection &c)
{
    return !c.disabled && c.type != ConnectionType::Reference;
}

// One line of the outline: its own rows, and the sub-routes that leave them in row order.
struct Line
{
    std::vector<WalkRow> rows;
    std::vector<std::pair<int, int>> children; // (row, line)
    qsizetype pathBase = 0;                    // the path's length where the line begins
};

QString escapeMarkdown(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // The backslash goes in first and the character follows as usual, so a*b becomes a\*b.
        // Characters not listed, such as "#", pass unchanged.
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
    // Two spaces per level match the width of "- ", which is what nests a Markdown item under its
    // parent; depth 2 gives four spaces.
    QString line(row.depth * 2, u' ');
    if (style == Style::Markdown)
        line += u"- "_s;
    if (row.via)
        line += connectionTypeLabel(*row.via) + u"："_s;
    if (row.isLink())
        return line + text(routeLinkText(doc, row));

    // Only card rows get this far, and the card is used at once: the outline must come from a walk
    // of this same plot.
    const CardRef card = doc.cards.find(row.cardId);
    const QString label = text(routeCardLabel(*card));
    line += style == Style::Markdown ? u"**"_s + label + u"**"_s : label;
    const QString body = firstBodyLine(*card);
    if (!body.isEmpty())
        line += u" — "_s + text(body);
    for (const QString &tagId : card->tagIds) {
        // An identifier without a tag, or a tag with a blank name, adds nothing. Trimming comes
        // first so that outer white space does not turn into "_": " sea town " gives "#sea_town".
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

// Cards and connections are looked up by their places in the plot: the walk from every start
// card of a large plot runs on plain arrays.
class RouteWalker::Impl
{
public:
    explicit Impl(const PlotDocument &doc)
        : m_doc(doc)
        , m_listed(size_t(doc.cards.size()), 0)
        , m_onPath(size_t(doc.cards.size()), 0)
    {
        // The followed connections leaving each card, in plot order. A connection to or from a
        // card that does not exist leads nowhere and is left out.
        struct Exit
        {
            int card;
            WalkExit exit;
        };
        std::vector<Exit> all;
        m_ends.reserve(size_t(doc.connections.size()));
        for (qsizetype i = 0; i < doc.connections.size(); ++i) {
            const Connection &c = *doc.connections[i];
            const qsizetype from = doc.cards.indexOf(c.from);
            const qsizetype to = doc.cards.indexOf(c.to);
            // Recorded before the test below, so that m_ends has one entry per connection, in step
            // with doc.connections, even for those the walk ignores.
            m_ends.push_back({int(from), int(to)});
            if (!isFollowed(c) || from < 0 || to < 0)
                continue;
            all.push_back({int(from), {int(i), int(to)}});
            // An undirected connection can be walked both ways, so it also leaves its `to` card. A
            // loop on one card is entered once, or the card would have the same exit twice.
            if (!c.directed && to != from)
                all.push_back({int(to), {int(i), int(from)}});
        }
        // Groups the exits by card with a counting sort. Counts are kept one slot late, so that
        // the running sum turns them into offsets: cards with 2, 0 and 1 exits give 0, 2, 0, 1 and
        // then 0, 2, 2, 3. The extra slot gives the last card an end as well.
        m_exitStart.assign(size_t(doc.cards.size()) + 1, 0);
        for (const Exit &e : all)
            ++m_exitStart[size_t(e.card) + 1];
        for (size_t i = 1; i < m_exitStart.size(); ++i)
            m_exitStart[i] += m_exitStart[i - 1];
        m_exits.resize(all.size());
        // A working copy that moves on as slots are taken, leaving m_exitStart intact. Filling in
        // the order of `all` keeps a card's exits in plot order, which decides the main exit
        // walkLine picks and the order of the sub-routes.
        std::vector<int> fill(m_exitStart.begin(), m_exitStart.end() - 1);
        for (const Exit &e : all)
            m_exits[size_t(fill[size_t(e.card)]++)] = e.exit;
    }

    // The cards from which a walk can meet an "if" connection.
    std::vector<bool> reachesIf() const
    {
        // Groups, for each card, the cards that lead to it, then spreads backwards from those with
        // an "if" exit of their own. One pass answers for the whole plot, without a walk from
        // every card.
        const size_t n = m_listed.size();
        std::vector<int> start(n + 1, 0);
        for (size_t u = 0; u < n; ++u) {
            for (const WalkExit &e : exits(int(u)))
                ++start[size_t(e.card) + 1];
        }
        for (size_t i = 1; i <= n; ++i)
            start[i] += start[i - 1];
        std::vector<int> from(m_exits.size());
        std::vector<int> fill(start.begin(), start.end() - 1);
        std::vector<bool> reached(n, false);
        std::vector<int> queue;
        for (size_t u = 0; u < n; ++u) {
            for (const WalkExit &e : exits(int(u))) {
                from[size_t(fill[size_t(e.card)]++)] = int(u);
                if (!reached[u] && m_doc.connections[e.connection]->type == ConnectionType::If) {
                    reached[u] = true;
                    queue.push_back(int(u));
                }
            }
        }
        // With a main connection from A to B and an "if" one from B to C, B is queued above and A
        // is found from it, while C stays false. A card is marked before it is queued, so rings
        // end too.
        while (!queue.empty()) {
            const int v = queue.back();
            queue.pop_back();
            for (int i = start[size_t(v)]; i < start[size_t(v) + 1]; ++i) {
                const int u = from[size_t(i)];
                if (!reached[size_t(u)]) {
                    reached[size_t(u)] = true;
                    queue.push_back(u);
                }
            }
        }
        return reached;
    }

    const std::vector<std::pair<int, int>> &ends() const { return m_ends; }

    // The card must be a valid place, not -1. The view stays good as long as the walker, as
    // m_exits is not changed after construction.
    std::span<const WalkExit> exits(int card) const
    {
        return std::span(m_exits).subspan(
            size_t(m_exitStart[size_t(card)]),
            size_t(m_exitStart[size_t(card) + 1] - m_exitStart[size_t(card)]));
    }

    const std::vector<WalkRow> &walk(int start)
    {
        m_lines.clear();
        m_rows.clear();
        // A new mark for the cards listed in this walk: no clearing of the whole array.
        if (++m_mark == 0) {
            // When the counter wraps, marks from long past walks could match again, so they are
            // wiped once. 0 stays reserved for "never listed", which is why the count restarts at
            // 1.
            std::fill(m_listed.begin(), m_listed.end(), 0);
            m_mark = 1;
        }
        if (start < 0)
            return m_rows;

        walkLine(start, 0, std::nullopt, -1);
        // The lines are walked depth first, each line's own continuation before anything that
        // leaves it; the path holds the cards from the start to where the walk is.
        struct Frame
        {
            int line;
            size_t row = 0;
            size_t exit = 0;
        };
        std::vector<Frame> stack{{0}};
        // walkLine has taken the line's cards off the path again; they go back on one at a time,
        // as the walk reaches their rows.
        pushPath(m_lines[0].rows[0]);
        while (!stack.empty()) {
            Frame &f = stack.back();
            const int lineIndex = f.line;
            const size_t rowCount = m_lines[size_t(lineIndex)].rows.size();
            if (f.row >= rowCount) {
                // Cuts the path back to the row this line left, so that the parent's next exits
                // are judged by their own ancestors only.
                popPathTo(m_lines[size_t(lineIndex)].pathBase);
                stack.pop_back();
                continue;
            }
            // A copy, with the line itself named by index: walkLine below adds to m_lines, which
            // can move its contents.
            const WalkRow row = m_lines[size_t(lineIndex)].rows[f.row];
            // Every followed connection leaving a card starts a sub-route, except the one the
            // walk came by and the one it goes on by.
            const std::span<const WalkExit> out
                = row.isLink() ? std::span<const WalkExit>() : exits(row.card);
            while (f.exit < out.size()
                   && (out[f.exit].connection == row.connection
                       || out[f.exit].connection == row.next)) {
                ++f.exit;
            }
            if (f.exit < out.size()) {
                // The frame moves to its next exit before the child is pushed, because push_back
                // can move the stack and leave f dangling. The loop therefore starts over straight
                // after the push.
                const WalkExit e = out[f.exit++];
                const ConnectionType type = m_doc.connections[e.connection]->type;
                const int child = walkLine(e.card, row.depth + 1, type, e.connection);
                m_lines[size_t(lineIndex)].children.push_back({int(f.row), child});
                stack.push_back({child});
                pushPath(m_lines[size_t(child)].rows[0]);
                continue;
            }
            f.exit = 0;
            if (++f.row < rowCount)
                pushPath(m_lines[size_t(lineIndex)].rows[f.row]);
        }
        flatten();
        return m_rows;
    }

private:
    // Walks one line's own rows, claiming its cards; its sub-routes are walked later.
    int walkLine(int card, int depth, std::optional<ConnectionType> via, int arrival)
    {
        // Follows the first main exit in plot order until a card has none, or until it meets a
        // card already listed, which closes the line with a link row.
        Line line;
        line.pathBase = m_path.size();
        while (true) {
            WalkRow row;
            row.card = card;
            row.depth = depth;
            // Empties `via` as it is read, so only the line's first row carries the type.
            row.via = std::exchange(via, std::nullopt);
            row.connection = arrival;
            if (m_listed[size_t(card)] == m_mark) {
                // A card on the path from the start to here is returned to; one listed elsewhere
                // is joined. Given the line A, B, C, a branch from A to C joins, as the path then
                // holds only A, while a branch from C to A returns.
                row.kind
                    = m_onPath[size_t(card)] > 0 ? RouteRow::Kind::Returns : RouteRow::Kind::Joins;
                line.rows.push_back(row);
                break;
            }
            m_listed[size_t(card)] = m_mark;
            pushPath(row);
            // An undirected line also leaves the card it was entered by; going back along it is
            // not a way onward.
            for (const WalkExit &e : exits(card)) {
                if (e.connection != arrival
                    && m_doc.connections[e.connection]->type == ConnectionType::Main) {
                    row.next = e.connection;
                    break;
                }
            }
            line.rows.push_back(row);
            if (row.next < 0)
                break;
            // A connection appears once among a card's exits, so this finds its far end, whichever
            // way an undirected connection is walked.
            for (const WalkExit &e : exits(card)) {
                if (e.connection == row.next) {
                    card = e.card;
                    break;
                }
            }
            arrival = row.next;
        }
        // The cards must leave the path here, or a sub-route from an early row would take the
        // line's later cards for ones it returns to.
        popPathTo(line.pathBase);
        m_lines.push_back(std::move(line));
        return int(m_lines.size()) - 1;
    }

    void pushPath(const WalkRow &row)
    {
        // A link row only names a card listed elsewhere, so it must not count as a step on the
        // path.
        if (row.isLink())
            return;
        m_path.push_back(row.card);
        ++m_onPath[size_t(row.card)];
    }
    void popPathTo(qsizetype size)
    {
        while (m_path.size() > size) {
            --m_onPath[size_t(m_path.takeLast())];
        }
    }

    void flatten()
    {
        // Lists a row, then the sub-routes leaving it, then the next row: the line A, B with X
        // leaving A comes out as A, X, B. Children were added in row order, so one forward counter
        // per line is enough.
        struct Frame
        {
            int line;
            size_t row = 0;
            size_t child = 0;
            // The frame comes back to the same row after each child; this keeps the row from being
            // listed again.
            bool listed = false;
        };
        std::vector<Frame> stack{{0}};
        while (!stack.empty()) {
            Frame &f = stack.back();
            const Line &line = m_lines[size_t(f.line)];
            if (f.row >= line.rows.size()) {
                stack.pop_back();
                continue;
            }
            if (!f.listed) {
                m_rows.push_back(line.rows[f.row]);
                f.listed = true;
            }
            if (f.child < line.children.size() && line.children[f.child].first == int(f.row)) {
                const int child = line.children[f.child++].second;
                stack.push_back({child});
                continue;
            }
            ++f.row;
            f.listed = false;
        }
    }

    // Held by reference: the plot must outlive the walker and keep its cards and connections in
    // place, since the tables store positions.
    const PlotDocument &m_doc;
    std::vector<std::pair<int, int>> m_ends;
    std::vector<int> m_exitStart;
    std::vector<WalkExit> m_exits;
    std::vector<quint32> m_listed;
    quint32 m_mark = 0;
    std::vector<int> m_onPath;
    QList<int> m_path;
    std::vector<Line> m_lines;
    std::vector<WalkRow> m_rows;
};

RouteWalker::RouteWalker(const PlotDocument &doc)
    : m_impl(std::make_unique<Impl>(doc))
{}

RouteWalker::~RouteWalker() = default;

const std::vector<std::pair<int, int>> &RouteWalker::connectionEnds() const
{
    return m_impl->ends();
}

std::vector<bool> RouteWalker::reachesIf() const
{
    return m_impl->reachesIf();
}

const std::vector<WalkRow> &RouteWalker::walkRows(int start)
{
    return m_impl->walk(start);
}

RouteOutline RouteWalker::walk(const PlotDocument &doc, QStringView startId)
{
    RouteOutline outline;
    outline.startId = startId.toString();
    // An unknown startId becomes a negative place, for which the walk gives no rows; the outline
    // still keeps the identifier.
    const std::vector<WalkRow> &rows = m_impl->walk(int(doc.cards.indexOf(startId)));
    outline.rows.reserve(rows.size());
    for (const WalkRow &r : rows) {
        outline.rows.push_back({r.kind, doc.cards[r.card]->id, r.depth, r.via,
                                r.connection < 0 ? QString() : doc.connections[r.connection]->id});
    }
    return outline;
}

RouteOutline walkRoute(const PlotDocument &doc, QStringView startId)
{
    return RouteWalker(doc).walk(doc, startId);
}

QList<QString> routeStartCards(const PlotDocument &doc)
{
    // Only the `to` side counts, even for an undirected connection, so its `from` card can still
    // be a start. In a closed ring each card is arrived at, and none of them is a start.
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

QString routeCardName(const Card &card)
{
    const QString eventNo = trimText(card.eventNo);
    if (!eventNo.isEmpty())
        return eventNo;
    return trimText(card.title).isEmpty() ? CARD_EMPTY_TITLE.toString() : card.title;
}

QString routeHeading(const PlotDocument &doc, const RouteOutline &outline)
{
    const CardRef card = doc.cards.find(outline.startId);
    if (!card)
        return u"ルート："_s;
    const QString title
        = trimText(card->title).isEmpty() ? CARD_EMPTY_TITLE.toString() : card->title;
    const QString eventNo = trimText(card->eventNo);
    // The separator is a full-width space, unlike the plain one in routeCardLabel.
    return u"ルート："_s + (eventNo.isEmpty() ? title : eventNo + u"　"_s + title);
}

QString routeLinkText(const PlotDocument &doc, const RouteRow &row)
{
    const CardRef card = doc.cards.find(row.cardId);
    // A missing card leaves the name empty, so the link text still comes out, with only its arrow
    // and ending.
    const QString name = card ? routeCardName(*card) : QString();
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
    // The list is set off by an empty line. Without rows only the title remains, which
    // outlinesMarkdown uses by passing an empty outline.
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

QString outlinesMarkdown(const PlotDocument &doc, const std::vector<RouteOutline> &outlines)
{
    if (outlines.size() == 1)
        return outlineMarkdown(doc, outlines.front());
    QString out = outlineMarkdown(doc, {});
    for (const RouteOutline &outline : outlines) {
        const CardRef start = doc.cards.find(outline.startId);
        // Without its start card an outline has no heading to stand under, so it is left out.
        if (!start)
            continue;
        out += u"\n## "_s + escapeMarkdown(routeCardLabel(*start)) + u"\n\n"_s
               + outlineMarkdownList(doc, outline);
    }
    return out;
}

QString outlinesText(const PlotDocument &doc, const std::vector<RouteOutline> &outlines)
{
    QStringList texts;
    for (const RouteOutline &outline : outlines) {
        if (!outline.rows.empty())
            texts << outlineText(doc, outline);
    }
    // Each text already ends in a line break, so joining with one more leaves an empty line
    // between them.
    return texts.join(u'\n');
}

} // namespace Kasumiba
