#pragma once

#include "app/chrome/frame/appframe.h"
#include "app/platform/clock.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistore.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace Kasumiba {

namespace Host {
class HostApplication;
class MainWindow;
} // namespace Host

// On Linux, the line to print when the program is started without a graphical display:
// neither DISPLAY nor WAYLAND_DISPLAY is set and no platform that needs neither is asked for
// (with -platform or QT_QPA_PLATFORM). Empty where it can start, and always on Windows.
QString missingDisplayMessage(const QStringList &arguments, const QProcessEnvironment &environment);

class ChannelInvoker;
class CloseGuard;
class DesktopPlatform;
class EndRequests;
class NativeFileDialogs;
class PreviewPlatform;

// The board application's entry point: it chooses the platform, refuses to run beside another
// build, restores the session, opens the plot files it is handed and then shows the frame.
class Startup : public QObject
{
    Q_OBJECT

public:
    enum class Stage { Loading, Checking, Blocked, Restoring, Opening, Listening, Running };
    Q_ENUM(Stage)

    // Whether the system prefers a dark colour scheme; none when it cannot say.
    using DarkPreference = std::function<std::optional<bool>()>;

    // On the desktop, with the host's window and command channel.
    Startup(Host::HostApplication &host, Clock &clock, Scheduler &scheduler);
    // In the preview: its storage folder, and no host at all.
    Startup(Host::MainWindow &window, QString previewFolder, Clock &clock, Scheduler &scheduler);
    ~Startup() override;

    void setDarkPreference(DarkPreference preference) { m_prefersDark = std::move(preference); }

    // Runs the whole sequence once; the frame is in the window when it completes (unless
    // another build is running).
    QCoro::Task<void> run();

    Stage stage() const { return m_stage; }
    WorkspaceStore &store() { return m_store; }
    UiStore &ui() { return m_ui; }
    AppFrame *frame() const { return m_frame; }
    CloseGuard *closeGuard() const { return m_guard.get(); }
    PreviewPlatform *previewPlatform() const { return m_preview.get(); }
    bool qaMode() const { return m_qaMode; }

    // The preview folder: KASUMIBA_PREVIEW_DIR, else "Preview" in the local data folder.
    static QString defaultPreviewFolder();
    // What the system says about a dark colour scheme, where it says anything.
    static std::optional<bool> systemPrefersDark();
    // The desktop portal's answer for org.freedesktop.appearance color-scheme, as its Read
    // (inside a second variant) or ReadOne gives it: 1 prefers dark, 2 prefers light, anything
    // else says nothing.
    static std::optional<bool> portalPrefersDark(const QVariant &answer);

Q_SIGNALS:
    void finished();

private:
    QCoro::Task<void> openHandedOver(QStringList paths);
    // The system asks the program to end: keep everything in the session and go, asking nothing.
    void endNow();
    void showAlreadyRunning();
    void publishTestHandle(const QString &folder);

    Host::HostApplication *m_host = nullptr;
    QPointer<Host::MainWindow> m_window;
    QString m_previewFolder;
    // The platforms outlive the store: a call they answer as cancelled when they go resumes a
    // coroutine of a store already gone, which then ends at once.
    std::unique_ptr<ChannelInvoker> m_invoker;
    std::unique_ptr<NativeFileDialogs> m_dialogs;
    std::unique_ptr<DesktopPlatform> m_desktop;
    std::unique_ptr<PreviewPlatform> m_preview;
    WorkspaceStore m_store;
    UiStore m_ui;
    std::unique_ptr<CloseGuard> m_guard;
    std::unique_ptr<EndRequests> m_endRequests;
    std::unique_ptr<QObject> m_automation; // the automation socket, in preview and QA mode
    QPointer<AppFrame> m_frame;
    DarkPreference m_prefersDark = &Startup::systemPrefersDark;
    Stage m_stage = Stage::Loading;
    bool m_qaMode = false;
};

} // namespace Kasumiba
