/*
 * Converts a plot to JSON Canvas text and back. On export, lanes become group nodes, cards become
 * text nodes and connections become edges; what the format has no field for, such as event
 * numbers, tags, connection type and the disabled state, is folded into node texts and edge
 * labels, which the import takes apart again. The import collects cards, lanes, tags and
 * connections first, then writes them as plot JSON and lets parsePlot build the document. A
 * running count of values that were replaced or left out is returned with a successful import. The
 * text layouts and label tables are shared by both directions, so a change on one side needs its
 * counterpart.
 */
#include "app/model/jsoncanvas.h"

#include "app/model/jsonio.h"
#include "app/model/plot.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// The preset colours of the format, "1" to "6", as the card colours closest to them.
constexpr QStringView PRESET_COLORS[]
    = {u"red", u"orange", u"yellow", u"green", u"teal", u"violet"};

// A key the palette lacks gets the palette's first colour, and an empty palette gives an empty
// string.
QString hexOf(const CanvasPalette &palette, const QString &key)
{
    for (const auto &[k, hex] : palette.cardColors) {
        if (k == key)
            return hex;
    }
    return palette.cardColors.empty() ? QString() : palette.cardColors.front().second;
}

// Accepts "#rrggbb" alone, not the three-digit short form: "#ff8000" gives 255, 128, 0.
std::optional<std::array<int, 3>> rgbOf(QStringView hex)
{
    if (hex.size() != 7 || hex[0] != u'#')
        return std::nullopt;
    bool ok = false;
    const uint value = hex.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return std::array<int, 3>{int(value >> 16) & 0xff, int(value >> 8) & 0xff, int(value) & 0xff};
}

// Whitespace becomes underscores so that a tag stays one word: "main plot" is written as
// "#main_plot", and isTagLine() splits at spaces and turns the underscore back into a space.
QString tagWord(const QString &name)
{
    QString word = name;
    for (QChar &c : word) {
        if (c.isSpace())
            c = u'_';
    }
    return u'#' + word;
}

// Event number "#3" and title "Rain" give "## #3 Rain". With both empty the "## " remains, so that
// readNodeText() finds an empty heading and does not take the body's first line as the title.
QString headingOf(const Card &card)
{
    QString heading = u"## "_s + card.eventNo;
    if (!card.eventNo.isEmpty() && !card.title.isEmpty())
        heading += u' ';
    return heading + card.title;
}

// Joins heading, body and tag words with blank lines, the layout readNodeText() expects. The
// body's separator is written even for an empty body, and tag ids without a tag in the document
// are passed over.
QString cardText(const Card &card, const PlotDocument &doc)
{
    QStringList words;
    for (const QString &tagId : card.tagIds) {
        if (const TagRef tag = doc.tags.find(tagId))
            words << tagWord(tag->name);
    }
    QString text = headingOf(card) + u"\n\n"_s + card.body;
    if (!words.isEmpty())
        text += u"\n\n"_s + words.join(u' ');
    return text;
}

// What a text node says: the card's heading, body and tag names.
struct NodeText
{
    QString eventNo;
    QString title;
    QString body;
    QStringList tagNames;
};

// A line counts when each of its words is a "#" followed by at least one character and no further
// "#". `names` is filled after the last word has passed, so a rejected line leaves it untouched.
bool isTagLine(QStringView line, QStringList *names)
{
    const QList<QStringView> words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    QStringList found;
    for (QStringView word : words) {
        if (word.size() < 2 || word[0] != u'#' || word.mid(1).contains(u'#'))
            return false;
        found << word.mid(1).toString().replace(u'_', u' ');
    }
    if (names)
        *names = found;
    return true;
}

// Splits a node's text into the parts cardText() joined, and copes with foreign text too: a first
// line without heading marks becomes the title as it is.
NodeText readNodeText(QString text)
{
    // The marks must be followed by a blank or the line's end, so a first line like "#tag" is no
    // heading and stays whole.
    static const QRegularExpression heading(u"^#{1,6}(?:[ \\t]+(.*))?$"_s);
    // An event number is recognised as "#" and digits at the start of the heading: "#3 Rain"
    // splits into "#3" and "Rain", while "3 Rain" is all title.
    static const QRegularExpression numbered(u"^(#\\d+)(?:[ \\t]+(.*))?$"_s);
    text.replace(u"\r\n"_s, u"\n"_s);
    NodeText node;
    const qsizetype lineEnd = text.indexOf(u'\n');
    QString first = text.left(lineEnd < 0 ? text.size() : lineEnd);
    QString rest = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    const QRegularExpressionMatch h = heading.match(first);
    if (h.hasMatch()) {
        first = trimText(h.captured(1));
        const QRegularExpressionMatch n = numbered.match(first);
        if (n.hasMatch()) {
            node.eventNo = n.captured(1);
            first = trimText(n.captured(2));
        }
    } else {
        first = trimText(first);
    }
    node.title = first;
    // Removes the one blank line that follows the heading; further empty lines belong to the body.
    if (rest.startsWith(u'\n'))
        rest.remove(0, 1);
    // The tag words stand alone in the last paragraph.
    QString content = rest;
    // Trailing newlines are ignored when looking for the tag line, but they stay in the body if no
    // tag line is found, since `rest` is what gets stored.
    while (content.endsWith(u'\n'))
        content.chop(1);
    const qsizetype paragraph = content.lastIndexOf(u"\n\n"_s);
    const qsizetype lastLine = content.lastIndexOf(u'\n');
    // The last line must directly follow an empty one. For an empty body with one tag, the content
    // is "\n\n#a": the paragraph break is at 0 and the last newline at 1, so the tag is found and
    // the body becomes empty.
    if (paragraph >= 0 && paragraph + 1 == lastLine
        && isTagLine(QStringView(content).mid(lastLine + 1), &node.tagNames)) {
        rest = content.left(paragraph);
    }
    node.body = rest;
    return node;
}

// A card together with its node's height, which is held back until the card's content is complete
// and its natural height can be compared.
struct ImportedCard
{
    Card card;
    std::optional<double> nodeHeight;
};

// Carries the palette and the count of adaptations through one import. The palette is held by
// reference and must outlive the object. The count goes by value rather than by node, so one node
// can add several.
struct Importer
{
    const CanvasPalette &palette;
    int adapted = 0;

    // Maps a node's colour to a card colour key: a preset digit by table, a hex value by the
    // nearest palette entry. A missing colour takes the fallback without being counted; a value of
    // another type reads as an empty string and is counted as unreadable.
    QString colorKey(const Json *color)
    {
        const QString fallback = palette.cardColors.empty() ? DEFAULT_CARD_COLOR.toString()
                                                            : palette.cardColors.front().first;
        if (!color)
            return fallback;
        const QString value = color->toString().toLower();
        if (value.size() == 1 && value[0] >= u'1' && value[0] <= u'6')
            return PRESET_COLORS[value[0].unicode() - u'1'].toString();
        const auto rgb = rgbOf(value);
        if (!rgb || palette.cardColors.empty()) {
            ++adapted;
            return fallback;
        }
        QString best = fallback;
        qint64 bestDistance = -1;
        for (const auto &[key, hex] : palette.cardColors) {
            const auto entry = rgbOf(hex.toLower());
            if (!entry)
                continue;
            qint64 distance = 0;
            // Squared RGB distance: #ff0000 against #f00010 gives 15² + 0 + 16² = 481. The strict
            // comparison below keeps the earlier entry on a tie.
            for (int i = 0; i < 3; ++i)
                distance += qint64((*rgb)[i] - (*entry)[i]) * ((*rgb)[i] - (*entry)[i]);
            if (bestDistance < 0 || distance < bestDistance) {
                best = key;
                bestDistance = distance;
            }
        }
        // Covers both an inexact match and the initial -1, which remains when no palette entry
        // could be parsed.
        if (bestDistance != 0)
            ++adapted;
        return best;
    }

    // A missing, non-numeric or infinite value is replaced by the fallback and counted.
    double number(const JsonObject &node, QStringView key, double fallback)
    {
        const Json *value = node.find(key);
        if (value && value->isFiniteNumber())
            return value->toNumber();
        ++adapted;
        return fallback;
    }
};

// Accepts both separators, so "notes\ch1/scene.md" gives "scene.md". Without any separator the
// index is -1 and the whole path is returned.
QString lastSegment(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

const QString *stringMember(const JsonObject &object, QStringView key)
{
    const Json *value = object.find(key);
    return value && value->isString() ? &value->toString() : nullptr;
}

} // namespace

double storedCardHeight(const Card &card)
{
    return card.h.value_or(CARD_MIN_HEIGHT);
}

// Writes the nodes and edges in document order. `height` supplies the height a card is shown with;
// when it is empty, the stored or minimum height is used, and the import must be given the same
// measure to recognise natural heights.
QString exportCanvas(const PlotDocument &doc, const CanvasPalette &palette,
                     const CardHeight &height)
{
    JsonWriter w(1);
    w.reserve(doc.cards.size() * 400 + 64);
    w.beginObject();
    w.plainKey(u"nodes");
    w.beginArray();
    // Lanes come before cards because node order is stacking order in the format: groups written
    // first lie beneath the cards.
    for (const LaneRef &lane : doc.lanes) {
        w.beginObject();
        w.member(u"id", lane->id);
        w.member(u"type", u"group"_s);
        w.member(u"x", lane->x);
        w.member(u"y", lane->y);
        w.member(u"width", lane->w);
        w.member(u"height", lane->h);
        w.member(u"label", lane->title);
        w.endObject();
    }
    for (const CardRef &card : doc.cards) {
        w.beginObject();
        w.member(u"id", card->id);
        w.member(u"type", u"text"_s);
        w.member(u"x", card->x);
        w.member(u"y", card->y);
        w.member(u"width", card->w);
        w.member(u"height", height ? height(*card) : storedCardHeight(*card));
        w.member(u"color", hexOf(palette, card->color));
        w.member(u"text", cardText(*card, doc));
        w.endObject();
    }
    w.endArray();
    w.plainKey(u"edges");
    w.beginArray();
    for (const ConnectionRef &c : doc.connections) {
        w.beginObject();
        w.member(u"id", c->id);
        w.member(u"fromNode", c->from);
        w.member(u"toNode", c->to);
        if (c->fromSide)
            w.member(u"fromSide", cardSideName(*c->fromSide));
        if (c->toSide)
            w.member(u"toSide", cardSideName(*c->toSide));
        w.member(u"toEnd", c->directed ? u"arrow"_s : u"none"_s);
        // The label table is indexed by the connection type's number, and the import turns the
        // index back into the type, so table and enumeration must keep the same order.
        const QString label = CANVAS_TYPE_LABELS[int(c->type)].toString();
        // The colour is for viewers; on import it is the label's suffix that marks a connection as
        // disabled.
        if (c->disabled) {
            w.member(u"color", CANVAS_DISABLED_COLOR);
            w.member(u"label", label + CANVAS_DISABLED_SUFFIX);
        } else {
            w.member(u"label", label);
        }
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take();
}

CanvasImport importCanvas(QStringView text, const QString &title, const CanvasPalette &palette,
                          const QString &createdAt, const CardHeight &height)
{
    CanvasImport result;
    const std::optional<Json> root = parseJson(text);
    if (!root) {
        result.error = PLOT_ERROR_NOT_JSON.toString();
        return result;
    }
    // Either list may be absent and then counts as empty, so "{}" imports as a plot without cards;
    // a list of another type refuses the file.
    const Json *nodesValue = root->member(u"nodes");
    const Json *edgesValue = root->member(u"edges");
    if (!root->isObject() || (nodesValue && !nodesValue->isArray())
        || (edgesValue && !edgesValue->isArray())) {
        result.error = CANVAS_ERROR_NOT_CANVAS.toString();
        return result;
    }

    Importer in{palette};
    QSet<QString> nodeIds;
    std::vector<ImportedCard> cards;
    std::vector<Lane> lanes;
    std::vector<Tag> tags;
    QHash<QString, QString> tagIdByName;
    // Keeps a node's id if it is a non-empty string not yet taken, otherwise makes a new one.
    // Groups and cards share one set because edges name nodes by id alone; with a repeated id,
    // edges stay with the first node that had it.
    const auto uniqueId = [&](const JsonObject &node, QStringView prefix) {
        const QString *id = stringMember(node, u"id");
        if (id && !id->isEmpty() && !nodeIds.contains(*id)) {
            nodeIds.insert(*id);
            return *id;
        }
        ++in.adapted;
        QString made = makeId(prefix);
        nodeIds.insert(made);
        return made;
    };

    for (const Json &value : nodesValue ? nodesValue->toArray() : JsonArray()) {
        if (!value.isObject()) {
            ++in.adapted;
            continue;
        }
        const JsonObject &node = value.toObject();
        const QString *type = stringMember(node, u"type");
        if (type && *type == u"group") {
            Lane lane;
            lane.id = uniqueId(node, u"lane");
            lane.x = in.number(node, u"x", 0);
            lane.y = in.number(node, u"y", 0);
            lane.w = in.number(node, u"width", LANE_DEFAULT_WIDTH);
            lane.h = in.number(node, u"height", LANE_DEFAULT_HEIGHT);
            // Undersized lanes are counted here but passed on unchanged to the plot's own reading.
            if (lane.w < LANE_MIN_WIDTH || lane.h < LANE_MIN_HEIGHT)
                ++in.adapted;
            if (const QString *label = stringMember(node, u"label"))
                lane.title = *label;
            lanes.push_back(std::move(lane));
            continue;
        }
        // Rejected before uniqueId() runs, so a skipped node does not claim an id that a later one
        // may use.
        if (!type || (*type != u"text" && *type != u"file" && *type != u"link")) {
            ++in.adapted;
            continue;
        }
        ImportedCard imported;
        Card &card = imported.card;
        card.id = uniqueId(node, u"card");
        if (*type == u"text") {
            const QString *nodeText = stringMember(node, u"text");
            NodeText parts = readNodeText(nodeText ? *nodeText : QString());
            card.eventNo = parts.eventNo;
            card.title = parts.title;
            card.body = parts.body;
            for (const QString &name : parts.tagNames) {
                // Looking up an unknown name inserts an empty id, which marks the tag as still to
                // be made. Cards naming the same tag thereby share one record, and the reference
                // stays valid because nothing else is inserted while it is in use.
                QString &tagId = tagIdByName[name];
                if (tagId.isEmpty()) {
                    Tag tag;
                    tag.id = makeId(u"tag");
                    tag.name = name;
                    // Colours are dealt out in turn, starting at index 1: with six colours the
                    // first new tag gets index 1 and the sixth (5 + 1) % 6 = 0.
                    if (!palette.tagColors.isEmpty())
                        tag.color = palette.tagColors.at((tags.size() + 1)
                                                         % size_t(palette.tagColors.size()));
                    tag.category = DEFAULT_TAG_CATEGORY.toString();
                    tag.createdAt = createdAt;
                    tagId = tag.id;
                    tags.push_back(std::move(tag));
                }
                if (!card.tagIds.contains(tagId))
                    card.tagIds.append(tagId);
            }
        } else {
            // File and link nodes become cards with a title alone: the file's name without its
            // folders, or the full URL.
            const QString *target = stringMember(node, *type == u"file" ? u"file" : u"url");
            card.title = target ? (*type == u"file" ? lastSegment(*target) : *target) : QString();
        }
        card.x = in.number(node, u"x", 0);
        card.y = in.number(node, u"y", 0);
        card.w = in.number(node, u"width", CARD_DEFAULT_WIDTH);
        // A width of 500 becomes 320 and is counted as one adaptation.
        if (card.w < CARD_MIN_WIDTH || card.w > CARD_MAX_WIDTH) {
            card.w = std::clamp(card.w, CARD_MIN_WIDTH, CARD_MAX_WIDTH);
            ++in.adapted;
        }
        card.color = in.colorKey(node.find(u"color"));
        if (const Json *h = node.find(u"height"); h && h->isFiniteNumber())
            imported.nodeHeight = h->toNumber();
        else
            ++in.adapted;
        cards.push_back(std::move(imported));
    }

    // Holds cards but no lanes, so an edge attached to a group is dropped below. It is built after
    // the node loop because an edge may name any card.
    QSet<QString> cardIds;
    for (const ImportedCard &c : cards)
        cardIds.insert(c.card.id);
    std::vector<Connection> connections;
    QSet<QString> connectionIds;
    for (const Json &value : edgesValue ? edgesValue->toArray() : JsonArray()) {
        // A value that is no object yields the shared empty object, so the lookups return null and
        // the check below rejects it.
        const JsonObject &edge = value.toObject();
        const QString *from = stringMember(edge, u"fromNode");
        const QString *to = stringMember(edge, u"toNode");
        if (!value.isObject() || !from || !to || !cardIds.contains(*from) || !cardIds.contains(*to)
            || *from == *to) {
            ++in.adapted;
            continue;
        }
        Connection c;
        const QString *id = stringMember(edge, u"id");
        if (id && !id->isEmpty() && !connectionIds.contains(*id)) {
            c.id = *id;
        } else {
            ++in.adapted;
            c.id = makeId(u"conn");
        }
        connectionIds.insert(c.id);
        c.from = *from;
        c.to = *to;
        QString label = [&] {
            const QString *l = stringMember(edge, u"label");
            return l ? *l : QString();
        }();
        // The suffix has to come off before the lookup, since the table holds the bare labels.
        if (label.endsWith(CANVAS_DISABLED_SUFFIX)) {
            c.disabled = true;
            label.chop(CANVAS_DISABLED_SUFFIX.size());
        }
        bool known = false;
        for (size_t i = 0; i < std::size(CANVAS_TYPE_LABELS); ++i) {
            if (CANVAS_TYPE_LABELS[i] == label) {
                c.type = ConnectionType(i);
                known = true;
            }
        }
        // A label that names no type is not kept: the connection has its default type and the loss
        // is counted. An empty label loses nothing.
        if (!known && !label.isEmpty())
            ++in.adapted;
        const QString *toEnd = stringMember(edge, u"toEnd");
        // A missing `toEnd` means an arrow, the format's default, so "none" is the one value that
        // makes a connection undirected.
        c.directed = !(toEnd && *toEnd == u"none");
        // An absent side is left open without being counted, whereas a side whose name is not
        // recognised is counted.
        const auto side = [&](QStringView key) -> std::optional<CardSide> {
            const Json *s = edge.find(key);
            if (!s)
                return std::nullopt;
            const std::optional<CardSide> named = cardSideFromName(s->toString());
            if (!named)
                ++in.adapted;
            return named;
        };
        c.fromSide = side(u"fromSide");
        c.toSide = side(u"toSide");
        connections.push_back(std::move(c));
    }

    // Heights that only say what the card's content needs are not kept.
    for (ImportedCard &c : cards) {
        if (!c.nodeHeight)
            continue;
        // Storing such a height would pin the card to it when its text changes later. With a
        // natural height of 176, a node height of 176.3 is dropped, 240 is kept, and 150 is
        // counted and raised to 176.
        const double natural = height ? height(c.card) : storedCardHeight(c.card);
        if (std::abs(*c.nodeHeight - natural) < 0.5)
            continue;
        if (*c.nodeHeight < CARD_MIN_HEIGHT)
            ++in.adapted;
        c.card.h = std::max(CARD_MIN_HEIGHT, *c.nodeHeight);
    }

    // The plot's own reading makes the rest fit: ids, numbers and references.
    JsonWriter w(0);
    w.beginObject();
    w.member(u"format", PLOT_FORMAT);
    w.member(u"version", PLOT_VERSION);
    w.member(u"id", makeId(u"plot"));
    w.member(u"title", title);
    w.plainKey(u"cards");
    w.beginArray();
    for (const ImportedCard &imported : cards) {
        const Card &card = imported.card;
        w.beginObject();
        w.member(u"id", card.id);
        w.member(u"eventNo", card.eventNo);
        w.member(u"title", card.title);
        w.member(u"body", card.body);
        w.member(u"color", card.color);
        w.plainKey(u"tagIds");
        w.beginArray();
        for (const QString &tagId : card.tagIds)
            w.string(tagId);
        w.endArray();
        w.member(u"x", card.x);
        w.member(u"y", card.y);
        w.member(u"w", card.w);
        // Left out when unset, so a card whose height was judged natural above reaches the plot
        // without one.
        if (card.h)
            w.member(u"h", *card.h);
        w.endObject();
    }
    w.endArray();
    w.plainKey(u"lanes");
    w.beginArray();
    for (const Lane &lane : lanes) {
        w.beginObject();
        w.member(u"id", lane.id);
        w.member(u"title", lane.title);
        w.member(u"x", lane.x);
        w.member(u"y", lane.y);
        w.member(u"w", lane.w);
        w.member(u"h", lane.h);
        w.endObject();
    }
    w.endArray();
    w.plainKey(u"connections");
    w.beginArray();
    for (const Connection &c : connections) {
        w.beginObject();
        w.member(u"id", c.id);
        w.member(u"from", c.from);
        w.member(u"to", c.to);
        w.member(u"type", connectionTypeName(c.type));
        w.member(u"directed", c.directed);
        w.member(u"disabled", c.disabled);
        if (c.fromSide)
            w.member(u"fromSide", cardSideName(*c.fromSide));
        if (c.toSide)
            w.member(u"toSide", cardSideName(*c.toSide));
        w.endObject();
    }
    w.endArray();
    w.plainKey(u"tags");
    w.beginArray();
    for (const Tag &tag : tags) {
        w.beginObject();
        w.member(u"id", tag.id);
        w.member(u"name", tag.name);
        w.member(u"color", tag.color);
        w.member(u"category", tag.category);
        w.member(u"createdAt", tag.createdAt);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    // The subtractions below are unsigned and rely on the plot holding no more cards, lanes or
    // connections than were written.
    const PlotResult plot = parsePlot(w.take());
    if (!plot.ok()) {
        result.error = plot.errorMessage();
        return result;
    }
    // Whatever the reading had to leave out.
    in.adapted += int(cards.size() - size_t(plot.doc->cards.size()))
                  + int(lanes.size() - size_t(plot.doc->lanes.size()))
                  + int(connections.size() - size_t(plot.doc->connections.size()));
    // The earlier returns carry an error and leave both the document and the count unset.
    result.doc = plot.doc;
    result.adapted = in.adapted;
    return result;
}

} // namespace Kasumiba
