#pragma once

#include "app/chrome/panels/sidepanel.h"
#include "app/model/storychecks.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"

#include <functional>
#include <memory>

namespace Kasumiba {

class PanelRow;
class TextLabel;

inline constexpr QStringView CHECKS_HEADING = u"プロットの点検";
inline constexpr QStringView CHECKS_NOTHING_FOUND = u"気になる点は見つかりませんでした";

// The story checks panel (checks-panel): what may be a loose end in the active plot, grouped
// with a count per group, checked again whenever the plot changes. A card entry selects and
// centres its card; an entry naming several cards goes to the next of them at each click.
class ChecksPanel : public SidePanel
{
    Q_OBJECT

public:
    using Reveal = std::function<void(const QString &cardId)>;

    ChecksPanel(WorkspaceStore &store, Reveal reveal, QWidget *parent = nullptr);
    ~ChecksPanel() override;

    const StoryChecks &checks() const { return m_checks; }
    QList<PanelRow *> entries() const { return m_entries; }
    // The "nothing found" text, shown only when nothing is.
    TextLabel *emptyText() const { return m_empty; }

private:
    void check();
    void rebuild(const PlotDocument &doc);

    WorkspaceStore &m_store;
    Reveal m_reveal;
    TextLabel *m_empty;
    StoryChecks m_checks;
    QStringList m_shown;
    QList<QWidget *> m_parts;
    QList<PanelRow *> m_entries;
    std::unique_ptr<Selector<DocRef, WorkspaceStore>> m_doc;
};

} // namespace Kasumiba
