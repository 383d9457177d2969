#include "app/store/workspacestore.h"

#include "app/model/plot.h"
#include "app/model/sessionformat.h"
#include "app/platform/platform.h"
#include "app/store/docedit.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

bool hasNoRecords(const PlotDocument &doc)
{
    return doc.cards.isEmpty() && doc.lanes.isEmpty() && doc.connections.isEmpty()
           && doc.tags.isEmpty();
}

QString sessionTextOf(const WorkspaceState &state)
{
    SessionContent content;
    content.theme = state.theme;
    content.lightStrength = state.lightStrength;
    content.activeIndex = double(state.indexOfTab(state.activeKey));
    content.entries.reserve(size_t(state.tabs.size()));
    for (const TabRef &tab : state.tabs)
        content.entries.push_back(SessionEntry{tab->filePath, isDirty(*tab), tab->doc});
    return writeSessionText(content);
}

} // namespace

QString WorkspaceStore::sessionText() const
{
    return sessionTextOf(*m_state);
}

bool WorkspaceStore::sessionUpToDate() const
{
    // Nothing has changed since the last write that succeeded, and none is under way.
    return !m_sessionWriting && m_sessionStored == m_state;
}

QCoro::Task<void> WorkspaceStore::flushSession()
{
    cancelScheduledSession();
    // Every change made so far goes out with this write or with the one under way.
    m_sessionUnwrittenSince.reset();
    // Until the restore has finished, the stored session is the only copy of the last run's
    // unsaved work.
    if (!m_state->restored)
        co_return;
    // A quit's flush followed by the frame's own last flush writes once.
    if (sessionUpToDate())
        co_return;
    Platform &platform = getPlatform();
    const quint64 wanted = ++m_sessionRequested;
    if (m_sessionWriting) {
        // The write under way started from an older state; the loop below writes once more.
        co_await m_lifetime.guard(m_sessionIdle);
        co_return;
    }
    m_sessionWriting = true;
    m_sessionIdle = Deferred<bool>();
    const Deferred<bool> idle = m_sessionIdle;
    // Writes never overlap, so the last one to finish carries the newest state.
    bool gone = false;
    while (m_sessionWritten < m_sessionRequested) {
        const quint64 covers = m_sessionRequested;
        const StateRef carried = m_state;
        const quint64 directWrites = m_sessionDirectWrites;
        // The state is immutable, so its text can be made away from this thread.
        // Started as its own statement: GCC 12 destroys temporaries of a co_await expression
        // twice.
        const auto text = std::make_shared<QString>();
        QCoro::Task<void> serialising
            = m_background([carried, text] { *text = sessionTextOf(*carried); });
        if (!co_await m_lifetime.guard(std::move(serialising))) {
            gone = true;
            break;
        }
        // A last write went out meanwhile with a newer state; this text must not follow it,
        // since the process may end before any later write. The next round takes the state
        // as it is now.
        if (m_sessionDirectWrites != directWrites)
            continue;
        // A failure is not reported: the next change schedules another write.
        const auto written = co_await m_lifetime.guard(platform.saveSession(std::move(*text)));
        if (!written) {
            gone = true;
            break;
        }
        m_sessionWritten = covers;
        m_sessionStored = written->ok() ? carried : StateRef();
        m_sessionFailure = written->ok() ? std::nullopt : std::optional(written->error());
    }
    if (!gone) {
        Q_ASSERT(m_sessionWritten >= wanted);
        m_sessionWriting = false;
    }
    // Those waiting for this write go on, and end at once if the store has gone.
    idle.resolve(true);
}

QCoro::Task<void> WorkspaceStore::flushSessionNow()
{
    cancelScheduledSession();
    m_sessionUnwrittenSince.reset();
    m_background = runInline;
    if (!m_state->restored)
        co_return;
    if (sessionUpToDate())
        co_return;
    // The frame's own last write after a request to end has sent this very state.
    if (m_sessionSentDirectly == m_state)
        co_return;
    // A write still being prepared carries an older state: it writes once more after its own.
    if (m_sessionWriting)
        ++m_sessionRequested;
    ++m_sessionDirectWrites;
    const StateRef carried = m_state;
    m_sessionSentDirectly = carried;
    const auto written
        = co_await m_lifetime.guard(getPlatform().saveSessionNow(sessionTextOf(*carried)));
    if (!written)
        co_return;
    if (written->ok() && !m_sessionWriting)
        m_sessionStored = carried;
    m_sessionFailure = written->ok() ? std::nullopt : std::optional(written->error());
}

QCoro::Task<void> WorkspaceStore::restoreSession()
{
    if (m_state->restored)
        co_return;
    const auto loaded = co_await m_lifetime.guard(getPlatform().loadSession());
    if (!loaded)
        co_return;

    SessionRead read;
    if (loaded->ok() && loaded->value() && !loaded->value()->isEmpty()) {
        if (std::optional<SessionRead> stored = readSessionText(*loaded->value()))
            read = std::move(*stored);
    }

    QList<TabRef> tabs;
    for (size_t i = 0; i < read.entries.size(); ++i) {
        const SessionEntry &entry = read.entries[i];
        if (entry.filePath && !entry.dirty) {
            // A clean tab shows its file as it is now, in the viewport it had.
            const std::optional<FileContent> file
                = co_await m_lifetime.guard(readFileContent(*entry.filePath, FileKind::Plot));
            if (!file)
                co_return;
            if (file->ok()) {
                DocRef doc = file->docs.front();
                if (entry.copy) {
                    const ViewState view = entry.copy->view;
                    doc = withDocument(doc, [&](PlotDocument &d) { d.view = view; });
                }
                tabs.append(makeTab(doc, entry.filePath, doc));
                continue;
            }
        }
        if (!entry.copy)
            continue;
        // A never-saved plot that holds nothing but a title is not worth a question at quit.
        const bool clean = !entry.dirty || (!entry.filePath && hasNoRecords(*entry.copy));
        tabs.append(makeTab(entry.copy, entry.filePath, clean ? entry.copy : DocRef()));
    }

    set(
        [&](WorkspaceState &state) {
            if (!tabs.isEmpty()) {
                const double index = std::clamp(read.activeIndex, 0.0, double(tabs.size() - 1));
                state.tabs = tabs;
                state.activeKey = tabs.at(qsizetype(std::floor(index)))->key;
                const bool known
                    = read.theme
                      && std::find(std::begin(THEMES), std::end(THEMES), QStringView(*read.theme))
                             != std::end(THEMES);
                state.theme = known ? *read.theme : DEFAULT_THEME.toString();
            }
            if (read.lightStrength) {
                state.lightStrength = int(roundHalfUp(std::clamp(*read.lightStrength, 0.0, 100.0)));
            }
            state.selection = Selection::none();
            state.restored = true;
        },
        SessionSave::Skip);
}

} // namespace Kasumiba
