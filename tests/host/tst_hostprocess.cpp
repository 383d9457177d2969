/*
 * Starts the host program as real child processes and checks how separate launches affect one
 * another: handing plot files to a running copy, starting after a killed one, running side by side
 * with KASUMIBA_QA_DIR set, and failing at start. Program wraps one child; tests write command
 * lines to its input and wait for answer lines on its output. init() makes a fresh home folder and
 * environment() points the children at it, so copies started by one test share a runtime folder. A
 * test waits for "ready" before it sends commands, and ends a running child with "quit" and
 * finish().
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The host program as a child process, with its output collected line by line.
class Program
{
public:
    // Environment and folder are set before start(), because QProcess applies them at launch. The
    // folder counts as input to the tests: relative plot names are resolved against it.
    Program(const QProcessEnvironment &environment, const QString &folder,
            const QStringList &arguments = {})
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(folder);
        // Collecting on the signal keeps all output since the start, so waitFor() also finds lines
        // that came before it was called.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.start(QString::fromLocal8Bit(HOST_TEST_PROGRAM), arguments);
    }
    ~Program()
    {
        // The child is ended here, in the destructor body, because waiting can still emit the
        // output signal and run the lambda, which needs m_output alive.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits, driven by the child's output, until a line starting with prefix has come.
    QString waitFor(const QString &prefix, int timeoutMs = 20000)
    {
        // The constructor's lambda was connected before this spy, so when wait() returns true the
        // new output is already in m_output.
        QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
        for (;;) {
            for (const QString &line : lines()) {
                // Lines are remembered by their whole text: once "state normal visible" has been
                // returned, an identical later line is skipped too.
                if (line.startsWith(prefix) && !m_seen.contains(line)) {
                    m_seen << line;
                    return line;
                }
            }
            // The time limit covers the silence between two outputs, not the whole wait, as each
            // new output starts it again. An empty result means that the child ended or stayed
            // silent, so callers check for it.
            if (m_process.state() == QProcess::NotRunning || !output.wait(timeoutMs))
                return {};
        }
    }

    // QProcess buffers the write and passes it on while events are processed or a wait runs, so a
    // send is followed by waitFor() or finish().
    void send(const QString &line) { m_process.write((line + u"\n"_s).toUtf8()); }

    // The exit status once the process has ended by itself.
    int finish()
    {
        // waitForFinished() also answers false for a process already seen to have ended, so
        // finish() can be asked once per child. The -1 stands apart from the exit codes 0 and 1
        // that the tests expect.
        if (!m_process.waitForFinished(20000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        m_output += m_process.readAllStandardOutput();
        return m_process.exitCode();
    }

    QStringList lines() const
    {
        // Decoding the whole buffer each time keeps a UTF-8 character intact even when its bytes
        // came in two reads.
        return QString::fromUtf8(m_output).split(u'\n', Qt::SkipEmptyParts);
    }
    // Reading takes the text out of the process, so a second call gives only what was written
    // since.
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
    QStringList m_seen;
};

} // namespace

class tst_HostProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function and every data row, so no row sees files or
    // sockets of an earlier one.
    void init();
    void secondLaunchHandsOverItsPlots_data();
    void secondLaunchHandsOverItsPlots();
    void minimisedWindowComesBack();
    void crashedCopyDoesNotBlockTheNext();
    void qaModeCopiesRunSideBySide();
    void startFailure();

private:
    QProcessEnvironment environment() const;
    // Assigning a new folder in init() deletes the previous one with its contents.
    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_HostProcess::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir(m_home->path()).mkpath(u"runtime"_s));
    QVERIFY(QDir(m_home->path()).mkpath(u"work/D"_s));
    // The runtime folder must be the user's alone, as the system's is.
    ::chmod(QFile::encodeName(m_home->filePath(u"runtime"_s)).constData(), 0700);
}

QProcessEnvironment tst_HostProcess::environment() const
{
    // Starting from the system's environment keeps settings the program may need to load; the
    // entries below then redirect its folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_home->path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_home->filePath(u"runtime"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_home->filePath(u"data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_home->filePath(u"config"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // A value set in the tester's own shell would otherwise reach every child and change what the
    // tests see.
    environment.remove(u"KASUMIBA_QA_DIR"_s);
    return environment;
}

void tst_HostProcess::secondLaunchHandsOverItsPlots_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("event"); // empty: none may come
    const QString absolute = u"/srv/plots/b.kasumiba"_s;
    // The home folder is not known while rows are built, so %1 is filled in by the test. With home
    // /tmp/x the first path becomes /tmp/x/work/D/story.kasumiba; notes.txt is left out.
    QTest::newRow("relative and absolute")
        << QStringList{u"story.kasumiba"_s, absolute, u"notes.txt"_s}
        << u"event open-files [\"%1/work/D/story.kasumiba\",\"/srv/plots/b.kasumiba\"]"_s;
    QTest::newRow("no arguments") << QStringList() << QString();
    QTest::newRow("not plots") << QStringList{u"notes.txt"_s} << QString();
}

void tst_HostProcess::secondLaunchHandsOverItsPlots()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, event);
    const QString folder = m_home->filePath(u"work/D"_s);
    Program first(environment(), folder);
    QVERIFY2(!first.waitFor(u"ready"_s).isEmpty(), qPrintable(first.errors()));

    // Started only after the first copy is ready, so that it finds a receiver and ends with 0 by
    // itself.
    Program second(environment(), folder, arguments);
    QCOMPARE(second.finish(), 0);
    QVERIFY(second.lines().isEmpty()); // it never built a window or reached the board

    // A command answered after the hand-over proves that any event has come before it.
    first.send(u"invoke qa_mode_dir"_s);
    QVERIFY(!first.waitFor(u"result qa_mode_dir"_s).isEmpty());
    const QStringList events = first.lines().filter(u"event "_s);
    if (event.isEmpty()) {
        QCOMPARE(events, QStringList());
    } else {
        // Comparing the whole list also proves that both plots came in one event, in the order
        // given.
        QCOMPARE(events, QStringList{event.arg(m_home->path())});
    }

    first.send(u"quit"_s);
    QCOMPARE(first.finish(), 0);
}

void tst_HostProcess::minimisedWindowComesBack()
{
    const QString folder = m_home->filePath(u"work/D"_s);
    Program first(environment(), folder);
    QVERIFY(!first.waitFor(u"ready"_s).isEmpty());
    first.send(u"minimise"_s);
    QVERIFY(!first.waitFor(u"minimised"_s).isEmpty());

    Program second(environment(), folder, {u"a.kasumiba"_s});
    QCOMPARE(second.finish(), 0);
    // The event is awaited before the state is asked for, so the answer describes the window after
    // the hand-over.
    QVERIFY(!first.waitFor(u"event open-files"_s).isEmpty());
    first.send(u"state"_s);
    QCOMPARE(first.waitFor(u"state "_s), u"state normal visible"_s);
    first.send(u"quit"_s);
    QCOMPARE(first.finish(), 0);
}

void tst_HostProcess::crashedCopyDoesNotBlockTheNext()
{
    const QString folder = m_home->filePath(u"work/D"_s);
    {
        Program crashed(environment(), folder);
        QVERIFY(!crashed.waitFor(u"ready"_s).isEmpty());
        ::kill(static_cast<pid_t>(crashed.process().processId()), SIGKILL);
        // Waiting until the killed process is gone makes sure that the next copy does not meet it
        // while it is ending.
        QVERIFY(crashed.process().waitForFinished(5000));
    }
    // Its socket file is still there; the next copy starts as the first all the same.
    Program next(environment(), folder);
    QVERIFY2(!next.waitFor(u"ready"_s).isEmpty(), qPrintable(next.errors()));
    // A third launch shows that the copy started after the crash can also receive, not just start.
    Program third(environment(), folder, {u"c.kasumiba"_s});
    QCOMPARE(third.finish(), 0);
    QVERIFY(!next.waitFor(u"event open-files"_s).isEmpty());
    next.send(u"quit"_s);
    QCOMPARE(next.finish(), 0);
}

void tst_HostProcess::qaModeCopiesRunSideBySide()
{
    const QString qa = m_home->filePath(u"qa"_s);
    QProcessEnvironment qaEnvironment = environment();
    qaEnvironment.insert(u"KASUMIBA_QA_DIR"_s, qa);
    const QString folder = m_home->filePath(u"work/D"_s);
    Program one(qaEnvironment, folder, {u"a.kasumiba"_s});
    Program two(qaEnvironment, folder, {u"b.kasumiba"_s});
    // Both copies reach "ready" with the same runtime folder, so neither handed its file to the
    // other.
    QVERIFY(!one.waitFor(u"ready"_s).isEmpty());
    QVERIFY(!two.waitFor(u"ready"_s).isEmpty());

    // Without the C++ escapes the argument is {"text":"{\"from\":1}"}, so the saved text is itself
    // JSON: {"from":1}. Waiting for the answer ensures that the other copy loads after the save is
    // done.
    one.send(u"invoke save_session {\"text\":\"{\\\"from\\\":1}\"}"_s);
    QCOMPARE(one.waitFor(u"result save_session"_s), u"result save_session ok null"_s);
    two.send(u"invoke load_session"_s);
    QCOMPARE(two.waitFor(u"result load_session"_s),
             u"result load_session ok \"{\\\"from\\\":1}\""_s);
    QVERIFY(QFile::exists(qa + u"/session.json"_s));
    two.send(u"invoke startup_files"_s);
    // The name comes back as it was given, not joined to the working folder.
    QCOMPARE(two.waitFor(u"result startup_files"_s), u"result startup_files ok [\"b.kasumiba\"]"_s);
    two.send(u"invoke older_instance_running"_s);
    QCOMPARE(two.waitFor(u"result older_instance_running"_s),
             u"result older_instance_running ok false"_s);

    one.send(u"quit"_s);
    two.send(u"quit"_s);
    QCOMPARE(one.finish(), 0);
    QCOMPARE(two.finish(), 0);
}

void tst_HostProcess::startFailure()
{
    QProcessEnvironment failing = environment();
    failing.insert(u"HOST_TEST_FAIL_SETUP"_s, u"1"_s);
    Program program(failing, m_home->path());
    // Exit code 1 is a reported failure; a crash or a hang would give -1 here.
    QCOMPARE(program.finish(), 1);
    QVERIFY(program.errors().contains(
        u"error while running Kasumiba: the board could not be loaded"_s));
    QVERIFY(program.lines().isEmpty());
}

// The windows live in the child processes, so this process needs an event loop but no GUI
// application.
QTEST_GUILESS_MAIN(tst_HostProcess)
#include "tst_hostprocess.moc"
