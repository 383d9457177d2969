/*
 * Checks how the store exports the active plot to a file of another kind. exportFile takes the
 * plot as it is at the call, asks for a target with a suggested name, lets the caller's producer
 * turn the plot into bytes, writes them and shows a notice. The tests supply the producer, while
 * FakePlatform answers the dialog and records the writes. The store is not handed the
 * FakePlatform, so it has to be constructed before the export starts.
 */
#include "app/model/plot.h"
#include "app/store/docedit.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

const char *ONE_CARD = R"([{"id":"c1","eventNo":"#01","title":"一"}])";

// Writes the card's title, so that a test sees which document the producer was given.
Result<QByteArray> titleOfFirstCard(const PlotDocument &doc)
{
    // Reads the first card without a check, so the document must have at least one.
    return Result<QByteArray>::success(doc.cards.at(0)->title.toUtf8());
}

} // namespace

class tst_Exports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suggestsNameAndWritesBytes_data();
    void suggestsNameAndWritesBytes();
    void writesThePlotOfTheMoment();
    void cancelledOrFailed_data();
    void cancelledOrFailed();
};

// The suggested name is the tab's file name with its extension replaced, so a path ending in
// 港の話.kasumiba gives 港の話.png even though the title differs. Without a path the title is used, and
// without a title a fixed name. The kind travels as an int and is cast back in the test.
void tst_Exports::suggestsNameAndWritesBytes_data()
{
    QTest::addColumn<QString>("filePath"); // empty: never saved
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("saved plot: its file name")
        << u"C:\\d\\港の話.kasumiba"_s << u"別の題"_s << int(FileKind::Png) << u"港の話.png"_s;
    QTest::newRow("unsaved plot: its title")
        << QString() << u"港"_s << int(FileKind::Canvas) << u"港.canvas"_s;
    QTest::newRow("no title") << QString() << QString() << int(FileKind::Markdown)
                              << u"無題のプロット.md"_s;
    QTest::newRow("svg") << QString() << u"港"_s << int(FileKind::Svg) << u"港.svg"_s;
    QTest::newRow("pdf") << QString() << u"港"_s << int(FileKind::Pdf) << u"港.pdf"_s;
}

void tst_Exports::suggestsNameAndWritesBytes()
{
    QFETCH(QString, filePath);
    QFETCH(QString, title);
    QFETCH(int, kind);
    QFETCH(QString, suggested);
    StoreFixture f;
    FakePlatform p;
    f.load(withDocument(plotFrom(ONE_CARD), [&](PlotDocument &d) { d.title = title; }));
    // An empty path in the row means that the tab is left without a file.
    if (!filePath.isEmpty())
        f.store.patchTab(f.tab()->key, [&](Tab &t) { t.filePath = filePath; });
    const DocRef before = f.doc();
    const QString target = u"C:\\out\\"_s + suggested;
    p.savePicks = {target};
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    // The last byte is not valid UTF-8, so a detour through text would change the data.
    const QByteArray bytes("\x89PNG\0\xFF", 6);
    auto task = f.store.exportFile(
        FileKind(kind), [&](const PlotDocument &) { return Result<QByteArray>::success(bytes); });
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.suggestedNames, QStringList{suggested});
    QCOMPARE(p.pickKinds, QList<FileKind>{FileKind(kind)});
    // The bytes must arrive in the binary files; the text files, which plot saving uses, stay
    // empty.
    QCOMPARE(p.binaryFiles.value(target), bytes);
    QVERIFY(p.files.isEmpty());
    QCOMPARE(f.state().notices.last().text, u"書き出しました："_s + suggested);
    QCOMPARE(f.state().notices.last().tone, NoticeTone::Success);
    // An export changes nothing of the tab.
    QCOMPARE(f.doc(), before);
    // The target does not become the tab's own file, so a later save does not go to the exported
    // file.
    QCOMPARE(f.tab()->filePath.value_or(QString()), filePath);
    f.time.advance(3200);
    QVERIFY(f.state().notices.isEmpty());
}

// The draft is part of what is written; what changes while the dialog is open is not.
void tst_Exports::writesThePlotOfTheMoment()
{
    StoreFixture f;
    FakePlatform p;
    f.load(plotFrom(ONE_CARD));
    // The draft is left open, so its text has not been committed by the test when the export
    // begins.
    const DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"下書き"_s);
    // The held dialog stays open until releaseNext(), which leaves room for an edit between the
    // call and the choice of a file.
    p.holdDialogs = true;
    p.savePicks = {u"C:\\out\\t.md"_s};
    auto task = f.store.exportFile(FileKind::Markdown, titleOfFirstCard);
    f.store.updateCard(u"c1"_s, {.title = u"ダイアログ中"_s});
    p.releaseNext();
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.binaryFiles.value(u"C:\\out\\t.md"_s), u"下書き"_s.toUtf8());
    // The later edit is in the document although the file has the earlier text.
    QCOMPARE(f.doc()->cards.at(0)->title, u"ダイアログ中"_s);
}

// A failure notice is a fixed beginning followed by the message of the step that failed.
// Cancelling is no failure and shows none.
void tst_Exports::cancelledOrFailed_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("producerFailure");
    QTest::addColumn<QString>("writeFailure");
    QTest::addColumn<QString>("notice"); // empty: none
    QTest::newRow("cancelled") << false << QString() << QString() << QString();
    QTest::newRow("producer failed") << true << u"画像が大きすぎます。"_s << QString()
                                     << u"書き出せませんでした：画像が大きすぎます。"_s;
    QTest::newRow("write failed") << true << QString() << u"アクセスが拒否されました。"_s
                                  << u"書き出せませんでした：アクセスが拒否されました。"_s;
}

void tst_Exports::cancelledOrFailed()
{
    QFETCH(bool, picked);
    QFETCH(QString, producerFailure);
    QFETCH(QString, writeFailure);
    QFETCH(QString, notice);
    StoreFixture f;
    FakePlatform p;
    f.load(plotFrom(ONE_CARD));
    // Without a pick the dialog counts as cancelled.
    if (picked)
        p.savePicks = {u"C:\\out\\t.png"_s};
    if (!writeFailure.isEmpty())
        p.writeFailure = writeFailure;
    int produced = 0;
    auto task = f.store.exportFile(FileKind::Png, [&](const PlotDocument &) {
        ++produced;
        return producerFailure.isEmpty() ? Result<QByteArray>::success("png")
                                         : Result<QByteArray>::failure(producerFailure);
    });
    QCOMPARE(resultOf(task), false);
    // The producer runs once if a target was picked and not at all after a cancel, so no work is
    // done for a file nobody wants.
    QCOMPARE(produced, int(picked));
    QVERIFY(p.binaryFiles.isEmpty());
    // Nothing is written when the bytes could not be made.
    QCOMPARE(p.writes.size(), int(!writeFailure.isEmpty()));
    if (notice.isEmpty()) {
        QVERIFY(f.state().notices.isEmpty());
        return;
    }
    QCOMPARE(f.state().notices.size(), 1);
    QCOMPARE(f.state().notices.last().text, notice);
    QCOMPARE(f.state().notices.last().tone, NoticeTone::Danger);
    // Unlike the success notice, which is gone after 3200 ms, a failure stays until something else
    // removes it.
    f.time.advance(100'000);
    QCOMPARE(f.state().notices.size(), 1);
}

QTEST_GUILESS_MAIN(tst_Exports)
#include "tst_exports.moc"
