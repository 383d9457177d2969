#include "app/startup/startup.h"

#include "app/chrome/frame/appframe.h"
#include "app/model/sample.h"
#include "app/platform/automation.h"
#include "app/platform/background.h"
#include "app/platform/desktopplatform.h"
#include "app/platform/detached.h"
#include "app/platform/paths.h"
#include "app/platform/previewplatform.h"
#include "app/render/canvaslook.h"
#include "app/startup/alreadyrunning.h"
#include "app/startup/automationserver.h"
#include "app/startup/closeguard.h"
#include "app/startup/endrequests.h"
#include "app/style/fonts.h"
#include "app/style/style.h"
#include "host/hostapplication.h"
#include "host/hostconfig.h"
#include "host/mainwindow.h"
#include "host/os/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QStyleHints>

#ifdef KASUMIBA_HAS_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace Kasumiba {

using namespace Qt::StringLiterals;

QString missingDisplayMessage(const QStringList &arguments, const QProcessEnvironment &environment)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return {};
#else
    if (!environment.value(u"DISPLAY"_s).isEmpty()
        || !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty())
        return {};
    // Qt takes the platform from its -platform argument (also spelt --platform), else from
    // the environment; it tries a list separated by ";" in order, each maybe with options.
    QString platforms = environment.value(u"QT_QPA_PLATFORM"_s);
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == u"-platform"_s || arguments.at(i) == u"--platform"_s)
            platforms = arguments.at(i + 1);
    }
    for (const QString &entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (!name.isEmpty() && name != u"xcb"_s && !name.startsWith(u"wayland"_s))
            return {};
    }
    return u"error while running Kasumiba: a graphical display is needed, but neither DISPLAY "
           "nor WAYLAND_DISPLAY is set"_s;
#endif
}

Startup::Startup(Host::HostApplication &host, Clock &clock, Scheduler &scheduler)
    : m_host(&host)
    , m_window(host.window())
    , m_store(clock, scheduler)
{}

Startup::Startup(Host::MainWindow &window, QString previewFolder, Clock &clock,
                 Scheduler &scheduler)
    : m_window(&window)
    , m_previewFolder(std::move(previewFolder))
    , m_store(clock, scheduler)
{}

Startup::~Startup()
{
    // The frame and the guard reach the store: they go first.
    m_endRequests.reset();
    m_automation.reset();
    delete m_frame.data();
    m_guard.reset();
    Automation::instance().clear();
    if (m_desktop || m_preview)
        setPlatform(nullptr);
}

QString Startup::defaultPreviewFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KASUMIBA_PREVIEW_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const HostOs::FolderResult data = HostOs::localDataFolder();
    const QString base
        = data.ok ? QString::fromStdString(data.path.generic_string()) : QDir::homePath();
    return QDir(base).filePath(u"Preview"_s);
}

std::optional<bool> Startup::portalPrefersDark(const QVariant &answer)
{
    QVariant value = answer;
#ifdef KASUMIBA_HAS_DBUS
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
#endif
    if (value.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    switch (value.toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

namespace {

#ifdef KASUMIBA_HAS_DBUS
// Long enough for a running portal, short enough that a hung one delays the first start little.
constexpr int PORTAL_TIMEOUT_MS = 300;

std::optional<bool> askDesktopPortal()
{
    // Without a session bus libdbus would start one through X; that is nothing to do for a
    // colour.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(runtime + u"/bus"_s)))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
        u"org.freedesktop.portal.Settings"_s, u"Read"_s);
    call << u"org.freedesktop.appearance"_s << u"color-scheme"_s;
    const QDBusMessage reply = bus.call(call, QDBus::Block, PORTAL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return Startup::portalPrefersDark(reply.arguments().constFirst());
}
#endif

} // namespace

std::optional<bool> Startup::systemPrefersDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 the platform theme reports the scheme itself.
    if (QGuiApplication::instance()) {
        const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
        if (scheme != Qt::ColorScheme::Unknown)
            return scheme == Qt::ColorScheme::Dark;
    }
#endif
#ifdef Q_OS_WIN
    const QSettings personalize(
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
        QSettings::NativeFormat);
    const QVariant light = personalize.value(u"AppsUseLightTheme"_s);
    if (!light.isValid())
        return std::nullopt;
    return light.toInt() == 0;
#else
#ifdef KASUMIBA_HAS_DBUS
    // Qt 6.4 reports no scheme on Linux; the desktop portal holds the user's choice.
    if (const std::optional<bool> portal = askDesktopPortal())
        return portal;
#endif
    // Else a dark system palette, as a platform theme sets one, is the system's answer.
    if (!QGuiApplication::instance())
        return std::nullopt;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness()
           < palette.color(QPalette::WindowText).lightness();
#endif
}

QCoro::Task<void> Startup::run()
{
    // From the first moment: a request to end that came before the restore ends the program
    // without touching the stored session.
    m_endRequests = std::make_unique<EndRequests>();
    connect(m_endRequests.get(), &EndRequests::endRequested, this, &Startup::endNow);

    // Anything drawn before the frame uses the light colours.
    Style::instance().setFamily(Family::Light);
    registerEmbeddedFonts();

    std::optional<QString> automationFolder;
    QStringList startupPaths;
    std::function<void()> quitAction;
    if (m_host) {
        m_stage = Stage::Checking;
        m_invoker = std::make_unique<ChannelInvoker>(m_host->channel());
        m_dialogs = std::make_unique<NativeFileDialogs>();
        m_desktop = std::make_unique<DesktopPlatform>(*m_invoker, *m_dialogs);
        m_desktop->setBackgroundRunner(runOnWorker);
        m_qaMode = co_await m_desktop->initQaMode();
        if (co_await m_desktop->olderInstanceRunning()) {
            showAlreadyRunning();
            co_return;
        }
        m_guard = std::make_unique<CloseGuard>(m_store, m_ui, *m_window);
        quitAction = [guard = m_guard.get()] {
            startDetached(guard->quit(), "quitting ends by destroying the window");
        };
        Automation::instance().publishQuit(quitAction);
        setPlatform(m_desktop.get());
        m_guard->install();
        // A relative path would be kept in the session and read against another folder at
        // the next start: it is made absolute while the folder is still the one it names.
        for (const QString &path : co_await m_desktop->startupFiles())
            startupPaths << normPath(QDir::current().absoluteFilePath(path));
        if (m_qaMode)
            automationFolder = m_desktop->qaDir();
    } else {
        m_preview = std::make_unique<PreviewPlatform>(m_store.clock(), m_store.scheduler(),
                                                      FileKeyValueStore(m_previewFolder));
        setPlatform(m_preview.get());
        automationFolder = m_previewFolder;
    }

    // A large plot's text is made on a worker thread, so saving never holds up a frame.
    m_store.setBackgroundRunner(runOnWorker);
    // Canvas files carry the day family's accents and the cards' drawn heights.
    m_store.setCanvasPalette(boardCanvasPalette());
    m_store.setCardHeights(drawnCardHeights);
    m_store.onDraftEnded([this] {
        if (m_ui.get().inlineEdit)
            m_ui.setInlineEdit(std::nullopt);
    });

    bool previewHadSession = false;
    if (m_preview) {
        const Result<std::optional<QString>> stored = co_await m_preview->loadSession();
        previewHadSession = stored.ok() && stored.value() && !stored.value()->isEmpty();
    }

    m_stage = Stage::Restoring;
    co_await m_store.restoreSession();

    if (m_preview && !previewHadSession) {
        // The first visit: a plot to look at instead of an empty board.
        if (m_prefersDark && m_prefersDark().value_or(false))
            m_store.setQuietly([](WorkspaceState &state) { state.theme = u"night"_s; });
        m_store.replaceActiveDoc(buildSamplePlot());
        if (const TabRef tab = m_store.active())
            m_store.patchTab(tab->key, [](Tab &tab) { tab.past.clear(); });
    }

    m_stage = Stage::Opening;
    for (const QString &path : std::as_const(startupPaths))
        co_await m_store.openPath(path);

    if (m_host) {
        m_stage = Stage::Listening;
        connect(&m_host->channel(), &Host::CommandChannel::hostEvent, this,
                [this](const QString &name, const QJsonValue &payload) {
                    if (name != QLatin1StringView(Host::OPEN_FILES_EVENT))
                        return;
                    QStringList paths;
                    for (const QJsonValue &path : payload.toArray()) {
                        if (path.isString())
                            paths << normPath(path.toString());
                    }
                    startDetached(openHandedOver(paths),
                                  "the store shows a failure to open each one");
                });
    }

    if (automationFolder)
        publishTestHandle(*automationFolder);

    m_stage = Stage::Running;
    m_frame = new AppFrame(m_store, m_ui, quitAction);
    if (m_window) {
        m_window->setContent(m_frame);
        m_frame->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT finished();
}

QCoro::Task<void> Startup::openHandedOver(QStringList paths)
{
    for (const QString &path : std::as_const(paths))
        co_await m_store.openPath(path);
}

void Startup::endNow()
{
    if (m_guard) {
        startDetached(m_guard->endNow(), "it ends by destroying the window");
        return;
    }
    // The preview, or a desktop start still checking or blocked: the same without a guard.
    m_store.commitPendingEdits();
    startDetached(m_store.flushSessionNow(), "the process ends whether or not it answers");
    if (m_window)
        m_window->destroyWindow();
}

void Startup::showAlreadyRunning()
{
    m_stage = Stage::Blocked;
    if (!m_window)
        return;
    auto *screen = new AlreadyRunningScreen;
    connect(screen, &AlreadyRunningScreen::closeRequested, m_window.data(),
            &Host::MainWindow::destroyWindow);
    m_window->setWindowTitle(u"Kasumiba"_s);
    m_window->setContent(screen);
    screen->closeButton()->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished();
}

void Startup::publishTestHandle(const QString &folder)
{
    Automation &automation = Automation::instance();
    automation.publishTestHandle(TestHandle{&m_store, &m_ui, m_preview.get()});
    automation.setWindow(m_window);
    automation.setFolder(folder);

    // Drivers outside the process reach the same handle through a socket beside it.
    auto server = std::make_unique<AutomationServer>();
    QDir().mkpath(folder);
    QString error;
    if (server->listen(QDir(folder).filePath(u"automation.sock"_s), &error))
        m_automation = std::move(server);
    else
        qWarning("automation socket not available: %s", qPrintable(error));
}

} // namespace Kasumiba
