#include "app/store/workspacestore.h"

#include "app/model/plot.h"
#include "app/platform/platform.h"
#include "app/store/filemessages.h"

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// An untouched new plot, which opening a file replaces.
bool isPristine(const Tab &tab)
{
    return !tab.filePath && !isDirty(tab) && tab.doc->cards.isEmpty() && tab.doc->lanes.isEmpty()
           && tab.past.isEmpty();
}

} // namespace

TabRef WorkspaceStore::tabWithFile(const QString &path) const
{
    const Platform &platform = getPlatform();
    for (const TabRef &tab : m_state->tabs) {
        if (tab->filePath && platform.samePath(*tab->filePath, path))
            return tab;
    }
    return {};
}

void WorkspaceStore::addOpenedTabs(const QList<TabRef> &tabs)
{
    set([&](WorkspaceState &state) {
        state.tabs.removeIf([](const TabRef &tab) { return isPristine(*tab); });
        state.tabs.append(tabs);
        state.activeKey = tabs.front()->key;
        state.selection = Selection::none();
    });
}

void WorkspaceStore::newPlot()
{
    commitPendingEdits();
    const QString title = PLOT_TAB_TITLE_PREFIX + QString::number(m_state->tabs.size() + 1);
    const DocRef doc = newPlotDocument(title);
    const TabRef tab = makeTab(doc, std::nullopt, doc);
    set([&](WorkspaceState &state) {
        state.tabs.append(tab);
        state.activeKey = tab->key;
        state.selection = Selection::none();
    });
}

void WorkspaceStore::activate(const QString &tabKey)
{
    if (tabKey == m_state->activeKey || !m_state->findTab(tabKey))
        return;
    commitPendingEdits();
    set([&](WorkspaceState &state) {
        state.activeKey = tabKey;
        state.selection = Selection::none();
    });
}

void WorkspaceStore::closeTabNow(const QString &tabKey)
{
    commitPendingEdits();
    const qsizetype i = m_state->indexOfTab(tabKey);
    if (i < 0)
        return;
    set([&](WorkspaceState &state) {
        const bool wasActive = state.activeKey == tabKey;
        state.tabs.removeAt(i);
        if (state.tabs.isEmpty()) {
            const DocRef doc = newPlotDocument(PLOT_TAB_TITLE_PREFIX + u"1"_s);
            state.tabs.append(makeTab(doc, std::nullopt, doc));
        }
        if (wasActive)
            state.activeKey = state.tabs.at(std::max<qsizetype>(0, i - 1))->key;
        state.selection = Selection::none();
    });
}

QCoro::Task<bool> WorkspaceStore::save(QString tabKey, bool saveAs)
{
    commitPendingEdits();
    if (tabKey.isEmpty())
        tabKey = active()->key;
    const TabRef tab = m_state->findTab(tabKey);
    if (!tab || tab->saving)
        co_return false;
    // What is written is the document of this moment, whatever happens while the dialog is open.
    const DocRef doc = tab->doc;
    Platform &platform = getPlatform();

    QString target = tab->filePath.value_or(QString());
    if (!tab->filePath || saveAs) {
        const QString title
            = doc->title.isEmpty() ? FileMessages::UNTITLED_FILE_NAME.toString() : doc->title;
        const std::optional<QString> chosen
            = co_await platform.pickSavePath(title + fileExtension(FileKind::Plot), FileKind::Plot);
        if (!chosen)
            co_return false;
        // The tab may have been closed, or a second save of it begun, while the dialog was open.
        const TabRef now = m_state->findTab(tabKey);
        if (!now || now->saving)
            co_return false;
        for (const TabRef &other : m_state->tabs) {
            if (other->key != tabKey && other->filePath
                && platform.samePath(*other->filePath, *chosen)) {
                notify(NoticeTone::Danger, FileMessages::OPEN_IN_OTHER_TAB.toString(),
                       FileMessages::OPEN_IN_OTHER_TAB_MS);
                co_return false;
            }
        }
        target = *chosen;
    }

    patchTab(
        tabKey,
        [](Tab &t) {
            t.saving = true;
            t.error.reset();
        },
        SessionSave::Skip);
    // The document is immutable, so its text can be made away from this thread.
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    const auto text = std::make_shared<QString>();
    QCoro::Task<void> serialising = m_background([doc, text] { *text = serializePlot(*doc); });
    const std::weak_ptr<void> alive = m_alive;
    co_await std::move(serialising);
    // The store may have gone while a worker made the text.
    if (alive.expired())
        co_return false;
    const Result<void> written = co_await platform.writeFile(target, std::move(*text));
    if (!written.ok()) {
        patchTab(
            tabKey,
            [&](Tab &t) {
                t.saving = false;
                t.error = written.error();
            },
            SessionSave::Skip);
        notify(NoticeTone::Danger, FileMessages::SAVE_FAILED + written.error(),
               FileMessages::SAVE_FAILED_MS);
        co_return false;
    }
    patchTab(tabKey, [&](Tab &t) {
        t.saving = false;
        t.error.reset();
        t.filePath = target;
        t.savedDoc = doc;
    });
    notify(NoticeTone::Success, FileMessages::SAVED + platform.baseName(target),
           FileMessages::SAVED_MS);
    co_return true;
}

QCoro::Task<void> WorkspaceStore::open()
{
    commitPendingEdits();
    const std::optional<QString> path = co_await getPlatform().pickOpenPath(FileKind::Plot);
    if (path)
        co_await openPath(*path);
}

QCoro::Task<bool> WorkspaceStore::openPath(QString path)
{
    commitPendingEdits();
    if (const TabRef open = tabWithFile(path)) {
        activate(open->key);
        co_return true;
    }
    const Result<QString> read = co_await getPlatform().readFile(path);
    PlotResult plot;
    if (read.ok()) {
        // Read where serialising happens: a large plot's reading never holds up a frame.
        const auto parsed = std::make_shared<PlotResult>();
        QCoro::Task<void> parsing
            = m_background([parsed, text = read.value()] { *parsed = parsePlot(text); });
        const std::weak_ptr<void> alive = m_alive;
        co_await std::move(parsing);
        if (alive.expired())
            co_return false;
        plot = std::move(*parsed);
    }
    if (!read.ok() || !plot.ok()) {
        notify(NoticeTone::Danger,
               FileMessages::OPEN_FAILED + (read.ok() ? plot.errorMessage() : read.error()),
               FileMessages::OPEN_FAILED_MS);
        co_return false;
    }
    // The same file may have been opened while this one was being read.
    if (const TabRef open = tabWithFile(path)) {
        activate(open->key);
        co_return true;
    }
    commitPendingEdits();
    addOpenedTabs({makeTab(plot.doc, path, plot.doc)});
    co_return true;
}

} // namespace Kasumiba
