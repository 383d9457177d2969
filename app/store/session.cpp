#include "app/store/workspacestore.h"

#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "app/model/plotsource.h"
#include "app/platform/platform.h"
#include "app/store/docedit.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

inline constexpr QStringView SESSION_FORMAT = u"kasumiba-session";
inline constexpr int SESSION_VERSION = 1;

struct SessionEntry
{
    std::optional<QString> filePath; // none when null, absent or empty
    bool dirty = false;
    DocRef copy; // null when the stored document does not read
};

// What a session text holds, read in one pass so that the JSON document can go before the
// plot files are read.
struct SessionRead
{
    bool valid = false;
    std::vector<SessionEntry> entries;
    double activeIndex = 0;
    std::optional<QString> theme;
    std::optional<double> lightStrength;
};

template<typename Source>
SessionRead readSession(Source &source, const typename Source::Value &root)
{
    using Value = typename Source::Value;
    SessionRead read;
    if (!source.isObject(root))
        return read;
    std::optional<Value> tabs, theme, lightStrength, activeIndex;
    source.forEachMember(root, [&](const auto &key, const Value &value) {
        if (Source::keyIs(key, u"tabs"))
            tabs = value;
        else if (Source::keyIs(key, u"theme"))
            theme = value;
        else if (Source::keyIs(key, u"lightStrength"))
            lightStrength = value;
        else if (Source::keyIs(key, u"activeIndex"))
            activeIndex = value;
    });
    if (tabs && !source.isArray(*tabs))
        return read;
    read.valid = true;
    if (theme && source.isString(*theme))
        read.theme = source.string(*theme);
    if (lightStrength && source.isFiniteNumber(*lightStrength))
        read.lightStrength = source.number(*lightStrength);
    if (activeIndex && source.isNumber(*activeIndex))
        read.activeIndex = source.number(*activeIndex);
    if (!tabs)
        return read;
    source.forEachElement(*tabs, [&](const Value &item) {
        if (!source.isObject(item))
            return;
        std::optional<Value> filePath, dirty, doc;
        source.forEachMember(item, [&](const auto &key, const Value &value) {
            if (Source::keyIs(key, u"filePath"))
                filePath = value;
            else if (Source::keyIs(key, u"dirty"))
                dirty = value;
            else if (Source::keyIs(key, u"doc"))
                doc = value;
        });
        SessionEntry entry;
        // An empty path names no file: the tab would otherwise be saved to "".
        if (filePath && source.isString(*filePath)) {
            QString path = source.string(*filePath);
            if (!path.isEmpty())
                entry.filePath = std::move(path);
        }
        entry.dirty = dirty && source.toJson(*dirty).isTruthy();
        if (doc)
            entry.copy = normalizePlotFrom(source, *doc).doc;
        read.entries.push_back(std::move(entry));
    });
    return read;
}

bool hasNoRecords(const PlotDocument &doc)
{
    return doc.cards.isEmpty() && doc.lanes.isEmpty() && doc.connections.isEmpty()
           && doc.tags.isEmpty();
}

} // namespace

namespace {

QString sessionTextOf(const WorkspaceState &state)
{
    JsonWriter w(0);
    w.beginObject();
    w.member(u"format", SESSION_FORMAT);
    w.member(u"version", SESSION_VERSION);
    w.member(u"theme", state.theme);
    w.member(u"lightStrength", state.lightStrength);
    w.member(u"activeIndex", double(state.indexOfTab(state.activeKey)));
    w.key(u"tabs");
    w.beginArray();
    for (const TabRef &tab : state.tabs) {
        w.beginObject();
        w.key(u"filePath");
        if (tab->filePath)
            w.string(*tab->filePath);
        else
            w.null();
        w.member(u"dirty", isDirty(*tab));
        w.key(u"doc");
        writePlot(w, *tab->doc);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take();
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
    m_background = runInline;
    if (!m_state->restored)
        co_return;
    if (sessionUpToDate())
        co_return;
    // A write still being prepared carries an older state: it writes once more after its own.
    if (m_sessionWriting)
        ++m_sessionRequested;
    const StateRef carried = m_state;
    const auto written
        = co_await m_lifetime.guard(getPlatform().saveSession(sessionTextOf(*carried)));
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
        withJsonSource(*loaded->value(),
                       [&](auto &source, const auto &root) { read = readSession(source, root); });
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
