/*
 * Pins down the content of the sample plot and its behaviour in the file format. The expected
 * counts, ids and positions are written out, so a change to the sample has to be repeated here.
 * The sample must also pass through serializePlot and parsePlot unchanged, and two builds must
 * differ in the plot id but not in the ids of their cards.
 */
#include "app/model/plot.h"
#include "app/model/sample.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

class tst_Sample : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void content();
    void passesNormalisationUnchanged();
    void eachBuildIsNew();
};

void tst_Sample::content()
{
    const DocRef doc = buildSamplePlot();
    QCOMPARE(doc->title, u"サンプル：潮騒の手紙"_s);
    QCOMPARE(doc->tags.size(), 8);
    QCOMPARE(doc->lanes.size(), 3);
    QCOMPARE(doc->cards.size(), 10);
    QCOMPARE(doc->connections.size(), 11);
    // One past the ten cards; the same value is expected again after writing and reading.
    QCOMPARE(doc->nextEventNo, 11.0);
    // The outer parentheses keep the macro from splitting its arguments at the commas in the
    // braces.
    QCOMPARE(doc->view, (ViewState{60, 40, 0.8}));
    QCOMPARE(doc->lanes[0]->title, u"第1幕\u3000出会い"_s);
    QCOMPARE(doc->lanes[2]->y, 708.0);

    QStringList order;
    for (const CardRef &c : doc->cards) {
        order << c->id;
        QCOMPARE(c->w, 248.0);
        QVERIFY(!c->h);
        for (const QString &t : c->tagIds)
            QVERIFY(doc->tags.contains(t));
    }
    QCOMPARE(order, (QStringList{u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s, u"c5"_s, u"c6"_s, u"c6a"_s,
                                 u"c7"_s, u"c8"_s, u"c9"_s}));
    const CardRef c9 = doc->cards.find(u"c9");
    QCOMPARE(c9->tagIds.size(), 6);
    QVERIFY(c9->body.endsWith(u"行を続けます。"_s));
    // c6a is the seventh card and carries #07, so an event number does not have to match the digit
    // in the id.
    QCOMPARE(doc->cards.find(u"c6a")->eventNo, u"#07"_s);

    for (const TagRef &t : doc->tags)
        QCOMPARE(t->createdAt, u"2026-11-27T00:00:00.000Z"_s);
    for (const ConnectionRef &e : doc->connections)
        QVERIFY(!e->fromSide && !e->toSide);
    const ConnectionRef e4 = doc->connections.find(u"e4");
    QCOMPARE(e4->type, ConnectionType::Reference);
    QVERIFY(!e4->directed);
    QVERIFY(doc->connections.find(u"e10")->directed);
    QVERIFY(doc->connections.find(u"e11")->disabled);
    QCOMPARE(doc->connections.find(u"e6")->type, ConnectionType::If);
    QCOMPARE(doc->connections.find(u"e7")->type, ConnectionType::Branch);
}

void tst_Sample::passesNormalisationUnchanged()
{
    const DocRef doc = buildSamplePlot();
    const QString text = serializePlot(*doc);
    QVERIFY(
        text.startsWith(u"{\n  \"format\": \"kasumiba-plot\",\n  \"version\": 1,\n  \"id\": "_s));
    const PlotResult again = parsePlot(text);
    QVERIFY(again.ok());
    // If reading corrected or filled in anything in the sample, this second text would differ from
    // the first.
    QCOMPARE(serializePlot(*again.doc), text);
    QCOMPARE(again.doc->nextEventNo, 11.0);
}

void tst_Sample::eachBuildIsNew()
{
    const DocRef a = buildSamplePlot();
    const DocRef b = buildSamplePlot();
    QVERIFY(a->id != b->id);
    for (qsizetype i = 0; i < a->cards.size(); ++i)
        QCOMPARE(a->cards[i]->id, b->cards[i]->id);
    QCOMPARE(a->connections[10]->id, b->connections[10]->id);
}

QTEST_GUILESS_MAIN(tst_Sample)
#include "tst_sample.moc"
