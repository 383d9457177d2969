#pragma once

#include "app/platform/background.h"
#include "app/platform/clock.h"
#include "app/platform/deferred.h"
#include "app/platform/lifetime.h"
#include "app/platform/result.h"
#include "app/store/changes.h"
#include "app/store/storeconstants.h"
#include "app/store/subscription.h"
#include "app/store/workspacestate.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace Kasumiba {

// Whether a state change asks for the session to be written (after the debounce).
enum class SessionSave { Schedule, Skip };

// Makes the bytes of an exported file from a plot, or the message that says why it cannot.
using ExportProducer = std::function<Result<QByteArray>(const PlotDocument &doc)>;

// The single owner of the workspace: open plots with their histories, the active tab, theme,
// selection, notices and the pending in-place draft. Every change goes through its operations,
// which replace the immutable state and notify the listeners synchronously.
class WorkspaceStore
{
public:
    using State = WorkspaceState;
    // Receives the current document, returns the new one or the very same to change nothing.
    using DocChange = std::function<DocRef(const DocRef &)>;
    using StateChange = std::function<void(WorkspaceState &)>;
    using TabChange = std::function<void(Tab &)>;

    WorkspaceStore(Clock &clock, Scheduler &scheduler);
    ~WorkspaceStore();
    WorkspaceStore(const WorkspaceStore &) = delete;
    WorkspaceStore &operator=(const WorkspaceStore &) = delete;

    // Reading and subscribing.
    StateRef getState() const { return m_state; }
    TabRef active() const { return m_state->active(); }
    [[nodiscard]] Subscription subscribe(std::function<void()> listener);
    Clock &clock() const { return m_clock; }
    Scheduler &scheduler() const { return m_scheduler; }

    // Building blocks of every operation.
    void set(const StateChange &change, SessionSave session = SessionSave::Schedule);
    // Replaces the state without telling anyone and without a session write: for start-up
    // choices made before any view exists.
    void setQuietly(const StateChange &change);
    // False when no tab has the key; nothing changes then.
    bool patchTab(QStringView tabKey, const TabChange &change,
                  SessionSave session = SessionSave::Schedule);

    // The one place that asks for a session write: 400 ms after the last request, but no later
    // than 2 s after the first one not written yet, and never before the restore has finished. The
    // writer itself is plugged in by the session code.
    void scheduleSession();
    void setSessionWriter(std::function<void()> writer);
    bool isSessionScheduled() const { return m_sessionTimer != 0; }
    void cancelScheduledSession();

    // Notices; a duration of 0 keeps the notice until dismissed. Returns the notice's id.
    int notify(NoticeTone tone, const QString &text, qint64 durationMs = NOTICE_DURATION_MS);
    void dismissNotice(int id);

    // History. The edit functions return whether an edit was recorded.
    bool edit(const DocChange &change, const QString &mergeKey = {});
    bool editTab(QStringView tabKey, const DocChange &change, const QString &mergeKey = {});
    // Live gestures. At most one gesture edit is open; beginning one commits the one before.
    // Undo, redo, any recorded edit and any change of the tab list or the active tab commit it
    // first, so that history keeps the order the writer saw; whoever holds the gesture learns
    // from the notification that follows that its edit has closed (currentGesture() is empty).
    // The edit begins on the active tab from its current document; `settle` is applied at the
    // commit when the gesture made a step.
    GestureHandle beginGesture(DocChange settle = {});
    bool isGesture(const GestureHandle &handle) const;
    GestureHandle currentGesture() const { return m_gesture; }
    // A step shown at once and recorded nowhere: on the open gesture's tab, or on the active
    // tab when no gesture is open.
    void transient(const DocChange &change);
    // One undo step from the document the gesture began from to the current one; none when the
    // gesture left the document as it was.
    void commitGesture();
    // Back to the document the gesture began from (in the current view), with no undo step.
    void cancelGesture();
    void undo();
    void redo();
    void setView(const ViewState &view);

    // Selection and settings.
    void select(const Selection &selection);
    void fixSelection(const PlotDocument &doc);
    void setTheme(const QString &theme);
    void setLightStrength(double strength);

    // Drafts of in-place text editing.
    DraftHandle beginDraft(const QString &cardId, CardTextField field);
    bool isDraft(const DraftHandle &handle) const;
    void updateDraft(const DraftHandle &handle, const QString &value);
    void cancelDraft(const DraftHandle &handle);
    void commitPendingEdits();
    void onDraftEnded(std::function<void()> callback);
    DraftHandle currentDraft() const { return m_draft; }

    // Editing the active document. Operations given an identifier that names no record of it
    // record nothing.
    QString addCard(double x, double y);
    void updateCard(const QString &cardId, const CardChanges &changes,
                    const QString &mergeKey = {});
    std::optional<QString> duplicateCard(const QString &cardId);
    void deleteCard(const QString &cardId);

    std::optional<QString> createTagOnCard(const QString &cardId, const QString &name,
                                           const QString &color, const QString &category);
    void attachTag(const QString &cardId, const QString &tagId);
    void detachTag(const QString &cardId, const QString &tagId);
    void updateTag(const QString &tagId, const TagChanges &changes, const QString &mergeKey = {});

    QString addLane();
    void updateLane(const QString &laneId, const LaneChanges &changes,
                    const QString &mergeKey = {});
    void deleteLane(const QString &laneId);

    std::optional<QString> addConnection(const QString &from, const QString &to,
                                         ConnectionType type, bool directed,
                                         const std::optional<ConnectionSides> &sides = {});
    void updateConnection(const QString &connectionId, const ConnectionChanges &changes);
    void reverseConnection(const QString &connectionId);
    void deleteConnection(const QString &connectionId);

    void renamePlot(const QString &title);
    void replaceActiveDoc(DocRef doc);

    // Tabs and plot files. The asynchronous ones reach files through getPlatform(), never pass
    // failures to their callers, and show them as notices instead.
    void newPlot();
    void activate(const QString &tabKey);
    // Closes without asking; asking about unsaved changes is the caller's part.
    void closeTabNow(const QString &tabKey);
    // An empty key saves the active tab. True when the file was written.
    QCoro::Task<bool> save(QString tabKey = {}, bool saveAs = false);
    QCoro::Task<void> open();
    // True when the plot is open in a tab, newly or already.
    QCoro::Task<bool> openPath(QString path);

    // The session: written 400 ms after the last change and at close, read once at start.
    // Completes once the platform has taken a text at least as new as the state of the call.
    QCoro::Task<void> flushSession();
    // The last write before the interface goes away: the text is made on this thread, since no
    // event loop may be left to bring a worker's text back, and it is sent even while an older
    // write is still being prepared.
    QCoro::Task<void> flushSessionNow();
    QCoro::Task<void> restoreSession();
    // The platform's message when the last session write failed; none once one succeeded.
    const std::optional<QString> &sessionWriteFailure() const { return m_sessionFailure; }
    // The session text for the current state.
    QString sessionText() const;
    // Where plot and session texts are serialised; at once on this thread unless set.
    void setBackgroundRunner(BackgroundRunner runner) { m_background = std::move(runner); }

    // Writes a file of the active plot in another form: asks for a path of the kind, with the
    // plot's file name (or title) and the kind's extension as the suggestion, has the producer
    // make the bytes and writes them, with the notices of saving. The producer may run on a
    // pool thread: it reads only the document it is given and what it holds by value. True
    // when the file was written; false when cancelled or failed.
    QCoro::Task<bool> exportFile(FileKind kind, ExportProducer produce);

    // Backups of all open plots.
    QCoro::Task<bool> exportBackup();
    QCoro::Task<bool> importBackup();
    QCoro::Task<bool> importBackupFrom(QString path);

private:
    // The documents a plot or backup file holds, or the message that says why it gave none.
    struct FileContent
    {
        std::vector<DocRef> docs;
        std::optional<QString> error;
        bool ok() const { return !error; }
    };
    // The one way a file is read: through the platform, with its text parsed on the worker.
    QCoro::Task<FileContent> readFileContent(QString path, FileKind kind);

    void pushPast(Tab &tab, DocRef doc) const;
    // What operations do first with an open gesture: commit it, and tell the listeners even
    // when that recorded nothing, so that the board lets go of the gesture.
    void commitGestureFirst();
    bool recordGesture();
    bool sessionUpToDate() const;
    TabRef tabWithFile(const QString &path) const;
    void addOpenedTabs(const QList<TabRef> &tabs);
    void dismissLater(int id, qint64 durationMs);

    Clock &m_clock;
    Scheduler &m_scheduler;
    StateRef m_state;
    Listeners m_listeners;

    std::shared_ptr<Draft> m_draft;
    std::function<void()> m_draftEnded;
    std::shared_ptr<GestureEdit> m_gesture;
    int m_noticeId = 0;
    QHash<int, Scheduler::Handle> m_noticeTimers;
    Scheduler::Handle m_sessionTimer = 0;
    // When the first change came that no session write has started to carry yet.
    std::optional<qint64> m_sessionUnwrittenSince;
    std::function<void()> m_sessionWriter;
    BackgroundRunner m_background = runInline;
    // Every wait of the store's coroutines goes through it: none resumes into a gone store.
    Lifetime m_lifetime;
    // Session writes run one at a time; a request made while one runs is served by the next.
    quint64 m_sessionRequested = 0;
    quint64 m_sessionWritten = 0;
    quint64 m_sessionDirectWrites = 0; // the last writes sent past the queue, counted
    StateRef m_sessionSentDirectly;    // the state the newest of them carried
    StateRef m_sessionStored;          // the state the last successful write carried
    std::optional<QString> m_sessionFailure;
    bool m_sessionWriting = false;
    Deferred<bool> m_sessionIdle; // resolved when the writes in progress have all ended
};

} // namespace Kasumiba
