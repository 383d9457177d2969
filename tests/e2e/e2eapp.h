#pragma once

#include "tests/e2e/virtualdisplay.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace Kasumiba::E2e {

class Sandbox;

// One run of the real program on the virtual display, driven from outside like a user does:
// its window is found and read through X, keys are typed with xdotool, and closing is asked
// for as a window manager asks. Every wait has a deadline and ends early when its condition
// holds; the process is killed when the run is dropped.
class E2eApp : public QObject
{
    Q_OBJECT

public:
    E2eApp(VirtualDisplay &display, const Sandbox &sandbox, QObject *parent = nullptr);
    ~E2eApp() override;

    // Starts the program with these arguments in the sandbox's working folder.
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

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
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

Q_SIGNALS:
    // Something a wait may be looking for has happened.
    void poked();

private:
    bool runTool(const QStringList &arguments, QByteArray *output = nullptr, int timeoutMs = 10000);
    void collectOutput();

    VirtualDisplay &m_display;
    const Sandbox &m_sandbox;
    QProcess m_process;
    QFileSystemWatcher m_folders;
    WindowId m_window = 0;
    QByteArray m_errors;
    QString m_harnessErrors;
};

} // namespace Kasumiba::E2e
