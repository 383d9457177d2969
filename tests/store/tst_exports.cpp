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
    void canvasOpensAsANewPlot_data();
    void canvasOpensAsANewPlot();
    void canvasThatCannotBeRead_data();
    void canvasThatCannotBeRead();
    void canvasExportReadsBack();
};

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
    if (!filePath.isEmpty())
        f.store.patchTab(f.tab()->key, [&](Tab &t) { t.filePath = filePath; });
    const DocRef before = f.doc();
    const QString target = u"C:\\out\\"_s + suggested;
    p.savePicks = {target};
    const QByteArray bytes("\x89PNG\0\xFF", 6);
    auto task = f.store.exportFile(
        FileKind(kind), [&](const PlotDocument &) { return Result<QByteArray>::success(bytes); });
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.suggestedNames, QStringList{suggested});
    QCOMPARE(p.pickKinds, QList<FileKind>{FileKind(kind)});
    QCOMPARE(p.binaryFiles.value(target), bytes);
    QVERIFY(p.files.isEmpty());
    QCOMPARE(f.state().notices.last().text, u"書き出しました："_s + suggested);
    QCOMPARE(f.state().notices.last().tone, NoticeTone::Success);
    // An export changes nothing of the tab.
    QCOMPARE(f.doc(), before);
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
    const DraftHandle draft = f.store.beginDraft(u"c1"_s, CardTextField::Title);
    f.store.updateDraft(draft, u"下書き"_s);
    p.holdDialogs = true;
    p.savePicks = {u"C:\\out\\t.md"_s};
    auto task = f.store.exportFile(FileKind::Markdown, titleOfFirstCard);
    f.store.updateCard(u"c1"_s, {.title = u"ダイアログ中"_s});
    p.releaseNext();
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.binaryFiles.value(u"C:\\out\\t.md"_s), u"下書き"_s.toUtf8());
    QCOMPARE(f.doc()->cards.at(0)->title, u"ダイアログ中"_s);
}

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
    f.time.advance(100'000);
    QCOMPARE(f.state().notices.size(), 1);
}

void tst_Exports::canvasOpensAsANewPlot_data()
{
    QTest::addColumn<bool>("byDialog"); // else as a file given on the command line
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("notice");
    QTest::newRow("from the menu, one item adapted")
        << true << u"900"_s << u"JSON Canvas を読み込みました（調整した項目：1）"_s;
    QTest::newRow("given as a path, nothing adapted")
        << false << u"248"_s << u"JSON Canvas を読み込みました"_s;
}

void tst_Exports::canvasOpensAsANewPlot()
{
    QFETCH(bool, byDialog);
    QFETCH(QString, width);
    QFETCH(QString, notice);
    StoreFixture f;
    FakePlatform p;
    const QString path = u"C:\\d\\港の話.Canvas"_s;
    p.files.insert(path, uR"({"nodes":[{"id":"a","type":"text","x":5,"y":6,"width":%1,)"
                         uR"("height":176,"text":"## #04 灯台\n\n本文\n\n#夜"}]})"_s.arg(width));
    p.openPicks = {path};
    auto task = byDialog ? f.store.importCanvasFile() : f.store.openPath(path);
    QCOMPARE(resultOf(task), true);
    if (byDialog)
        QCOMPARE(p.pickKinds, QList<FileKind>{FileKind::Canvas});
    // The untouched first tab gives way, as when a plot is opened.
    QCOMPARE(f.state().tabs.size(), 1);
    const TabRef tab = f.tab();
    QCOMPARE(tab->doc->title, u"港の話"_s);
    QVERIFY(!tab->filePath);
    QVERIFY(tab->past.isEmpty());
    QVERIFY(isDirty(*tab));
    QCOMPARE(tab->doc->cards.at(0)->title, u"灯台"_s);
    QCOMPARE(tab->doc->tags.at(0)->name, u"夜"_s);
    QCOMPARE(f.state().notices.last().text, notice);
    QCOMPARE(f.state().notices.last().tone, NoticeTone::Info);
}

void tst_Exports::canvasThatCannotBeRead_data()
{
    QTest::addColumn<QString>("text"); // empty: no such file
    QTest::addColumn<QString>("notice");
    QTest::newRow("missing") << QString() << u"開けませんでした：ファイルが見つかりません。"_s;
    QTest::newRow("not a canvas") << u"{\"nodes\":3}"_s
                                  << u"開けませんでした：JSON Canvas のファイルではありません。"_s;
}

void tst_Exports::canvasThatCannotBeRead()
{
    QFETCH(QString, text);
    QFETCH(QString, notice);
    StoreFixture f;
    FakePlatform p;
    if (!text.isEmpty())
        p.files.insert(u"C:\\a.canvas"_s, text);
    auto task = f.store.openPath(u"C:\\a.canvas"_s);
    QCOMPARE(resultOf(task), false);
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.state().notices.last().text, notice);
    QCOMPARE(f.state().notices.last().tone, NoticeTone::Danger);
}

void tst_Exports::canvasExportReadsBack()
{
    StoreFixture f;
    FakePlatform p;
    f.store.setCanvasPalette({{{u"slate"_s, u"#8a94a6"_s}, {u"red"_s, u"#d0504c"_s}}, {}});
    f.load(plotFrom(R"([{"id":"c1","eventNo":"#01","title":"一","color":"red"}])"));
    p.savePicks = {u"C:\\out\\t.canvas"_s};
    auto task = f.store.exportCanvasFile();
    QCOMPARE(resultOf(task), true);
    QCOMPARE(p.suggestedNames, QStringList{u"t.canvas"_s});
    const QString text = QString::fromUtf8(p.binaryFiles.value(u"C:\\out\\t.canvas"_s));
    QVERIFY(text.contains(u"\"color\": \"#d0504c\""_s));
    p.files.insert(u"C:\\out\\t.canvas"_s, text);
    auto back = f.store.openPath(u"C:\\out\\t.canvas"_s);
    QCOMPARE(resultOf(back), true);
    QCOMPARE(f.doc()->cards.at(0)->color, u"red"_s);
    QCOMPARE(f.doc()->cards.at(0)->title, u"一"_s);
}

QTEST_GUILESS_MAIN(tst_Exports)
#include "tst_exports.moc"
