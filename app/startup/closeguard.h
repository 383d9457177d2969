#pragma once

#include "app/chrome/dialogs/quitdialog.h"
#include "app/platform/lifetime.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace Kasumiba {

class UiStore;

namespace Host {
class MainWindow;
}

// How long a close or a quit waits for its session write before it goes on without it.
inline constexpr qint64 LAST_SESSION_WRITE_BOUND_MS = LAST_WRITE_BOUND_MS;

// "● " while the active plot has unsaved changes, its title or the untitled name, then
// " — Kasumiba".
QString windowTitleFor(const WorkspaceState &state);

// The desktop window's guard: a close request first writes the session, then asks about
// unsaved plots or quits; and the window title follows the active plot. Unsaved work that the
// session could not take keeps the window open, with a notice that says why.
class CloseGuard : public QObject
{
    Q_OBJECT

public:
    // The notice's prefix when unsaved changes could not be stored for the next start, and
    // its reason when the write did not end within the bound; the quit dialog says the same.
    static inline const QString &SESSION_NOT_WRITTEN = QuitDialog::SESSION_NOT_WRITTEN;
    static inline const QString &SESSION_WRITE_HUNG = QuitDialog::WRITE_HUNG;

    CloseGuard(WorkspaceStore &store, UiStore &ui, Host::MainWindow &window,
               QObject *parent = nullptr);
    ~CloseGuard() override;

    // Takes over the window's close requests and starts keeping its title.
    void install();
    // Writes the session and destroys the window; the process then ends. While a plot has
    // unsaved changes that the session could not take, the window stays instead.
    QCoro::Task<void> quit();
    // The system asks the program to end (a signal, the session manager): the pending edit is
    // committed, the session handed over at once and the window destroyed, without asking.
    QCoro::Task<void> endNow();

    bool isQuitting() const { return m_quitting; }
    const QString &lastTitle() const { return m_lastTitle; }

private:
    enum class Written { Yes, Failed, TimedOut };

    QCoro::Task<void> closeRequested();
    // Commits the pending draft and writes the session, waiting at most the bound; now hands
    // the text over before the first wait.
    QCoro::Task<Written> writeSession(bool now = false);
    bool anyDirty() const;
    bool hungWriteShown() const;
    bool anySaving() const;
    void tellSessionNotWritten(Written written);
    void destroyWindow();
    void updateTitle();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QPointer<Host::MainWindow> m_window;
    Subscription m_titleUpdater;
    bool m_quitting = false;
    bool m_closing = false;
    bool m_ending = false;
    // The writer has been told that the session write hangs, and may quit regardless.
    bool m_toldOfHungWrite = false;
    QString m_lastTitle;
    Lifetime m_lifetime;
};

} // namespace Kasumiba
