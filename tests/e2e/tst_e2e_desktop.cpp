#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"
#include "tests/e2e/virtualdisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Kasumiba::E2e;

namespace {

const QString APP_ID = QString::fromLatin1(KASUMIBA_APP_ID);
const QString DESKTOP_FILE = APP_ID + u".desktop"_s;

// What a tool printed, its status, and whether it ran at all.
struct Run
{
    bool started = false;
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        const QString &folder = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Run result;
    result.started = process.waitForStarted(10000);
    if (!result.started)
        return result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.status = process.exitCode();
    }
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString describe(const Run &r)
{
    return u"status %1\n%2%3"_s.arg(r.status).arg(r.out, r.err);
}

// Reaps the launches that a desktop tool started and left behind as children of this test
// (it is their subreaper), apart from the running copy; answers whether any still runs. An
// unreaped one would count as another build of the program at the next start.
bool launchesLeft(qint64 runningCopy)
{
    bool left = false;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toInt(&ok));
        if (!ok || pid == runningCopy)
            continue;
        QFile status(u"/proc/"_s + entry + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        const auto field = [&](const QString &name) {
            const qsizetype at = text.indexOf(u'\n' + name + u":\t"_s);
            return at < 0 ? QString() : text.mid(at + name.size() + 3).section(u'\n', 0, 0);
        };
        if (!text.startsWith(u"Name:\tkasumiba\n"_s) || field(u"PPid"_s).toInt() != ::getpid())
            continue;
        if (field(u"State"_s).startsWith(u'Z'))
            ::waitpid(pid, nullptr, 0);
        else
            left = true;
    }
    return left;
}

} // namespace

// The installed program as a desktop meets it: its entry, its file types and metadata in a
// private data folder, and a plot opened the way a file manager opens it.
class tst_E2eDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void versionWithoutDisplay();
    void filesValidate_data();
    void filesValidate();
    void fileTypes_data();
    void fileTypes();
    void openingAPlotHandsItToTheRunningCopy_data();
    void openingAPlotHandsItToTheRunningCopy();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    // Links the installed data into the sandbox's XDG data folder and puts the installed
    // program first on the path.
    QProcessEnvironment desktopEnvironment(const Sandbox &sandbox) const;
    void requireTools(const QStringList &tools);

    VirtualDisplay m_display;
    QTemporaryDir m_prefix;
    QString m_installProblem;
};

void tst_E2eDesktop::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
    QVERIFY(m_prefix.isValid());
    // A launch that a desktop tool starts outlives the tool and comes to this test to be reaped.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Everything the package holds, as `cmake --install` puts it.
    const Run install = run(QString::fromLocal8Bit(KASUMIBA_CMAKE),
                            {u"--install"_s, QString::fromLocal8Bit(KASUMIBA_BUILD_DIR),
                             u"--prefix"_s, m_prefix.path()});
    QVERIFY2(install.started && install.status == 0, qPrintable(describe(install)));
    if (!QStandardPaths::findExecutable(u"update-mime-database"_s).isEmpty()) {
        const Run mime = run(u"update-mime-database"_s, {installed(u"share/mime"_s)});
        QVERIFY2(mime.status == 0, qPrintable(describe(mime)));
    }
    if (!QStandardPaths::findExecutable(u"update-desktop-database"_s).isEmpty()) {
        const Run desktop = run(u"update-desktop-database"_s, {installed(u"share/applications"_s)});
        QVERIFY2(desktop.status == 0, qPrintable(describe(desktop)));
    }
}

void tst_E2eDesktop::requireTools(const QStringList &tools)
{
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + u" is not installed (tools/install-deps installs it)"_s));
    }
}

QProcessEnvironment tst_E2eDesktop::desktopEnvironment(const Sandbox &sandbox) const
{
    const QString data
        = QProcessEnvironment(sandbox.environment(m_display.name())).value(u"XDG_DATA_HOME"_s);
    for (const QString &folder : {u"applications"_s, u"mime"_s, u"icons"_s, u"metainfo"_s})
        QFile::link(installed(u"share/"_s + folder), data + u'/' + folder);
    QProcessEnvironment environment = sandbox.environment(m_display.name());
    environment.insert(u"PATH"_s, installed(u"bin"_s) + u':' + environment.value(u"PATH"_s));
    environment.remove(u"XDG_CURRENT_DESKTOP"_s);
    environment.remove(u"DESKTOP_SESSION"_s);
    return environment;
}

void tst_E2eDesktop::versionWithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    const Run version
        = run(installed(u"bin/kasumiba"_s), {u"--version"_s}, environment, m_prefix.path());
    QVERIFY2(version.started, "the installed program did not start");
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, u"Kasumiba "_s + QString::fromLatin1(KASUMIBA_VERSION) + u'\n');
}

void tst_E2eDesktop::filesValidate_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry")
        << u"desktop-file-validate"_s << QStringList{u"share/applications/"_s + DESKTOP_FILE};
    QTest::newRow("metadata") << u"appstreamcli"_s
                              << QStringList{u"validate"_s, u"--no-net"_s,
                                             u"share/metainfo/"_s + APP_ID + u".metainfo.xml"_s};
}

void tst_E2eDesktop::filesValidate()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    requireTools({tool});
    const Run check
        = run(tool, arguments, QProcessEnvironment::systemEnvironment(), m_prefix.path());
    QVERIFY2(check.started && check.status == 0, qPrintable(describe(check)));
    QVERIFY2(!check.out.contains(u"error"_s) && !check.err.contains(u"error"_s),
             qPrintable(describe(check)));
}

void tst_E2eDesktop::fileTypes_data()
{
    QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP
    QTest::addColumn<QString>("tool");    // what xdg-mime asks there
    // Without a known desktop xdg-mime reads the MIME database with mimetype.
    QTest::newRow("no known desktop") << QString() << u"mimetype"_s;
    QTest::newRow("GNOME") << u"GNOME"_s << u"gio"_s;
}

void tst_E2eDesktop::fileTypes()
{
    QFETCH(QString, desktop);
    QFETCH(QString, tool);
    requireTools({u"xdg-mime"_s, u"update-mime-database"_s, u"update-desktop-database"_s, tool});
    Sandbox sandbox(Sandbox::Mode::Desktop);
    QVERIFY(sandbox.isValid());
    QProcessEnvironment environment = desktopEnvironment(sandbox);
    if (!desktop.isEmpty())
        environment.insert(u"XDG_CURRENT_DESKTOP"_s, desktop);
    const QDir work(sandbox.workFolder());
    QVERIFY(
        QFile::copy(QFINDTESTDATA("data/harbour.kasumiba"), work.filePath(u"story.kasumiba"_s)));
    QFile backup(work.filePath(u"all.kasumiba-backup"_s));
    QVERIFY(backup.open(QIODevice::WriteOnly));
    backup.write(R"({"format": "kasumiba-backup", "version": 1, "plots": []})");
    backup.close();

    const struct
    {
        QString file, type;
    } files[] = {{u"story.kasumiba"_s, u"application/x-kasumiba"_s},
                 {u"all.kasumiba-backup"_s, u"application/x-kasumiba-backup"_s}};
    for (const auto &file : files) {
        const Run query
            = run(u"xdg-mime"_s, {u"query"_s, u"filetype"_s, file.file}, environment, work.path());
        QVERIFY2(query.status == 0, qPrintable(describe(query)));
        QCOMPARE(query.out.trimmed(), file.type);
        const Run opener
            = run(u"xdg-mime"_s, {u"query"_s, u"default"_s, file.type}, environment, work.path());
        QVERIFY2(opener.status == 0, qPrintable(describe(opener)));
        QCOMPARE(opener.out.trimmed(), DESKTOP_FILE);
    }
}

void tst_E2eDesktop::openingAPlotHandsItToTheRunningCopy_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("gio open") << u"gio"_s << QStringList{u"open"_s};
    QTest::newRow("xdg-open") << u"xdg-open"_s << QStringList{};
}

void tst_E2eDesktop::openingAPlotHandsItToTheRunningCopy()
{
    QFETCH(QString, opener);
    QFETCH(QStringList, arguments);
    requireTools({opener, u"xdg-mime"_s, u"update-mime-database"_s, u"update-desktop-database"_s});
    // Any copy of the program on this machine counts as another build outside QA mode.
    if (programImageRunning())
        QSKIP("another copy of kasumiba runs on this machine");
    Sandbox sandbox(Sandbox::Mode::Desktop);
    QVERIFY(sandbox.isValid());
    const QProcessEnvironment environment = desktopEnvironment(sandbox);
    const QDir work(sandbox.workFolder());
    const QString shown = work.filePath(u"lighthouse.kasumiba"_s);
    const QString plot = work.filePath(u"harbour.kasumiba"_s);
    QVERIFY(QFile::copy(QFINDTESTDATA("data/lighthouse.kasumiba"), shown));
    QVERIFY(QFile::copy(QFINDTESTDATA("data/harbour.kasumiba"), plot));
    const QString program = installed(u"bin/kasumiba"_s);

    // The running copy: the installed program in its normal mode, showing a plot of its own.
    E2eApp first(m_display, sandbox);
    first.setProgram(program);
    first.setEnvironment(u"PATH"_s, environment.value(u"PATH"_s));
    QVERIFY2(first.start({shown}), qPrintable(first.diagnostics()));
    QVERIFY2(first.waitForTitle(u"灯台守 — Kasumiba"_s), qPrintable(first.diagnostics()));

    // The desktop matches the window with its entry by the window's class.
    const QSettings entry(installed(u"share/applications/"_s + DESKTOP_FILE), QSettings::IniFormat);
    const QString wmClass = entry.value(u"Desktop Entry/StartupWMClass"_s).toString();
    QVERIFY(!wmClass.isEmpty());
    QCOMPARE(m_display.windowClass(first.window()), wmClass);

    const Run open = run(opener, arguments + QStringList{plot}, environment, sandbox.workFolder());
    QVERIFY2(open.started && open.status == 0, qPrintable(describe(open)));
    QVERIFY2(first.waitForTitle(u"港の話 — Kasumiba"_s), qPrintable(first.diagnostics()));

    // The launch that the desktop started handed its plot over and ended.
    QVERIFY2(first.waitUntil([&] { return !launchesLeft(first.processId()); }, 10000),
             "a launch by the desktop is still running");
    QVERIFY2(first.requestClose(), qPrintable(first.diagnostics()));
    QCOMPARE(first.waitForExit(), 0);

    QFile sessionFile(sandbox.sessionFile());
    QVERIFY(sessionFile.open(QIODevice::ReadOnly));
    const QJsonArray tabs
        = QJsonDocument::fromJson(sessionFile.readAll()).object().value(u"tabs"_s).toArray();
    QStringList paths;
    for (const QJsonValue &tab : tabs)
        paths << tab.toObject().value(u"filePath"_s).toString();
    // The plot came in a tab of its own beside the one the running copy showed.
    QCOMPARE(paths, (QStringList{shown, plot}));
}

QTEST_GUILESS_MAIN(tst_E2eDesktop)
#include "tst_e2e_desktop.moc"
