#pragma once

#include "app/model/records.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace Kasumiba {

inline constexpr QStringView BACKUP_ERROR_NOT_JSON = u"ファイルが壊れているか、形式が違います。";
inline constexpr QStringView BACKUP_ERROR_NOT_BACKUP
    = u"Kasumibaのバックアップファイルではありません。";
inline constexpr QStringView BACKUP_ERROR_NEWER
    = u"新しい版のKasumibaで作られたバックアップです。Kasumibaを更新してから読み込んでください。";

// One open tab as a backup records it.
struct BackupEntry
{
    std::optional<QString> filePath; // none for a plot without file
    bool dirty = false;
    DocRef doc;
};

// The plots of a backup in bundle order, or why the bundle was refused.
struct BackupResult
{
    std::vector<DocRef> docs;
    std::optional<QString> error;

    bool ok() const { return !error; }
};

// The bundle text for the open tabs in tab-bar order, exported at `createdAt`.
QString writeBackupBundle(QStringView theme, const QDateTime &createdAt,
                          const std::vector<BackupEntry> &entries);

// Reads a bundle; nothing is taken from a bundle that is refused.
BackupResult readBackupBundle(QStringView text);
// The same from the bytes of a file, which must be UTF-8.
BackupResult readBackupBundle(QByteArrayView utf8);

} // namespace Kasumiba
