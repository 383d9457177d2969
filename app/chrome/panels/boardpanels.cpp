/*
 * Keeps the stage's side panel in step with the panel value in the interface state. The m_request
 * selector calls sync() when that value changes, and m_valid closes a route whose tab or start
 * card has gone. Closing from within a panel takes the same way round, through m_ui, so sync() is
 * the one place that swaps panels.
 */
#include "app/chrome/panels/boardpanels.h"

#include "app/chrome/panels/checkspanel.h"
#include "app/chrome/panels/routepanel.h"
#include "app/ui/uistore.h"

#include <QApplication>

namespace Kasumiba {

BoardPanels::BoardPanels(WorkspaceStore &store, UiStore &ui, QWidget *stage, Reveal reveal)
    : QObject(stage)
    , m_store(store)
    , m_ui(ui)
    , m_stage(stage)
    , m_reveal(std::move(reveal))
{
    m_request = std::make_unique<Selector<BoardPanel, UiStore>>(
        m_ui, [](const UiState &s) { return s.panel; }, [this](const BoardPanel &) { sync(); });
    m_valid = std::make_unique<Selector<bool, WorkspaceStore>>(
        m_store, [this](const WorkspaceState &s) { return routeStillShown(s); },
        [this](bool valid) {
            if (!valid)
                m_ui.closePanel();
        });
    sync();
}

BoardPanels::~BoardPanels()
{
    // The panel is the stage's child, not this object's; the QPointer is null if the stage deleted
    // it first.
    delete m_panel.data();
}

RoutePanel *BoardPanels::routePanel() const
{
    return qobject_cast<RoutePanel *>(m_panel.data());
}

ChecksPanel *BoardPanels::checksPanel() const
{
    return qobject_cast<ChecksPanel *>(m_panel.data());
}

bool BoardPanels::routeStillShown(const WorkspaceState &state) const
{
    const BoardPanel &panel = m_ui.get().panel;
    if (panel.kind != BoardPanel::Kind::Route)
        return true;
    const TabRef tab = state.active();
    return tab && tab->key == panel.tabKey && tab->doc && tab->doc->cards.find(panel.startId);
}

void BoardPanels::sync()
{
    const BoardPanel wanted = m_ui.get().panel;
    if (wanted.kind == BoardPanel::Kind::Route && !routeStillShown(*m_store.getState())) {
        m_ui.closePanel();
        return;
    }
    // An equal request is skipped while its panel lives. If the panel was deleted elsewhere,
    // m_panel is null and the same request builds it again.
    if (wanted == m_shown && (m_panel || !wanted.isOpen()))
        return;
    m_shown = wanted;
    if (m_panel) {
        // Read before hide(), which moves the focus out of the panel.
        const bool hadFocus = m_panel->isAncestorOf(QApplication::focusWidget());
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
        if (hadFocus)
            Q_EMIT closedFromInside();
    }
    switch (wanted.kind) {
    case BoardPanel::Kind::None:
        break;
    case BoardPanel::Kind::Route:
        m_panel = new RoutePanel(m_store, wanted.tabKey, wanted.startId, m_reveal, m_stage);
        break;
    case BoardPanel::Kind::Checks:
        m_panel = new ChecksPanel(m_store, m_reveal, m_stage);
        break;
    }
    if (m_panel) {
        m_panel->setShadowHost(m_stage);
        connect(m_panel, &SidePanel::closeRequested, this, [this] { m_ui.closePanel(); });
    }
    // Sent before show(), so a directly connected slot can place the new panel while it is still
    // hidden.
    Q_EMIT changed();
    if (m_panel)
        m_panel->show();
}

} // namespace Kasumiba
