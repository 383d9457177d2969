/*
 * Takes one launch from start to exit status. HostApplication::main() first tries to claim the
 * single-instance lock; a launch that cannot get it sends its working folder and arguments to the
 * running copy and leaves. The launch that holds it builds the host and its window, lets the
 * caller's set-up fill the window, and enters the event loop. Later launches reach
 * receiveLaunch(), which passes their plot paths to the board over m_channel. QA mode skips the
 * lock, the receiver and the data folder check.
 */
#include "host/hostapplication.h"

#include "host/appidentity.h"
#include "host/hostconfig.h"
#include "host/os/environment.h"
#include "host/os/folders.h"
#include "host/os/plotarguments.h"
#include "host/singleinstance.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QStandardPaths>

#include <cstdio>
#include <exception>

namespace Kasumiba::Host {

using namespace Qt::StringLiterals;

namespace {

// Answers 1 whatever the cause, so that main() can report and leave in one statement.
int startFailed(const QString &description)
{
    std::fprintf(stderr, "error while running Kasumiba: %s\n", description.toUtf8().constData());
    std::fflush(stderr);
    return 1;
}

SingleInstance::Options instanceOptions()
{
    SingleInstance::Options options;
    options.applicationId = QString::fromLatin1(APPLICATION_ID);
    options.runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return options;
}

} // namespace

// m_channel is built from m_settings because the parameter has been moved from by then; m_settings
// must stay declared first.
HostApplication::HostApplication(HostSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_channel(m_settings)
{}

HostApplication::~HostApplication()
{
    // The window has no parent to delete it. If it has already gone, the QPointer is null and this
    // does nothing.
    delete m_window.data();
}

MainWindow *HostApplication::createWindow()
{
    if (!m_window)
        m_window = new MainWindow;
    return m_window;
}

void HostApplication::receiveLaunch(const QString &workingFolder, const QStringList &arguments)
{
    if (m_window)
        m_window->bringForward();

    std::vector<std::string> utf8Arguments;
    for (const QString &argument : arguments)
        utf8Arguments.push_back(toUtf8String(argument));
    QJsonArray paths;
    for (const std::string &path :
         HostOs::handedOverPlotPaths(toUtf8String(workingFolder), utf8Arguments))
        paths.append(QString::fromStdString(path));
    // A launch that names no plot files only brings the window forward.
    if (!paths.isEmpty())
        m_channel.emitEvent(QString::fromLatin1(OPEN_FILES_EVENT), paths);
}

int HostApplication::main(int argc, char **argv, const SetUp &setUp)
{
    try {
        const bool qaMode = HostOs::environmentVariable(QA_DIR_VARIABLE).has_value();

        // The lock comes before anything else, so that a second launch builds nothing.
        SingleInstance instance(qaMode ? SingleInstance::Options{} : instanceOptions());
        if (!qaMode && !instance.claim()) {
            // QCoreApplication::arguments() needs an application object; this path shows no
            // window, so the core one is enough.
            QCoreApplication app(argc, argv);
            HostOs::LaunchMessage message;
            message.workingFolder = toUtf8String(QDir::toNativeSeparators(QDir::currentPath()));
            for (const QString &argument : QCoreApplication::arguments())
                message.arguments.push_back(toUtf8String(argument));
            instance.handOver(message);
            return 0;
        }

        QApplication app(argc, argv);
        applyApplicationIdentity();
        // The process ends when the board destroys the window, not when it is merely hidden.
        QApplication::setQuitOnLastWindowClosed(false);

        // Declared after app, so that the window is destroyed before the QApplication.
        HostApplication host(HostSettings::fromEnvironment(QCoreApplication::arguments()));
        if (!qaMode) {
            instance.startReceiver();
            connect(&instance, &SingleInstance::launched, &host, &HostApplication::receiveLaunch);
            // The session's data folder must be known before anything may be stored there.
            const HostOs::FolderResult dataFolder = HostOs::localDataFolder();
            if (!dataFolder.ok)
                return startFailed(QString::fromStdString(dataFolder.message));
        }

        MainWindow *window = host.createWindow();
        connect(window, &QObject::destroyed, &app, [] { QCoreApplication::exit(0); });
        if (setUp) {
            if (const QString failure = setUp(host); !failure.isEmpty())
                return startFailed(failure);
        }
        // Asked again, since set-up may have destroyed the window and left the local pointer
        // dangling.
        if (host.window()) {
            host.window()->show();
            host.window()->activateWindow();
        }
        const int status = QApplication::exec();
        // A loop status of 3 is printed, but the process still ends with 1.
        if (status != 0)
            return startFailed(u"the event loop ended with status %1"_s.arg(status));
        return 0;
    } catch (const std::exception &error) {
        return startFailed(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace Kasumiba::Host
