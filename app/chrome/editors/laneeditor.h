#pragma once

#include "app/chrome/popover/popoverparts.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <memory>

namespace Kasumiba {

class Button;
class TextField;
class UiStore;

// The lane editor: the lane's name, focused when it opens (Enter closes the editor), and
// deleting the lane, which leaves its cards where they are.
class LaneEditor : public PopoverSheet
{
    Q_OBJECT

public:
    LaneEditor(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
               QWidget *parent = nullptr);
    ~LaneEditor() override;

    QString laneId() const { return m_laneId; }
    TextField *nameField() const { return m_name; }
    Button *deleteButton() const { return m_delete; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void display(const LaneRef &lane);

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QString m_laneId;
    TextField *m_name;
    Button *m_delete;
    std::unique_ptr<Selector<LaneRef, WorkspaceStore>> m_lane;
    bool m_focused = false;
};

} // namespace Kasumiba
