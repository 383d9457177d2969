/*
 * Takes plots through parsePlot and serializePlot and checks the text that comes out, either
 * against an expected file or by searching it for single members. A parse result is checked with
 * ok() before its doc is dereferenced, because the later steps need a document. Documents and
 * cards are edited through copies, so the parsed original stays available for comparison. Two
 * further tests cover event number labels and generated ids.
 */
#include "app/model/plot.h"
#include "app/model/sample.h"
#include "modeltest.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

class tst_PlotFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenText();
    void newPlotText();
    void roundTripIsStable_data();
    void roundTripIsStable();
    void editingKeepsUnknownMembersInPlace();
    void writerGuardsVersionAndSides();
    void formatEventNo_data();
    void formatEventNo();
    void identifiers();
};

void tst_PlotFormat::goldenText()
{
    const PlotResult plot = parsePlot(readTestData(u"unknown-members.kasumiba"_s));
    QVERIFY(plot.ok());
    QCOMPARE(serializePlot(*plot.doc), readTestData(u"unknown-members.expected.kasumiba"_s));
}

void tst_PlotFormat::newPlotText()
{
    const DocRef fresh = newPlotDocument();
    QVERIFY(fresh->id.startsWith(u"plot_"_s));
    // The generated id cannot match a stored file, so a copy gets a fixed id before it is written.
    PlotDocument fixed = *fresh;
    fixed.id = u"plot_fixed"_s;
    QCOMPARE(serializePlot(fixed), readTestData(u"new-plot.expected.kasumiba"_s));
    QCOMPARE(newPlotDocument(u"題"_s)->title, u"題"_s);
}

void tst_PlotFormat::roundTripIsStable_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown members") << readTestData(u"unknown-members.kasumiba"_s);
    QTest::newRow("sample") << serializePlot(*buildSamplePlot());
}

// Writing what was read and reading it again changes nothing.
void tst_PlotFormat::roundTripIsStable()
{
    QFETCH(QString, text);
    const PlotResult first = parsePlot(text);
    QVERIFY(first.ok());
    // The input may be laid out differently from what the writer produces, so the comparison
    // starts from the first written text, not from the input.
    const QString written = serializePlot(*first.doc);
    const PlotResult second = parsePlot(written);
    QVERIFY(second.ok());
    QCOMPARE(serializePlot(*second.doc), written);
    QVERIFY(!written.endsWith(u'\n'));
    QVERIFY(!written.contains(u'\r'));
}

void tst_PlotFormat::editingKeepsUnknownMembersInPlace()
{
    const PlotResult plot = parsePlot(readTestData(u"unknown-members.kasumiba"_s));
    QVERIFY(plot.ok());
    Card card = *plot.doc->cards[0];
    card.title = u"新しい題"_s;
    PlotDocument doc = *plot.doc;
    // replaced returns a new list and leaves the parsed one as it was; the next check shows that
    // the second card is still the same shared record.
    doc.cards = doc.cards.replaced(0, std::make_shared<const Card>(card));
    QVERIFY(doc.cards[1] == plot.doc->cards[1]);

    const QString text = serializePlot(doc);
    const qsizetype mood = text.indexOf(u"\"mood\": \"雨\""_s);
    const qsizetype extra = text.indexOf(u"\"deep\": true"_s);
    const qsizetype title = text.indexOf(u"\"title\": \"新しい題\""_s);
    // indexOf gives -1 for a missing text, so mood > 0 and the rising chain prove that all three
    // were found and that the unknown members still stand before the edited title.
    QVERIFY(mood > 0 && extra > mood && title > extra);
    QVERIFY(text.contains(u"\"app\": {"_s));
    QVERIFY(text.contains(u"\"weight\": 0.5"_s));
    QVERIFY(text.contains(u"\"icon\": \"★\""_s));
    QVERIFY(text.contains(u"\"note\": \"x\""_s));
    QVERIFY(!text.contains(u"rotation"_s)); // the view keeps only its own three members
}

void tst_PlotFormat::writerGuardsVersionAndSides()
{
    PlotDocument doc = *newPlotDocument();
    // A version below 1 must come out as 1.
    doc.version = 0.5;
    auto a = std::make_shared<Card>();
    a->id = u"a"_s;
    auto b = std::make_shared<Card>();
    b->id = u"b"_s;
    b->h = 200;
    auto conn = std::make_shared<Connection>();
    conn->id = u"e"_s;
    conn->from = u"a"_s;
    conn->to = u"b"_s;
    // Only this side is set: an unset side is left out of the text, while an unset height, as on
    // card a, is written as null.
    conn->toSide = CardSide::Left;
    doc.cards = RecordList<Card>{a, b};
    doc.connections = RecordList<Connection>{conn};
    const QString text = serializePlot(doc);
    QVERIFY(text.contains(u"\"version\": 1,"_s));
    QVERIFY(text.contains(u"\"h\": null"_s));
    QVERIFY(text.contains(u"\"h\": 200"_s));
    QVERIFY(text.contains(u"\"toSide\": \"left\""_s));
    QVERIFY(!text.contains(u"fromSide"_s));
}

void tst_PlotFormat::formatEventNo_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("label");
    // Two digits are the minimum, not a limit: 7 is padded to #07, and 100 keeps all three.
    QTest::newRow("zero") << qint64(0) << u"#00"_s;
    QTest::newRow("one digit") << qint64(7) << u"#07"_s;
    QTest::newRow("two digits") << qint64(12) << u"#12"_s;
    QTest::newRow("three digits") << qint64(100) << u"#100"_s;
    QTest::newRow("many digits") << qint64(1234567) << u"#1234567"_s;
}

void tst_PlotFormat::formatEventNo()
{
    QFETCH(qint64, n);
    QFETCH(QString, label);
    // Qualified because the plain name would find the test slot of the same name, which takes no
    // arguments.
    QCOMPARE(Kasumiba::formatEventNo(n), label);
}

void tst_PlotFormat::identifiers()
{
    static const QRegularExpression shape(u"^card_[0-9a-z]{14,}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = makeId(u"card");
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 2000 means that no id came twice.
    QCOMPARE(seen.size(), 2000);
}

QTEST_GUILESS_MAIN(tst_PlotFormat)
#include "tst_plotformat.moc"
