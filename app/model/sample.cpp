/*
 * Builds the sample plot from constant tables of tags, lanes, cards and connections.
 * buildSamplePlot starts from a fresh plot, turns each table entry into a record of its own and
 * puts the finished lists into the document. The tables refer to one another by identifier strings
 * alone, and nothing here checks them, so a renamed card or tag must be changed wherever it is
 * named.
 */
#include "app/model/sample.h"

#include "app/model/plot.h"

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

struct SampleTag
{
    const char16_t *id, *name, *color, *category;
};

struct SampleLane
{
    const char16_t *id, *title;
    double x, y, w, h;
};

struct SampleCard
{
    const char16_t *id, *eventNo, *title, *color;
    // The list does not own its strings' array; that array lives as long as the CARDS entry it was
    // written in.
    std::initializer_list<const char16_t *> tagIds;
    double x, y;
    const char16_t *body;
};

struct SampleConnection
{
    const char16_t *id, *from, *to;
    ConnectionType type;
    bool directed, disabled;
};

// The identifiers are repeated in CARDS. The outline and the search skip an unknown one silently,
// so a mistyped identifier shows up only as a tag that is not there.
const SampleTag TAGS[] = {
    {u"t_mio", u"澪", u"blue", u"character"},     {u"t_kai", u"灯台守", u"teal", u"character"},
    {u"t_port", u"港町", u"yellow", u"location"}, {u"t_tower", u"灯台", u"orange", u"location"},
    {u"t_anx", u"不安", u"violet", u"emotion"},   {u"t_resolve", u"決意", u"red", u"emotion"},
    {u"t_hook", u"伏線", u"gray", u"role"},       {u"t_routeA", u"ルートA", u"green", u"branch"},
};

// Each lane is 330 high and starts 354 below the one before, which leaves a gap of 24.
const SampleLane LANES[] = {
    {u"l1", u"第1幕　出会い", 0, 0, 1460, 330},
    {u"l2", u"第2幕　揺らぎ", 0, 354, 1460, 330},
    {u"l3", u"第3幕　灯り", 0, 708, 1460, 330},
};

// A card names no lane; its position alone puts it in one. Columns start at x 24 and step by 320,
// and y is the lane's top plus 52, so the second lane gives 354 + 52 = 406. Moving a lane means
// moving its cards too. c6a carries #07 but lies in the third lane, so reading order differs from
// event order.
const SampleCard CARDS[] = {
    {u"c1",
     u"#01",
     u"差出人のない手紙",
     u"blue",
     {u"t_mio", u"t_port", u"t_hook"},
     24,
     52,
     u"港町の郵便局で働く澪のもとに、宛先が十年前に閉鎖された灯台になっている手紙が届く。"},
    {u"c2",
     u"#02",
     u"灯台へ向かう",
     u"blue",
     {u"t_mio", u"t_tower"},
     344,
     52,
     u"手紙を届けるため、澪は休日に岬の灯台へ。誰もいないはずの窓に明かりが見える。"},
    {u"c3",
     u"#03",
     u"灯台守との出会い",
     u"teal",
     {u"t_kai", u"t_mio", u"t_tower"},
     664,
     52,
     u"灯台には老いた元灯台守が一人で暮らしていた。手紙を受け取った彼は、読まずに引き出しへしまう"
     u"。"},
    {u"c4",
     u"#04",
     u"町の噂",
     u"slate",
     {u"t_port", u"t_anx"},
     984,
     52,
     u"郵便局の常連たちが「灯台守は昔、嵐の夜に船を見捨てた」と囁く。"},
    {u"c5",
     u"#05",
     u"二通目の手紙",
     u"blue",
     {u"t_mio", u"t_hook", u"t_anx"},
     24,
     406,
     u"同じ筆跡の手紙が再び届く。消印は隣町。澪は筆跡に見覚えがある気がする。"},
    {u"c6",
     u"#06",
     u"開封するか迷う",
     u"violet",
     {u"t_mio", u"t_anx"},
     344,
     406,
     u"澪は職務規定と好奇心の間で揺れる。灯台守は「読まなくていい」とだけ言う。"},
    {u"c6a",
     u"#07",
     u"【IF】手紙を開けてしまう",
     u"red",
     {u"t_mio", u"t_routeA"},
     984,
     760,
     u"規定を破って開封した場合。灯台守との信頼が崩れ、第3幕の和解が成立しなくなる。"},
    {u"c7",
     u"#08",
     u"嵐の夜の真相",
     u"orange",
     {u"t_kai", u"t_tower", u"t_hook"},
     664,
     406,
     u"古い航海日誌から、灯台守が嵐の夜に灯りを守り続けていたことが分かる。見捨てたのではなかった"
     u"。"},
    {u"c8",
     u"#09",
     u"差出人の正体",
     u"teal",
     {u"t_kai", u"t_port", u"t_resolve"},
     24,
     760,
     u"手紙の差出人は、嵐の夜に助けられた船の乗組員の娘。父の感謝を伝えたかった。"},
    {u"c9",
     u"#10",
     u"灯台に再び灯りを",
     u"yellow",
     {u"t_mio", u"t_kai", u"t_tower", u"t_resolve", u"t_port", u"t_hook"},
     344,
     760,
     u"澪と町の人々が灯台の修繕を手伝い、記念の夜に灯りがともる。灯台守は初めて手紙を開く。"
     u"長い説明文がある場合でもカードは8行分まで伸び、それ以上は省略記号で示されます。"
     u"タイトルとタグは常に見えたままです。さらに文章を足して、省略の挙動を確かめるための行を続けま"
     u"す。"},
};

// Covers each case of the walk. From c1 the main line runs c1, c2, c3, c5, c6; c6 has no main
// exit, so e6 and e7 open two sub-routes, c6a alone and then c7, c8, c9. The reference connections
// e4 and e10 and the disabled e11 are not followed, which leaves c4, like c1, a start card.
const SampleConnection CONNECTIONS[] = {
    {u"e1", u"c1", u"c2", ConnectionType::Main, true, false},
    {u"e2", u"c2", u"c3", ConnectionType::Main, true, false},
    {u"e3", u"c3", u"c5", ConnectionType::Main, true, false},
    {u"e4", u"c4", u"c7", ConnectionType::Reference, false, false},
    {u"e5", u"c5", u"c6", ConnectionType::Main, true, false},
    {u"e6", u"c6", u"c6a", ConnectionType::If, true, false},
    {u"e7", u"c6", u"c7", ConnectionType::Branch, true, false},
    {u"e8", u"c7", u"c8", ConnectionType::Main, true, false},
    {u"e9", u"c8", u"c9", ConnectionType::Main, true, false},
    {u"e10", u"c1", u"c8", ConnectionType::Reference, true, false},
    {u"e11", u"c6a", u"c9", ConnectionType::Main, true, true},
};

// One fixed time for all sample tags, so their contents are the same on every call.
constexpr QStringView SAMPLE_TAG_CREATED_AT = u"2026-11-27T00:00:00.000Z";

} // namespace

DocRef buildSamplePlot()
{
    // The new plot is copied into an object that can still be changed, as the lists are filled in
    // below.
    auto doc = std::make_shared<PlotDocument>(*newPlotDocument(SAMPLE_PLOT_TITLE.toString()));

    std::vector<TagRef> tags;
    for (const SampleTag &t : TAGS) {
        auto tag = std::make_shared<Tag>();
        tag->id = QString::fromUtf16(t.id);
        tag->name = QString::fromUtf16(t.name);
        tag->color = QString::fromUtf16(t.color);
        tag->category = QString::fromUtf16(t.category);
        tag->createdAt = SAMPLE_TAG_CREATED_AT.toString();
        tags.push_back(std::move(tag));
    }

    std::vector<LaneRef> lanes;
    for (const SampleLane &l : LANES) {
        auto lane = std::make_shared<Lane>();
        lane->id = QString::fromUtf16(l.id);
        lane->title = QString::fromUtf16(l.title);
        lane->x = l.x;
        lane->y = l.y;
        lane->w = l.w;
        lane->h = l.h;
        lanes.push_back(std::move(lane));
    }

    // A record is completed before it joins its list and is not touched afterwards: the search
    // index reuses the text of a card object it has seen before.
    std::vector<CardRef> cards;
    for (const SampleCard &c : CARDS) {
        auto card = std::make_shared<Card>();
        card->id = QString::fromUtf16(c.id);
        card->eventNo = QString::fromUtf16(c.eventNo);
        card->title = QString::fromUtf16(c.title);
        card->body = QString::fromUtf16(c.body);
        card->color = QString::fromUtf16(c.color);
        for (const char16_t *tagId : c.tagIds)
            card->tagIds.append(QString::fromUtf16(tagId));
        card->x = c.x;
        card->y = c.y;
        card->w = CARD_DEFAULT_WIDTH;
        cards.push_back(std::move(card));
    }

    std::vector<ConnectionRef> connections;
    for (const SampleConnection &e : CONNECTIONS) {
        auto conn = std::make_shared<Connection>();
        conn->id = QString::fromUtf16(e.id);
        conn->from = QString::fromUtf16(e.from);
        conn->to = QString::fromUtf16(e.to);
        conn->type = e.type;
        conn->directed = e.directed;
        conn->disabled = e.disabled;
        connections.push_back(std::move(conn));
    }

    doc->tags = RecordList<Tag>::fromVector(std::move(tags));
    doc->lanes = RecordList<Lane>::fromVector(std::move(lanes));
    doc->cards = RecordList<Card>::fromVector(std::move(cards));
    doc->connections = RecordList<Connection>::fromVector(std::move(connections));
    // CARDS uses #01 to #10, so 11 is the next free number; it must grow along with the table.
    doc->nextEventNo = 11;
    doc->view = ViewState{60, 40, 0.8};
    return doc;
}

} // namespace Kasumiba
