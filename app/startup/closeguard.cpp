#include "app/startup/closeguard.h"

#include "app/model/constants.h"
#include "app/platform/deferred.h"
#include "app/platform/detached.h"
#include "app/ui/uistore.h"
#include "host/mainwindow.h"

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

// How often an end looks whether the saves under way have finished.
constexpr qint64 SAVE_END_POLL_MS = 20;

// Resolves done once the store's session write has ended; it holds nothing else, so it may
// outlive the guard that waits for it.
QCoro::Task<void> resolveWhenFlushed(WorkspaceStore &store, Deferred<bool> done, bool now)
{
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<void> flushing = now ? store.flushSessionNow() : store.flushSession();
    co_await std::move(flushing);
    done.resolve(true);
}

} // namespace

QString windowTitleFor(const WorkspaceState &state)
{
    const TabRef tab = state.active();
    QString title;
    if (tab && isDirty(*tab))
        title += u"● "_s;
    const QString plotTitle = tab && tab->doc ? tab->doc->title : QString();
    title += plotTitle.isEmpty() ? DEFAULT_PLOT_TITLE.toString() : plotTitle;
    title += u" — Kasumiba"_s;
    return title;
}

CloseGuard::CloseGuard(WorkspaceStore &store, UiStore &ui, Host::MainWindow &window,
                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_ui(ui)
    , m_window(&window)
{}

CloseGuard::~CloseGuard()
{
    m_lifetime.end();
}

void CloseGuard::install()
{
    m_window->setCloseRequestHandler([this] {
        if (m_quitting)
            return true;
        startDetached(closeRequested(), "the window is refused now and closed when done");
        return false;
    });
    // Not run now: the window keeps its first title until the store next changes.
    m_titleUpdater = m_store.subscribe([this] { updateTitle(); });
}

void CloseGuard::updateTitle()
{
    const QString title = windowTitleFor(*m_store.getState());
    if (title == m_lastTitle)
        return;
    m_lastTitle = title;
    if (m_window)
        m_window->setWindowTitle(title);
}

bool CloseGuard::anyDirty() const
{
    const StateRef state = m_store.getState();
    return std::any_of(state->tabs.cbegin(), state->tabs.cend(),
                       [](const TabRef &tab) { return isDirty(*tab); });
}

QCoro::Task<CloseGuard::Written> CloseGuard::writeSession(bool now)
{
    m_store.commitPendingEdits();
    // A write that never ends (the host's worker stuck on a file) must not hold the window:
    // after the bound the guard goes on, and the write may still end later.
    const Deferred<bool> done;
    Scheduler &scheduler = m_store.scheduler();
    const Scheduler::Handle bound
        = scheduler.schedule(LAST_SESSION_WRITE_BOUND_MS, [done] { done.resolve(false); });
    startDetached(resolveWhenFlushed(m_store, done, now), "the bound below may end the wait first");
    const std::optional<bool> ended = co_await m_lifetime.guard(done);
    if (!ended)
        co_return Written::TimedOut;
    scheduler.cancel(bound);
    if (!*ended)
        co_return Written::TimedOut;
    m_toldOfHungWrite = false;
    co_return m_store.sessionWriteFailure() ? Written::Failed : Written::Yes;
}

bool CloseGuard::hungWriteShown() const
{
    const QString told = SESSION_NOT_WRITTEN + SESSION_WRITE_HUNG;
    const QList<Notice> &notices = m_store.getState()->notices;
    return std::any_of(notices.cbegin(), notices.cend(),
                       [&](const Notice &notice) { return notice.text == told; });
}

void CloseGuard::tellSessionNotWritten(Written written)
{
    const QString reason = written == Written::TimedOut
                               ? SESSION_WRITE_HUNG
                               : m_store.sessionWriteFailure().value_or(QString());
    if (written == Written::TimedOut)
        m_toldOfHungWrite = true;
    m_store.notify(NoticeTone::Danger, SESSION_NOT_WRITTEN + reason, 0);
}

QCoro::Task<void> CloseGuard::closeRequested()
{
    // A second request while the first is still writing the session changes nothing.
    if (m_closing)
        co_return;
    m_closing = true;
    QCoro::Task<Written> writing = writeSession();
    const std::optional<Written> wrote = co_await m_lifetime.guard(std::move(writing));
    if (!wrote)
        co_return;
    const Written written = *wrote;
    m_closing = false;
    if (m_quitting)
        co_return;
    if (!anyDirty()) {
        // Nothing can be lost; a hung write is not waited for a second time.
        if (written == Written::TimedOut)
            destroyWindow();
        else
            quit();
        co_return;
    }
    switch (written) {
    case Written::Yes:
        m_ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
        break;
    case Written::Failed:
        // The dialog would promise a restore that cannot happen: the writer saves instead.
        tellSessionNotWritten(written);
        break;
    case Written::TimedOut:
        // The host may be stuck, saves with it: the writer chooses, knowing.
        tellSessionNotWritten(written);
        m_ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
        break;
    }
}

QCoro::Task<void> CloseGuard::quit()
{
    if (m_quitting)
        co_return;
    m_quitting = true;
    // The quit dialog tells of saves that hang the same way: the writer knows either way.
    const bool toldOfHungWrite = m_toldOfHungWrite || hungWriteShown();
    QCoro::Task<Written> writing = writeSession();
    const std::optional<Written> wrote = co_await m_lifetime.guard(std::move(writing));
    if (!wrote)
        co_return;
    const Written written = *wrote;
    const bool keep
        = anyDirty()
          && (written == Written::Failed || (written == Written::TimedOut && !toldOfHungWrite));
    if (keep) {
        m_quitting = false;
        tellSessionNotWritten(written);
        if (written == Written::TimedOut)
            m_ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
        co_return;
    }
    destroyWindow();
}

QCoro::Task<void> CloseGuard::endNow()
{
    if (m_ending)
        co_return;
    m_ending = true;
    m_quitting = true;
    // The text is made and handed to the platform before the first wait, so that a session
    // manager that ends the process once its request returns still finds it written. Before
    // the restore has finished nothing is written, and the stored session stays as it was.
    QCoro::Task<Written> writing = writeSession(true);
    if (!co_await m_lifetime.guard(std::move(writing)))
        co_return;
    // A save under way is let finish within the bound: its answer comes through the event
    // loop, and the frame's last write then takes its outcome.
    const qint64 until = m_store.clock().now() + LAST_SESSION_WRITE_BOUND_MS;
    while (anySaving() && m_store.clock().now() < until) {
        const Deferred<bool> tick;
        m_store.scheduler().schedule(SAVE_END_POLL_MS, [tick] { tick.resolve(true); });
        if (!co_await m_lifetime.guard(tick))
            co_return;
    }
    destroyWindow();
}

bool CloseGuard::anySaving() const
{
    const StateRef state = m_store.getState();
    return std::any_of(state->tabs.cbegin(), state->tabs.cend(),
                       [](const TabRef &tab) { return tab->saving; });
}

void CloseGuard::destroyWindow()
{
    m_quitting = true;
    if (m_window)
        m_window->destroyWindow();
}

} // namespace Kasumiba
