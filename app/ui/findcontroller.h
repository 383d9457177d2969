#pragma once

#include "app/platform/lifetime.h"
#include "app/platform/poolwork.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QThreadPool>

#include <functional>
#include <memory>

namespace Kasumiba {

class UiStore;

// Plots up to this many cards are searched on the interface thread: even a search that folds
// every card anew stays within a few milliseconds there. Larger ones are searched on a thread
// of their own, and the matches arrive a moment later.
inline constexpr qsizetype SYNC_SEARCH_LIMIT = 2000;

// Keeps the find bar's matches and the tabs' filters in step with the plots: it searches the
// active plot as the query is typed and after every edit or tab switch, moves the current
// match, and drops from each filter the tags its plot no longer has.
class FindController
{
public:
    // Selects a match and brings it to the middle of the view.
    using ShowMatch = std::function<void(const QString &cardId)>;

    FindController(WorkspaceStore &store, UiStore &ui, ShowMatch showMatch);
    ~FindController();
    FindController(const FindController &) = delete;
    FindController &operator=(const FindController &) = delete;

    // Opens the bar, or asks it to focus its field and select its text.
    void open();
    void close();
    void setQuery(const QString &query);
    // Enter and Shift+Enter: the first shows the current match, the next ones move on,
    // wrapping at the ends.
    void next();
    void previous();

    // The plot being searched on the worker is not searched yet (tests wait for it).
    bool isSearching() const { return m_pending > 0; }

private:
    void research();
    void deliver(const DocRef &doc, const QString &query, QList<QString> matches);
    void step(int direction);
    void pruneFilters();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    ShowMatch m_showMatch;
    Selector<DocRef, WorkspaceStore> m_doc;
    Subscription m_storeSub;
    QThreadPool m_pool;
    PoolJob m_job;
    int m_pending = 0;
    Lifetime m_lifetime;
};

} // namespace Kasumiba
