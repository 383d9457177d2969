#pragma once

#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace Kasumiba {

class ChecksPanel;
class RoutePanel;
class SidePanel;
class UiStore;

// Shows the side panel the interface state asks for (the route or the story checks) in the
// stage, and closes the route once the tab it walks is no longer shown or its start card is gone.
class BoardPanels : public QObject
{
    Q_OBJECT

public:
    using Reveal = std::function<void(const QString &cardId)>;

    BoardPanels(WorkspaceStore &store, UiStore &ui, QWidget *stage, Reveal reveal);
    ~BoardPanels() override;

    // The panel shown, or null.
    SidePanel *current() const { return m_panel; }
    RoutePanel *routePanel() const;
    ChecksPanel *checksPanel() const;

Q_SIGNALS:
    // A panel was shown or closed: the frame places it.
    void changed();
    // The panel asked to be closed from inside (its button, Escape) and is gone.
    void closedFromInside();

private:
    void sync();
    bool routeStillShown(const WorkspaceState &state) const;

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QWidget *m_stage;
    Reveal m_reveal;
    BoardPanel m_shown;
    QPointer<SidePanel> m_panel;
    std::unique_ptr<Selector<BoardPanel, UiStore>> m_request;
    std::unique_ptr<Selector<bool, WorkspaceStore>> m_valid;
};

} // namespace Kasumiba
