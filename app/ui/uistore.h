#pragma once

#include "app/store/subscription.h"
#include "app/ui/uistate.h"

#include <functional>

namespace Kasumiba {

// The small store of interface state beside the workspace store: tool, Space, popover, dialog
// and the in-place edit. Every change replaces the state and notifies the listeners at once.
class UiStore
{
public:
    using State = UiState;
    using Change = std::function<void(UiState &)>;

    UiStore();

    UiStateRef getState() const { return m_state; }
    const UiState &get() const { return *m_state; }
    [[nodiscard]] Subscription subscribe(std::function<void()> listener);

    void set(const Change &change);

    void setTool(Tool tool);
    void setSpaceHeld(bool held);
    void openPopover(const PopoverRequest &request);
    // Notifies nobody when no popover is open.
    void closePopover();
    // Closes the popover when `isCurrent` accepts the open one, otherwise opens `request`.
    void togglePopover(const PopoverRequest &request,
                       const std::function<bool(const PopoverRequest &)> &isCurrent);
    void openDialog(const DialogRequest &dialog);
    void closeDialog();
    void setInlineEdit(const std::optional<InlineEdit> &edit);
    // Notifies nobody when nothing changes.
    void setFind(const std::optional<FindState> &find);
    // The table holds only filters that differ from the default.
    void setFilter(const QString &tabKey, const TagFilter &filter);

private:
    UiStateRef m_state;
    Listeners m_listeners;
};

} // namespace Kasumiba
