#include "app/model/backup.h"
#include "app/model/plot.h"
#include "cli/clicommands.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run cli(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(KASUMIBA_CLI), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

const QByteArray PLOT
    = R"({"format":"kasumiba-plot","title":"旅","cards":[{"id":"a"}],"connections":[]})";

} // namespace

class tst_Cli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void normalize_data();
    void normalize();
    void normalizeReadsStandardInput();
    void check();
    void sampleIsAPlot();
    void bundleAndUnbundle();
    void unbundleNeverOverwrites();
    void fileBaseNames_data();
    void fileBaseNames();
    void usage();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void tst_Cli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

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
        const PlotResult plot = parsePlot(QString::fromUtf8(bytes));
        QVERIFY(plot.ok());
        QVERIFY(run.out.startsWith(u"{\n  \"format\": \"kasumiba-plot\""_s));
        QVERIFY(!run.out.endsWith(u'\n'));
        QVERIFY(run.out.contains(u"\"eventNo\": \"#01\""_s));
    } else {
        QVERIFY(run.out.isEmpty());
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
    QVERIFY(missing.err.contains(u"(os error 2)）"_s));
}

void tst_Cli::check()
{
    writeBytes(path(u"good.kasumiba"_s), PLOT);
    writeBytes(path(u"bad.kasumiba"_s), "{}");
    const QString bundle
        = writeBackupBundle(u"day", QDateTime::currentDateTimeUtc(),
                            {{std::nullopt, true, parsePlot(QString::fromUtf8(PLOT)).doc},
                             {std::nullopt, false, newPlotDocument()}});
    writeBytes(path(u"all.KASUMIBA-BACKUP"_s), bundle.toUtf8());
    const Run good = cli({u"check"_s, path(u"good.kasumiba"_s), path(u"all.KASUMIBA-BACKUP"_s)});
    QCOMPARE(good.status, 0);
    const QStringList lines = good.out.trimmed().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(u": 問題ありません"_s));
    QVERIFY(lines[1].contains(u"プロット 2 件"_s));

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
    QCOMPARE(plot.doc->cards.size(), 10);
}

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
    QVERIFY(bundled.out.contains(QDir::toNativeSeparators(path(u"a.kasumiba"_s))));

    writeBytes(path(u"all.kasumiba-backup"_s), bundled.out.toUtf8());
    const QString out = path(u"out/sub"_s);
    const Run unbundled = cli({u"unbundle"_s, path(u"all.kasumiba-backup"_s), out});
    QCOMPARE(unbundled.status, 0);
    QVERIFY(QFile::exists(out + u"/旅.kasumiba"_s));
    QVERIFY(QFile::exists(out + u"/_逃げる_名前_.kasumiba"_s));
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2);
}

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

    writeBytes(path(u"broken.kasumiba-backup"_s), R"({"format":"kasumiba-backup","plots":[{}]})");
    const Run refused = cli({u"unbundle"_s, path(u"broken.kasumiba-backup"_s), path(u"x"_s)});
    QCOMPARE(refused.status, 1);
    QVERIFY(!QFileInfo::exists(path(u"x"_s)));
}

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
    QTest::newRow("device name with extension") << u"LPT1.txt"_s << u"_LPT1.txt"_s;
}

void tst_Cli::fileBaseNames()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(Cli::plotFileBaseName(title), name);
}

void tst_Cli::usage()
{
    QCOMPARE(cli({}).status, int(Cli::Usage));
    QCOMPARE(cli({u"frobnicate"_s}).status, int(Cli::Usage));
    const Run help = cli({u"--help"_s});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(u"unbundle"_s));
}

QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
