#include "app/store/workspacestore.h"

#include "app/model/backup.h"
#include "app/platform/platform.h"
#include "app/store/filemessages.h"

#include <QDateTime>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace Kasumiba {

QCoro::Task<bool> WorkspaceStore::exportBackup()
{
    commitPendingEdits();
    const qint64 now = m_clock.now();
    // The name carries local time; the bundle records the same moment in UTC.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(now).toString(u"yyyyMMdd-HHmm"_s);
    Platform &platform = getPlatform();
    const auto path = co_await m_lifetime.guard(platform.pickSavePath(
        FileMessages::BACKUP_NAME_PREFIX + stamp + fileExtension(FileKind::Backup),
        FileKind::Backup));
    // The store has gone, or the user cancelled.
    if (!path || !*path)
        co_return false;
    // A draft may have begun while the dialog was open.
    commitPendingEdits();
    std::vector<BackupEntry> entries;
    for (const TabRef &tab : m_state->tabs)
        entries.push_back({tab->filePath, isDirty(*tab), tab->doc});
    const size_t count = entries.size();
    // The documents are immutable, so the bundle's text can be made away from this thread.
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    const auto text = std::make_shared<QString>();
    QCoro::Task<void> writing = m_background(
        [theme = m_state->theme, at = QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()),
         entries = std::move(entries), text] { *text = writeBackupBundle(theme, at, entries); });
    if (!co_await m_lifetime.guard(std::move(writing)))
        co_return false;
    const auto written = co_await m_lifetime.guard(platform.writeFile(**path, std::move(*text)));
    if (!written)
        co_return false;
    if (!written->ok()) {
        notify(NoticeTone::Danger, FileMessages::EXPORT_FAILED + written->error(),
               FileMessages::EXPORT_FAILED_MS);
        co_return false;
    }
    notify(NoticeTone::Success, QString::number(count) + FileMessages::EXPORTED_SUFFIX,
           FileMessages::EXPORTED_MS);
    co_return true;
}

QCoro::Task<bool> WorkspaceStore::importBackup()
{
    const auto path = co_await m_lifetime.guard(getPlatform().pickOpenPath(FileKind::Backup));
    if (!path || !*path)
        co_return false;
    const std::optional<bool> imported = co_await m_lifetime.guard(importBackupFrom(**path));
    co_return imported.value_or(false);
}

QCoro::Task<bool> WorkspaceStore::importBackupFrom(QString path)
{
    commitPendingEdits();
    const std::optional<FileContent> bundle
        = co_await m_lifetime.guard(readFileContent(path, FileKind::Backup));
    if (!bundle)
        co_return false;
    if (!bundle->ok()) {
        notify(NoticeTone::Danger, FileMessages::IMPORT_FAILED + *bundle->error,
               FileMessages::IMPORT_FAILED_MS);
        co_return false;
    }
    if (bundle->docs.empty()) {
        notify(NoticeTone::Info, FileMessages::IMPORT_EMPTY.toString(),
               FileMessages::IMPORT_EMPTY_MS);
        co_return false;
    }
    commitPendingEdits();
    // Imported plots have no file and no clean state: each waits to be saved somewhere.
    QList<TabRef> tabs;
    for (const DocRef &doc : bundle->docs)
        tabs.append(makeTab(doc, std::nullopt, DocRef()));
    addOpenedTabs(tabs);
    notify(NoticeTone::Success, QString::number(tabs.size()) + FileMessages::IMPORTED_SUFFIX,
           FileMessages::IMPORTED_MS);
    co_return true;
}

} // namespace Kasumiba
