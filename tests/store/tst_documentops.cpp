/*
 * Checks how the store's editing calls change a plot document and its undo history. Each test
 * builds its own StoreFixture, in most cases loads a plot written as JSON, keeps a DocRef to it,
 * calls f.store and then reads f.doc(), f.state() and f.pastSize(). An edit puts a new document in
 * place of the old one and shares the cards, lanes, tags and connections it did not touch. So ==
 * on these references asks for the same object, not for equal contents, and the kept DocRef still
 * shows the plot as it was. Slots ending in _data supply the rows for the slot of the same name.
 */
#include "app/store/docedit.h"
#include "tests/support/storefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

// Five numbered cards, the third relabelled "#06"; a tag on the first; three connections
// touching c1 and one that does not.
const char *CARDS = R"([
    {"id":"c1","eventNo":"#01","title":"出会い","body":"港で","color":"teal","tagIds":["t1"],
     "x":10,"y":20,"w":300,"h":200,"mood":{"kept":true}},
    {"id":"c2","eventNo":"#02"},
    {"id":"c3","eventNo":"#06"},
    {"id":"c4","eventNo":"#04"},
    {"id":"c5","eventNo":"#05"}])";
// The order matters, as tests index into this list: k4 at index 3 is the one that stays when c1 is
// deleted. Members left out get defaults that the tests rely on: k1 has no type and is read as a
// directed main connection, while the reference k3 is read as undirected.
const char *CONNECTIONS = R"([
    {"id":"k1","from":"c1","to":"c2"},
    {"id":"k2","from":"c3","to":"c1","type":"branch","fromSide":"right"},
    {"id":"k3","from":"c1","to":"c4","type":"reference"},
    {"id":"k4","from":"c2","to":"c3"}])";
// t2 is archived, so its name counts as free when a tag is created by name, although its id can
// still be attached to a card.
const char *TAGS = R"([
    {"id":"t1","name":"澪","color":"blue","category":"character"},
    {"id":"t2","name":"灯台","category":"location","archivedAt":"2026-01-01T00:00:00.000Z"}])";

DocRef samplePlot()
{
    // The last argument is raw JSON text with its own leading comma. The number 6 collides with
    // the "#06" of c3 on purpose, which is what tells adding and duplicating apart in the
    // numbering test.
    return plotFrom(CARDS, CONNECTIONS, "[]", TAGS, R"(,"nextEventNo":6)");
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a _data slot before its
// namesake. No state is kept in members, so a test can be run alone or moved.
class tst_DocumentOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addCardOnNewPlot();
    void eventNumbersOfAddAndDuplicate_data();
    void eventNumbersOfAddAndDuplicate();
    void duplicateCopiesEverythingButIdLabelAndPlace();
    void deleteCardTakesItsConnections();
    void updateCardReplacesOnlyGivenMembers();
    void editorMergeKeys_data();
    void editorMergeKeys();

    void createTagOnCard_data();
    void createTagOnCard();
    void attachAndDetachTag();
    void updateTagShowsOnEveryCard();

    void addLane_data();
    void addLane();
    void deleteLaneLeavesCards();

    void addConnection_data();
    void addConnection();
    void existingConnectionTakesGivenSides();
    void reverseConnection_data();
    void reverseConnection();
    void updateAndDeleteConnection();

    void renameMergesWithinWindow();
    void replaceActiveDocIsOneUndoStep();
    void unknownIdentifiersRecordNothing();
};

// Positions are rounded to whole numbers with halves going up: 10.4 gives 10, -20.5 gives -20,
// -0.5 gives 0 and 99.5 gives 100. Rounding halves away from zero would give -21 for the second,
// so std::round is no substitute here.
void tst_DocumentOps::addCardOnNewPlot()
{
    StoreFixture f;
    f.load(newPlotDocument());
    const DocRef before = f.doc();
    const QString id = f.store.addCard(10.4, -20.5);
    QVERIFY(id.startsWith(u"card_"_s));
    QCOMPARE(f.state().selection, Selection::card(id));
    const CardRef card = f.doc()->cards.at(0);
    QCOMPARE(card->id, id);
    QCOMPARE(card->eventNo, u"#01"_s);
    QCOMPARE(card->x, 10.0);
    QCOMPARE(card->y, -20.0);
    QCOMPARE(card->w, 248.0);
    // A new card has a width but no height of its own, which is not the same as a height of zero.
    QVERIFY(!card->h);
    QCOMPARE(card->color, u"slate"_s);
    QVERIFY(card->title.isEmpty() && card->body.isEmpty() && card->tagIds.isEmpty());
    QCOMPARE(f.doc()->nextEventNo, 2.0);
    QCOMPARE(f.pastSize(), 1);
    // The undo entry is the former document object itself, not a copy of it.
    QVERIFY(f.tab()->past.back() == before);

    // The second card shows that the counter moved on to 2, and that adding a card leaves the
    // first card's object alone.
    f.store.addCard(-0.5, 99.5);
    QCOMPARE(f.doc()->cards.at(1)->eventNo, u"#02"_s);
    QCOMPARE(f.doc()->cards.at(1)->x, 0.0);
    QCOMPARE(f.doc()->cards.at(1)->y, 100.0);
    QVERIFY(f.doc()->cards.at(0) == card);
}

// Adding takes nextEventNo as it is, while duplicating counts up to the first label no card has.
// From 6 an added card becomes "#06" beside c3, and a duplicate passes over "#06" to "#07" and
// leaves 8 as the next number. Labels are padded to two digits but not cut, so 104 gives "#104".
void tst_DocumentOps::eventNumbersOfAddAndDuplicate_data()
{
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<double>("next");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("nextAfter");
    // The plot has #01, #02, #06, #04, #05 and nextEventNo 6.
    QTest::newRow("add takes nextEventNo even when in use") << false << 6.0 << u"#06"_s << 7.0;
    QTest::newRow("duplicate skips labels in use") << true << 6.0 << u"#07"_s << 8.0;
    QTest::newRow("duplicate from a free number") << true << 9.0 << u"#09"_s << 10.0;
    QTest::newRow("three digits") << false << 104.0 << u"#104"_s << 105.0;
}

void tst_DocumentOps::eventNumbersOfAddAndDuplicate()
{
    QFETCH(bool, duplicate);
    QFETCH(double, next);
    QFETCH(QString, label);
    QFETCH(double, nextAfter);

    StoreFixture f;
    // The counter is changed before loading, so it is part of the starting document and makes no
    // undo step.
    f.load(withDocument(samplePlot(), [&](PlotDocument &d) { d.nextEventNo = next; }));
    // duplicateCard returns an empty optional for an unknown card. It can be dereferenced here
    // because c2 is in the sample plot.
    const QString id = duplicate ? *f.store.duplicateCard(u"c2"_s) : f.store.addCard(0, 0);
    QCOMPARE(f.doc()->cards.find(id)->eventNo, label);
    QCOMPARE(f.doc()->nextEventNo, nextAfter);
}

// The copy goes to the end of the list, 28 to the right of and 28 below its source: c1 at 10, 20
// gives a card at 38, 48. c1 is used because it has text, a tag, a height and a member unknown to
// the model, so a member forgotten in copying would show.
void tst_DocumentOps::duplicateCopiesEverythingButIdLabelAndPlace()
{
    StoreFixture f;
    f.load(samplePlot());
    const DocRef before = f.doc();
    const std::optional<QString> id = f.store.duplicateCard(u"c1"_s);
    QVERIFY(id && *id != u"c1"_s);
    QCOMPARE(f.state().selection, Selection::card(*id));
    QCOMPARE(f.doc()->cards.size(), 6);
    const CardRef source = f.doc()->cards.at(0);
    const CardRef copy = f.doc()->cards.at(5);
    QVERIFY(source == before->cards.at(0));
    QCOMPARE(copy->id, *id);
    QCOMPARE(copy->x, 38.0);
    QCOMPARE(copy->y, 48.0);
    QCOMPARE(copy->title, source->title);
    QCOMPARE(copy->body, source->body);
    QCOMPARE(copy->color, source->color);
    QCOMPARE(copy->w, source->w);
    QCOMPARE(copy->h, source->h);
    QCOMPARE(copy->tagIds, source->tagIds);
    // "mood" is no member of a card, so it is kept in extras. Both the presence and the value are
    // checked, since losing such members would drop data the program does not understand.
    QVERIFY(copy->extras.find(u"mood")
            && *copy->extras.find(u"mood") == *source->extras.find(u"mood"));
    QCOMPARE(f.doc()->connections.size(), 4); // connections are not copied

    // Taking the tag off the copy must leave the source's tag list alone, which shows that the two
    // cards do not share one list.
    f.store.detachTag(*id, u"t1"_s);
    QVERIFY(f.doc()->cards.at(5)->tagIds.isEmpty());
    QCOMPARE(f.doc()->cards.at(0)->tagIds, QList<QString>{u"t1"_s});

    // An unknown source gives no id and no undo step.
    const qsizetype steps = f.pastSize();
    QVERIFY(!f.store.duplicateCard(u"nope"_s));
    QCOMPARE(f.pastSize(), steps);
}

// Connections go with the card whether it is their start or their end: k1 and k3 start at c1 and
// k2 ends there, so just k4 is left. Card and connections go in one step, so a single undo brings
// them all back.
void tst_DocumentOps::deleteCardTakesItsConnections()
{
    StoreFixture f;
    f.load(samplePlot());
    // The card is selected first, as the deletion must also clear a selection that would point to
    // a card no longer there.
    f.store.select(Selection::card(u"c1"_s));
    const DocRef before = f.doc();
    f.store.deleteCard(u"c1"_s);

    QCOMPARE(f.state().selection, Selection::none());
    QCOMPARE(f.pastSize(), 1);
    QCOMPARE(f.doc()->cards.size(), 4);
    QVERIFY(!f.doc()->cards.contains(u"c1"));
    QCOMPARE(f.doc()->connections.size(), 1);
    // The survivor moves from index 3 to index 0 but is still the same object. The same goes for
    // c2, now the first card.
    QVERIFY(f.doc()->connections.at(0) == before->connections.at(3));
    QVERIFY(f.doc()->cards.at(0) == before->cards.at(1));
    QVERIFY(f.doc()->tags.isSameAs(before->tags)); // tags stay

    // Undo returns the old card and connection objects at their old places, not newly built
    // equals.
    f.store.undo();
    QCOMPARE(f.doc()->cards.size(), 5);
    QCOMPARE(f.doc()->connections.size(), 4);
    QVERIFY(f.doc()->cards.at(0) == before->cards.at(0));
    QVERIFY(f.doc()->connections.at(1) == before->connections.at(1));
}

void tst_DocumentOps::updateCardReplacesOnlyGivenMembers()
{
    StoreFixture f;
    f.load(samplePlot());
    const DocRef before = f.doc();
    // Another card than the edited one is selected, to show that an update does not move the
    // selection.
    f.store.select(Selection::card(u"c2"_s));

    // The colour it already has: still a step, still dirty.
    f.store.updateCard(u"c1"_s, {.color = u"teal"_s});
    QCOMPARE(f.pastSize(), 1);
    QVERIFY(isDirty(*f.tab()));
    // The values are equal, but the card object is a new one. The store does not compare old and
    // new values before it records a step.
    QVERIFY(f.doc()->cards.at(0) != before->cards.at(0));

    // An empty optional for h counts as given and takes away the stored height of 200. Members
    // that are left out, such as body and x, keep their values.
    f.store.updateCard(u"c1"_s, {.title = u"別れ"_s, .h = std::optional<double>()});
    const CardRef card = f.doc()->cards.at(0);
    QCOMPARE(card->title, u"別れ"_s);
    QVERIFY(!card->h);
    QCOMPARE(card->body, u"港で"_s);
    QCOMPARE(card->x, 10.0);
    QVERIFY(card->extras.find(u"mood"));
    for (qsizetype i = 1; i < 5; ++i)
        QVERIFY(f.doc()->cards.at(i) == before->cards.at(i));
    QVERIFY(f.doc()->connections.isSameAs(before->connections));
    QVERIFY(f.doc()->lanes.isSameAs(before->lanes));
    QVERIFY(f.doc()->tags.isSameAs(before->tags));
    QCOMPARE(f.state().selection, Selection::card(u"c2"_s));
}

// A merge key is the field name, a hyphen and the card id. Edits under one key can join into one
// undo step, so the id keeps apart the same field of two cards.
void tst_DocumentOps::editorMergeKeys_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::newRow("event number") << u"eventNo"_s << u"eventNo-c1"_s;
    QTest::newRow("title") << u"title"_s << u"title-c1"_s;
    QTest::newRow("body") << u"body"_s << u"body-c1"_s;
}

void tst_DocumentOps::editorMergeKeys()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    // The helpers must build the same strings as the rows, because the calls below pass the row's
    // key directly.
    QCOMPARE(field == u"eventNo" ? MergeKeys::cardEventNo(u"c1")
             : field == u"title" ? MergeKeys::cardTitle(u"c1")
                                 : MergeKeys::cardBody(u"c1"),
             key);

    // Typing a word into the field, keystroke by keystroke, for a minute: one step.
    StoreFixture f;
    f.load(samplePlot());
    QString text;
    for (int i = 0; i < 60; ++i) {
        text += u'字';
        // The changes are built afresh for each keystroke with a single member set, so the other
        // members of the card are not written.
        CardChanges changes;
        (field == u"eventNo" ? changes.eventNo
         : field == u"title" ? changes.title
                             : changes.body)
            = text;
        f.store.updateCard(u"c1"_s, changes, key);
        // One second is below the 1200 ms merge window. The window runs from the latest edit, not
        // from the first, which is why 60 keystrokes over about a minute still make one step.
        f.time.advance(1000);
    }
    QCOMPARE(f.pastSize(), 1);
    // Switching to another field starts a new step at once.
    f.store.updateCard(u"c1"_s, {.body = u"x"_s}, field == u"body" ? u"title-c1"_s : u"body-c1"_s);
    QCOMPARE(f.pastSize(), 2);
}

// A name is trimmed, ideographic spaces included, and then compared exactly with the tags that are
// not archived. A match is attached; otherwise a tag is made. "Mio" does not match the "mio" added
// in the test, and a name with nothing left after trimming gives no tag.
void tst_DocumentOps::createTagOnCard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // the tag on the card: an id, "new", or "" for none
    QTest::newRow("existing name attaches it") << u"澪"_s << u"t1"_s;
    QTest::newRow("trimmed with ideographic spaces") << u"\u3000澪 \u3000"_s << u"t1"_s;
    QTest::newRow("archived tag is not reused") << u"灯台"_s << u"new"_s;
    QTest::newRow("letter case counts") << u"Mio"_s << u"new"_s;
    QTest::newRow("white space only") << u" \u3000\t"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_DocumentOps::createTagOnCard()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    StoreFixture f;
    f.load(withDocument(samplePlot(), [](PlotDocument &d) {
        // This tag differs from the row's "Mio" in letter case alone.
        d.tags = d.tags.appended(std::make_shared<const Tag>(
            Tag{.id = u"t3"_s, .name = u"mio"_s, .color = u"red"_s, .category = u"custom"_s}));
    }));
    const DocRef before = f.doc();
    const std::optional<QString> id
        = f.store.createTagOnCard(u"c2"_s, name, u"green"_s, u"emotion"_s);

    // An empty name leaves the very same document in place, so there is nothing to undo.
    if (expected.isEmpty()) {
        QVERIFY(!id);
        QVERIFY(f.doc() == before);
        QCOMPARE(f.pastSize(), 0);
        return;
    }
    QVERIFY(id);
    // Creating the tag and putting it on the card is one step, so undo cannot leave a new tag
    // behind that no card uses.
    QCOMPARE(f.pastSize(), 1);
    QCOMPARE(f.doc()->cards.at(1)->tagIds, QList<QString>{*id});
    // For an existing tag the colour and category passed in are ignored: t1 stays as it is and the
    // tag list is not rebuilt.
    if (expected != u"new") {
        QCOMPARE(*id, expected);
        QVERIFY(f.doc()->tags.isSameAs(before->tags));
        return;
    }
    QCOMPARE(f.doc()->tags.size(), before->tags.size() + 1);
    const TagRef tag = f.doc()->tags.at(f.doc()->tags.size() - 1);
    QCOMPARE(tag->id, *id);
    QVERIFY(id->startsWith(u"tag_"_s));
    QCOMPARE(tag->name, trimText(name));
    QCOMPARE(tag->color, u"green"_s);
    QCOMPARE(tag->category, u"emotion"_s);
    // The time comes from the fixture's clock, which stands still unless a test advances it, so
    // the text can be compared exactly.
    QCOMPARE(tag->createdAt, isoUtcText(QDateTime::fromMSecsSinceEpoch(f.time.now(), Qt::UTC)));
    QVERIFY(!tag->archivedAt);
    for (qsizetype i = 0; i < before->tags.size(); ++i)
        QVERIFY(f.doc()->tags.at(i) == before->tags.at(i));
}

// The count of undo steps runs through the whole test. Attaching a tag the card already has
// records a step but adds no second id, attaching t2 makes two, detaching t1 makes three, and an
// id not among the plot's tags adds none.
void tst_DocumentOps::attachAndDetachTag()
{
    StoreFixture f;
    f.load(samplePlot());
    const DocRef before = f.doc();

    f.store.attachTag(u"c1"_s, u"t1"_s); // already there
    QCOMPARE(f.pastSize(), 1);
    QCOMPARE(f.doc()->cards.at(0)->tagIds, QList<QString>{u"t1"_s});

    // t2 is archived and is attached all the same. New ids go to the end of the list.
    f.store.attachTag(u"c1"_s, u"t2"_s);
    QCOMPARE(f.doc()->cards.at(0)->tagIds, (QList<QString>{u"t1"_s, u"t2"_s}));

    f.store.detachTag(u"c1"_s, u"t1"_s);
    QCOMPARE(f.doc()->cards.at(0)->tagIds, QList<QString>{u"t2"_s});
    QVERIFY(f.doc()->tags.isSameAs(before->tags)); // detaching never removes the tag

    // Tags of another plot are not attached.
    f.store.attachTag(u"c1"_s, u"tag_elsewhere"_s);
    QCOMPARE(f.pastSize(), 3);
}

// Cards hold tag ids and not the tags, so a renamed tag shows on them without any card being
// rewritten. The colour is not given and stays blue.
void tst_DocumentOps::updateTagShowsOnEveryCard()
{
    StoreFixture f;
    f.load(samplePlot());
    const DocRef before = f.doc();
    f.store.updateTag(u"t1"_s, {.name = u"みお"_s, .category = u"role"_s});
    const TagRef tag = f.doc()->tags.at(0);
    QCOMPARE(tag->name, u"みお"_s);
    QCOMPARE(tag->category, u"role"_s);
    QCOMPARE(tag->color, u"blue"_s);
    QVERIFY(f.doc()->tags.at(1) == before->tags.at(1));
    QVERIFY(f.doc()->cards.isSameAs(before->cards));
}

// A new lane starts at the smallest x of the others and 24 below the lowest bottom edge. In the
// second row that is 400 + 200 + 24 = 624. In the third the first lane reaches lower, so 0 + 1000
// + 24 = 1024. With no lanes it starts at 0, 0, without the gap.
void tst_DocumentOps::addLane_data()
{
    QTest::addColumn<QString>("lanes");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QString>("title");
    QTest::newRow("first lane") << u"[]"_s << QPointF(0, 0) << u"レーン 1"_s;
    QTest::newRow("under the others, at the leftmost edge")
        << uR"([{"id":"l1","x":40,"y":0,"h":300},{"id":"l2","x":0,"y":400,"h":200}])"_s
        << QPointF(0, 624) << u"レーン 3"_s;
    QTest::newRow("a tall lane higher up reaches lowest")
        << uR"([{"id":"l1","x":-50,"y":0,"h":1000},{"id":"l2","x":10,"y":400,"h":200}])"_s
        << QPointF(-50, 1024) << u"レーン 3"_s;
}

void tst_DocumentOps::addLane()
{
    QFETCH(QString, lanes);
    QFETCH(QPointF, at);
    QFETCH(QString, title);

    StoreFixture f;
    // The temporary from toUtf8() lives until the end of the full expression, so the pointer is
    // valid while plotFrom reads it. Keeping that pointer in a variable first would leave it
    // dangling.
    f.load(plotFrom("[]", "[]", lanes.toUtf8().constData()));
    const DocRef before = f.doc();
    const QString id = f.store.addLane();
    QVERIFY(id.startsWith(u"lane_"_s));
    QCOMPARE(f.state().selection, Selection::lane(id));
    const LaneRef lane = f.doc()->lanes.at(f.doc()->lanes.size() - 1);
    QCOMPARE(lane->id, id);
    QCOMPARE(QPointF(lane->x, lane->y), at);
    QCOMPARE(lane->w, 1800.0);
    QCOMPARE(lane->h, 300.0);
    QCOMPARE(lane->title, title);
    for (qsizetype i = 0; i < before->lanes.size(); ++i)
        QVERIFY(f.doc()->lanes.at(i) == before->lanes.at(i));
}

// Deleting a lane removes the lane and clears the selection, and the card list stays the same
// object. Undo puts the lane back at its old index.
void tst_DocumentOps::deleteLaneLeavesCards()
{
    StoreFixture f;
    f.load(plotFrom(R"([{"id":"c1","x":100,"y":100}])", "[]",
                    R"([{"id":"l1","x":0,"y":0},{"id":"l2","x":0,"y":400}])"));
    const DocRef before = f.doc();
    f.store.select(Selection::lane(u"l1"_s));
    f.store.deleteLane(u"l1"_s);
    QCOMPARE(f.state().selection, Selection::none());
    QCOMPARE(f.doc()->lanes.size(), 1);
    QVERIFY(f.doc()->lanes.at(0) == before->lanes.at(1));
    QVERIFY(f.doc()->cards.isSameAs(before->cards));

    f.store.undo();
    QCOMPARE(f.doc()->lanes.size(), 2);
    QVERIFY(f.doc()->lanes.at(0) == before->lanes.at(0));

    // The next lane's name counts the lanes there are now.
    f.store.deleteLane(u"l2"_s);
    // Just l1 is left, so the new lane is number 1 + 1 = 2. The number is a count, not a running
    // counter, and titles can therefore repeat.
    f.store.addLane();
    QCOMPARE(f.doc()->lanes.at(1)->title, u"レーン 2"_s);
}

// An existing connection is used when start, end and type all match. The start and end are
// compared in order, so c2 to c1 is not the same as c1 to c2. Two connections match c2 to c3, and
// the first in the list, k4, is taken.
void tst_DocumentOps::addConnection_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("directed");
    QTest::addColumn<QString>("expected"); // an existing id, "new", or "" for none
    QTest::newRow("same pair and type") << u"c1"_s << u"c2"_s << u"main"_s << false << u"k1"_s;
    QTest::newRow("first such in order") << u"c2"_s << u"c3"_s << u"main"_s << true << u"k4"_s;
    QTest::newRow("swapped cards") << u"c2"_s << u"c1"_s << u"main"_s << true << u"new"_s;
    QTest::newRow("another type") << u"c1"_s << u"c2"_s << u"if"_s << true << u"new"_s;
    QTest::newRow("reference, undirected")
        << u"c4"_s << u"c5"_s << u"reference"_s << false << u"new"_s;
    QTest::newRow("card to itself") << u"c1"_s << u"c1"_s << u"main"_s << true << QString();
}

void tst_DocumentOps::addConnection()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, type);
    QFETCH(bool, directed);
    QFETCH(QString, expected);

    StoreFixture f;
    f.load(plotFrom(CARDS, R"([{"id":"k1","from":"c1","to":"c2"},
                               {"id":"k4","from":"c2","to":"c3"},
                               {"id":"k5","from":"c2","to":"c3"}])"));
    const DocRef before = f.doc();
    // With c5 selected beforehand, the row that connects a card to itself can show that a refused
    // call leaves the selection alone.
    f.store.select(Selection::card(u"c5"_s));
    const std::optional<QString> id
        = f.store.addConnection(from, to, *connectionTypeFromName(type), directed);

    if (expected.isEmpty()) {
        QVERIFY(!id);
        QVERIFY(f.doc() == before);
        QCOMPARE(f.state().selection, Selection::card(u"c5"_s));
        return;
    }
    QVERIFY(id);
    // The connection is selected whether it was found or made. The selection is not part of the
    // document, so selecting makes no undo step.
    QCOMPARE(f.state().selection, Selection::conn(*id));
    if (expected != u"new") {
        // Nothing added, nothing recorded, and the given direction is not applied.
        QCOMPARE(*id, expected);
        QVERIFY(f.doc() == before);
        QCOMPARE(f.pastSize(), 0);
        return;
    }
    QCOMPARE(f.pastSize(), 1);
    QCOMPARE(f.doc()->connections.size(), 4);
    const ConnectionRef c = f.doc()->connections.at(3);
    QVERIFY(id->startsWith(u"conn_"_s));
    QCOMPARE(c->id, *id);
    QCOMPARE(c->from, from);
    QCOMPARE(c->to, to);
    QCOMPARE(connectionTypeName(c->type), type);
    QCOMPARE(c->directed, directed);
    QVERIFY(!c->disabled);
    QVERIFY(!c->fromSide && !c->toSide);
}

// Sides passed for a connection that exists are written to it, and this is a step. The direction
// passed along is ignored: false is given, yet k1 stays directed.
void tst_DocumentOps::existingConnectionTakesGivenSides()
{
    StoreFixture f;
    f.load(samplePlot());
    const ConnectionSides sides{CardSide::Bottom, CardSide::Top};

    std::optional<QString> id
        = f.store.addConnection(u"c1"_s, u"c2"_s, ConnectionType::Main, false, sides);
    QCOMPARE(*id, u"k1"_s);
    QCOMPARE(f.pastSize(), 1);
    const ConnectionRef c = f.doc()->connections.at(0);
    QCOMPARE(c->fromSide, CardSide::Bottom);
    QCOMPARE(c->toSide, CardSide::Top);
    QVERIFY(c->directed);
    QCOMPARE(f.state().selection, Selection::conn(u"k1"_s));

    // A new connection may have a side at one end alone; the other end stays without one instead
    // of getting a default.
    id = f.store.addConnection(u"c5"_s, u"c4"_s, ConnectionType::If, true,
                               ConnectionSides{CardSide::Left, {}});
    const ConnectionRef added = f.doc()->connections.find(*id);
    QCOMPARE(added->fromSide, CardSide::Left);
    QVERIFY(!added->toSide);
}

// Each side moves with its card. k2 runs from the right side of c3 to c1, so reversed it runs from
// c1, with no side, to the right side of c3.
void tst_DocumentOps::reverseConnection_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("expected"); // from, to, fromSide, toSide
    QTest::newRow("one side moves, absent stays absent")
        << u"k2"_s << QStringList{u"c1"_s, u"c3"_s, QString(), u"right"_s};
    QTest::newRow("undirected too") << u"k3"_s << QStringList{u"c4"_s, u"c1"_s, {}, {}};
}

void tst_DocumentOps::reverseConnection()
{
    QFETCH(QString, id);
    QFETCH(QStringList, expected);
    StoreFixture f;
    f.load(samplePlot());
    f.store.reverseConnection(id);
    const ConnectionRef c = f.doc()->connections.find(id);
    // An absent side becomes an empty string, so ends and sides fit into one list that is compared
    // at once.
    const auto side = [](std::optional<CardSide> s) {
        return s ? cardSideName(*s).toString() : QString();
    };
    QCOMPARE((QStringList{c->from, c->to, side(c->fromSide), side(c->toSide)}), expected);
    QCOMPARE(f.pastSize(), 1);
}

// k3 is an undirected reference. Made into a main connection it stays undirected, although a main
// connection read from JSON without a direction, such as k1, is directed.
void tst_DocumentOps::updateAndDeleteConnection()
{
    StoreFixture f;
    f.load(samplePlot());
    const DocRef before = f.doc();
    f.store.updateConnection(u"k3"_s, {.type = ConnectionType::Main, .disabled = true});
    const ConnectionRef c = f.doc()->connections.at(2);
    QCOMPARE(c->type, ConnectionType::Main);
    QVERIFY(!c->directed); // changing the type leaves the direction
    QVERIFY(c->disabled);
    QVERIFY(f.doc()->connections.at(0) == before->connections.at(0));

    f.store.select(Selection::conn(u"k3"_s));
    f.store.deleteConnection(u"k3"_s);
    QCOMPARE(f.state().selection, Selection::none());
    QCOMPARE(f.doc()->connections.size(), 3);
    QVERIFY(!f.doc()->connections.contains(u"k3"));
    QVERIFY(f.doc()->cards.isSameAs(before->cards));
}

// Renames join while less than 1200 ms have passed since the last one: 1199 ms still merges, 1200
// ms starts a new step. The first undo therefore goes back to the second title, and the next
// passes over the first title to the one the plot began with.
void tst_DocumentOps::renameMergesWithinWindow()
{
    StoreFixture f;
    f.store.renamePlot(u"潮"_s);
    f.time.advance(1199);
    f.store.renamePlot(u"潮騒"_s);
    QCOMPARE(f.pastSize(), 1);
    f.time.advance(1200);
    f.store.renamePlot(u""_s); // the text as given, even empty
    QCOMPARE(f.pastSize(), 2);
    QCOMPARE(f.doc()->title, QString());
    f.store.undo();
    QCOMPARE(f.doc()->title, u"潮騒"_s);
    f.store.undo();
    QCOMPARE(f.doc()->title, u"プロット 1"_s);
}

// The document handed in becomes the active one as it is, without a copy, which is what lets a
// second call with the same object be seen as no change.
void tst_DocumentOps::replaceActiveDocIsOneUndoStep()
{
    StoreFixture f;
    const DocRef empty = f.doc();
    const DocRef sample = samplePlot();
    f.store.replaceActiveDoc(sample);
    QVERIFY(f.doc() == sample);
    QVERIFY(isDirty(*f.tab()));
    QCOMPARE(f.pastSize(), 1);
    f.store.replaceActiveDoc(sample); // the same object: nothing
    QCOMPARE(f.pastSize(), 1);
    f.store.undo();
    QCOMPARE(f.doc()->title, empty->title);
    QVERIFY(f.doc()->cards.isEmpty());
}

// The whole state reference must be unchanged at the end, so the calls may not touch the
// selection, the history or the document. For createTagOnCard this also means that an unknown card
// leaves no new tag in the plot.
void tst_DocumentOps::unknownIdentifiersRecordNothing()
{
    StoreFixture f;
    f.load(samplePlot());
    f.store.select(Selection::card(u"c1"_s));
    const StateRef before = f.store.getState();
    f.store.updateCard(u"x"_s, {.title = u"a"_s});
    f.store.deleteCard(u"x"_s);
    f.store.attachTag(u"x"_s, u"t1"_s);
    f.store.detachTag(u"x"_s, u"t1"_s);
    QVERIFY(!f.store.createTagOnCard(u"x"_s, u"新"_s, u"gray"_s, u"custom"_s));
    f.store.updateTag(u"x"_s, {.name = u"a"_s});
    f.store.updateLane(u"x"_s, {.title = u"a"_s});
    f.store.deleteLane(u"x"_s);
    f.store.updateConnection(u"x"_s, {.disabled = true});
    f.store.reverseConnection(u"x"_s);
    f.store.deleteConnection(u"x"_s);
    QVERIFY(f.store.getState() == before);
}

// The guiless main needs no display. The .moc file is included because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DocumentOps)
#include "tst_documentops.moc"
