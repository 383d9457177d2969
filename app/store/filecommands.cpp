#include "app/store/workspacestore.h"

#include "app/model/backup.h"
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
    commitGestureFirst();
    set([&](WorkspaceState &state) {
        state.tabs.removeIf([](const TabRef &tab) { return isPristine(*tab); });
        state.tabs.append(tabs);
        state.activeKey = tabs.front()->key;
        state.selection = Selection::none();
    });
}

void WorkspaceStore::newPlot()
{
    commitGestureFirst();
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
    commitGestureFirst();
    commitPendingEdits();
    set([&](WorkspaceState &state) {
        state.activeKey = tabKey;
        state.selection = Selection::none();
    });
}

void WorkspaceStore::closeTabNow(const QString &tabKey)
{
    commitGestureFirst();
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
        const QString title = doc->title.isEmpty() ? DEFAULT_PLOT_TITLE.toString() : doc->title;
        const auto chosen = co_await m_lifetime.guard(
            platform.pickSavePath(title + fileExtension(FileKind::Plot), FileKind::Plot));
        // The store has gone, or the user cancelled.
        if (!chosen || !*chosen)
            co_return false;
        // The tab may have been closed, or a second save of it begun, while the dialog was open.
        const TabRef now = m_state->findTab(tabKey);
        if (!now || now->saving)
            co_return false;
        for (const TabRef &other : m_state->tabs) {
            if (other->key != tabKey && other->filePath
                && platform.samePath(*other->filePath, **chosen)) {
                notify(NoticeTone::Danger, FileMessages::OPEN_IN_OTHER_TAB.toString(),
                       FileMessages::OPEN_IN_OTHER_TAB_MS);
                co_return false;
            }
        }
        target = **chosen;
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
    if (!co_await m_lifetime.guard(std::move(serialising)))
        co_return false;
    const auto written = co_await m_lifetime.guard(platform.writeFile(target, std::move(*text)));
    if (!written)
        co_return false;
    if (!written->ok()) {
        patchTab(
            tabKey,
            [&](Tab &t) {
                t.saving = false;
                t.error = written->error();
            },
            SessionSave::Skip);
        notify(NoticeTone::Danger, FileMessages::SAVE_FAILED + written->error(),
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
    const auto path = co_await m_lifetime.guard(getPlatform().pickOpenPath(FileKind::Plot));
    if (path && *path)
        co_await m_lifetime.guard(openPath(**path));
}

QCoro::Task<bool> WorkspaceStore::openPath(QString path)
{
    commitPendingEdits();
    if (isCanvasPath(path)) {
        const std::optional<bool> imported = co_await m_lifetime.guard(importCanvasFrom(path));
        co_return imported.value_or(false);
    }
    if (const TabRef open = tabWithFile(path)) {
        activate(open->key);
        co_return true;
    }
    const std::optional<FileContent> content
        = co_await m_lifetime.guard(readFileContent(path, FileKind::Plot));
    if (!content)
        co_return false;
    if (!content->ok()) {
        notify(NoticeTone::Danger, FileMessages::OPEN_FAILED + *content->error,
               FileMessages::OPEN_FAILED_MS);
        co_return false;
    }
    // The same file may have been opened while this one was being read.
    if (const TabRef open = tabWithFile(path)) {
        activate(open->key);
        co_return true;
    }
    commitPendingEdits();
    const DocRef doc = content->docs.front();
    addOpenedTabs({makeTab(doc, path, doc)});
    co_return true;
}

QCoro::Task<WorkspaceStore::FileContent> WorkspaceStore::readFileContent(QString path,
                                                                         FileKind kind)
{
    auto read = co_await m_lifetime.guard(getPlatform().readFile(std::move(path)));
    // Whoever awaits this learns from its own guard that the store has gone.
    if (!read)
        co_return {};
    if (!read->ok())
        co_return FileContent{{}, read->error()};
    // Parsed where texts are made for saving, so that a large file never holds up a frame. The
    // text goes with the work: its last copy is released there too.
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    const auto content = std::make_shared<FileContent>();
    QCoro::Task<void> parsing = m_background([content, kind, bytes = std::move(read->value())] {
        // The readers take the file's UTF-8 as it is: no text form of the whole file is made.
        const QByteArrayView text(bytes);
        if (kind == FileKind::Backup) {
            BackupResult bundle = readBackupBundle(text);
            content->docs = std::move(bundle.docs);
            content->error = std::move(bundle.error);
        } else {
            PlotResult plot = parsePlot(text);
            if (plot.ok())
                content->docs = {std::move(plot.doc)};
            else
                content->error = plot.errorMessage();
        }
    });
    if (!co_await m_lifetime.guard(std::move(parsing)))
        co_return {};
    co_return std::move(*content);
}

} // namespace Kasumiba
