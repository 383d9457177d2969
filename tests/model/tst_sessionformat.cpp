/*
 * Checks the text form of a saved session: reading it, writing it back, and what happens to
 * damaged input. Golden files cover the normal path, in which readSessionText gives a SessionRead,
 * contentOf turns it into a SessionContent and writeSessionText makes the text again. The other
 * tests separate text that is refused as a whole from single members that merely count as missing.
 * The last one checks that a plot at the nesting limit survives being placed inside a session.
 */
#include "app/model/jsonreader.h"
#include "app/model/plot.h"
#include "app/model/sessionformat.h"
#include "modeltest.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// What the store would write back for a session it has just read: the entries that read.
SessionContent contentOf(const SessionRead &read)
{
    SessionContent content;
    content.theme = read.theme.value_or(u"day"_s);
    content.lightStrength = read.lightStrength.value_or(72);
    // The index is copied as it stands, although entries without a copy are dropped below. In the
    // golden session the dropped entry is at 2, after the active one at 1, so the index still
    // points at the same tab.
    content.activeIndex = read.activeIndex;
    for (const SessionEntry &entry : read.entries) {
        if (entry.copy)
            content.entries.push_back(entry);
    }
    return content;
}

} // namespace

class tst_SessionFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsGoldenText();
    void writesGoldenText();
    void ignoredWhole_data();
    void ignoredWhole();
    void membersOfTheWrongTypeAreMissing();
    void plotAtTheDepthLimitComesBack();
};

void tst_SessionFormat::readsGoldenText()
{
    const std::optional<SessionRead> read = readSessionText(readTestData(u"session.json"_s));
    // The checks below dereference the optional, so the test has to stop here when nothing was
    // read.
    QVERIFY(read);
    QCOMPARE(read->theme, u"evening"_s);
    QCOMPARE(read->lightStrength, 40.5);
    QCOMPARE(read->activeIndex, 1.0);
    QCOMPARE(read->entries.size(), size_t(4)); // the number is no entry

    const SessionEntry &file = read->entries[0];
    QCOMPARE(file.filePath, u"C:\\plots\\旅.kasumiba"_s);
    QVERIFY(!file.dirty);
    QVERIFY(file.copy);
    // The copy is normalised like any plot.
    QCOMPARE(file.copy->cards[0]->tagIds, QList<QString>{u"t1"_s});
    QCOMPARE(file.copy->cards[1]->w, CARD_MAX_WIDTH);
    QCOMPARE(file.copy->connections[0]->type, ConnectionType::Reference);
    QVERIFY(!file.copy->connections[0]->directed);
    QVERIFY(!file.copy->connections[0]->fromSide);
    QCOMPARE(file.copy->tags[0]->name, u"澪"_s);
    // The limits are compared by constant, so a changed limit moves the expectation along with it.
    QCOMPARE(file.copy->view, (ViewState{-20.5, 3, ZOOM_MAX}));

    QVERIFY(!read->entries[1].filePath);
    QVERIFY(read->entries[1].dirty);
    QCOMPARE(read->entries[1].copy->title, QString());

    // An entry whose plot did not read is kept with its path and no copy, so a caller still learns
    // which file the tab had.
    QCOMPARE(read->entries[2].filePath, u"C:\\plots\\broken.kasumiba"_s);
    QVERIFY(!read->entries[2].copy);

    // An empty path names no file; any truthy value marks the tab dirty.
    QVERIFY(!read->entries[3].filePath);
    QVERIFY(read->entries[3].dirty);
    QVERIFY(read->entries[3].copy);
}

void tst_SessionFormat::writesGoldenText()
{
    const std::optional<SessionRead> read = readSessionText(readTestData(u"session.json"_s));
    QVERIFY(read);
    // The input and the expected text are separate files, since reading normalises the plots and
    // contentOf leaves out the entry without a copy.
    const QString written = writeSessionText(contentOf(*read));
    QCOMPARE(written, readTestData(u"session.expected.json"_s));
    // What was written reads back to the same text.
    const std::optional<SessionRead> again = readSessionText(written);
    QVERIFY(again);
    QCOMPARE(writeSessionText(contentOf(*again)), written);
}

void tst_SessionFormat::ignoredWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("not JSON") << u"{\"tabs\":["_s;
    // A leading byte-order mark is not skipped; it makes the whole text unreadable.
    QTest::newRow("byte-order mark") << u"\uFEFF{\"tabs\":[]}"_s;
    QTest::newRow("empty text") << QString();
    QTest::newRow("not an object") << u"[]"_s;
    // A valid lightStrength does not rescue the session when tabs has the wrong type. Leaving tabs
    // out altogether is accepted, as the {} case in the next test shows.
    QTest::newRow("tabs not a list") << uR"({"tabs":{},"lightStrength":10})"_s;
}

void tst_SessionFormat::ignoredWhole()
{
    QFETCH(QString, text);
    QVERIFY(!readSessionText(text));
}

void tst_SessionFormat::membersOfTheWrongTypeAreMissing()
{
    // Nothing is converted between types: "50" is no light strength and "2" is no index, which
    // then falls back to 0. Only dirty goes by truthiness, and an empty string counts as false.
    // The tab itself is an object, so it stays as an entry.
    const std::optional<SessionRead> read = readSessionText(
        uR"({"theme":5,"lightStrength":"50","activeIndex":"2","tabs":[{"filePath":3,"dirty":"","doc":7}]})"_s);
    QVERIFY(read);
    QVERIFY(!read->theme);
    QVERIFY(!read->lightStrength);
    QCOMPARE(read->activeIndex, 0.0);
    QCOMPARE(read->entries.size(), size_t(1));
    QVERIFY(!read->entries[0].filePath);
    QVERIFY(!read->entries[0].dirty);
    QVERIFY(!read->entries[0].copy);

    const std::optional<SessionRead> bare = readSessionText(u"{}"_s);
    QVERIFY(bare);
    QVERIFY(bare->entries.empty());
}

// A plot nested as deep as a plot file may be is still a plot inside the session's own levels.
void tst_SessionFormat::plotAtTheDepthLimitComesBack()
{
    // The pair of checks proves that this depth is exactly the limit: one level more is refused.
    const PlotResult deepest = parsePlot(nestedPlotText(JSON_MAX_DEPTH));
    QVERIFY(deepest.ok());
    QVERIFY(!parsePlot(nestedPlotText(JSON_MAX_DEPTH + 1)).ok());

    SessionContent content;
    content.theme = u"day"_s;
    content.entries.push_back(SessionEntry{std::nullopt, true, deepest.doc});
    // Inside the session the plot sits below further levels, so the reader must allow more depth
    // in total than parsePlot allows for a plot alone.
    const std::optional<SessionRead> read = readSessionText(writeSessionText(content));
    QVERIFY(read);
    QCOMPARE(read->entries.size(), size_t(1));
    QVERIFY(read->entries[0].copy);
    // Comparing the serialised texts covers the whole plot, down to its deepest level.
    QCOMPARE(serializePlot(*read->entries[0].copy), serializePlot(*deepest.doc));
}

QTEST_GUILESS_MAIN(tst_SessionFormat)
#include "tst_sessionformat.moc"
