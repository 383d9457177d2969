/*
 * Runs the command-line tool as a child process and compares its exit status, standard output,
 * standard error and written files with what each command should give. Most tests put input files
 * into a fresh temporary directory, start the tool through cli() and read the results back with
 * the program's own parsers. The length limit on input and the naming of files are tested by
 * direct calls into the Cli functions instead. Across the commands, status 1 stands for content
 * that was refused or found wanting, and 2 for input or output that failed.
 */
#include "app/model/backup.h"
#include "app/model/plot.h"
#include "app/model/sample.h"
#include "cli/clicommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// What one finished run of the tool left behind. Both texts are decoded from UTF-8, and out stays
// empty when the run's standard output was sent somewhere other than the test.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// How the tool's standard output is set up, beyond a plain pipe to the test.
enum class Output { Pipe, FullDisk, ClosedPipe, SizeLimit };

// Starts the tool, feeds it, waits and collects the result. The input bytes are used only if
// inputFile is empty, since a file given there becomes standard input itself. The outputFile
// matters only for Output::SizeLimit, which needs a regular file because the system's file-size
// limit does not apply to a pipe.
Run cli(const QStringList &args, const QByteArray &input = {}, Output output = Output::Pipe,
        const QString &outputFile = {}, const QString &inputFile = {})
{
    QProcess p;
    if (!inputFile.isEmpty())
        p.setStandardInputFile(inputFile);
    // Every write to this device fails with "no space left", so a full disk can be had without
    // filling one.
    if (output == Output::FullDisk)
        p.setStandardOutputFile(u"/dev/full"_s);
    if (output == Output::SizeLimit)
        p.setStandardOutputFile(outputFile);
    // Runs in the child between fork and exec, so it may make only plain system calls such as
    // these. The limits and signal settings outlast the exec and reach the tool, while the test
    // process keeps its own.
    p.setChildProcessModifier([output] {
        // The signals' default actions would end the tool before it could say anything.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        // With the reading end closed before the tool starts, its first write to standard output
        // fails with a broken pipe. If pipe() itself fails, the output stays the ordinary one.
        if (output == Output::ClosedPipe) {
            int fds[2];
            if (::pipe(fds) == 0) {
                ::close(fds[0]);
                ::dup2(fds[1], STDOUT_FILENO);
                ::close(fds[1]);
            }
        }
        // Soft and hard limit are both 1000 bytes, and they hold for each file the tool writes,
        // standard output included. A test using this must keep whatever is meant to succeed below
        // that size.
        if (output == Output::SizeLimit) {
            const rlimit limit{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    p.start(QStringLiteral(KASUMIBA_CLI), args);
    if (inputFile.isEmpty()) {
        p.write(input);
        // Ends the input, so that a tool reading "-" sees the end of the file. Without it the tool
        // would wait for more until the time below runs out.
        p.closeWriteChannel();
    }
    // The wait also moves the data: it sends the buffered input and takes in what the tool prints,
    // so neither side blocks on a full pipe. The limit is 60 seconds.
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Replaces the file's whole content; the file is closed, and so flushed, before the function
// returns and the tool can read it. A failed QVERIFY leaves only this helper: the test is marked
// as failed but its caller runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives a one-card plot in exactly the form the serializer writes, so that a file from the tool
// can be compared byte for byte. Title and body go into the JSON unescaped and must hold no
// quotes, backslashes or control characters.
QString plotText(const QString &title, const QString &body = {})
{
    const QString json = uR"({"format":"kasumiba-plot","title":"%1",)"
                         uR"("cards":[{"id":"a","body":"%2"}],"connections":[]})"_s;
    // Both values are filled in by one call to arg, so a "%2" inside the title would stay as it
    // is. Two chained calls would replace it.
    return serializePlot(*parsePlot(json.arg(title, body)).doc);
}

// The smallest plot most tests use. Its card has no event number, which lets normalize() see that
// one is filled in, and its title is not ASCII, so file names made from it are not either.
const QByteArray PLOT
    = R"({"format":"kasumiba-plot","title":"旅","cards":[{"id":"a"}],"connections":[]})";

// Two start cards: a, whose line runs a → b with an "if" route to c that ends, and d, alone
// with a repeated event number.
const QByteArray STORY = R"({"format":"kasumiba-plot","title":"旅","cards":[
    {"id":"a","eventNo":"#01","title":"出発","body":"港を出る","x":0},
    {"id":"b","eventNo":"#02","title":"到着","x":300},
    {"id":"c","eventNo":"#03","title":"嵐","x":600},
    {"id":"d","eventNo":"#02","title":"寄り道","y":400}],
    "connections":[{"id":"k1","from":"a","to":"b"},{"id":"k2","from":"a","to":"c","type":"if"}]})";

} // namespace

// Each slot is a test of its own, and a slot with the suffix _data fills the table whose rows the
// slot of the same name runs through. Tests share nothing but m_dir, which init() replaces before
// each row, so they can run alone or in any order.
class tst_Cli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void normalize_data();
    void normalize();
    void normalizeReadsStandardInput();
    void inputLimit_data();
    void inputLimit();
    void check();
    void sampleIsAPlot();
    void bundleAndUnbundle();
    void unbundleNeverOverwrites();
    void unbundleWritesWhatItCan();
    void canvasExportAndImport();
    void canvasNeverOverwrites();
    void canvasRefusals_data();
    void canvasRefusals();
    void fileBaseNames_data();
    void fileBaseNames();
    void fileNamesFit_data();
    void fileNamesFit();
    void failedOutput_data();
    void failedOutput();
    void fileNamesAreBytes();
    void outline_data();
    void outline();
    void outlineErrors();
    void lint();
    void render_data();
    void render();
    void renderFailures();
    void usage_data();
    void usage();
    void manualPageFollowsTheHelp();

private:
    // Owns the directory of the current test; letting go of it deletes the directory with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Needs the directory made by init(). The table functions run ahead of init() for their own
    // rows, so they give bare names and leave it to the test to call this.
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

// Called by Qt Test before each test and each table row. Assigning the new directory removes the
// previous one, so no file of one row can be found by the next.
void tst_Cli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Status 1 marks text that was read but is no usable plot, status 2 bytes that could not be taken
// as text at all. An empty message goes with status 0.
void tst_Cli::normalize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << PLOT << 0 << QString();
    QTest::newRow("byte-order mark is no JSON")
        << QByteArray("\xEF\xBB\xBF") + PLOT << 1 << PLOT_ERROR_NOT_JSON.toString();
    QTest::newRow("not a plot") << QByteArray("[]") << 1 << PLOT_ERROR_NOT_PLOT.toString();
    QTest::newRow("broken") << QByteArray(R"({"format":"kasumiba-plot","cards":[]})") << 1
                            << PLOT_ERROR_BROKEN.toString();
    QTest::newRow("not UTF-8") << QByteArray("{\"title\":\"\xff\"}") << 2
                               << u"ファイルの文字コードが正しくありません。"_s;
    // One hundred thousand open brackets would exhaust the stack of a parser that recurses without
    // a bound. The row asks for the ordinary refusal.
    QTest::newRow("deep nesting") << QByteArray(100000, '[') << 1 << PLOT_ERROR_NOT_JSON.toString();
}

void tst_Cli::normalize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, message);
    writeBytes(path(u"in.kasumiba"_s), bytes);
    const Run run = cli({u"normalize"_s, path(u"in.kasumiba"_s)});
    QCOMPARE(run.status, status);
    if (status == 0) {
        // Shows that the input is a plot to the parser too, so a mismatch below concerns the
        // output and not the test data.
        const PlotResult plot = parsePlot(QString::fromUtf8(bytes));
        QVERIFY(plot.ok());
        QVERIFY(run.out.startsWith(u"{\n  \"format\": \"kasumiba-plot\""_s));
        // The result carries no newline at its end, unlike the messages on standard error.
        QVERIFY(!run.out.endsWith(u'\n'));
        // PLOT gives its card no event number, so this one was assigned while reading.
        QVERIFY(run.out.contains(u"\"eventNo\": \"#01\""_s));
    } else {
        QVERIFY(run.out.isEmpty());
        // The message is compared without its closing newline.
        QCOMPARE(run.err.trimmed(), message);
    }
}

void tst_Cli::normalizeReadsStandardInput()
{
    const Run ok = cli({u"normalize"_s, u"-"_s}, PLOT);
    QCOMPARE(ok.status, 0);
    QVERIFY(parsePlot(ok.out).ok());
    const Run missing = cli({u"normalize"_s, path(u"nothing.kasumiba"_s)});
    QCOMPARE(missing.status, 2);
    QVERIFY2(missing.err.startsWith(u"ファイルを読み込めませんでした（"_s),
             qPrintable(missing.err));
    // Error 2 is the system's "no such file"; its number is part of the message.
    QVERIFY(missing.err.contains(u"(os error 2)）"_s));

    // A file past the limit on standard input is refused as the same file by name is. Sparse,
    // so that it takes no room on the disk.
    const QString large = path(u"large.kasumiba"_s);
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The shift binds tighter than the "or", so the size is 1073741824 | 1 = 1073741825 bytes,
        // one more than 1 GiB.
        QVERIFY(file.resize(qint64(1) << 30 | 1));
    }
    // Both runs get the large file as standard input, but only "-" makes the tool read it from
    // there. The message has to be the same, with no file name in it.
    for (const QString &source : {large, u"-"_s}) {
        const Run tooLarge = cli({u"normalize"_s, source}, {}, Output::Pipe, {}, large);
        QCOMPARE(tooLarge.status, 2);
        QCOMPARE(tooLarge.err, u"ファイルが大きすぎます。\n"_s);
    }
}

// Standard input from a pipe gives no length beforehand: the limit holds while reading.
void tst_Cli::inputLimit_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("message"); // empty: read
    const QString tooLarge = u"ファイルが大きすぎます。"_s;
    QTest::newRow("nothing") << QByteArray() << 4 << QString();
    QTest::newRow("at the limit") << QByteArray("abcd") << 4 << QString();
    QTest::newRow("one byte past") << QByteArray("abcde") << 4 << tooLarge;
    // The limit 65537 is one more than 64 KiB. A reader taking the input in pieces of that size
    // would pass the limit only in its second piece, so the count has to run on from piece to
    // piece.
    QTest::newRow("past it in a later piece") << QByteArray(70000, 'a') << 65537 << tooLarge;
    QTest::newRow("not UTF-8") << QByteArray("\xff") << 4
                               << u"ファイルの文字コードが正しくありません。"_s;
}

// Calls the reader directly, because the limit can then be a few bytes instead of the tool's own.
void tst_Cli::inputLimit()
{
    QFETCH(QByteArray, input);
    QFETCH(int, limit);
    QFETCH(QString, message);
    // A stream in memory has no file behind it, as a pipe has none; nothing at all comes from
    // a device.
    std::FILE *in = input.isEmpty() ? std::fopen("/dev/null", "rb")
                                    : fmemopen(input.data(), size_t(input.size()), "rb");
    QVERIFY(in);
    const Cli::TextRead read = Cli::readInput(in, std::uint64_t(limit));
    std::fclose(in);
    // A row with an empty message expects success; with any other, ok must be false and the text
    // is not looked at.
    QCOMPARE(read.ok, message.isEmpty());
    QCOMPARE(read.message, message);
    if (read.ok)
        QCOMPARE(read.text, input);
}

// The tool prints one line for each file in the order of the arguments, and a single bad file is
// enough to make the status 1.
void tst_Cli::check()
{
    writeBytes(path(u"good.kasumiba"_s), PLOT);
    writeBytes(path(u"bad.kasumiba"_s), "{}");
    const QString bundle
        = writeBackupBundle(u"day", QDateTime::currentDateTimeUtc(),
                            {{std::nullopt, true, parsePlot(QString::fromUtf8(PLOT)).doc},
                             {std::nullopt, false, newPlotDocument()}});
    // The capitals show that a backup is recognised whatever the case of its extension.
    writeBytes(path(u"all.KASUMIBA-BACKUP"_s), bundle.toUtf8());
    const Run good = cli({u"check"_s, path(u"good.kasumiba"_s), path(u"all.KASUMIBA-BACKUP"_s)});
    QCOMPARE(good.status, 0);
    const QStringList lines = good.out.trimmed().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(u": 問題ありません"_s));
    QVERIFY(lines[1].contains(u"プロット 2 件"_s));

    // The refusal is a result of the check, so it goes to standard output, after the name of the
    // file as it was given.
    const Run mixed = cli({u"check"_s, path(u"good.kasumiba"_s), path(u"bad.kasumiba"_s)});
    QCOMPARE(mixed.status, 1);
    QVERIFY(mixed.out.contains(path(u"bad.kasumiba"_s) + u": "_s + PLOT_ERROR_NOT_PLOT));
}

void tst_Cli::sampleIsAPlot()
{
    const Run run = cli({u"sample"_s});
    QCOMPARE(run.status, 0);
    const PlotResult plot = parsePlot(run.out);
    QVERIFY(plot.ok());
    // Fixed to the sample's present number of cards; adding a card to the sample means changing
    // this too.
    QCOMPARE(plot.doc->cards.size(), 10);
}

// Bundles two plots, reads the bundle with the program's own reader, then unbundles the same text,
// so both directions have to agree on the format.
void tst_Cli::bundleAndUnbundle()
{
    writeBytes(path(u"a.kasumiba"_s), PLOT);
    writeBytes(
        path(u"b.kasumiba"_s),
        R"({"format":"kasumiba-plot","title":"../逃げる:名前?","cards":[],"connections":[]})");
    const Run bundled = cli(
        {u"bundle"_s, u"--theme"_s, u"night"_s, path(u"a.kasumiba"_s), path(u"b.kasumiba"_s)});
    QCOMPARE(bundled.status, 0);
    const BackupResult read = readBackupBundle(bundled.out);
    QVERIFY(read.ok());
    QCOMPARE(read.docs.size(), size_t(2));
    QVERIFY(bundled.out.contains(u"\"theme\": \"night\""_s));
    QVERIFY(bundled.out.contains(u"\"dirty\": false"_s));
    // The bundle keeps where each plot came from.
    QVERIFY(bundled.out.contains(QDir::toNativeSeparators(path(u"a.kasumiba"_s))));

    writeBytes(path(u"all.kasumiba-backup"_s), bundled.out.toUtf8());
    // Neither "out" nor "sub" exists yet, so the tool has to create the whole chain of folders.
    const QString out = path(u"out/sub"_s);
    const Run unbundled = cli({u"unbundle"_s, path(u"all.kasumiba-backup"_s), out});
    QCOMPARE(unbundled.status, 0);
    QVERIFY(QFile::exists(out + u"/旅.kasumiba"_s));
    // Traced from "../逃げる:名前?": the leading dots go, and the slash, the colon and the question
    // mark each become "_". The title thus cannot lead out of the target folder.
    QVERIFY(QFile::exists(out + u"/_逃げる_名前_.kasumiba"_s));
    // Two plots give two files, with nothing else left lying beside them.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2);
}

// Two plots of one title meet a file that already has the name. The first takes number 2 and the
// second number 3, while the existing file keeps its bytes and the run still counts as a success.
void tst_Cli::unbundleNeverOverwrites()
{
    const DocRef doc = parsePlot(QString::fromUtf8(PLOT)).doc;
    const QString bundle
        = writeBackupBundle(u"day", QDateTime::currentDateTimeUtc(),
                            {{std::nullopt, false, doc}, {std::nullopt, false, doc}});
    writeBytes(path(u"b.kasumiba-backup"_s), bundle.toUtf8());
    writeBytes(path(u"旅.kasumiba"_s), "mine");
    const Run run = cli({u"unbundle"_s, path(u"b.kasumiba-backup"_s), m_dir->path()});
    QCOMPARE(run.status, 0);
    QFile mine(path(u"旅.kasumiba"_s));
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("mine"));
    QVERIFY(QFile::exists(path(u"旅 (2).kasumiba"_s)));
    QVERIFY(QFile::exists(path(u"旅 (3).kasumiba"_s)));

    // The one entry holds no plot. The bundle is refused as a whole before the folder is made, so
    // nothing is left behind.
    writeBytes(path(u"broken.kasumiba-backup"_s), R"({"format":"kasumiba-backup","plots":[{}]})");
    const Run refused = cli({u"unbundle"_s, path(u"broken.kasumiba-backup"_s), path(u"x"_s)});
    QCOMPARE(refused.status, 1);
    QVERIFY(!QFileInfo::exists(path(u"x"_s)));
}

// One plot that cannot be written is reported with the system's text; the others are still
// written, and the run ends with status 2.
void tst_Cli::unbundleWritesWhatItCan()
{
    const QString longTitle = QString(100, u'霞'); // 300 bytes of UTF-8
    // The three plots fail or pass for different reasons: a name too long for the file system, a
    // body past the limit of 1000 bytes, and a name already taken.
    const QStringList texts
        = {plotText(longTitle), plotText(u"大きい"_s, QString(5000, u'x')), plotText(u"旅"_s)};
    std::vector<BackupEntry> entries;
    for (const QString &text : texts)
        entries.push_back({std::nullopt, false, parsePlot(text).doc});
    writeBytes(path(u"b.kasumiba-backup"_s),
               writeBackupBundle(u"day", QDateTime::currentDateTimeUtc(), entries).toUtf8());
    // Made beforehand, so that the link can be put into it.
    const QString out = path(u"out"_s);
    QVERIFY(QDir().mkpath(out));
    // A link to nothing holds its name.
    QVERIFY(QFile::link(path(u"nowhere"_s), out + u"/旅.kasumiba"_s));

    // The limit lets every plot but the large one through.
    const Run run = cli({u"unbundle"_s, path(u"b.kasumiba-backup"_s), out}, {}, Output::SizeLimit,
                        path(u"listing.txt"_s));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, u"書き出せませんでした："_s + out
                          + u"/大きい.kasumiba (File too large (os error 27))\n"_s);
    // The extension takes 9 of the 255 bytes a name may have, which leaves 246, or 82 characters
    // of three bytes each.
    QFile written(out + u'/' + QString(82, u'霞') + u".kasumiba"_s);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), texts[0].toUtf8());
    // The part that was written before the limit struck must not stay behind as a damaged plot.
    QVERIFY(!QFileInfo::exists(out + u"/大きい.kasumiba"_s));
    QVERIFY(QFileInfo(out + u"/旅 (2).kasumiba"_s).isFile());
    // Had the tool written through the link, its target would exist now.
    QVERIFY(!QFileInfo::exists(path(u"nowhere"_s)));
}

// Takes the sample to a canvas and back. Titles and colours are compared card by card at the same
// index, so the round trip has to keep the order of the cards as well.
void tst_Cli::canvasExportAndImport()
{
    const DocRef sample = buildSamplePlot();
    writeBytes(path(u"s.kasumiba"_s), serializePlot(*sample).toUtf8());
    const Run exported
        = cli({u"canvas"_s, u"export"_s, path(u"s.kasumiba"_s), path(u"潮騒.canvas"_s)});
    QCOMPARE(exported.status, 0);
    QCOMPARE(exported.out, path(u"潮騒.canvas"_s) + u'\n');
    QFile file(path(u"潮騒.canvas"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject canvas = QJsonDocument::fromJson(file.readAll()).object();
    // Lanes have no counterpart of their own in a canvas and count as nodes beside the cards; each
    // connection becomes one edge.
    QCOMPARE(canvas.value(u"nodes"_s).toArray().size(),
             sample->lanes.size() + sample->cards.size());
    QCOMPARE(canvas.value(u"edges"_s).toArray().size(), sample->connections.size());

    const Run imported
        = cli({u"canvas"_s, u"import"_s, path(u"潮騒.canvas"_s), path(u"back.kasumiba"_s)});
    QCOMPARE(imported.status, 0);
    QCOMPARE(imported.err, QString()); // nothing needed adapting
    QFile back(path(u"back.kasumiba"_s));
    QVERIFY(back.open(QIODevice::ReadOnly));
    const PlotResult plot = parsePlot(QString::fromUtf8(back.readAll()));
    QVERIFY(plot.ok());
    // The expected title is the base name of the canvas file.
    QCOMPARE(plot.doc->title, u"潮騒"_s);
    QCOMPARE(plot.doc->cards.size(), sample->cards.size());
    for (qsizetype i = 0; i < sample->cards.size(); ++i) {
        QCOMPARE(plot.doc->cards.at(i)->title, sample->cards.at(i)->title);
        QCOMPARE(plot.doc->cards.at(i)->color, sample->cards.at(i)->color);
    }
    QCOMPARE(plot.doc->connections.size(), sample->connections.size());

    // What had to be adapted is counted on standard error.
    writeBytes(path(u"odd.canvas"_s),
               R"({"nodes":[{"id":"a","type":"text","x":0,"y":0,"width":10,"height":176}]})");
    const Run adapted
        = cli({u"canvas"_s, u"import"_s, path(u"odd.canvas"_s), path(u"odd.kasumiba"_s)});
    QCOMPARE(adapted.status, 0);
    QCOMPARE(adapted.err, u"調整した項目：1\n"_s);
}

// Unlike unbundle, which picks a free name, canvas is given its target by the user and refuses to
// write when a file is there. Both directions are tried.
void tst_Cli::canvasNeverOverwrites()
{
    writeBytes(path(u"a.kasumiba"_s), PLOT);
    writeBytes(path(u"taken.canvas"_s), "mine");
    const Run run = cli({u"canvas"_s, u"export"_s, path(u"a.kasumiba"_s), path(u"taken.canvas"_s)});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, u"書き出せませんでした："_s + path(u"taken.canvas"_s)
                          + u" (同じ名前のファイルがあります)\n"_s);
    QFile mine(path(u"taken.canvas"_s));
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("mine"));

    writeBytes(path(u"in.canvas"_s), "{}");
    const Run import = cli({u"canvas"_s, u"import"_s, path(u"in.canvas"_s), path(u"a.kasumiba"_s)});
    // Status 2 and not 1: the run fails over the taken target, not over the content of the canvas.
    QCOMPARE(import.status, 2);
    QFile plot(path(u"a.kasumiba"_s));
    QVERIFY(plot.open(QIODevice::ReadOnly));
    QCOMPARE(plot.readAll(), PLOT);
}

void tst_Cli::canvasRefusals_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QByteArray>("input"); // empty: no such file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("export: not a plot")
        << u"export"_s << QByteArray("{}") << 1 << u"Kasumibaのプロットファイルではありません。"_s;
    QTest::newRow("import: not JSON")
        << u"import"_s << QByteArray("{\"nodes\":") << 1
        << u"ファイルを読み取れませんでした（JSONとして壊れています）。"_s;
    QTest::newRow("import: not a canvas") << u"import"_s << QByteArray("{\"nodes\":3}") << 1
                                          << u"JSON Canvas のファイルではありません。"_s;
    QTest::newRow("import: not UTF-8")
        << u"import"_s << QByteArray("\xFF") << 2 << u"ファイルの文字コードが正しくありません。"_s;
}

// Whatever the reason for the refusal, standard error holds just the message and one newline, and
// no output file appears.
void tst_Cli::canvasRefusals()
{
    QFETCH(QString, direction);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, error);
    writeBytes(path(u"in"_s), input);
    const Run run = cli({u"canvas"_s, direction, path(u"in"_s), path(u"out"_s)});
    QCOMPARE(run.status, status);
    QCOMPARE(run.err, error + u'\n');
    QVERIFY(!QFileInfo::exists(path(u"out"_s)));
}

// The names have to suit Windows too, where these characters and device names are reserved and
// dots or spaces at the end are dropped. A title with nothing usable in it falls back to the name
// for an untitled plot.
void tst_Cli::fileBaseNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"潮騒の手紙"_s << u"潮騒の手紙"_s;
    QTest::newRow("reserved characters") << u"a\\b/c:d*e?f\"g<h>i|j"_s << u"a_b_c_d_e_f_g_h_i_j"_s;
    QTest::newRow("control characters") << u"a\nb\tc"_s << u"a_b_c"_s;
    QTest::newRow("empty") << QString() << u"無題のプロット"_s;
    QTest::newRow("dots only") << u".."_s << u"無題のプロット"_s;
    QTest::newRow("leading dot") << u".hidden"_s << u"hidden"_s;
    QTest::newRow("trailing dots and spaces") << u"題. . "_s << u"題"_s;
    QTest::newRow("device name") << u"con"_s << u"_con"_s;
    // A device name is reserved with an extension as well, so only the part before the dot
    // decides.
    QTest::newRow("device name with extension") << u"LPT1.txt"_s << u"_LPT1.txt"_s;
    // The literal is split in two because a hexadecimal escape takes in every hex digit that
    // follows; written as one, the "b" would become part of the number.
    QTest::newRow("lone surrogate") << u"a\xd800"
                                       u"b"_s
                                    << u"a_b"_s;
    QTest::newRow("surrogate pair kept") << u"😀"_s << u"😀"_s;
}

void tst_Cli::fileBaseNames()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(Cli::plotFileBaseName(title), name);
}

// The kept counts follow from 255 bytes less 9 for the extension, which leaves 246. Two-byte
// characters fit 123 times. The copy number " (12)" takes 5 more, so 241 bytes hold 80 characters
// of three bytes.
void tst_Cli::fileNamesFit_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("copy");
    QTest::addColumn<int>("kept"); // UTF-16 units of the base that stay
    QTest::newRow("short") << u"旅"_s << 3 << 1;
    QTest::newRow("three-byte characters") << QString(100, u'霞') << 1 << 82;
    QTest::newRow("room for the copy number") << QString(100, u'霞') << 12 << 80;
    QTest::newRow("two-byte characters") << QString(200, u'é') << 1 << 123;
    // After the "a", 245 bytes are left for characters of four bytes, which makes 61 of them. Each
    // is two UTF-16 units, so 1 + 122 = 123 units stay.
    QTest::newRow("never inside a surrogate pair")
        << u"a"_s + QString(u"😀"_s).repeated(70) << 1 << 123;
    QTest::newRow("ascii") << QString(300, u'a') << 1 << 246;
}

// The whole name, copy number and extension included, fits 255 bytes and ends its base on a
// character boundary.
void tst_Cli::fileNamesFit()
{
    QFETCH(QString, base);
    QFETCH(int, copy);
    QFETCH(int, kept);
    // The first copy carries no number; counting shows from the second on.
    const QString suffix = (copy > 1 ? u" (%1)"_s.arg(copy) : QString()) + u".kasumiba"_s;
    const QString name = Cli::plotFileName(base, copy);
    QCOMPARE(name, base.left(kept) + suffix);
    QVERIFY(name.toUtf8().size() <= 255);
    // Half a surrogate pair cannot be written as UTF-8 and would come back as another character,
    // so the round trip shows a cut in the wrong place.
    QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
}

// The way the output fails goes through the table as an int and is cast back in failedOutput().
// The argument "sample.kasumiba" is a bare name that the test turns into a full path.
void tst_Cli::failedOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("error");
    QTest::newRow("sample to a full disk") << QStringList{u"sample"_s} << int(Output::FullDisk)
                                           << u"No space left on device (os error 28)"_s;
    QTest::newRow("normalize to a closed pipe")
        << QStringList{u"normalize"_s, u"sample.kasumiba"_s} << int(Output::ClosedPipe)
        << u"Broken pipe (os error 32)"_s;
    // Works only as long as the bundled sample is longer than the 1000 bytes cli() allows.
    QTest::newRow("bundle past a file-size limit")
        << QStringList{u"bundle"_s, u"sample.kasumiba"_s} << int(Output::SizeLimit)
        << u"File too large (os error 27)"_s;
}

// A result that did not reach standard output must not pass for success: the tool has to notice
// the failed write, report it with the system's text and end with status 2.
void tst_Cli::failedOutput()
{
    QFETCH(QStringList, args);
    QFETCH(int, output);
    QFETCH(QString, error);
    writeBytes(path(u"sample.kasumiba"_s), serializePlot(*buildSamplePlot()).toUtf8());
    for (QString &arg : args) {
        if (arg.endsWith(u".kasumiba"_s))
            arg = path(arg);
    }
    const Run run = cli(args, {}, Output(output), path(u"out.txt"_s));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, u"標準出力に書き込めませんでした："_s + error + u'\n');
}

// On Linux a file name is bytes and need not be UTF-8; the tool takes it as given.
void tst_Cli::fileNamesAreBytes()
{
    const QByteArray folder = QFile::encodeName(m_dir->path());
    // The bytes FF and FE occur nowhere in valid UTF-8, so a tool that turned the name into text
    // and back would look for a different file.
    const QByteArray file = QByteArray(folder + "/\xff\xfe.kasumiba");
    // Opened with the system call, which takes the bytes untouched where a QString could not hold
    // them.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, PLOT.constData(), size_t(PLOT.size())), ssize_t(PLOT.size()));
    ::close(fd);
    writeBytes(path(u"b.kasumiba-backup"_s),
               writeBackupBundle(u"day", QDateTime::currentDateTimeUtc(),
                                 {{std::nullopt, false, parsePlot(QString::fromUtf8(PLOT)).doc}})
                   .toUtf8());
    // The shell passes the bytes on; QProcess would take the arguments as text.
    const QString script = uR"(bytes=$(printf '\377\376')
"$0" normalize "$1/$bytes.kasumiba" >/dev/null || exit 10
exec "$0" unbundle "$1/b.kasumiba-backup" "$1/$bytes")"_s;
    QProcess p;
    // The arguments after the script become $0, the tool, and $1, the directory. Exit code 10
    // tells a failed normalize apart from the statuses of unbundle, and exec makes the tool's own
    // status that of the shell.
    p.start(u"/bin/sh"_s, {u"-c"_s, script, QStringLiteral(KASUMIBA_CLI), m_dir->path()});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // Looks the plot up by raw bytes too, which shows that the folder got exactly the name passed
    // in.
    QCOMPARE(::access(QByteArray(folder + "/\xff\xfe/旅.kasumiba").constData(), F_OK), 0);
}

void tst_Cli::outline_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");
    // The route to c is set in under a, the card it leaves from, and comes before b, the next card
    // of the main line.
    const QString fromA
        = u"# 旅\n\n- **#01 出発** — 港を出る\n  - IF：**#03 嵐**\n- **#02 到着**\n"_s;
    // Without --from each start card gets a heading and a list of its own; b and c are reached
    // from a and so start none.
    QTest::newRow("every start card") << QStringList()
                                      << u"# 旅\n\n## #01 出発\n\n- **#01 出発** — 港を出る\n"
                                         "  - IF：**#03 嵐**\n- **#02 到着**\n\n## #02 寄り道\n\n"
                                         "- **#02 寄り道**\n"_s;
    QTest::newRow("from an id") << QStringList{u"--from"_s, u"a"_s} << fromA;
    QTest::newRow("from an event number")
        << QStringList{u"--format"_s, u"markdown"_s, u"--from"_s, u"#01"_s} << fromA;
    // The number is matched by value, so "1" finds "#01".
    QTest::newRow("from a number without #") << QStringList{u"--from"_s, u"1"_s} << fromA;
    // Both b and d have number 2. The answer is b, which lies in the top row, while d is at y 400.
    // As b leads nowhere, the outline is that one card.
    QTest::newRow("repeated event number: the first in reading order")
        << QStringList{u"--from"_s, u"02"_s} << u"# 旅\n\n- **#02 到着**\n"_s;
    // The heading of the text form has a full-width space between number and title, while the
    // lines of the cards have an ordinary one.
    QTest::newRow("text") << QStringList{u"--from"_s, u"a"_s, u"--format"_s, u"text"_s}
                          << u"ルート：#01　出発\n#01 出発 — 港を出る\n  IF：#03 嵐\n#02 到着\n"_s;
    QTest::newRow("text of every start card")
        << QStringList{u"--format"_s, u"text"_s}
        << u"ルート：#01　出発\n#01 出発 — 港を出る\n  IF：#03 嵐\n#02 到着\n\n"
           "ルート：#02　寄り道\n#02 寄り道\n"_s;
}

void tst_Cli::outline()
{
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    writeBytes(path(u"story.kasumiba"_s), STORY);
    const Run run = cli(QStringList{u"outline"_s, path(u"story.kasumiba"_s)} + options);
    // Compared before the status, since the first mismatch ends the test and the message tells
    // more than a number.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, out);
}

void tst_Cli::outlineErrors()
{
    writeBytes(path(u"story.kasumiba"_s), STORY);
    // The file is good and only the card is missing, so this is status 1, with the card named as
    // it was typed.
    const Run missing = cli({u"outline"_s, path(u"story.kasumiba"_s), u"--from"_s, u"#9"_s});
    QCOMPARE(missing.status, 1);
    QCOMPARE(missing.out, QString());
    QCOMPARE(missing.err, u"カードが見つかりません：#9\n"_s);

    writeBytes(path(u"bad.kasumiba"_s), "{}");
    QCOMPARE(cli({u"outline"_s, path(u"bad.kasumiba"_s)}).status, 1);
    QCOMPARE(cli({u"outline"_s, path(u"none.kasumiba"_s)}).status, 2);
    // Standard input is read as the other commands read it.
    QCOMPARE(cli({u"outline"_s, u"-"_s, u"--from"_s, u"a"_s}, STORY).status, 0);
}

// Findings go to standard output and give status 1; files that cannot be used go to standard error
// and give status 2, which wins when both occur.
void tst_Cli::lint()
{
    writeBytes(path(u"story.kasumiba"_s), STORY);
    writeBytes(
        path(u"good.kasumiba"_s),
        R"({"format":"kasumiba-plot","cards":[{"id":"a","title":"出発"}],"connections":[]})");
    // A lone card has no connections either, but in a plot of one card that is no finding.
    const Run clean = cli({u"lint"_s, path(u"good.kasumiba"_s)});
    QCOMPARE(clean.status, 0);
    QCOMPARE(clean.out, QString());

    const QString story = path(u"story.kasumiba"_s);
    const Run found = cli({u"lint"_s, path(u"good.kasumiba"_s), story});
    QCOMPARE(found.status, 1);
    // Traced through STORY: d has no connection, the "if" route ends at c, and b and d share a
    // number that is reported once. The end of the main line at b is not reported.
    QCOMPARE(found.out, story + u": つながりのないカード: #02\n"_s + story
                            + u": 行き止まりの IF ルート: #03\n"_s + story
                            + u": 重複したイベント番号: #02\n"_s);

    // A file that cannot be read is reported and the others are still checked.
    writeBytes(path(u"bad.kasumiba"_s), "{}");
    const Run mixed = cli({u"lint"_s, path(u"none.kasumiba"_s), path(u"bad.kasumiba"_s), story});
    QCOMPARE(mixed.status, 2);
    QCOMPARE(mixed.out, found.out);
    // One line for each of the two files that could not be used.
    QCOMPARE(mixed.err.count(u'\n'), 2);
    QVERIFY(mixed.err.contains(path(u"bad.kasumiba"_s) + u": "_s + PLOT_ERROR_NOT_PLOT));
}

// The format follows from the extension of the output name, in capitals too.
void tst_Cli::render_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("png") << u"plot.png"_s << QStringList();
    QTest::newRow("png at one pixel a unit, at night")
        << u"plot.PNG"_s << QStringList{u"--scale"_s, u"1"_s, u"--theme"_s, u"night"_s};
    QTest::newRow("svg") << u"plot.svg"_s << QStringList();
    QTest::newRow("pdf") << u"plot.pdf"_s << QStringList{u"--theme"_s, u"evening"_s};
}

// The tool draws without a display, whatever the environment names.
void tst_Cli::render()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    const Run sample = cli({u"sample"_s});
    writeBytes(path(u"sample.kasumiba"_s), sample.out.toUtf8());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform set for the test run would hide a tool that cannot choose one itself, so the
    // variable is removed along with those naming a display.
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KASUMIBA_CLI),
            QStringList{u"render"_s} + options
                + QStringList{path(u"sample.kasumiba"_s), path(name)});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (name.endsWith(u".svg"_s)) {
        QVERIFY(bytes.contains("<svg"));
        QVERIFY(bytes.contains("</svg>"));
    } else if (name.endsWith(u".pdf"_s)) {
        QVERIFY(bytes.startsWith("%PDF-"));
    } else {
        // The signature takes 8 bytes, then come 4 for the length of the first chunk and 4 for its
        // type. The width therefore starts at byte 16, with the high byte first.
        QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        // At one pixel a unit the picture is half as wide as at the default two.
        const quint32 width = qFromBigEndian<quint32>(bytes.constData() + 16);
        // Holds for a sample between 1000 and 2000 units wide, say 1500: that gives 1500 pixels at
        // scale 1 and 3000 at scale 2. A sample outside that range needs another bound.
        QVERIFY(options.contains(u"1"_s) ? width < 2000 : width > 2000);
    }
}

// Input that is no plot, input that is not there and output that cannot be written each end
// differently, but the last two share a status. Only the message tells them apart.
void tst_Cli::renderFailures()
{
    writeBytes(path(u"bad.kasumiba"_s), "{\"format\":\"other\"}");
    const Run refused = cli({u"render"_s, path(u"bad.kasumiba"_s), path(u"out.png"_s)});
    QCOMPARE(refused.status, int(Cli::Refused));
    QVERIFY(!QFile::exists(path(u"out.png"_s)));
    const Run missing = cli({u"render"_s, path(u"none.kasumiba"_s), path(u"out.png"_s)});
    QCOMPARE(missing.status, int(Cli::Unreadable));
    writeBytes(path(u"a.kasumiba"_s), PLOT);
    // render does not create missing folders for its output, though unbundle does.
    const Run unwritable
        = cli({u"render"_s, path(u"a.kasumiba"_s), path(u"no/such/folder/out.png"_s)});
    QCOMPARE(unwritable.status, int(Cli::Unreadable));
    QVERIFY(unwritable.err.contains(u"書き出せませんでした："_s));
}

// The files named in these rows are never created by the test. Getting the usage status shows that
// the arguments are judged before a file is opened.
void tst_Cli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_s};
    QTest::newRow("normalize without a file") << QStringList{u"normalize"_s};
    QTest::newRow("theme without a value") << QStringList{u"bundle"_s, u"--theme"_s};
    QTest::newRow("theme without files") << QStringList{u"bundle"_s, u"--theme"_s, u"night"_s};
    QTest::newRow("unknown theme")
        << QStringList{u"bundle"_s, u"--theme"_s, u"noon"_s, u"a.kasumiba"_s};
    QTest::newRow("unbundle without a folder") << QStringList{u"unbundle"_s, u"b"_s};
    QTest::newRow("render without an output") << QStringList{u"render"_s, u"a.kasumiba"_s};
    QTest::newRow("render to an unknown format")
        << QStringList{u"render"_s, u"a.kasumiba"_s, u"a.gif"_s};
    QTest::newRow("render at no scale")
        << QStringList{u"render"_s, u"--scale"_s, u"0"_s, u"a.kasumiba"_s, u"a.png"_s};
    QTest::newRow("render in an unknown theme")
        << QStringList{u"render"_s, u"--theme"_s, u"noon"_s, u"a.kasumiba"_s, u"a.png"_s};
    // Two names are given, but the first is neither export nor import.
    QTest::newRow("canvas without a direction") << QStringList{u"canvas"_s, u"a"_s, u"b"_s};
    QTest::newRow("canvas without a target")
        << QStringList{u"canvas"_s, u"export"_s, u"a.kasumiba"_s};
    QTest::newRow("outline without a file") << QStringList{u"outline"_s, u"--from"_s, u"a"_s};
    QTest::newRow("outline of two files") << QStringList{u"outline"_s, u"a"_s, u"b"_s};
    QTest::newRow("from without a card") << QStringList{u"outline"_s, u"a"_s, u"--from"_s};
    QTest::newRow("unknown format") << QStringList{u"outline"_s, u"a"_s, u"--format"_s, u"html"_s};
    QTest::newRow("unknown option") << QStringList{u"outline"_s, u"a"_s, u"--to"_s, u"b"_s};
    QTest::newRow("lint without a file") << QStringList{u"lint"_s};
}

// A wrong call prints the usage to standard error and ends with its own status; asking for help
// prints to standard output and succeeds.
void tst_Cli::usage()
{
    QFETCH(QStringList, args);
    const Run run = cli(args);
    QCOMPARE(run.status, int(Cli::Usage));
    QVERIFY(run.err.contains(u"使い方:"_s));
    const Run help = cli({u"--help"_s});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(u"unbundle"_s));
}

// Keeps the manual page in step with --help, comparing commands, descriptions and exit codes. The
// help text is the reference, so a change there has to be made in the page as well.
void tst_Cli::manualPageFollowsTheHelp()
{
    QFile source(QString::fromLocal8Bit(KASUMIBA_CLI_MANUAL));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The page's text without its markup: fonts, break points and escaped hyphens.
    QString page = QString::fromUtf8(source.readAll());
    // Afterwards "\fB" and the like are gone and "\-" is a plain hyphen, so the page's lines can
    // be compared with the help as they are.
    page.remove(QRegularExpression(u"\\\\f[BIRP]|\\\\:"_s)).replace(u"\\-"_s, u"-"_s);
    const QStringList lines = page.split(u'\n');
    const Run help = cli({u"--help"_s});
    QCOMPARE(help.status, 0);

    int commands = 0;
    for (const QString &line : help.out.split(u'\n')) {
        // "  kasumiba-cli normalize FILE|-            正規化した…": the command, then what it does.
        const QStringList parts
            = line.trimmed().split(QRegularExpression(u"\\s{2,}"_s), Qt::SkipEmptyParts);
        // Headings, blank lines and continued lines are passed over. A command is recognised only
        // when two or more spaces part it from its description.
        if (!line.startsWith(u"  kasumiba-cli "_s) || parts.size() != 2)
            continue;
        ++commands;
        QVERIFY2(lines.count(parts[0]) == 2, qPrintable(parts[0])); // synopsis and its section
        // The page ends the sentence with a full stop that the help leaves out, and it has to keep
        // the sentence on one line.
        QVERIFY2(page.contains(parts[1] + u'。'), qPrintable(parts[1]));
    }
    // Guards the loop itself: if the layout of the help changed, lines could be skipped unnoticed.
    // A new command raises this number.
    QCOMPARE(commands, 11);

    // "終了コード: 0 成功、1 …、64 使い方の誤り"
    const QString codes = help.out.section(u"終了コード: "_s, 1).trimmed().remove(u'\n');
    // The list is split at each "、", so a meaning must not contain one. "64 使い方の誤り" gives the
    // number 64 and, after the first space, its meaning.
    for (const QString &code : codes.split(u'、')) {
        const QString number = code.section(u' ', 0, 0);
        const QString meaning = code.section(u' ', 1);
        // In the page each code stands in bold on its own line, with the meaning as the whole next
        // line. A code that is not found gives -1 and fails the check.
        const qsizetype at = lines.indexOf(u".B "_s + number);
        QVERIFY2(at >= 0 && lines.value(at + 1) == meaning, qPrintable(code));
    }
}

// Sets up an application object without a GUI, so the test needs no display. The moc output is
// included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
