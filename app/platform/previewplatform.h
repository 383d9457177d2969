#pragma once

#include "app/platform/clock.h"
#include "app/platform/deferred.h"
#include "app/platform/keyvaluestore.h"
#include "app/platform/platform.h"
#include "app/platform/previewfiles.h"

#include <QMap>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace Kasumiba {

// Faults that QA tools and tests inject into the preview's file calls.
struct PreviewFaults
{
    bool failNextWrite = false;
    qint64 nextReadDelayMs = 0; // added once to the next read's delay
};

struct BatteryStatus
{
    bool charging = false;
    double level = 1; // 0..1
};

// The system's battery: none when the system reports no battery; a failure when asking failed.
using BatteryReader = std::function<Result<std::optional<BatteryStatus>>()>;
BatteryReader systemBattery();

inline constexpr QStringView PREVIEW_VFS_KEY = u"kasumiba.preview.vfs.v1";
inline constexpr QStringView PREVIEW_SESSION_KEY = u"kasumiba.preview.session.v1";
inline constexpr qint64 PREVIEW_READ_DELAY_MS = 60;
inline constexpr qint64 PREVIEW_WRITE_DELAY_MS = 250;
inline constexpr QStringView PREVIEW_FILE_NOT_FOUND = u"ファイルが見つかりません。";
inline constexpr QStringView PREVIEW_NOT_TEXT = u"ファイルの文字コードが正しくありません。";
inline constexpr QStringView PREVIEW_INJECTED_WRITE_FAILURE
    = u"書き込みに失敗しました（検証用に発生させた失敗）。";

// The platform of the preview, which runs without the host: files live in a virtual file
// store and the session next to it, both in a local key-value storage. Storage failures are
// never reported: the in-memory copies stay right for the rest of the run.
class PreviewPlatform final : public Platform, public PreviewFiles
{
public:
    PreviewPlatform(Clock &clock, Scheduler &scheduler, FileKeyValueStore storage,
                    BatteryReader battery = systemBattery());
    ~PreviewPlatform() override;

    QString kind() const override;
    QCoro::Task<std::optional<QString>> pickSavePath(QString name,
                                                     FileKind kind = FileKind::Plot) override;
    QCoro::Task<std::optional<QString>> pickOpenPath(FileKind kind = FileKind::Plot) override;
    QCoro::Task<Result<QString>> readFile(QString path) override;
    QCoro::Task<Result<void>> writeFile(QString path, QString text) override;
    QCoro::Task<Result<void>> writeBinaryFile(QString path, QByteArray bytes) override;
    QCoro::Task<Result<std::optional<QString>>> loadSession() override;
    QCoro::Task<Result<void>> saveSession(QString text) override;
    QCoro::Task<Result<bool>> powerSaver() override;
    bool samePath(const QString &a, const QString &b) const override;
    QString baseName(const QString &path) const override;

    PreviewFaults &faults() { return m_faults; }
    void setDialog(PreviewFilePicker *dialog) override { m_dialog = dialog; }
    PreviewFilePicker *dialog() const override { return m_dialog; }
    std::vector<PreviewFileEntry> listFiles() override;
    // Stores a file at once, without delay or fault.
    void putFile(const QString &path, const QString &text);
    // The stored bytes of a file: a text's UTF-8 form; none when nothing is stored there.
    std::optional<QByteArray> fileBytes(const QString &path);

private:
    // Bytes that are UTF-8 are kept as their text, so that reading them back works as for any
    // text; other bytes are kept as base64 and cannot be read as a text.
    struct StoredFile
    {
        QString text;
        qint64 modified = 0;
        std::optional<QByteArray> bytes; // set for bytes that are not UTF-8
    };

    QMap<QString, StoredFile> &files();
    void storeFile(const QString &path, StoredFile file);
    QCoro::Task<bool> wait(qint64 ms);
    QCoro::Task<std::optional<QString>> ask(PreviewFileRequest request);

    Clock &m_clock;
    Scheduler &m_scheduler;
    FileKeyValueStore m_storage;
    BatteryReader m_battery;
    PreviewFaults m_faults;
    PreviewFilePicker *m_dialog = nullptr;
    std::optional<QMap<QString, StoredFile>> m_files; // read at first use
    std::optional<QString> m_session;
    // What pending calls wait for, answered as cancelled when the platform goes.
    std::map<Scheduler::Handle, Deferred<bool>> m_waits;
    std::vector<Deferred<std::optional<QString>>> m_answers;
    bool m_closing = false;
};

} // namespace Kasumiba
