#pragma once

#include "host/commandchannel.h"
#include "host/hostsettings.h"
#include "host/mainwindow.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace Kasumiba::Host {

// The host process: QA mode, one copy per user, the command channel, the main window, and the
// hand-over of later launches as the open-files event.
//
// A program's main() is one call:
//     return HostApplication::main(argc, argv, [](HostApplication &host) {
//         host.window()->setContent(board);   // the board reaches the host via host.channel()
//         return QString();                   // or the description of a failed start
//     });
class HostApplication : public QObject
{
    Q_OBJECT

public:
    // Puts the board application into the window; answers "" or why it could not start.
    using SetUp = std::function<QString(HostApplication &host)>;

    explicit HostApplication(HostSettings settings, QObject *parent = nullptr);
    ~HostApplication() override;

    const HostSettings &settings() const { return m_settings; }
    CommandChannel &channel() { return m_channel; }
    // Null before createWindow() and after the window was destroyed.
    MainWindow *window() const { return m_window; }

    // Creates the one main window (centred when first shown); later calls return the same one.
    MainWindow *createWindow();

    // A later launch's hand-over: the window comes forward and its plot files go to the board.
    void receiveLaunch(const QString &workingFolder, const QStringList &arguments);

    // Runs the whole process and answers its exit status.
    static int main(int argc, char **argv, const SetUp &setUp = {});

private:
    HostSettings m_settings;
    CommandChannel m_channel;
    QPointer<MainWindow> m_window;
};

} // namespace Kasumiba::Host
