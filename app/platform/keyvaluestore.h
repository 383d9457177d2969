#pragma once

#include <QString>

#include <optional>

namespace Kasumiba {

// A small key-value storage that outlives a run: one file per key in a folder, each replaced
// atomically. Keys are the system's own fixed names.
class FileKeyValueStore
{
public:
    enum class ReadStatus { Found, Absent, Unreadable };
    struct ReadResult
    {
        ReadStatus status = ReadStatus::Absent;
        QString value;
    };

    explicit FileKeyValueStore(QString folder);

    const QString &folder() const { return m_folder; }
    ReadResult get(const QString &key) const;
    // False when the storage refused the value (full, blocked); the old value then stays.
    bool put(const QString &key, const QString &value) const;

private:
    QString m_folder;
};

} // namespace Kasumiba
