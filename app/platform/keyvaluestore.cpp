/*
 * Stores each value as a UTF-8 file named after its key and opens that file afresh on every call,
 * so nothing is cached between get() and put().
 */
#include "app/platform/keyvaluestore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Kasumiba {

FileKeyValueStore::FileKeyValueStore(QString folder)
    : m_folder(std::move(folder))
{}

FileKeyValueStore::ReadResult FileKeyValueStore::get(const QString &key) const
{
    QFile file(QDir(m_folder).filePath(key));
    if (!file.exists())
        return {ReadStatus::Absent, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {ReadStatus::Unreadable, {}};
    const QByteArray bytes = file.readAll();
    // readAll() also returns what it got before a failure, so without this check a partial value
    // would pass as Found.
    if (file.error() != QFileDevice::NoError)
        return {ReadStatus::Unreadable, {}};
    return {ReadStatus::Found, QString::fromUtf8(bytes)};
}

bool FileKeyValueStore::put(const QString &key, const QString &value) const
{
    if (!QDir().mkpath(m_folder))
        return false;
    // The bytes go to a temporary file until commit(), so an early return leaves the old value
    // untouched.
    QSaveFile file(QDir(m_folder).filePath(key));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = value.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace Kasumiba
