#pragma once

#include "tests/e2e/automationclient.h"
#include "tests/e2e/virtualdisplay.h"

#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Kasumiba::E2e {

class Sandbox;

// One run of the real program on the virtual display, driven from outside like a user does:
// its window is found and read through X, keys are typed and clicks made with xdotool, and
// closing is asked for as a window manager asks. In QA mode and the preview the program's
// state is read and its operations called through its automation socket. Every wait has a
// deadline and ends early when its condition holds; the process is killed when the run is
// dropped. Failed requests say why in diagnostics().
class E2eApp : public QObject
{
    Q_OBJECT

public:
    E2eApp(VirtualDisplay &display, const Sandbox &sandbox, QObject *parent = nullptr);
    ~E2eApp() override;

    // Runs this executable instead of the build's program (an installed copy of it).
    void setProgram(const QString &program) { m_process.setProgram(program); }

    // Changes the environment of the next start.
    void setEnvironment(const QString &name, const QString &value);
    void unsetEnvironment(const QString &name);

    // Starts the program with these arguments in the sandbox's working folder; in a preview
    // sandbox as the preview.
    bool start(const QStringList &arguments = {});

    // Waits until the program's main window is shown and remembers it.
    bool waitForWindow(int timeoutMs = 20000);
    WindowId window() const { return m_window; }

    QString title() const;
    bool waitForTitle(const QString &title, int timeoutMs = 10000);

    // The colour shown at a point of the window (QRgb); 0 when it cannot be read.
    unsigned int pixel(int x, int y) const;

    // Focuses the window and types the keys, xdotool's names separated by spaces
    // ("ctrl+s", "shift+Tab space").
    bool key(const QString &keys);

    // Asks the window to close, as its title bar's close button does.
    bool requestClose();

    // A real click of the first pointer button in the middle of the one visible, enabled
    // element with this name, once its place has settled (see find()); two make a double-click.
    bool click(const QString &name, const QString &itemId = {}, int timeoutMs = 10000,
               int clicks = 1);
    // The same with two clicks in quick succession, which the system takes as a double click.
    bool doubleClick(const QString &name, const QString &itemId = {}, int timeoutMs = 10000);
    // The screen rectangle of the one visible, enabled element with this name once two looks
    // in a row find it at the same place; none when there is no such element in time.
    std::optional<QRect> settledRect(const QString &name, const QString &itemId = {},
                                     int timeoutMs = 10000);
    // Real clicks of a pointer button (4 and 5 turn the wheel) at a point of the screen,
    // whatever lies there; two in a row make a double-click.
    bool clickAt(QPoint at, int times = 1, int button = 1);
    // A real drag with the first pointer button, in steps as a hand makes it.
    bool drag(QPoint from, QPoint to, int steps = 8);
    // The real pointer moved through these screen points, no button held.
    bool move(const QList<QPoint> &points);
    // Steps of the real pointer and keyboard in xdotool's words ("mousedown 1", "keydown alt"),
    // for what the helpers above do not make: a button or a key held across requests. The
    // window takes the focus first.
    bool input(const QString &steps);

    // Connects to the automation socket, waiting until the program serves it. The requests
    // below connect by themselves.
    bool connectAutomation(int timeoutMs = 20000);
    AutomationClient &automation() { return m_automation; }

    // The whole answer to one request; an id is added unless it has one. Empty when no answer
    // came in time.
    QJsonObject request(const QJsonObject &request, int timeoutMs = 10000);
    // The answer to one line sent as it stands; empty when none came or the connection ended.
    QJsonObject requestLine(const QByteArray &line, int timeoutMs = 10000);

    // The results of the requests; none when the program answered an error or nothing.
    std::optional<QJsonObject> state();
    std::optional<QJsonObject> ui();
    std::optional<QJsonValue> call(const QString &target, const QString &method,
                                   const QJsonArray &args = {}, int timeoutMs = 10000);
    // Elements by objectName, accessible name or tooltip, with their rectangles on screen.
    std::optional<QJsonArray> find(const QString &name, const QString &itemId = {});
    // A screenshot of the window into the automation folder; answers its path.
    std::optional<QString> grab(const QString &file);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // Sends the running program a POSIX signal, as the system or a terminal does.
    bool sendSignal(int signal);
    // The exit status once the program has ended by itself; -1 on a crash or when it is still
    // running at the deadline.
    int waitForExit(int timeoutMs = 20000);
    // For a screen that may not take keys yet: types the keys again until the program ends.
    int typeUntilExit(const QString &keys, int timeoutMs = 20000);

    // Waits until condition holds, looking again whenever the window, the program's folders
    // or the process change.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

    // What the program wrote to its error stream, and what went wrong in the harness; for
    // failure messages.
    QString diagnostics() const;
    // What the program wrote to its error stream so far.
    QByteArray errorOutput() const { return m_errors; }

Q_SIGNALS:
    // Something a wait may be looking for has happened.
    void poked();

private:
    bool runTool(const QStringList &arguments, QByteArray *output = nullptr, int timeoutMs = 10000);
    bool clickTimes(const QString &name, const QString &itemId, int timeoutMs, int times);
    void collectOutput();
    // The result of a request, or none with the reason noted unless quiet.
    std::optional<QJsonValue> resultOf(const QJsonObject &request, bool quiet = false);

    VirtualDisplay &m_display;
    const Sandbox &m_sandbox;
    QProcess m_process;
    QFileSystemWatcher m_folders;
    AutomationClient m_automation;
    WindowId m_window = 0;
    QByteArray m_errors;
    QString m_harnessErrors;
};

} // namespace Kasumiba::E2e
