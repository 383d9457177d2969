/*
 * Holds the workspace as one immutable state and turns each operation into a replacement of it. An
 * edit goes from editTab() to patchTab(), which copies the one tab, and on to set(), which copies
 * the state, swaps it in, tells the listeners and arms the session timer. A change function that
 * hands back the document it was given counts as no change. The open gesture and the open text
 * draft live beside the state, and edits, undo and redo close the gesture first. Listeners run
 * inside the call, so a tab read before a notification may be out of date after it.
 */
#include "app/store/workspacestore.h"

#include "app/model/plot.h"
#include "app/platform/detached.h"
#include "app/store/docedit.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Titles are single-line: each line break of a committed title draft becomes one space.
QString joinLines(QString text)
{
    // The pair goes first: if the lone \n were replaced before it, "a\r\nb" would keep its \r
    // instead of becoming "a b".
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    return text;
}

// Gives a reference into the card itself, so assigning to the result changes the card; it must not
// be kept longer than the card.
QString &cardText(Card &card, CardTextField field)
{
    return field == CardTextField::Title ? card.title : card.body;
}

const QString &cardText(const Card &card, CardTextField field)
{
    return field == CardTextField::Title ? card.title : card.body;
}

} // namespace

WorkspaceStore::WorkspaceStore(Clock &clock, Scheduler &scheduler)
    : m_clock(clock)
    , m_scheduler(scheduler)
{
    const DocRef doc = newPlotDocument(PLOT_TAB_TITLE_PREFIX + u"1"_s);
    auto state = std::make_shared<WorkspaceState>();
    // There is a tab from the start because other methods dereference active() without a check.
    state->tabs = {makeTab(doc, std::nullopt, doc)};
    state->activeKey = state->tabs.front()->key;
    m_state = std::move(state);
    // A timer callback has nobody to await the write, so the task is started detached.
    m_sessionWriter = [this] {
        startDetached(flushSession(), "a timed write; closing and quitting flush and wait");
    };
}

WorkspaceStore::~WorkspaceStore()
{
    // Operations still waiting for the platform or a worker end when their wait does.
    m_lifetime.end();
    // The scheduler may outlive the store: no timer may call back into it.
    cancelScheduledSession();
    for (const Scheduler::Handle handle : std::as_const(m_noticeTimers))
        m_scheduler.cancel(handle);
}

Subscription WorkspaceStore::subscribe(std::function<void()> listener)
{
    return m_listeners.add(std::move(listener));
}

// The change runs on a copy that is swapped in before the listeners are told: a StateRef taken
// earlier keeps its old values, while a listener calling getState() already sees the new ones.
void WorkspaceStore::set(const StateChange &change, SessionSave session)
{
    auto next = std::make_shared<WorkspaceState>(*m_state);
    change(*next);
    m_state = std::move(next);
    m_listeners.notify();
    if (session == SessionSave::Schedule)
        scheduleSession();
}

void WorkspaceStore::setQuietly(const StateChange &change)
{
    auto next = std::make_shared<WorkspaceState>(*m_state);
    change(*next);
    m_state = std::move(next);
}

bool WorkspaceStore::patchTab(QStringView tabKey, const TabChange &change, SessionSave session)
{
    const qsizetype i = m_state->indexOfTab(tabKey);
    if (i < 0)
        return false;
    // Only this tab is copied; the old and new states share the others. The change must not alter
    // the store itself, because this copy would then overwrite what it did to the tab.
    auto tab = std::make_shared<Tab>(*m_state->tabs.at(i));
    change(*tab);
    set([&](WorkspaceState &state) { state.tabs[i] = std::move(tab); }, session);
    return true;
}

void WorkspaceStore::scheduleSession()
{
    // Requests made before the restore are dropped, not kept: they arm no timer and do not start
    // the count towards the longest delay.
    if (!m_state->restored)
        return;
    cancelScheduledSession();
    // The quiet period alone would put the write off for as long as the edits keep coming.
    const qint64 now = m_clock.now();
    if (!m_sessionUnwrittenSince)
        m_sessionUnwrittenSince = now;
    // With a quiet period of 400 ms and a limit of 2000 ms, the first change has 2000 left and
    // waits 400. If changes keep coming, one at 1800 ms has 200 left and waits only that long.
    // Once the limit has passed, the negative rest is clamped to 0.
    const qint64 left = *m_sessionUnwrittenSince + SESSION_SAVE_MAX_DELAY_MS - now;
    const qint64 delay = std::clamp(left, qint64(0), SESSION_SAVE_DELAY_MS);
    m_sessionTimer = m_scheduler.schedule(delay, [this] {
        // Both members are cleared before the writer runs, so a change made during the write arms
        // a new timer and starts a new count.
        m_sessionTimer = 0;
        m_sessionUnwrittenSince.reset();
        if (m_sessionWriter)
            m_sessionWriter();
    });
}

void WorkspaceStore::setSessionWriter(std::function<void()> writer)
{
    m_sessionWriter = std::move(writer);
}

void WorkspaceStore::cancelScheduledSession()
{
    // m_sessionUnwrittenSince stays as it is: scheduleSession() cancels on every request and must
    // go on counting from the first unwritten change.
    if (m_sessionTimer != 0)
        m_scheduler.cancel(std::exchange(m_sessionTimer, 0));
}

int WorkspaceStore::notify(NoticeTone tone, const QString &text, qint64 durationMs)
{
    // Ids count up from 1 and are not handed out again, so a late dismissal cannot hit a newer
    // notice.
    const int id = ++m_noticeId;
    set(
        [&](WorkspaceState &state) {
            state.notices.append(Notice{id, tone, text});
        },
        SessionSave::Skip);
    if (durationMs > 0)
        dismissLater(id, durationMs);
    return id;
}

void WorkspaceStore::dismissLater(int id, qint64 durationMs)
{
    m_noticeTimers.insert(id, m_scheduler.schedule(durationMs, [this, id] {
        // The entry goes first, so that dismissNotice() finds no timer and does not cancel the one
        // that is just firing.
        m_noticeTimers.remove(id);
        dismissNotice(id);
    }));
}

void WorkspaceStore::dismissNotice(int id)
{
    // take() gives 0 for a notice without a timer, and there is nothing to cancel then.
    if (const Scheduler::Handle timer = m_noticeTimers.take(id))
        m_scheduler.cancel(timer);
    const QList<Notice> &notices = m_state->notices;
    const auto it = std::find_if(notices.cbegin(), notices.cend(),
                                 [id](const Notice &notice) { return notice.id == id; });
    // The notice may be gone already, for instance when a listener dismissed it during the
    // notify() that showed it, before its timer was armed.
    if (it == notices.cend())
        return;
    // An index is passed on instead of the iterator, since set() removes from a copy of the list.
    const qsizetype i = it - notices.cbegin();
    set([i](WorkspaceState &state) { state.notices.removeAt(i); }, SessionSave::Skip);
}

void WorkspaceStore::pushPast(Tab &tab, DocRef doc) const
{
    tab.past.append(std::move(doc));
    // The oldest steps are dropped from the front; the last entry remains the one undo() takes
    // next.
    if (tab.past.size() > HISTORY_LIMIT)
        tab.past.remove(0, tab.past.size() - HISTORY_LIMIT);
}

bool WorkspaceStore::edit(const DocChange &change, const QString &mergeKey)
{
    // The temporary TabRef from active() lives until the call returns, which keeps the key valid
    // for editTab() although the state is replaced meanwhile.
    return editTab(active()->key, change, mergeKey);
}

bool WorkspaceStore::editTab(QStringView tabKey, const DocChange &change, const QString &mergeKey)
{
    // An edit in the middle of a drag (a key pressed half-way) comes after the drag's own step.
    commitGestureFirst();
    // Looked up after the gesture commit, which may have replaced the tab and its document.
    const TabRef tab = m_state->findTab(tabKey);
    if (!tab)
        return false;
    DocRef next = change(tab->doc);
    if (!next || next == tab->doc)
        return false;
    const qint64 now = m_clock.now();
    // Three quick edits with the same key take document A to B, C and D. The first pushes A, the
    // others push nothing, so one undo returns to A. Each edit renews lastMergeAt, so the window
    // runs from the previous edit, not from the first. An empty key never merges.
    const bool merges = !mergeKey.isEmpty() && mergeKey == tab->lastMergeKey
                        && now - tab->lastMergeAt < MERGE_WINDOW_MS;
    patchTab(tabKey, [&](Tab &t) {
        // A merged edit leaves the undo step the run opened as it is.
        if (!merges)
            pushPast(t, t.doc);
        t.doc = std::move(next);
        t.future.clear();
        t.lastMergeKey = mergeKey;
        t.lastMergeAt = now;
    });
    return true;
}

GestureHandle WorkspaceStore::beginGesture(DocChange settle)
{
    commitGestureFirst();
    // Read after the earlier gesture is committed, so that `before` is the settled document.
    const TabRef tab = active();
    auto gesture = std::make_shared<GestureEdit>();
    gesture->tabKey = tab->key;
    gesture->before = tab->doc;
    gesture->settle = std::move(settle);
    m_gesture = gesture;
    return gesture;
}

bool WorkspaceStore::isGesture(const GestureHandle &handle) const
{
    // Without the null check, an empty handle would equal the empty m_gesture and pass for an open
    // gesture.
    return handle && handle == m_gesture;
}

void WorkspaceStore::transient(const DocChange &change)
{
    // Set before the change is tried, so settle also runs for a gesture whose steps all returned
    // the same document.
    if (m_gesture)
        m_gesture->stepped = true;
    const QString tabKey = m_gesture ? m_gesture->tabKey : active()->key;
    const TabRef tab = m_state->findTab(tabKey);
    if (!tab)
        return;
    DocRef next = change(tab->doc);
    if (!next || next == tab->doc)
        return;
    // No history and no session write here; while a gesture is open, its commit takes care of
    // both.
    patchTab(
        tabKey, [&](Tab &t) { t.doc = std::move(next); }, SessionSave::Skip);
}

void WorkspaceStore::commitGesture()
{
    recordGesture();
}

bool WorkspaceStore::recordGesture()
{
    // Taken first: whatever the commit notifies may begin another gesture.
    const std::shared_ptr<const GestureEdit> gesture = std::exchange(m_gesture, nullptr);
    if (!gesture)
        return false;
    const TabRef tab = m_state->findTab(gesture->tabKey);
    // The gesture's tab has been closed meanwhile, so there is nothing left to record it on.
    if (!tab)
        return false;
    DocRef next = tab->doc;
    if (gesture->stepped && gesture->settle) {
        // A null result from settle keeps the document as the last step left it.
        if (DocRef settled = gesture->settle(next))
            next = std::move(settled);
    }
    if (next == gesture->before)
        return false;
    patchTab(tab->key, [&](Tab &t) {
        // The starting document goes into the history, not t.doc: with A at the start, steps B and
        // C and a settled D, past gains only A.
        pushPast(t, gesture->before);
        t.doc = std::move(next);
        t.future.clear();
        t.lastMergeKey.clear();
    });
    return true;
}

void WorkspaceStore::cancelGesture()
{
    const std::shared_ptr<const GestureEdit> gesture = std::exchange(m_gesture, nullptr);
    if (!gesture)
        return;
    const TabRef tab = m_state->findTab(gesture->tabKey);
    if (!tab || tab->doc == gesture->before)
        return;
    // As with undo, the viewport stays where the user has it.
    const ViewState view = tab->doc->view;
    // With the view unchanged the original reference is put back, so that it still equals savedDoc
    // if it did before.
    const DocRef restored
        = view == gesture->before->view
              ? gesture->before
              : withDocument(gesture->before, [&](PlotDocument &doc) { doc.view = view; });
    patchTab(tab->key, [&](Tab &t) {
        // If the gesture began on the saved document, the saved reference moves to the copy too;
        // otherwise the cancelled gesture would leave a clean tab looking changed.
        if (t.savedDoc == gesture->before)
            t.savedDoc = restored;
        t.doc = restored;
    });
}

void WorkspaceStore::commitGestureFirst()
{
    // When recordGesture() returns true, its patch has already notified the listeners; only the
    // other case needs a call here.
    if (m_gesture && !recordGesture())
        m_listeners.notify();
}

void WorkspaceStore::undo()
{
    commitGestureFirst();
    const TabRef tab = active();
    if (tab->past.isEmpty())
        return;
    // The viewport stays where the user has it; only the content goes back.
    const ViewState view = tab->doc->view;
    const DocRef restored
        = withDocument(tab->past.back(), [&](PlotDocument &doc) { doc.view = view; });
    // With past [A, B] and document C, this leaves past [A], document B and future [C].
    patchTab(tab->key, [&](Tab &t) {
        t.past.removeLast();
        t.future.prepend(t.doc);
        t.doc = restored;
        // Without this, the next edit with the same key could merge and leave the restored
        // document out of the history.
        t.lastMergeKey.clear();
    });
    fixSelection(*restored);
}

void WorkspaceStore::redo()
{
    commitGestureFirst();
    const TabRef tab = active();
    if (tab->future.isEmpty())
        return;
    const ViewState view = tab->doc->view;
    // The front of future is the step undone last, so redo retraces the undos in reverse.
    const DocRef restored
        = withDocument(tab->future.front(), [&](PlotDocument &doc) { doc.view = view; });
    patchTab(tab->key, [&](Tab &t) {
        t.future.removeFirst();
        pushPast(t, t.doc);
        t.doc = restored;
        t.lastMergeKey.clear();
    });
    fixSelection(*restored);
}

void WorkspaceStore::setView(const ViewState &view)
{
    TabRef tab = active();
    // Below this zoom cards are too small to edit in place, so the pending text goes in first.
    if (view.zoom < INLINE_EDIT_MIN_ZOOM && tab->doc->view.zoom >= INLINE_EDIT_MIN_ZOOM) {
        commitPendingEdits();
        // The commit may have replaced the tab; building on the old reference would put the text
        // from before the draft back.
        tab = active();
    }
    const DocRef next = withDocument(tab->doc, [&](PlotDocument &doc) { doc.view = view; });
    patchTab(tab->key, [&](Tab &t) {
        // Panning and zooming a clean tab keeps it clean.
        if (t.savedDoc == t.doc)
            t.savedDoc = next;
        // Assigned after the comparison with savedDoc, which needs the old document. Past and
        // future are left alone, so a view change is no undo step.
        t.doc = next;
    });
}

void WorkspaceStore::select(const Selection &selection)
{
    set([&](WorkspaceState &state) { state.selection = selection; }, SessionSave::Skip);
}

// Drops a selection whose record the given document lacks, as can happen when undo() takes back
// the adding of a card. Expects the active tab's document, since the selection belongs to the
// workspace and not to a tab.
void WorkspaceStore::fixSelection(const PlotDocument &doc)
{
    const Selection &selection = m_state->selection;
    bool exists = true;
    switch (selection.kind) {
    case Selection::Kind::None:
        return;
    case Selection::Kind::Card:
        exists = doc.cards.contains(selection.id);
        break;
    case Selection::Kind::Conn:
        exists = doc.connections.contains(selection.id);
        break;
    case Selection::Kind::Lane:
        exists = doc.lanes.contains(selection.id);
        break;
    }
    if (!exists)
        select(Selection::none());
}

void WorkspaceStore::setTheme(const QString &theme)
{
    set([&](WorkspaceState &state) { state.theme = theme; });
}

void WorkspaceStore::setLightStrength(double strength)
{
    // NaN has no place in 0..100 and cannot become an integer.
    if (std::isnan(strength))
        return;
    // Clamping comes before the cast so that the value fits an int: 250 becomes 100, and an
    // infinity ends at its end of the range.
    const int value = int(roundHalfUp(std::clamp(strength, 0.0, 100.0)));
    set([value](WorkspaceState &state) { state.lightStrength = value; });
}

DraftHandle WorkspaceStore::beginDraft(const QString &cardId, CardTextField field)
{
    // Only one draft is open at a time. The earlier one is committed rather than dropped, and its
    // ended callback runs before the new draft exists.
    if (m_draft)
        commitPendingEdits();
    const TabRef tab = active();
    auto draft = std::make_shared<Draft>();
    draft->tabKey = tab->key;
    draft->cardId = cardId;
    draft->field = field;
    // For an unknown card the draft still opens, without a starting text; its commit finds no card
    // and changes nothing.
    if (const CardRef card = tab->doc->cards.find(cardId))
        draft->value = cardText(*card, field);
    m_draft = draft;
    return draft;
}

bool WorkspaceStore::isDraft(const DraftHandle &handle) const
{
    return handle && handle == m_draft;
}

void WorkspaceStore::updateDraft(const DraftHandle &handle, const QString &value)
{
    // The handle of a draft that has since been replaced is ignored, so an editor that closes late
    // cannot overwrite its successor's text.
    if (isDraft(handle))
        m_draft->value = value;
}

void WorkspaceStore::cancelDraft(const DraftHandle &handle)
{
    // Unlike commitPendingEdits(), this does not run the onDraftEnded() callback.
    if (isDraft(handle))
        m_draft.reset();
}

void WorkspaceStore::commitPendingEdits()
{
    if (!m_draft)
        return;
    // Taken out before anything notifies, so a listener that calls back in here finds no draft and
    // cannot commit it twice.
    const std::shared_ptr<const Draft> draft = std::exchange(m_draft, nullptr);
    // The draft's own tab, which need not be the active one any more.
    if (const TabRef tab = m_state->findTab(draft->tabKey)) {
        // If the tab or the card is gone the text is dropped, but the ended callback below still
        // runs.
        if (const CardRef card = tab->doc->cards.find(draft->cardId)) {
            const QString text
                = draft->field == CardTextField::Title ? joinLines(draft->value) : draft->value;
            if (text != cardText(*card, draft->field)) {
                // No merge key is given, so the committed text becomes an undo step of its own.
                editTab(tab->key, [&](const DocRef &doc) {
                    return withCard(doc, draft->cardId,
                                    [&](Card &c) { cardText(c, draft->field) = text; });
                });
            }
        }
    }
    // A copy: the callback may register another one.
    if (const auto ended = m_draftEnded)
        ended();
}

void WorkspaceStore::onDraftEnded(std::function<void()> callback)
{
    m_draftEnded = std::move(callback);
}

} // namespace Kasumiba
