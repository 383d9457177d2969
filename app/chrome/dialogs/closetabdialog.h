#pragma once

#include "app/chrome/dialogs/modal.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <memory>
#include <optional>

namespace Kasumiba {

class Button;
class TextLabel;
class UiStore;

// A tab's close button: commits the pending in-place edit, then closes the tab at once when it
// has no unsaved changes, or asks with the close-tab dialog when it has. A missing tab is left
// alone.
void requestCloseTab(WorkspaceStore &store, UiStore &ui, const QString &tabKey);

// Asks whether to save a tab with unsaved changes before closing it. Shown exactly while the
// UiStore's dialog request is the close-tab one and its tab is open.
class CloseTabDialog : public Modal
{
    Q_OBJECT

public:
    static const QString TEXT;
    static const QString CANCEL;
    static const QString DISCARD;
    static const QString SAVE;
    // "「title」に未保存の変更があります", an empty title named as on its tab.
    static QString headingFor(const QString &title);

    CloseTabDialog(WorkspaceStore &store, UiStore &ui, QWidget *parent);
    ~CloseTabDialog() override;

    // The tab the dialog asks about; empty while it is not shown.
    QString tabKey() const { return m_tabKey; }
    Button *cancelButton() const { return m_cancel; }
    Button *discardButton() const { return m_discard; }
    Button *saveButton() const { return m_save; }

private:
    void sync();
    void discard();
    void saveAndClose();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QString m_tabKey;
    Button *m_cancel;
    Button *m_discard;
    Button *m_save;
    std::unique_ptr<Selector<std::optional<DialogRequest>, UiStore>> m_request;
    std::unique_ptr<Selector<QList<TabRef>, WorkspaceStore>> m_tabs;
};

} // namespace Kasumiba
