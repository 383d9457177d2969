#pragma once

#include "app/board/uistore.h"
#include "app/store/workspacestore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace Kasumiba {

namespace Host {
class MainWindow;
}

// "● " while the active plot has unsaved changes, its title or "無題のプロット", then
// " — Kasumiba".
QString windowTitleFor(const WorkspaceState &state);

// The desktop window's guard: a close request first writes the session, then asks about
// unsaved plots or quits; and the window title follows the active plot.
class CloseGuard : public QObject
{
    Q_OBJECT

public:
    CloseGuard(WorkspaceStore &store, UiStore &ui, Host::MainWindow &window,
               QObject *parent = nullptr);

    // Takes over the window's close requests and starts keeping its title.
    void install();
    // Writes the session and destroys the window; the process then ends.
    QCoro::Task<void> quit();

    bool isQuitting() const { return m_quitting; }
    const QString &lastTitle() const { return m_lastTitle; }

private:
    QCoro::Task<void> closeRequested();
    void updateTitle();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QPointer<Host::MainWindow> m_window;
    Subscription m_titleUpdater;
    bool m_quitting = false;
    bool m_closing = false;
    QString m_lastTitle;
};

} // namespace Kasumiba
