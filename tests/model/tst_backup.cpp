/*
 * Checks how several plots are packed into one backup text and taken out again. Reading is tested
 * from hand-written bundles, which are either refused whole with one message or give a list of
 * documents. Writing is tested against a golden text, and both directions together by writing
 * plots, reading them back and comparing their serialized form. The plots inside go through the
 * same rules as plot files, so their errors and normalisation show up here too.
 */
#include "app/model/backup.h"
#include "app/model/jsonreader.h"
#include "app/model/plot.h"
#include "app/model/sample.h"
#include "modeltest.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// An empty plot that the reader accepts. It fills bundles that should work, and stands alone as a
// valid file of the wrong kind.
const QString PLOT = u"{\"format\":\"kasumiba-plot\",\"cards\":[],\"connections\":[]}"_s;

// Both arguments are pasted in as raw JSON, so a caller can pass a string, an object or an
// oversized number where the format expects something else.
QString bundleText(const QString &plots, const QString &version = u"1"_s)
{
    return u"{\"format\":\"kasumiba-backup\",\"version\":"_s + version + u",\"plots\":"_s + plots
           + u'}';
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds each one the rows of the slot
// with the same name plus "_data". A renamed test therefore needs its data slot renamed with it.
class tst_Backup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void refusalTexts();
    void accepted_data();
    void accepted();
    void embeddedPlotsAreNormalised();
    void writesOneUntouchedTab();
    void roundTrip();
    void plotAtTheDepthLimitSurvivesABackup();
};

void tst_Backup::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString notJson = BACKUP_ERROR_NOT_JSON.toString();
    const QString notBackup = BACKUP_ERROR_NOT_BACKUP.toString();
    const QString newer = BACKUP_ERROR_NEWER.toString();
    QTest::newRow("not JSON") << u"{\"format\""_s << notJson;
    // The mark is not skipped, so parsing fails before the format member is looked at, even though
    // the bundle behind it is valid.
    QTest::newRow("byte-order mark") << u"\uFEFF"_s + bundleText(u"[]"_s) << notJson;
    QTest::newRow("null") << u"null"_s << notBackup;
    QTest::newRow("false") << u"false"_s << notBackup;
    QTest::newRow("zero") << u"0"_s << notBackup;
    QTest::newRow("empty string") << u"\"\""_s << notBackup;
    QTest::newRow("a list") << u"[]"_s << notBackup;
    QTest::newRow("a plot file") << PLOT << notBackup;
    QTest::newRow("format in other case")
        << u"{\"format\":\"Kasumiba-Backup\",\"plots\":[]}"_s << notBackup;
    QTest::newRow("plots missing")
        << u"{\"format\":\"kasumiba-backup\",\"version\":1}"_s << notBackup;
    QTest::newRow("plots not a list") << bundleText(u"{}"_s) << notBackup;
    // The plot is valid, so the version alone must cause the refusal.
    QTest::newRow("newer version with valid plots")
        << bundleText(u"[{\"doc\":"_s + PLOT + u"}]"_s, u"2"_s) << newer;
    // 1e400 is beyond the range of a double and reads as infinity, which still counts as a number
    // above 1.
    QTest::newRow("infinite version") << bundleText(u"[]"_s, u"1e400"_s) << newer;
    // The middle plot has no connections. Its own error becomes the error of the whole bundle, and
    // the good plots around it are not returned.
    QTest::newRow("second of three plots broken") << bundleText(
        u"[{\"doc\":"_s + PLOT
        + u"},{\"doc\":{\"format\":\"kasumiba-plot\",\"cards\":[]}},{\"doc\":"_s + PLOT + u"}]"_s)
                                                  << PLOT_ERROR_BROKEN.toString();
    QTest::newRow("entry not an object")
        << bundleText(u"[{\"doc\":"_s + PLOT + u"},5]"_s) << PLOT_ERROR_NOT_PLOT.toString();
    QTest::newRow("entry without doc")
        << bundleText(u"[{\"dirty\":true}]"_s) << PLOT_ERROR_NOT_PLOT.toString();
}

void tst_Backup::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    const BackupResult result = readBackupBundle(text);
    QVERIFY(!result.ok());
    QCOMPARE(*result.error, message);
    QVERIFY(result.docs.empty());
}

// The rows above compare against the constants and would follow a changed wording; this pins the
// wording itself.
void tst_Backup::refusalTexts()
{
    QCOMPARE(BACKUP_ERROR_NOT_JSON, u"ファイルが壊れているか、形式が違います。");
    QCOMPARE(BACKUP_ERROR_NOT_BACKUP, u"Kasumibaのバックアップファイルではありません。");
    QCOMPARE(BACKUP_ERROR_NEWER, u"新しい版のKasumibaで作られたバックアップです。"
                                 u"Kasumibaを更新してから読み込んでください。");
}

void tst_Backup::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty plot list") << bundleText(u"[]"_s) << 0;
    // Only a number can make a bundle too new: the string "2" is accepted here, while the number 2
    // is refused above.
    QTest::newRow("version as string")
        << bundleText(u"[{\"doc\":"_s + PLOT + u"}]"_s, u"\"2\""_s) << 1;
    QTest::newRow("version absent") << u"{\"format\":\"kasumiba-backup\",\"plots\":[]}"_s << 0;
    QTest::newRow("version below one") << bundleText(u"[]"_s, u"0.5"_s) << 0;
    // The file path and dirty flag have the wrong types here without harm, because reading a
    // bundle depends on the doc member alone.
    QTest::newRow("record members ignored")
        << bundleText(u"[{\"filePath\":3,\"dirty\":\"x\",\"doc\":"_s + PLOT + u"}]"_s) << 1;
}

void tst_Backup::accepted()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    const BackupResult result = readBackupBundle(text);
    QVERIFY(result.ok());
    QCOMPARE(int(result.docs.size()), count);
}

// A plot in a bundle is repaired like one read from a file: the width of 900 comes back as 320,
// and the card without a number gets "#01".
void tst_Backup::embeddedPlotsAreNormalised()
{
    const BackupResult result = readBackupBundle(
        bundleText(u"[{\"doc\":{\"format\":\"kasumiba-plot\",\"id\":\"plot_a\",\"title\":\"A\","
                   "\"view\":{\"x\":3,\"y\":4,\"zoom\":0.5},\"cards\":[{\"id\":\"c\",\"w\":900}],"
                   "\"connections\":[]}}]"_s));
    QVERIFY(result.ok());
    const DocRef &doc = result.docs.at(0);
    QCOMPARE(doc->id, u"plot_a"_s);
    QCOMPARE(doc->title, u"A"_s);
    QCOMPARE(doc->view, (ViewState{3, 4, 0.5}));
    QCOMPARE(doc->cards[0]->w, 320.0);
    QCOMPARE(doc->cards[0]->eventNo, u"#01"_s);
}

void tst_Backup::writesOneUntouchedTab()
{
    // Works on a copy, because the id has to be a fixed one for the comparison with the golden
    // text.
    PlotDocument doc = *newPlotDocument();
    doc.id = u"plot_fixed"_s;
    // These milliseconds are 20784 whole days and 123 ms after the epoch, which gives the
    // createdAt value below with its fraction.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1795737600123, Qt::UTC);
    const QString text = writeBackupBundle(
        u"night", at, {BackupEntry{std::nullopt, false, std::make_shared<PlotDocument>(doc)}});
    QString plot = readTestData(u"new-plot.expected.kasumiba"_s);
    // The golden plot starts at the left margin, but in the bundle it sits six spaces deep. Its
    // first line follows "doc": directly, so only the lines after a break are indented.
    plot.replace(u"\n"_s, u"\n      "_s);
    QCOMPARE(text, u"{\n  \"format\": \"kasumiba-backup\",\n  \"version\": 1,\n"
                   "  \"createdAt\": \"2026-11-27T00:00:00.123Z\",\n  \"theme\": \"night\",\n"
                   "  \"plots\": [\n    {\n      \"filePath\": null,\n      \"dirty\": false,\n"
                   "      \"doc\": "_s
                       + plot + u"\n    }\n  ]\n}"_s);
}

void tst_Backup::roundTrip()
{
    const PlotResult golden = parsePlot(readTestData(u"unknown-members.kasumiba"_s));
    QVERIFY(golden.ok());
    const std::vector<BackupEntry> entries{
        {u"C:\\plots\\a.kasumiba"_s, true, golden.doc},
        {std::nullopt, false, buildSamplePlot()},
    };
    const QString text = writeBackupBundle(u"day", QDateTime::currentDateTimeUtc(), entries);
    // Each backslash of the path is doubled in the JSON, and each of those is doubled again in
    // this literal.
    QVERIFY(text.contains(u"\"filePath\": \"C:\\\\plots\\\\a.kasumiba\""_s));
    const BackupResult back = readBackupBundle(text);
    QVERIFY(back.ok());
    QCOMPARE(back.docs.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        QCOMPARE(serializePlot(*back.docs[i]), serializePlot(*entries[i].doc));
}

// A plot nested as deep as a plot file may be was refused whole inside the bundle's three
// extra levels, and the other plots of the backup with it.
void tst_Backup::plotAtTheDepthLimitSurvivesABackup()
{
    // The bundle object, the plots list and the entry object come first, so the plot starts on
    // level 4 and its innermost array lies at JSON_MAX_DEPTH + 3. Reading the plot alone first
    // shows that it is within the limit for a file.
    const PlotResult deepest = parsePlot(nestedPlotText(JSON_MAX_DEPTH));
    QVERIFY(deepest.ok());
    const std::vector<BackupEntry> entries{
        {std::nullopt, true, deepest.doc},
        {std::nullopt, false, buildSamplePlot()},
    };
    const BackupResult back
        = readBackupBundle(writeBackupBundle(u"day", QDateTime::currentDateTimeUtc(), entries));
    // The error is an empty optional on success, so value_or gives the message something to print
    // in either case.
    QVERIFY2(back.ok(), qPrintable(back.error.value_or(QString())));
    QCOMPARE(back.docs.size(), entries.size());
    QCOMPARE(serializePlot(*back.docs[0]), serializePlot(*deepest.doc));
}

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
