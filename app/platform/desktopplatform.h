#pragma once

#include "app/platform/background.h"
#include "app/platform/lifetime.h"
#include "app/platform/paths.h"
#include "app/platform/platform.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace Kasumiba {

namespace Host {
class CommandChannel;
struct CommandResult;
} // namespace Host

// Calls a host command by name and hands its answer to `done`, later, on the caller's thread.
class CommandInvoker
{
public:
    using Done = std::function<void(const Host::CommandResult &)>;

    virtual ~CommandInvoker() = default;
    virtual void invoke(const QString &command, const QJsonObject &arguments, Done done) = 0;
};

// The host's command channel as an invoker.
class ChannelInvoker final : public CommandInvoker
{
public:
    explicit ChannelInvoker(Host::CommandChannel &channel);
    void invoke(const QString &command, const QJsonObject &arguments, Done done) override;

private:
    Host::CommandChannel &m_channel;
    QObject m_context; // answers arriving after this invoker is gone are dropped
};

// One filter of a file dialog: its name and extensions without the dot.
struct FileDialogFilter
{
    QString name;
    QStringList extensions;
};

// The system's file dialogs and Documents folder, so that tests can answer in their place.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // None when the system cannot say.
    virtual std::optional<QString> documentsFolder() = 0;
    // The chosen path, or none when cancelled.
    virtual std::optional<QString> saveFileName(const FileDialogFilter &filter,
                                                const QString &defaultPath)
        = 0;
    virtual std::optional<QString> openFileName(const FileDialogFilter &filter) = 0;
};

// QFileDialog and QStandardPaths.
class NativeFileDialogs final : public FileDialogs
{
public:
    std::optional<QString> documentsFolder() override;
    std::optional<QString> saveFileName(const FileDialogFilter &filter,
                                        const QString &defaultPath) override;
    std::optional<QString> openFileName(const FileDialogFilter &filter) override;
};

// The platform of the desktop program: files and the session through the host's commands,
// the system's file dialogs, and QA mode's save short-cut.
class DesktopPlatform final : public Platform
{
public:
    DesktopPlatform(CommandInvoker &invoker, FileDialogs &dialogs,
                    PathStyle style = NATIVE_PATH_STYLE);
    ~DesktopPlatform() override;

    QString kind() const override;
    QCoro::Task<std::optional<QString>> pickSavePath(QString name,
                                                     FileKind kind = FileKind::Plot) override;
    QCoro::Task<std::optional<QString>> pickOpenPath(FileKind kind = FileKind::Plot) override;
    QCoro::Task<Result<QString>> readFile(QString path) override;
    QCoro::Task<Result<void>> writeFile(QString path, QString text) override;
    QCoro::Task<Result<void>> writeBinaryFile(QString path, QByteArray bytes) override;
    QCoro::Task<Result<std::optional<QString>>> loadSession() override;
    QCoro::Task<Result<void>> saveSession(QString text) override;
    QCoro::Task<Result<void>> saveSessionNow(QString text) override;
    QCoro::Task<Result<bool>> powerSaver() override;
    bool samePath(const QString &a, const QString &b) const override;
    QString baseName(const QString &path) const override;

    // Asks the host for the QA directory and keeps it; yes when it is a non-empty text.
    // A failed call counts as no QA directory.
    QCoro::Task<bool> initQaMode();
    std::optional<QString> qaDir() const { return m_qaDir; }
    // The plot files named at start; the empty list when the call fails.
    QCoro::Task<QStringList> startupFiles();
    // No when the call fails.
    QCoro::Task<bool> olderInstanceRunning();

    // Where the arguments and answers that carry a whole text (a save, a read, the session,
    // the base64 text of a binary file)
    // are put together and taken apart: at once on the caller's thread unless set.
    void setBackgroundRunner(BackgroundRunner runner) { m_background = std::move(runner); }

private:
    QCoro::Task<Host::CommandResult> call(QString command, QJsonObject arguments);
    QCoro::Task<QJsonObject> textArguments(std::optional<QString> path, QString text);
    QCoro::Task<QJsonObject> bytesArguments(QString path, QByteArray bytes);

    CommandInvoker &m_invoker;
    FileDialogs &m_dialogs;
    PathStyle m_style;
    std::optional<QString> m_qaDir;
    BackgroundRunner m_background = runInline;
    Lifetime m_lifetime;
};

} // namespace Kasumiba
