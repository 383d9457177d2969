#include "app/startup/closeguard.h"

#include "app/platform/detached.h"
#include "host/mainwindow.h"

namespace Kasumiba {

using namespace Qt::StringLiterals;

QString windowTitleFor(const WorkspaceState &state)
{
    const TabRef tab = state.active();
    QString title;
    if (tab && isDirty(*tab))
        title += u"● "_s;
    const QString plotTitle = tab && tab->doc ? tab->doc->title : QString();
    title += plotTitle.isEmpty() ? u"無題のプロット"_s : plotTitle;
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

QCoro::Task<void> CloseGuard::closeRequested()
{
    // A second request while the first is still writing the session changes nothing.
    if (m_closing)
        co_return;
    m_closing = true;
    m_store.commitPendingEdits();
    co_await m_store.flushSession();
    m_closing = false;
    if (m_quitting)
        co_return;
    const StateRef state = m_store.getState();
    const bool anyDirty = std::any_of(state->tabs.cbegin(), state->tabs.cend(),
                                      [](const TabRef &tab) { return isDirty(*tab); });
    if (anyDirty) {
        m_ui.openDialog(DialogRequest{DialogRequest::Kind::Quit, {}});
        co_return;
    }
    co_await quit();
}

QCoro::Task<void> CloseGuard::quit()
{
    if (m_quitting)
        co_return;
    m_quitting = true;
    m_store.commitPendingEdits();
    co_await m_store.flushSession();
    if (m_window)
        m_window->destroyWindow();
}

} // namespace Kasumiba
