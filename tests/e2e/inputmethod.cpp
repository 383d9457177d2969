/*
 * Sets up a Japanese input method for a test, on a session bus of its own. start() brings up the
 * bus, then ibus-daemon with the anthy engine, then a panel script that reports caret positions,
 * all with the environment gathered in m_environment. applyTo() hands the bus address to a program
 * about to be started, lastCaret() reads the panel's output, and the destructor ends the processes
 * in the opposite order.
 */
#include "tests/e2e/inputmethod.h"

#include "tests/e2e/e2eapp.h"
#include "tests/e2e/sandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Kasumiba::E2e {

using namespace Qt::StringLiterals;

namespace {

// The bus, the engine and the panel share this limit, as start() sets a single deadline for them;
// only the launch of ibus-daemon gets it afresh.
constexpr int START_MS = 20000;

// The engine starts in hiragana rather than in its Latin mode; the settings go to a file in
// the sandbox, never to the user's own.
constexpr char ANTHY_SETTINGS[] = "[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n";

} // namespace

InputMethod::~InputMethod()
{
    // The daemon is first asked to leave by its own command, which needs it running; stop() then
    // ends what is left. The bus goes last because the others are its clients.
    if (m_daemon.state() != QProcess::NotRunning)
        runIbus({u"exit"_s});
    stop(m_panel);
    stop(m_daemon);
    stop(m_bus);
}

bool InputMethod::installed()
{
    // This says nothing about the anthy engine, whose absence shows only when start() tries to set
    // it.
    return !QStandardPaths::findExecutable(u"ibus-daemon"_s).isEmpty()
           && !QStandardPaths::findExecutable(u"ibus"_s).isEmpty()
           && !QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty();
}

void InputMethod::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool InputMethod::runIbus(const QStringList &arguments, QByteArray *output)
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.start(u"ibus"_s, arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    // Only a crash or a timeout counts as failure; the exit code is not looked at. start()
    // therefore asks for the engine's name after setting it.
    return tool.exitStatus() == QProcess::NormalExit;
}

bool InputMethod::start(const Sandbox &sandbox, const QString &display, QString *error)
{
    m_environment = sandbox.environment(display);
    // The engines are scripts for the system's own Python, whatever else comes first in PATH.
    m_environment.insert(u"PATH"_s, u"/usr/bin:/bin:"_s + m_environment.value(u"PATH"_s));
    // With this backend GSettings reads the keyfile written below; with another one the hiragana
    // setting would not reach the engine.
    m_environment.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
    const QString settings = m_environment.value(u"XDG_CONFIG_HOME"_s) + u"/glib-2.0/settings"_s;
    QFile keyfile(settings + u"/keyfile"_s);
    if (!QDir().mkpath(settings) || !keyfile.open(QIODevice::WriteOnly)
        || keyfile.write(ANTHY_SETTINGS) < 0) {
        *error = u"cannot write the input method's settings in "_s + settings;
        return false;
    }
    keyfile.close();

    // A bus of the test's own: the input method never meets the desktop's.
    m_bus.setProcessEnvironment(m_environment);
    m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QDeadlineTimer deadline(START_MS);
    QByteArray address;
    while (!address.contains('\n') && m_bus.state() != QProcess::NotRunning
           && !deadline.hasExpired()) {
        m_bus.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        address += m_bus.readAllStandardOutput();
    }
    m_busAddress = QString::fromUtf8(address.trimmed());
    if (m_busAddress.isEmpty()) {
        *error
            = u"no private session bus: "_s + QString::fromLocal8Bit(m_bus.readAllStandardError());
        return false;
    }
    // The daemon, the ibus tool and the panel are each given m_environment after this line, so all
    // of them meet on the private bus.
    m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);

    m_daemon.setProcessEnvironment(m_environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(u"ibus-daemon"_s, {u"--panel=disable"_s, u"--emoji-extension=disable"_s,
                                      u"--config=disable"_s, u"--cache=refresh"_s});
    if (!m_daemon.waitForStarted(START_MS)) {
        *error = u"ibus-daemon did not start: "_s + m_daemon.errorString();
        return false;
    }
    // The daemon serves once it has read its engines; until then the engine cannot be set.
    QByteArray engine;
    while (m_daemon.state() == QProcess::Running && !deadline.hasExpired()) {
        if (runIbus({u"engine"_s, u"anthy"_s}) && runIbus({u"engine"_s}, &engine)
            && engine.trimmed() == "anthy")
            break;
        m_daemon.waitForFinished(100);
    }
    if (engine.trimmed() != "anthy") {
        *error = u"ibus did not take the anthy engine (is ibus-anthy installed?): "_s
                 + QString::fromLocal8Bit(m_daemon.readAll());
        return false;
    }

    m_panel.setProcessEnvironment(m_environment);
    m_panel.start(u"/usr/bin/python3"_s, {QString::fromLocal8Bit(KASUMIBA_E2E_IBUS_PANEL)});
    while (!m_panelOutput.contains("ready\n") && m_panel.state() != QProcess::NotRunning
           && !deadline.hasExpired()) {
        m_panel.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        m_panelOutput += m_panel.readAllStandardOutput();
    }
    if (!m_panelOutput.contains("ready\n")) {
        *error = u"the stand-in panel did not start: "_s
                 + QString::fromLocal8Bit(m_panel.readAllStandardError());
        return false;
    }
    return true;
}

void InputMethod::applyTo(E2eApp &app) const
{
    // start() must have run first, or m_busAddress is still empty; the program takes these values
    // only at its next start.
    app.setEnvironment(u"QT_IM_MODULE"_s, u"ibus"_s);
    app.setEnvironment(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
}

std::optional<QRect> InputMethod::lastCaret()
{
    // The search goes from the newest whole line back. If "cursor 10 20 2 16" is followed by an
    // unfinished "cursor 30 2", the answer is the rectangle at 10, 20 that is 2 wide and 16 high.
    // Lines of another form, such as "ready", are passed over.
    m_panelOutput += m_panel.readAllStandardOutput();
    // Only whole lines: the last one may still be on its way.
    const QList<QByteArray> lines = m_panelOutput.left(m_panelOutput.lastIndexOf('\n')).split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QList<QByteArray> parts = line->split(' ');
        if (parts.size() == 5 && parts.at(0) == "cursor")
            return QRect(parts.at(1).toInt(), parts.at(2).toInt(), parts.at(3).toInt(),
                         parts.at(4).toInt());
    }
    return std::nullopt;
}

} // namespace Kasumiba::E2e
