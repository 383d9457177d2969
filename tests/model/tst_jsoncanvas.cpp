/*
 * Checks the exchange of plots with the JSON Canvas format, in which lanes are group nodes, cards
 * are text nodes and connections are edges. Export is checked with Qt's JSON reader, and then by
 * importing the exported text and comparing it with the plot it came from. Import is also fed
 * hand-written canvases, to see how node text is split into number, title, body and tags, and how
 * many changes are counted when something does not fit a plot. Palette, creation time and height
 * measurer are passed in as fixed values, so results do not depend on the clock or on fonts.
 */
#include "app/model/jsoncanvas.h"
#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "app/model/sample.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Card colours pair a name with the value written to the file; the second list holds the tag
// colours by name. The tests count on ten entries in the first and three in the second.
const CanvasPalette PALETTE{
    {{u"slate"_s, u"#8a94a6"_s},
     {u"blue"_s, u"#3b7be0"_s},
     {u"teal"_s, u"#1f9a96"_s},
     {u"green"_s, u"#4c9a4f"_s},
     {u"yellow"_s, u"#c99a18"_s},
     {u"orange"_s, u"#d9762b"_s},
     {u"red"_s, u"#d0504c"_s},
     {u"pink"_s, u"#cf5c95"_s},
     {u"violet"_s, u"#8460cf"_s},
     {u"brown"_s, u"#9a7354"_s}},
    {u"gray"_s, u"blue"_s, u"teal"_s},
};
const QString CREATED = u"2027-01-02T03:04:05.000Z"_s;

// A stand-in for the board's measurer: the body's lines make a card taller, a stored height
// only when it is more.
double measured(const Card &card)
{
    // A body with two line breaks measures the minimum height plus 36. A stored height of less
    // than that has no effect.
    const double natural = CARD_MIN_HEIGHT + 18.0 * double(card.body.count(u'\n'));
    return std::max(natural, card.h.value_or(0));
}

// Goes through names because an import may give tags new ids. Each id on the card must exist in
// the document, since the lookup is used without a check.
QStringList tagNames(const PlotDocument &doc, const Card &card)
{
    QStringList names;
    for (const QString &id : card.tagIds)
        names << doc.tags.find(id)->name;
    return names;
}

CanvasImport imported(const QString &text)
{
    // Title, palette, time and measurer are the same for each import, so the tests can compare the
    // results with the constants above.
    return importCanvas(text, u"読み込み"_s, PALETTE, CREATED, measured);
}

// A canvas text with these nodes and edges.
QString canvas(const char *nodes, const char *edges = "[]")
{
    // The pieces are pasted in as they stand, so they must be valid JSON by themselves. They are
    // decoded as UTF-8 because some labels are Japanese.
    return u"{\"nodes\":"_s + QString::fromUtf8(nodes) + u",\"edges\":"_s + QString::fromUtf8(edges)
           + u'}';
}

DocRef generatedPlot(quint32 seed)
{
    // The same seed gives the same plot, so a failing row can be repeated. Each draw depends on
    // the ones before it: adding or moving one changes what the later ones produce.
    QRandomGenerator random(seed);
    auto doc = std::make_shared<PlotDocument>();
    const QStringList words{u"潮"_s, u"手紙"_s, u"灯台"_s, u"夜"_s, u"a b"_s, u"港町"_s};
    std::vector<TagRef> tags;
    for (int i = 0; i < 4; ++i) {
        auto tag = std::make_shared<Tag>();
        tag->id = u"tag%1"_s.arg(i);
        // The fourth name contains a space. Tag words in the file cannot, so this name tests the
        // way to an underscore and back.
        tag->name = i == 3 ? u"二 語"_s : words.at(i) + QString::number(i);
        tags.push_back(tag);
    }
    doc->tags = RecordList<Tag>::fromVector(tags);
    std::vector<CardRef> cards;
    const int cardCount = 3 + int(random.bounded(20));
    for (int i = 0; i < cardCount; ++i) {
        auto card = std::make_shared<Card>();
        card->id = u"card%1"_s.arg(i);
        card->eventNo = formatEventNo(i + 1);
        // About one card in five has no title, so a heading with just a number has to survive as
        // well.
        card->title = random.bounded(5) == 0 ? QString() : words.at(random.bounded(6)) + u"の章"_s;
        QStringList lines;
        // Up to three lines, each with a # word after a space. Such a word belongs to the body and
        // must not come back as a tag.
        for (int l = int(random.bounded(4)); l > 0; --l)
            lines << words.at(random.bounded(6)) + u"を見た。 #ではない"_s;
        // Joining with blank lines gives bodies of several paragraphs, the same separator that
        // sets off heading and tags in the node text.
        card->body = lines.join(random.bounded(2) ? u"\n"_s : u"\n\n"_s);
        card->color = PALETTE.cardColors.at(random.bounded(10)).first;
        for (const TagRef &tag : tags) {
            if (random.bounded(3) == 0)
                card->tagIds.append(tag->id);
        }
        // The added half makes x a fraction, so rounding to whole numbers on the way would be
        // noticed.
        card->x = random.bounded(4000) - 2000 + 0.5;
        card->y = random.bounded(3000) - 1000;
        // Widths and stored heights start from the card's minimum, because the round trip expects
        // that nothing needs adapting.
        card->w = CARD_MIN_WIDTH + random.bounded(101);
        if (random.bounded(3) == 0)
            card->h = CARD_MIN_HEIGHT + random.bounded(200);
        cards.push_back(card);
    }
    doc->cards = RecordList<Card>::fromVector(cards);
    std::vector<LaneRef> lanes;
    // Gives none, one or two lanes, counting down so that lane2 comes before lane1. The order in
    // the list therefore differs from the order of the ids.
    for (int i = int(random.bounded(3)); i > 0; --i) {
        auto lane = std::make_shared<Lane>();
        lane->id = u"lane%1"_s.arg(i);
        lane->title = i == 1 ? QString() : u"第%1幕"_s.arg(i);
        lane->x = -2400;
        lane->y = i * 400.0;
        lane->w = LANE_MIN_WIDTH + random.bounded(3000);
        lane->h = LANE_MIN_HEIGHT + random.bounded(300);
        lanes.push_back(lane);
    }
    doc->lanes = RecordList<Lane>::fromVector(lanes);
    std::vector<ConnectionRef> connections;
    for (int i = 0; i < cardCount; ++i) {
        auto c = std::make_shared<Connection>();
        c->id = u"conn%1"_s.arg(i);
        c->from = cards.at(i)->id;
        // The draw is from 0 to cardCount - 2, so the target lies 1 to cardCount - 1 places
        // further on, wrapping at the end. With three cards, card 2 reaches card 0 or 1 and never
        // itself; a connection to its own card would be dropped on import.
        c->to = cards.at((i + 1 + int(random.bounded(cardCount - 1))) % cardCount)->id;
        c->type = ConnectionType(random.bounded(4));
        c->directed = random.bounded(3) != 0;
        c->disabled = random.bounded(4) == 0;
        // Each end has a side in about half the cases and otherwise stays unset, so both forms are
        // exported.
        if (random.bounded(2))
            c->fromSide = CardSide(random.bounded(4));
        if (random.bounded(2))
            c->toSide = CardSide(random.bounded(4));
        connections.push_back(c);
    }
    doc->connections = RecordList<Connection>::fromVector(connections);
    return doc;
}

} // namespace

class tst_JsonCanvas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportedFileReadsBack();
    void roundTrip_data();
    void roundTrip();
    void nodeTexts_data();
    void nodeTexts();
    void adaptations_data();
    void adaptations();
    void refusedTexts_data();
    void refusedTexts();
};

// Read with Qt's own JSON reader, so that the file is checked by a reader other than ours.
void tst_JsonCanvas::exportedFileReadsBack()
{
    // The sample is shared and its records are constant, so the document and the connection are
    // copied before they are changed.
    auto doc = std::make_shared<PlotDocument>(*buildSamplePlot());
    // One disabled, undirected connection with stored sides.
    auto first = std::make_shared<Connection>(*doc->connections.at(0));
    first->disabled = true;
    first->directed = false;
    first->type = ConnectionType::If;
    first->fromSide = CardSide::Top;
    doc->connections = doc->connections.replaced(0, first);
    const QString text = exportCanvas(*doc, PALETTE, measured);

    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray nodes = root.value(u"nodes"_s).toArray();
    // One node for each lane and card, with nothing left over; the index arithmetic below depends
    // on this.
    QCOMPARE(nodes.size(), doc->lanes.size() + doc->cards.size());
    // Bottom to top: the lanes, then the cards in their order.
    for (qsizetype i = 0; i < doc->lanes.size(); ++i) {
        const QJsonObject node = nodes.at(i).toObject();
        QCOMPARE(node.value(u"type"_s).toString(), u"group"_s);
        QCOMPARE(node.value(u"id"_s).toString(), doc->lanes.at(i)->id);
        QCOMPARE(node.value(u"label"_s).toString(), doc->lanes.at(i)->title);
        QCOMPARE(node.value(u"width"_s).toDouble(), doc->lanes.at(i)->w);
    }
    const Card &card = *doc->cards.at(0);
    // The cards follow the lanes, so the first card's node has the number of lanes as its index.
    const QJsonObject node = nodes.at(doc->lanes.size()).toObject();
    QCOMPARE(node.value(u"type"_s).toString(), u"text"_s);
    QCOMPARE(node.value(u"id"_s).toString(), card.id);
    QCOMPARE(node.value(u"x"_s).toDouble(), card.x);
    QCOMPARE(node.value(u"width"_s).toDouble(), card.w);
    // The file holds the height as drawn, not the stored one, because other programs cannot
    // measure the card.
    QCOMPARE(node.value(u"height"_s).toDouble(), measured(card));
    // The file has the colour value in place of the name. The card's colour has to be in the
    // palette, since the search result is used without a check.
    QCOMPARE(
        node.value(u"color"_s).toString(),
        std::find_if(PALETTE.cardColors.begin(), PALETTE.cardColors.end(), [&](const auto &entry) {
            return entry.first == card.color;
        })->second);
    QStringList words;
    for (const QString &name : tagNames(*doc, card))
        words << u'#' + QString(name).replace(u' ', u'_');
    // The node text is a heading with number and title, a blank line and the body. A further blank
    // line and the tag words follow only when the card has tags.
    QString expected = u"## "_s + card.eventNo + u' ' + card.title + u"\n\n"_s + card.body;
    if (!words.isEmpty())
        expected += u"\n\n"_s + words.join(u' ');
    QCOMPARE(node.value(u"text"_s).toString(), expected);

    const QJsonArray edges = root.value(u"edges"_s).toArray();
    QCOMPARE(edges.size(), doc->connections.size());
    const QJsonObject disabled = edges.at(0).toObject();
    QCOMPARE(disabled.value(u"id"_s).toString(), first->id);
    QCOMPARE(disabled.value(u"fromNode"_s).toString(), first->from);
    // A disabled connection is marked in two ways, by a suffix on the label and by a grey colour
    // instead of its type's own. The import needs the label to find both type and state again.
    QCOMPARE(disabled.value(u"label"_s).toString(), u"IF（無効）"_s);
    QCOMPARE(disabled.value(u"color"_s).toString(), u"#9aa0a6"_s);
    // JSON Canvas puts an arrow at the target end by default, so a connection without direction
    // must say "none" there.
    QCOMPARE(disabled.value(u"toEnd"_s).toString(), u"none"_s);
    QCOMPARE(disabled.value(u"fromSide"_s).toString(), u"top"_s);
    // A side that is not set is left out, which lets the reading program choose one.
    QVERIFY(!disabled.contains(u"toSide"_s));
    QStringList labels;
    for (const QJsonValue &edge : edges)
        labels << edge.toObject().value(u"label"_s).toString();
    // The first edge now has the IF label, so this one must come from another, unchanged edge.
    QVERIFY(labels.contains(u"本筋"_s));
}

void tst_JsonCanvas::roundTrip_data()
{
    QTest::addColumn<DocRef>("doc");
    QTest::newRow("sample plot") << buildSamplePlot();
    // Twelve fixed seeds give varied plots and still the same ones on each run.
    for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::addRow("generated %u", seed) << generatedPlot(seed);
}

void tst_JsonCanvas::roundTrip()
{
    QFETCH(DocRef, doc);
    const CanvasImport back = imported(exportCanvas(*doc, PALETTE, measured));
    QVERIFY(back.ok());
    // A canvas written by the program itself must fit without a single change.
    QCOMPARE(back.adapted, 0);
    const PlotDocument &got = *back.doc;
    QCOMPARE(got.title, u"読み込み"_s);
    QCOMPARE(got.cards.size(), doc->cards.size());
    for (qsizetype i = 0; i < doc->cards.size(); ++i) {
        const Card &a = *doc->cards.at(i);
        const Card &b = *got.cards.at(i);
        QCOMPARE(b.id, a.id);
        QCOMPARE(b.eventNo, a.eventNo);
        QCOMPARE(b.title, a.title);
        QCOMPARE(b.body, a.body);
        QCOMPARE(b.color, a.color);
        QCOMPARE(QPointF(b.x, b.y), QPointF(a.x, a.y));
        QCOMPARE(b.w, a.w);
        // Measured heights are compared, not stored ones. The file holds only the drawn height, so
        // a stored height too small to matter cannot be told apart from none.
        QCOMPARE(measured(b), measured(a));
        QCOMPARE(tagNames(got, b), tagNames(*doc, a));
    }
    // The node text carries just a tag's name. Category and creation time are therefore the ones
    // given at import, whatever the plot had before.
    for (const TagRef &tag : got.tags) {
        QCOMPARE(tag->category, u"custom"_s);
        QCOMPARE(tag->createdAt, CREATED);
    }
    QCOMPARE(got.lanes.size(), doc->lanes.size());
    for (qsizetype i = 0; i < doc->lanes.size(); ++i) {
        const Lane &a = *doc->lanes.at(i);
        const Lane &b = *got.lanes.at(i);
        QCOMPARE(b.id, a.id);
        QCOMPARE(b.title, a.title);
        QCOMPARE(QRectF(b.x, b.y, b.w, b.h), QRectF(a.x, a.y, a.w, a.h));
    }
    QCOMPARE(got.connections.size(), doc->connections.size());
    for (qsizetype i = 0; i < doc->connections.size(); ++i) {
        const Connection &a = *doc->connections.at(i);
        const Connection &b = *got.connections.at(i);
        // Ids, ends, type, direction, state and sides must each come back through the edge's own
        // members and its label.
        QCOMPARE(b.id, a.id);
        QCOMPARE(b.from, a.from);
        QCOMPARE(b.to, a.to);
        QCOMPARE(b.type, a.type);
        QCOMPARE(b.directed, a.directed);
        QCOMPARE(b.disabled, a.disabled);
        QCOMPARE(b.fromSide, a.fromSide);
        QCOMPARE(b.toSide, a.toSide);
    }
}

void tst_JsonCanvas::nodeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("eventNo"); // empty: numbered by the plot
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("numbered heading")
        << u"## #07 灯台\n\n本文"_s << u"#07"_s << u"灯台"_s << u"本文"_s << QStringList();
    QTest::newRow("heading without number")
        << u"# 灯台の夜\n\n本文"_s << QString() << u"灯台の夜"_s << u"本文"_s << QStringList();
    // The level of the heading does not matter, and the number is kept as written, without a
    // leading zero.
    QTest::newRow("number only") << u"### #3"_s << u"#3"_s << QString() << QString()
                                 << QStringList();
    QTest::newRow("plain first line")
        << u"ただの行\n続き"_s << QString() << u"ただの行"_s << u"続き"_s << QStringList();
    // Without a space after the # the first line is plain text and becomes the title whole. It is
    // not taken as a tag either, since tags are read from the end of the text.
    QTest::newRow("hash without space is no heading")
        << u"#タグ\n\n本文"_s << QString() << u"#タグ"_s << u"本文"_s << QStringList();
    QTest::newRow("tags, spaces from underscores")
        << u"## #01 港\n\n一行\n\n二行\n\n#人物_A #夜"_s << u"#01"_s << u"港"_s << u"一行\n\n二行"_s
        << QStringList{u"人物 A"_s, u"夜"_s};
    QTest::newRow("tags without body, repeated once")
        << u"## 港\n\n\n\n#夜 #夜"_s << QString() << u"港"_s << QString() << QStringList{u"夜"_s};
    // Tags are taken only from a last paragraph made up of tag words. Here the words share a line
    // with other text and more text follows.
    QTest::newRow("tag words inside the body stay there")
        << u"## 港\n\n#夜 と朝\n\n終わり"_s << QString() << u"港"_s << u"#夜 と朝\n\n終わり"_s
        << QStringList();
    // Carriage returns are dropped, and a line end after the tags does not stop them from being
    // recognised.
    QTest::newRow("windows line ends, trailing line end")
        << u"## 港\r\n\r\n本文\r\n\r\n#夜\r\n"_s << QString() << u"港"_s << u"本文"_s
        << QStringList{u"夜"_s};
    QTest::newRow("empty") << QString() << QString() << QString() << QString() << QStringList();
}

void tst_JsonCanvas::nodeTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, eventNo);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QStringList, tags);
    // The writer escapes line breaks and # texts as JSON requires, so the rows can hold the node
    // text as a card would show it.
    JsonWriter w(0);
    w.beginObject();
    w.member(u"id", u"n"_s);
    w.member(u"type", u"text"_s);
    w.member(u"x", 0);
    w.member(u"y", 0);
    w.member(u"width", 248);
    w.member(u"height", 176);
    w.member(u"text", text);
    w.endObject();
    // The canvas has no edges member here, and a missing list counts as an empty one.
    const CanvasImport result = imported(u"{\"nodes\":["_s + w.take() + u"]}"_s);
    QVERIFY(result.ok());
    QCOMPARE(result.adapted, 0);
    const Card &card = *result.doc->cards.at(0);
    // A node without a number takes one from its place in the plot, which is "#01" for a single
    // card.
    QCOMPARE(card.eventNo, eventNo.isEmpty() ? u"#01"_s : eventNo);
    QCOMPARE(card.title, title);
    QCOMPARE(card.body, body);
    QCOMPARE(tagNames(*result.doc, card), tags);
    QCOMPARE(result.doc->tags.size(), qsizetype(tags.size()));
    // Colours are handed out from the second entry on: the first tag gets blue, the second teal,
    // and a third would get gray.
    for (qsizetype i = 0; i < result.doc->tags.size(); ++i)
        QCOMPARE(result.doc->tags.at(i)->color, PALETTE.tagColors.at((i + 1) % 3));
}

void tst_JsonCanvas::adaptations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("adapted");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<int>("connections");
    // Two cards and a group that fit as they are, so rows that use this text count only what their
    // edges cause.
    const char *two = R"([{"id":"a","type":"text","x":0,"y":0,"width":248,"height":176,"text":"A"},
        {"id":"b","type":"text","x":300,"y":0,"width":248,"height":176,"text":"B"},
        {"id":"g","type":"group","x":-10,"y":-10,"width":800,"height":300,"label":"幕"}])";
    QTest::newRow("everything fits")
        << canvas(two, R"([{"id":"e","fromNode":"a","toNode":"b","label":"分岐"}])") << 0 << 2 << 1
        << 1;
    // A connection needs two different cards. The first three edges are dropped and counted, and
    // the last one stays.
    QTest::newRow("edges to a group, to nothing and to itself")
        << canvas(two, R"([{"id":"e1","fromNode":"a","toNode":"g"},
                           {"id":"e2","fromNode":"a","toNode":"x"},
                           {"id":"e3","fromNode":"a","toNode":"a"},
                           {"id":"e4","fromNode":"a","toNode":"b"}])")
        << 3 << 2 << 1 << 1;
    // Four entries that cannot become a card or a lane: an unknown type, a missing type, a number
    // and null. Each is left out and counted once.
    QTest::newRow("unknown node types and non-objects")
        << canvas(R"([{"id":"v","type":"video","x":0,"y":0,"width":248,"height":176},
                     {"id":"n","x":0,"y":0,"width":248,"height":176}, 3, null])")
        << 4 << 0 << 0 << 0;
    // The first two widths are brought into the range for cards and counted. 320 is still allowed,
    // so the third card is not.
    QTest::newRow("widths outside the card's")
        << canvas(R"([{"id":"a","type":"text","x":0,"y":0,"width":100,"height":176},
                     {"id":"b","type":"text","x":0,"y":0,"width":900,"height":176},
                     {"id":"c","type":"text","x":0,"y":0,"width":320,"height":176}])")
        << 2 << 3 << 0 << 0;
    // Three nodes give a count of six, so one node can count several times. They are still kept,
    // as two cards and a lane.
    QTest::newRow("missing numbers, small group, low card")
        << canvas(R"([{"id":"a","type":"text","text":"A"},
                     {"id":"b","type":"text","x":0,"y":0,"width":248,"height":40},
                     {"id":"g","type":"group","x":0,"y":0,"width":100,"height":100}])")
        << 6 << 2 << 1 << 0;
    // The second "a" and the node without an id both stay as cards, and so does the link. The edge
    // names "b", which no node has, so it is dropped.
    QTest::newRow("repeated and missing ids")
        << canvas(R"([{"id":"a","type":"text","x":0,"y":0,"width":248,"height":176},
                     {"id":"a","type":"text","x":0,"y":0,"width":248,"height":176},
                     {"type":"link","url":"https://example.org","x":0,"y":0,"width":248,"height":176}])",
                  R"([{"id":"e","fromNode":"a","toNode":"b"}])")
        << 3 << 3 << 0 << 0;
    // The second colour differs from the palette's blue just in letter case, the third by one
    // step. A colour that is unknown or unreadable does not cost the card: four come back.
    QTest::newRow("colours: preset, near, broken")
        << canvas(R"([{"id":"a","type":"text","x":0,"y":0,"width":248,"height":176,"color":"1"},
                     {"id":"b","type":"text","x":0,"y":0,"width":248,"height":176,"color":"#3B7BE0"},
                     {"id":"c","type":"text","x":0,"y":0,"width":248,"height":176,"color":"#3b7be1"},
                     {"id":"d","type":"text","x":0,"y":0,"width":248,"height":176,"color":"blue"}])")
        << 2 << 4 << 0 << 0;
    // An unknown side or a missing label does not drop an edge: the three are kept.
    QTest::newRow("edge labels and sides")
        << canvas(two, R"([{"id":"e1","fromNode":"a","toNode":"b","label":"伏線"},
                           {"id":"e2","fromNode":"b","toNode":"a","fromSide":"middle"},
                           {"id":"e3","fromNode":"b","toNode":"a"}])")
        << 2 << 2 << 1 << 3;
    // A canvas may lack both lists; the result is an empty plot and not an error.
    QTest::newRow("empty canvas") << u"{}"_s << 0 << 0 << 0 << 0;
}

void tst_JsonCanvas::adaptations()
{
    QFETCH(QString, text);
    QFETCH(int, adapted);
    QFETCH(int, cards);
    QFETCH(int, lanes);
    QFETCH(int, connections);
    const CanvasImport result = imported(text);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.adapted, adapted);
    QCOMPARE(result.doc->cards.size(), qsizetype(cards));
    QCOMPARE(result.doc->lanes.size(), qsizetype(lanes));
    QCOMPARE(result.doc->connections.size(), qsizetype(connections));
    // Whatever was adapted, the plot is one the program writes and reads unchanged.
    const PlotResult reread = parsePlot(serializePlot(*result.doc));
    // Serialized again, the reread plot must give the same text. Anything that parsePlot had to
    // repair would show up as a difference.
    QVERIFY(reread.ok());
    QCOMPARE(serializePlot(*reread.doc), serializePlot(*result.doc));
    for (const CardRef &card : result.doc->cards) {
        QVERIFY(card->w >= CARD_MIN_WIDTH && card->w <= CARD_MAX_WIDTH);
        // A height that is not set is fine, since the card is then measured; a stored one must not
        // be below the minimum.
        QVERIFY(!card->h || *card->h >= CARD_MIN_HEIGHT);
    }
}

// A list may be missing, but if the member is there it must be a list. Faults inside the lists are
// adapted, whereas these refuse the whole text.
void tst_JsonCanvas::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString notCanvas = u"JSON Canvas のファイルではありません。"_s;
    QTest::newRow("not JSON") << u"{\"nodes\":["_s
                              << u"ファイルを読み取れませんでした（JSONとして壊れています）。"_s;
    QTest::newRow("an array") << u"[]"_s << notCanvas;
    QTest::newRow("nodes not a list") << u"{\"nodes\":{}}"_s << notCanvas;
    QTest::newRow("edges not a list") << u"{\"edges\":3}"_s << notCanvas;
}

void tst_JsonCanvas::refusedTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const CanvasImport result = imported(text);
    QVERIFY(!result.ok());
    QCOMPARE(result.error, error);
}

// Needs no window system: the measurer above stands in for the drawing code, so the test can run
// without a display.
QTEST_GUILESS_MAIN(tst_JsonCanvas)
#include "tst_jsoncanvas.moc"
