#pragma once

#include "app/chrome/dialogs/modal.h"
#include "app/platform/lifetime.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Kasumiba {

class Button;
class Hint;
class UiStore;

// How long a last write (the session at close, the saves of "すべて保存して終了") is waited for
// before the writer is told and may choose again; the write may still end later.
inline constexpr qint64 LAST_WRITE_BOUND_MS = 3000;

// The bulleted list (quit-list) of the plots with unsaved changes, one wrapping line each.
class QuitList : public QWidget
{
    Q_OBJECT

public:
    explicit QuitList(QWidget *parent = nullptr);

    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QStringList m_items;
    QList<QWidget *> m_labels;
};

// Asks what to do with unsaved plots when the window is closed: save them all and quit, quit
// without saving (the session brings them back) or stay. Shown while the UiStore's dialog
// request is the quit one, and never without a quit action.
class QuitDialog : public Modal
{
    Q_OBJECT

public:
    static const QString HEADING;
    static const QString HINT;
    static const QString CANCEL;
    static const QString QUIT_WITHOUT_SAVING;
    static const QString SAVE_ALL;
    static const QString SAVING;
    // The notice when unsaved changes could not be stored for the next start, and its reason
    // when a write did not end within the bound.
    static const QString SESSION_NOT_WRITTEN;
    static const QString WRITE_HUNG;

    QuitDialog(WorkspaceStore &store, UiStore &ui, std::function<void()> onQuit, QWidget *parent);
    ~QuitDialog() override;

    // The names of the plots with unsaved changes, in tab order.
    static QStringList dirtyTitles(const WorkspaceState &state);

    bool isBusy() const { return m_busy; }
    QuitList *list() const { return m_list; }
    Button *cancelButton() const { return m_cancel; }
    Button *quitButton() const { return m_quitWithoutSaving; }
    Button *saveAllButton() const { return m_saveAll; }

private:
    void sync();
    void setBusy(bool busy);
    void quitWithoutSaving();
    QCoro::Task<void> saveAll();
    // The saves did not end within the bound: the writer is told and may choose again.
    void stopWaitingForSaves();
    // Closes the request only while it is still this dialog's.
    void closeOwnRequest();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    std::function<void()> m_onQuit;
    bool m_busy = false;
    // Counts the runs of "すべて保存して終了"; a run given up on finds it changed.
    quint64 m_saveRun = 0;
    // The bound of the run under way, cancelled when the dialog goes before it.
    Scheduler::Handle m_saveBound = 0;
    QuitList *m_list;
    Button *m_cancel;
    Button *m_quitWithoutSaving;
    Button *m_saveAll;
    std::unique_ptr<Selector<std::optional<DialogRequest>, UiStore>> m_request;
    std::unique_ptr<Selector<QList<TabRef>, WorkspaceStore>> m_tabs;
    Lifetime m_lifetime;
};

} // namespace Kasumiba
