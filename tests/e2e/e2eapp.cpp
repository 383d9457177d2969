/*
 * Starts a program in a sandbox, works it through xdotool and a JSON socket, and waits for the
 * effects. start() comes first. Waits for the tool, titles, elements and answers go through
 * waitUntil(), which runs an event loop and looks at its condition again when the display, the
 * folders, the process or poked() report something. Pointer and keyboard helpers find the window
 * through waitForWindow() while m_window is 0; requests connect through connectAutomation().
 * Failures come back as false, an empty value or -1, and reasons gather in m_harnessErrors for
 * diagnostics().
 */
#include "tests/e2e/e2eapp.h"

#include "tests/e2e/sandbox.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRect>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace Kasumiba::E2e {

using namespace Qt::StringLiterals;

namespace {

// A backstop for changes that send no signal (a file event lost, a window not yet watched).
constexpr int RECHECK_MS = 100;

} // namespace

// Prepares the process but does not start it. The display and the sandbox are kept by reference
// and must outlive this object.
E2eApp::E2eApp(VirtualDisplay &display, const Sandbox &sandbox, QObject *parent)
    : QObject(parent)
    , m_display(display)
    , m_sandbox(sandbox)
{
    m_process.setProgram(QString::fromLocal8Bit(KASUMIBA_BINARY));
    m_process.setWorkingDirectory(sandbox.workFolder());
    QProcessEnvironment environment = sandbox.environment(display.name());
    // Options already set are kept: a value of a=1 becomes a=1:suppressions= and the path, as the
    // sanitizer takes a colon between its options.
    QString leakOptions = environment.value(u"LSAN_OPTIONS"_s);
    if (!leakOptions.isEmpty())
        leakOptions += u':';
    environment.insert(u"LSAN_OPTIONS"_s,
                       leakOptions + u"suppressions="_s
                           + QString::fromLocal8Bit(KASUMIBA_E2E_LEAK_SUPPRESSIONS));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&m_process, &QProcess::readyReadStandardError, this, &E2eApp::collectOutput);
    // Standard output is read and dropped; QProcess would otherwise hold it in memory for the
    // length of the run.
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_process.readAllStandardOutput(); });
    for (const QString &folder : {sandbox.workFolder(), sandbox.dataFolder()}) {
        if (!folder.isEmpty())
            m_folders.addPath(folder);
    }
    connect(&m_automation, &AutomationClient::changed, this, &E2eApp::poked);
}

E2eApp::~E2eApp()
{
    // The kill comes before the last collectOutput(), so that what the program wrote up to its end
    // is in m_errors when diagnostics() is printed.
    if (isRunning()) {
        m_harnessErrors += u"still running at the end of the test: killed\n"_s;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    collectOutput();
    // A failing test shows what the program said, whichever check failed.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "run of the program:" << diagnostics();
}

void E2eApp::setEnvironment(const QString &name, const QString &value)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

void E2eApp::unsetEnvironment(const QString &name)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.remove(name);
    m_process.setProcessEnvironment(environment);
}

bool E2eApp::start(const QStringList &arguments)
{
    // A window id from an earlier run means nothing for the new process; 0 makes the next helper
    // that needs a window search for it.
    m_window = 0;
    m_process.setArguments(m_sandbox.mode() == Sandbox::Mode::Preview
                               ? QStringList{u"--preview"_s} + arguments
                               : arguments);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_harnessErrors += u"the program did not start: "_s + m_process.errorString() + u'\n';
        return false;
    }
    return true;
}

void E2eApp::collectOutput()
{
    m_errors += m_process.readAllStandardError();
}

QString E2eApp::diagnostics() const
{
    QString text = m_harnessErrors;
    if (!m_automation.problems().isEmpty())
        text += u"automation socket:\n"_s + m_automation.problems();
    if (!m_errors.isEmpty())
        text += u"program's error stream:\n"_s + QString::fromLocal8Bit(m_errors);
    if (m_process.state() == QProcess::NotRunning)
        text += u"program ended with status %1 (%2)\n"_s.arg(m_process.exitCode())
                    .arg(m_process.exitStatus() == QProcess::NormalExit ? u"normal"_s
                                                                        : u"crashed"_s);
    // The text is empty here only while the program runs and nothing has been noted, as an ended
    // process adds its status above.
    return text.isEmpty() ? u"(nothing)"_s : text;
}

// Looks at the condition before the loop, during it and once more after it, so a condition must
// bear being called many times. One that takes something away, as in request(), keeps what it
// found: once it has returned true it is not called again. If timeoutMs runs out while the
// condition waits for an answer of its own, the loop ends only when that inner wait is over.
bool E2eApp::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    bool held = false;
    {
        QEventLoop loop;
        // A condition may itself wait for an answer of the program; what happens meanwhile
        // is not looked at twice.
        bool looking = false;
        auto look = [&] {
            if (held || looking)
                return;
            looking = true;
            if (condition()) {
                held = true;
                loop.quit();
            }
            looking = false;
        };
        QTimer recheck;
        // The loop is the context object of these connections, so they end with it and the lambdas
        // are not called once the locals they refer to are gone.
        connect(&recheck, &QTimer::timeout, &loop, [&] {
            m_display.drain();
            look();
        });
        recheck.start(RECHECK_MS);
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        connect(&m_display, &VirtualDisplay::changed, &loop, look);
        connect(&m_folders, &QFileSystemWatcher::directoryChanged, &loop, look);
        connect(&m_process, &QProcess::finished, &loop, look);
        connect(this, &E2eApp::poked, &loop, look);
        loop.exec();
        // The loop goes with its connections: the last look below must not be started again
        // by what arrives while it waits for its own answer.
    }
    return held || condition();
}

// Runs xdotool with the event loop alive, so the program's output and answers are still taken in
// meanwhile. The tool gets this process's environment with only DISPLAY changed, not the
// sandbox's.
bool E2eApp::runTool(const QStringList &arguments, QByteArray *output, int timeoutMs)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, m_display.name());
    tool.setProcessEnvironment(environment);
    connect(&tool, &QProcess::finished, this, &E2eApp::poked);
    tool.start(u"xdotool"_s, arguments);
    // The tool's own waits (--sync) have no limit; the program ending ends them too.
    const bool ended = waitUntil(
        [&] { return tool.state() == QProcess::NotRunning || !isRunning(); }, timeoutMs);
    // The wait also ends when the program does, with the tool perhaps still waiting for a window
    // that is gone. A tool that has finished is judged by its own exit status below even if the
    // program has ended too: a key that quits the program is a success.
    if (!ended || tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished(2000);
        m_harnessErrors += u"xdotool %1: no result in time\n"_s.arg(arguments.join(u' '));
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        m_harnessErrors += u"xdotool %1 failed: %2\n"_s.arg(
            arguments.join(u' '), QString::fromLocal8Bit(tool.readAllStandardError()));
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

bool E2eApp::waitForWindow(int timeoutMs)
{
    if (!isRunning())
        return false;
    // Only this process's windows: several runs may share the display.
    QByteArray found;
    if (!runTool({u"search"_s, u"--sync"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                  QString::number(m_process.processId()), u"--name"_s, u"Kasumiba"_s},
                 &found, timeoutMs))
        return false;
    // xdotool prints one id per line and the first is taken: 4194311 and 4194320 give 4194311.
    // Empty output splits into one empty part, on which toULong() fails, so m_window becomes 0,
    // the value that means no window to the other helpers.
    const QList<QByteArray> ids = found.trimmed().split('\n');
    bool ok = false;
    m_window = ids.isEmpty() ? 0 : ids.first().trimmed().toULong(&ok);
    if (!ok || m_window == 0) {
        m_harnessErrors += u"no window id in \"%1\"\n"_s.arg(QString::fromLatin1(found));
        return false;
    }
    m_display.watch(m_window);
    return true;
}

QString E2eApp::title() const
{
    return m_window ? m_display.windowTitle(m_window) : QString();
}

bool E2eApp::waitForTitle(const QString &expected, int timeoutMs)
{
    if (!m_window && !waitForWindow())
        return false;
    if (waitUntil([&] { return title() == expected; }, timeoutMs))
        return true;
    m_harnessErrors += u"title is \"%1\", not \"%2\"\n"_s.arg(title(), expected);
    return false;
}

unsigned int E2eApp::pixel(int x, int y) const
{
    return m_window ? m_display.pixel(m_window, x, y) : 0;
}

bool E2eApp::key(const QString &keys)
{
    if (!m_window && !waitForWindow())
        return false;
    // Typed through XTEST into the focused window, as from a keyboard; events sent straight to
    // a window are marked synthetic and not what a user produces.
    QStringList arguments{u"windowfocus"_s, u"--sync"_s,  QString::number(m_window),
                          u"key"_s,         u"--delay"_s, u"30"_s};
    // "ctrl+s Tab" becomes two arguments, ctrl+s and Tab, pressed one after the other by a single
    // xdotool run; extra spaces are dropped.
    arguments += keys.split(u' ', Qt::SkipEmptyParts);
    return runTool(arguments);
}

bool E2eApp::requestClose()
{
    if (!m_window && !waitForWindow())
        return false;
    // This returns once the request is handed over, not when the window is gone; waitForExit()
    // tells when the program has ended.
    if (!m_display.requestClose(m_window)) {
        m_harnessErrors += u"the window took no close request\n"_s;
        return false;
    }
    return true;
}

bool E2eApp::click(const QString &name, const QString &itemId, int timeoutMs, int clicks)
{
    return clickTimes(name, itemId, timeoutMs, clicks);
}

bool E2eApp::doubleClick(const QString &name, const QString &itemId, int timeoutMs)
{
    return clickTimes(name, itemId, timeoutMs, 2);
}

// Asks the program for the element at each look and compares its rectangle with the one from the
// look before. If x is found at 10, 40 and 40, the third look succeeds; the first cannot, as place
// starts out empty.
std::optional<QRect> E2eApp::settledRect(const QString &name, const QString &itemId, int timeoutMs)
{
    if (!m_window && !waitForWindow())
        return std::nullopt;
    // An element that is still sliding into place would take the pointer somewhere else, so
    // it counts once two looks in a row find it at the same place.
    QRect place;
    QString seen;
    const bool settled = waitUntil(
        [&] {
            QJsonObject query{{u"op"_s, u"find"_s}, {u"name"_s, name}};
            if (!itemId.isEmpty())
                query.insert(u"itemId"_s, itemId);
            const std::optional<QJsonValue> found = resultOf(query, true);
            QList<QRect> rects;
            for (const QJsonValue &element : found ? found->toArray() : QJsonArray()) {
                const QJsonObject item = element.toObject();
                const QJsonObject r = item.value(u"rect"_s).toObject();
                if (item.value(u"visible"_s).toBool() && item.value(u"enabled"_s).toBool())
                    rects << QRect(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(),
                                   r.value(u"w"_s).toInt(), r.value(u"h"_s).toInt());
            }
            // The whole answer is kept, hidden and disabled elements included, so that the failure
            // message shows why none or several were left.
            seen = found ? QString::fromUtf8(
                       QJsonDocument(found->toArray()).toJson(QJsonDocument::Compact))
                         : u"no answer"_s;
            // No match and several matches both give an empty rectangle, which also wipes place:
            // an element that vanishes and returns has to be seen twice again.
            const QRect now = rects.size() == 1 ? rects.first() : QRect();
            const bool same = !now.isEmpty() && now == place;
            place = now;
            return same;
        },
        timeoutMs);
    if (!settled) {
        m_harnessErrors += u"no single settled element \"%1\"; found %2\n"_s.arg(name, seen);
        return std::nullopt;
    }
    return place;
}

bool E2eApp::clickTimes(const QString &name, const QString &itemId, int timeoutMs, int times)
{
    const std::optional<QRect> place = settledRect(name, itemId, timeoutMs);
    if (!place)
        return false;
    // center() works in whole pixels: x 10 and width 20 end at 29, and (10 + 29) / 2 gives 19. The
    // pointer is then sent to 20 first and back to 19.
    const QPoint centre = place->center();
    // A synced move to where the pointer already is never ends: it steps beside it first.
    return runTool({u"mousemove"_s, QString::number(centre.x() + 1), QString::number(centre.y()),
                    u"mousemove"_s, u"--sync"_s, QString::number(centre.x()),
                    QString::number(centre.y()), u"click"_s, u"--repeat"_s, QString::number(times),
                    u"--delay"_s, u"60"_s, u"1"_s});
}

bool E2eApp::clickAt(QPoint at, int times, int button)
{
    if (!m_window && !waitForWindow())
        return false;
    return runTool({u"mousemove"_s, QString::number(at.x() + 1), QString::number(at.y()),
                    u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y()),
                    u"click"_s, u"--repeat"_s, QString::number(times), u"--delay"_s, u"60"_s,
                    QString::number(button)});
}

bool E2eApp::drag(QPoint from, QPoint to, int steps)
{
    if (!m_window && !waitForWindow())
        return false;
    QStringList arguments{
        u"mousemove"_s, u"--sync"_s, QString::number(from.x()), QString::number(from.y()),
        u"mousedown"_s, u"1"_s};
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the end point: from x 0
        // to 80 in 8 steps gives 10, 20 and so on up to 80.
        const QPoint at = from + (to - from) * i / steps;
        arguments
            += {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())};
    }
    arguments += {u"mouseup"_s, u"1"_s};
    return runTool(arguments);
}

bool E2eApp::move(const QList<QPoint> &points)
{
    if (!m_window && !waitForWindow())
        return false;
    QStringList arguments;
    for (const QPoint &at : points)
        arguments
            += {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())};
    return runTool(arguments);
}

bool E2eApp::input(const QString &steps)
{
    if (!m_window && !waitForWindow())
        return false;
    QStringList arguments{u"windowfocus"_s, u"--sync"_s, QString::number(m_window)};
    arguments += steps.split(u' ', Qt::SkipEmptyParts);
    return runTool(arguments);
}

bool E2eApp::connectAutomation(int timeoutMs)
{
    if (m_automation.isConnected())
        return true;
    // The wait below also ends when the program does, so that a crash at the start is not waited
    // out; isConnected() then tells the two outcomes apart.
    const QString path = m_sandbox.automationSocket();
    if (path.isEmpty()) {
        m_harnessErrors += u"this sandbox has no automation socket\n"_s;
        return false;
    }
    // The socket file appears in a watched folder; a connection can still be refused for a
    // moment between its binding and its listening.
    if (waitUntil([&] { return !isRunning() || m_automation.tryConnect(path); }, timeoutMs)
        && m_automation.isConnected())
        return true;
    m_harnessErrors += u"no automation socket served at %1\n"_s.arg(path);
    return false;
}

QJsonObject E2eApp::request(const QJsonObject &request, int timeoutMs)
{
    if (!connectAutomation())
        return {};
    const QJsonValue id = m_automation.send(request);
    std::optional<QJsonObject> answer;
    // The queue is searched before the connection is checked, so an answer that came just before
    // the end still counts. Answers with another id stay queued in m_automation.
    waitUntil(
        [&] {
            answer = m_automation.takeAnswer(id);
            return answer || !m_automation.isConnected();
        },
        timeoutMs);
    if (!answer) {
        m_harnessErrors += u"no answer to %1\n"_s.arg(
            QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        return {};
    }
    return *answer;
}

QJsonObject E2eApp::requestLine(const QByteArray &line, int timeoutMs)
{
    if (!connectAutomation())
        return {};
    // A raw line may carry no id or not even be JSON, so its answer cannot be matched by id: the
    // oldest answer not yet taken is the one returned.
    m_automation.sendLine(line);
    std::optional<QJsonObject> answer;
    waitUntil(
        [&] {
            answer = m_automation.takeNext();
            return answer || !m_automation.isConnected();
        },
        timeoutMs);
    // The answer may have come together with the end of the connection.
    if (!answer)
        answer = m_automation.takeNext();
    if (!answer) {
        m_harnessErrors += u"no answer to the line %1\n"_s.arg(QString::fromUtf8(line.left(200)));
        return {};
    }
    return *answer;
}

std::optional<QJsonValue> E2eApp::resultOf(const QJsonObject &query, bool quiet)
{
    const QJsonObject answer = request(query);
    if (answer.contains(u"result"_s))
        return answer.value(u"result"_s);
    // A missing answer has already been noted by request(); only one that came without a result is
    // added here.
    if (!quiet && !answer.isEmpty())
        m_harnessErrors += u"%1 answered %2\n"_s.arg(
            QString::fromUtf8(QJsonDocument(query).toJson(QJsonDocument::Compact)),
            answer.value(u"error"_s).toString());
    return std::nullopt;
}

std::optional<QJsonObject> E2eApp::state()
{
    // toObject() turns a result of another kind into an empty object, here and in ui(), so none
    // means that the request failed and an empty object does not.
    const std::optional<QJsonValue> result = resultOf({{u"op"_s, u"state"_s}});
    return result ? std::optional(result->toObject()) : std::nullopt;
}

std::optional<QJsonObject> E2eApp::ui()
{
    const std::optional<QJsonValue> result = resultOf({{u"op"_s, u"ui"_s}});
    return result ? std::optional(result->toObject()) : std::nullopt;
}

std::optional<QJsonValue> E2eApp::call(const QString &target, const QString &method,
                                       const QJsonArray &args, int timeoutMs)
{
    const QJsonObject query{
        {u"op"_s, u"call"_s}, {u"target"_s, target}, {u"method"_s, method}, {u"args"_s, args}};
    // Does the work of resultOf() itself, because that takes no timeout and would give a slow
    // method no more than the default of request().
    const QJsonObject answer = request(query, timeoutMs);
    if (answer.contains(u"result"_s))
        return answer.value(u"result"_s);
    if (!answer.isEmpty())
        m_harnessErrors += u"call %1.%2 answered %3\n"_s.arg(target, method,
                                                             answer.value(u"error"_s).toString());
    return std::nullopt;
}

std::optional<QJsonArray> E2eApp::find(const QString &name, const QString &itemId)
{
    QJsonObject query{{u"op"_s, u"find"_s}, {u"name"_s, name}};
    if (!itemId.isEmpty())
        query.insert(u"itemId"_s, itemId);
    const std::optional<QJsonValue> result = resultOf(query);
    return result ? std::optional(result->toArray()) : std::nullopt;
}

std::optional<QString> E2eApp::grab(const QString &file)
{
    const std::optional<QJsonValue> result = resultOf({{u"op"_s, u"grab"_s}, {u"file"_s, file}});
    return result ? std::optional(result->toString()) : std::nullopt;
}

bool E2eApp::sendSignal(int signal)
{
    const qint64 pid = m_process.processId();
    // processId() is 0 when nothing runs, and kill() with 0 would signal the whole process group
    // of the test itself.
    if (pid <= 0 || ::kill(pid_t(pid), signal) != 0) {
        m_harnessErrors += u"could not send signal %1\n"_s.arg(signal);
        return false;
    }
    return true;
}

int E2eApp::waitForExit(int timeoutMs)
{
    // waitForFinished() also returns false for a process that had ended before the call, so
    // isRunning() decides whether this is a timeout.
    if (!m_process.waitForFinished(timeoutMs) && isRunning()) {
        m_harnessErrors += u"the program was still running after %1 ms\n"_s.arg(timeoutMs);
        return -1;
    }
    collectOutput();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int E2eApp::typeUntilExit(const QString &keys, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (isRunning() && !deadline.hasExpired()) {
        // The result is left aside, since a key can fail just because the program is ending;
        // isRunning() and the deadline end the loop. The deadline is checked only between keys,
        // not while one is typed.
        key(keys);
        // The program may just be building what takes the key; wait a little for its end.
        m_process.waitForFinished(250);
    }
    return waitForExit(0);
}

} // namespace Kasumiba::E2e
