#pragma once

#include "app/chrome/panels/sidepanel.h"
#include "app/model/route.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"

#include <functional>
#include <memory>

namespace Kasumiba {

class UiStore;
class PanelRow;

inline constexpr QStringView ROUTE_EXPORT_TEXT = u"Markdown で書き出す";

// The route panel (route-panel): the story read along its connections from one card of one
// tab, one row per card and per link, walked again whenever that tab's plot changes.
class RoutePanel : public SidePanel
{
    Q_OBJECT

public:
    // Selects a card and brings it to the middle of the board.
    using Reveal = std::function<void(const QString &cardId)>;

    RoutePanel(WorkspaceStore &store, const QString &tabKey, const QString &startId, Reveal reveal,
               QWidget *parent = nullptr);
    ~RoutePanel() override;

    QString tabKey() const { return m_tabKey; }
    QString startId() const { return m_outline.startId; }
    const RouteOutline &outline() const { return m_outline; }
    // The card ids of the card rows in order, link rows left out.
    QList<QString> cardRowIds() const;
    QList<PanelRow *> rows() const { return m_rows; }
    Button *exportButton() const { return m_export; }

private:
    void walk();
    void rebuild(const PlotDocument &doc);
    PanelRow *makeRow(const PlotDocument &doc, const RouteRow &row,
                      std::optional<ConnectionType> sub);
    void exportMarkdown();

    WorkspaceStore &m_store;
    QString m_tabKey;
    Reveal m_reveal;
    Button *m_export;
    RouteOutline m_outline;
    // What the rows show, to tell an edit that changes them from one that does not (a drag).
    QStringList m_shown;
    QList<PanelRow *> m_rows;
    std::unique_ptr<Selector<DocRef, WorkspaceStore>> m_doc;
};

} // namespace Kasumiba
