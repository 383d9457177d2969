/*
 * Searches the active plot for the find bar's query and writes the outcome to the UiStore, so
 * matches and the current position live there, not in the controller. A new query or a changed
 * plot leads to research(), which searches inline or on m_pool; both ways end in deliver().
 * Stepping works on the stored matches. Filter pruning runs separately, on workspace store
 * notifications.
 */
#include "app/ui/findcontroller.h"

#include "app/model/search.h"
#include "app/ui/uistore.h"

namespace Kasumiba {

namespace {

DocRef activeDoc(const WorkspaceState &s)
{
    const TabRef tab = s.active();
    return tab ? tab->doc : DocRef();
}

} // namespace

FindController::FindController(WorkspaceStore &store, UiStore &ui, ShowMatch showMatch)
    : m_store(store)
    , m_ui(ui)
    , m_showMatch(std::move(showMatch))
    , m_doc(store, activeDoc, [this](const DocRef &) { research(); })
{
    // With one thread, a newer search waits for the running one instead of competing with it.
    m_pool.setMaxThreadCount(1);
    m_storeSub = store.subscribe([this] { pruneFilters(); });
}

FindController::~FindController()
{
    m_lifetime.end();
    m_job.cancel();
    // clear() drops only jobs that have not started; waitForDone() then blocks until the running
    // one returns.
    m_pool.clear();
    m_pool.waitForDone();
}

void FindController::open()
{
    FindState find = m_ui.get().find.value_or(FindState());
    // The raised count makes the state differ even when the bar is already open, so setFind()
    // still notifies.
    ++find.focusRequests;
    m_ui.setFind(find);
}

void FindController::close()
{
    m_job.cancel();
    // The cancelled job's callback will not lower the count, so it is reset here.
    m_pending = 0;
    m_ui.setFind(std::nullopt);
}

void FindController::setQuery(const QString &query)
{
    std::optional<FindState> find = m_ui.get().find;
    if (!find || find->query == query)
        return;
    find->query = query;
    find->shown = false;
    // The old matches stay until the new ones arrive; the first of those becomes current.
    find->current.reset();
    // Stored first, because research() reads the query back from the store.
    m_ui.setFind(find);
    research();
}

void FindController::research()
{
    const std::optional<FindState> &find = m_ui.get().find;
    if (!find)
        return;
    const DocRef doc = m_doc.value();
    const QString query = find->query;
    m_job.cancel();
    m_pending = 0;
    // Delivering an empty list clears the old matches, which an early return would leave in place.
    if (!doc || foldQuery(query).isEmpty()) {
        deliver(doc, query, {});
        return;
    }
    if (doc->cards.size() <= SYNC_SEARCH_LIMIT) {
        deliver(doc, query, findCards(*doc, query));
        return;
    }
    m_job = runOnPool(
        m_pool, m_lifetime.watch(), [doc, query] { return findCards(*doc, query); },
        [this, doc, query](QList<QString> matches) {
            // Lowered before deliver() notifies, so listeners already see isSearching() as false.
            --m_pending;
            deliver(doc, query, std::move(matches));
        });
    // A cancelled job never delivers: only the last one counts.
    m_pending = 1;
}

void FindController::deliver(const DocRef &doc, const QString &query, QList<QString> matches)
{
    std::optional<FindState> find = m_ui.get().find;
    // Matches for a plot or a query that is no longer the one shown are dropped.
    if (!find || find->query != query || doc != m_doc.value())
        return;
    // The current match stays current while it still matches.
    std::optional<qsizetype> current;
    if (find->current && *find->current < find->matches.size()) {
        // Looked up by card id, since positions shift: if b is current in [a, b, c], new matches
        // [b, c] make index 0 current.
        const qsizetype at = matches.indexOf(find->matches.at(*find->current));
        if (at >= 0)
            current = at;
    }
    if (!current && !matches.isEmpty())
        current = 0;
    if (!current)
        find->shown = false;
    find->matches = std::move(matches);
    find->current = current;
    m_ui.setFind(find);
}

void FindController::next()
{
    step(1);
}

void FindController::previous()
{
    step(-1);
}

void FindController::step(int direction)
{
    std::optional<FindState> find = m_ui.get().find;
    if (!find || find->matches.isEmpty())
        return;
    // Adding n keeps the remainder from going negative: with n = 5, stepping back from 0 gives (0
    // - 1 + 5) % 5 = 4.
    const qsizetype n = find->matches.size();
    qsizetype at = 0;
    // Happens while a new query's search is pending: setQuery() reset current but kept the old
    // matches.
    if (!find->current)
        at = direction > 0 ? 0 : n - 1;
    else if (!find->shown && direction > 0)
        at = *find->current; // the first Enter shows the match that is already current
    else
        at = (*find->current + direction + n) % n;
    find->current = at;
    find->shown = true;
    m_ui.setFind(find);
    if (m_showMatch)
        m_showMatch(find->matches.at(at));
}

void FindController::pruneFilters()
{
    const UiState &ui = m_ui.get();
    if (ui.filters.isEmpty())
        return;
    const StateRef state = m_store.getState();
    QHash<QString, TagFilter> kept;
    for (auto it = ui.filters.cbegin(); it != ui.filters.cend(); ++it) {
        const TabRef tab = state->findTab(it.key());
        if (!tab || !tab->doc)
            continue; // the tab was closed
        TagFilter filter = it.value();
        filter.tagIds.removeIf([&](const QString &id) { return !tab->doc->tags.contains(id); });
        // A filter without tags but in Mode::All differs from the default, so it is kept and the
        // mode survives.
        if (filter != TagFilter())
            kept.insert(it.key(), filter);
    }
    // set() notifies even without a change, so it is called only when pruning altered something.
    if (kept != ui.filters)
        m_ui.set([&](UiState &s) { s.filters = kept; });
}

} // namespace Kasumiba
