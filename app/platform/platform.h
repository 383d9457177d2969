#pragma once

#include "app/model/constants.h"
#include "app/platform/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace Kasumiba {

// Everything the board application needs from outside: file dialogs, files, the session text
// and the power state. Chosen once at start-up and reached through getPlatform().
class Platform
{
public:
    virtual ~Platform() = default;

    // "desktop" or "browser".
    virtual QString kind() const = 0;
    // The path the user chose, or none when the dialog was cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSavePath(QString name,
                                                             FileKind kind = FileKind::Plot)
        = 0;
    virtual QCoro::Task<std::optional<QString>> pickOpenPath(FileKind kind = FileKind::Plot) = 0;
    virtual QCoro::Task<Result<QString>> readFile(QString path) = 0;
    virtual QCoro::Task<Result<void>> writeFile(QString path, QString text) = 0;
    // Resolves once the file holds exactly these bytes, written with the same care as a text.
    virtual QCoro::Task<Result<void>> writeBinaryFile(QString path, QByteArray bytes) = 0;
    // None when no session is stored.
    virtual QCoro::Task<Result<std::optional<QString>>> loadSession() = 0;
    virtual QCoro::Task<Result<void>> saveSession(QString text) = 0;
    // The last write, when no event loop may be left to bring back work done elsewhere: the
    // text is on its way to storage before this returns. A platform may complete it as soon as
    // the text is handed over, without waiting for the storage's answer.
    virtual QCoro::Task<Result<void>> saveSessionNow(QString text)
    {
        return saveSession(std::move(text));
    }
    virtual QCoro::Task<Result<bool>> powerSaver() = 0;
    virtual bool samePath(const QString &a, const QString &b) const = 0;
    // The file name without folders and without the plot extension, for messages.
    virtual QString baseName(const QString &path) const = 0;
};

inline constexpr char PLATFORM_NOT_INITIALISED[] = "platform not initialised";
// The failure of a call still waiting when its platform went (only at teardown).
inline constexpr QStringView PLATFORM_CALL_CANCELLED = u"操作は取り消されました。";

// The registry's one slot; null empties it again (for tests). The platform stays the caller's.
void setPlatform(Platform *platform);
// Throws std::logic_error("platform not initialised") while the slot is empty.
Platform &getPlatform();
// The registered platform, or null while the slot is empty.
Platform *findPlatform();
bool hasPlatform();

// The name of the kind's filter in the desktop file dialogs, and its extension without the dot.
QString fileFilterName(FileKind kind);
QString fileExtensionWithoutDot(FileKind kind);

} // namespace Kasumiba
