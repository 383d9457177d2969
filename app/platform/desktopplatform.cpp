#include "app/platform/desktopplatform.h"

#include "app/platform/deferred.h"
#include "host/commandchannel.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

FileDialogFilter filterOf(FileKind kind)
{
    return {fileFilterName(kind), {fileExtensionWithoutDot(kind)}};
}

QString filterText(const FileDialogFilter &filter)
{
    QStringList patterns;
    for (const QString &extension : filter.extensions)
        patterns << u"*."_s + extension;
    return filter.name + u" ("_s + patterns.join(u' ') + u')';
}

} // namespace

ChannelInvoker::ChannelInvoker(Host::CommandChannel &channel)
    : m_channel(channel)
{}

void ChannelInvoker::invoke(const QString &command, const QJsonObject &arguments, Done done)
{
    m_channel.invoke(command, arguments, &m_context, std::move(done));
}

std::optional<QString> NativeFileDialogs::documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

std::optional<QString> NativeFileDialogs::saveFileName(const FileDialogFilter &filter,
                                                       const QString &defaultPath)
{
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), {}, defaultPath,
                                                      filterText(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> NativeFileDialogs::openFileName(const FileDialogFilter &filter)
{
    const QString path
        = QFileDialog::getOpenFileName(QApplication::activeWindow(), {}, {}, filterText(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

DesktopPlatform::DesktopPlatform(CommandInvoker &invoker, FileDialogs &dialogs, PathStyle style)
    : m_invoker(invoker)
    , m_dialogs(dialogs)
    , m_style(style)
{}

DesktopPlatform::~DesktopPlatform()
{
    m_lifetime.end();
}

QString DesktopPlatform::kind() const
{
    return u"desktop"_s;
}

QCoro::Task<Host::CommandResult> DesktopPlatform::call(QString command, QJsonObject arguments)
{
    const Deferred<Host::CommandResult> answer;
    {
        // Not kept while waiting: the host's copy is then the last, and a large text is freed
        // on the host's thread.
        const QJsonObject sent = std::move(arguments);
        // An answer the channel drops (its event loop ended first) still ends the wait, so that
        // nothing waiting for it, with the state it holds, outlives the program's end.
        const Resolver<Host::CommandResult> resolver(
            answer, Host::CommandResult::failure(PLATFORM_CALL_CANCELLED.toString()));
        m_invoker.invoke(command, sent, [resolver](const Host::CommandResult &result) {
            resolver.resolve(result);
        });
    }
    co_return co_await answer;
}

QCoro::Task<QJsonObject> DesktopPlatform::textArguments(std::optional<QString> path, QString text)
{
    // Putting a text of megabytes into a JSON object copies and scans all of it. The text is
    // moved into the work, so that its last copy goes with it.
    const auto args = std::make_shared<QJsonObject>();
    QCoro::Task<void> building
        = m_background([args, path = std::move(path), text = std::move(text)] {
              if (path)
                  args->insert(u"path"_s, *path);
              args->insert(u"text"_s, text);
          });
    co_await std::move(building);
    co_return std::move(*args);
}

QCoro::Task<QJsonObject> DesktopPlatform::bytesArguments(QString path, QByteArray bytes)
{
    // The base64 text of a large picture takes a while to build; the bytes go with the work.
    const auto args = std::make_shared<QJsonObject>();
    QCoro::Task<void> building
        = m_background([args, path = std::move(path), bytes = std::move(bytes)] {
              args->insert(u"path"_s, path);
              args->insert(u"base64"_s, QString::fromLatin1(bytes.toBase64()));
          });
    co_await std::move(building);
    co_return std::move(*args);
}

QCoro::Task<std::optional<QString>> DesktopPlatform::pickSavePath(QString name, FileKind kind)
{
    const QString safeName = safeFileName(name);
    // QA runs save without a dialog; the caller's name already carries its extension.
    if (m_qaDir && !m_qaDir->isEmpty())
        co_return joinPath(normPath(*m_qaDir, m_style), safeName, m_style);

    const std::optional<QString> documents = m_dialogs.documentsFolder();
    const QString defaultPath
        = documents && !documents->isEmpty() ? joinPath(*documents, safeName, m_style) : safeName;
    std::optional<QString> chosen = m_dialogs.saveFileName(filterOf(kind), defaultPath);
    if (!chosen)
        co_return std::nullopt;
    const QStringView extension = fileExtension(kind);
    if (!chosen->toLower().endsWith(extension))
        chosen->append(extension);
    co_return normPath(*chosen, m_style);
}

QCoro::Task<std::optional<QString>> DesktopPlatform::pickOpenPath(FileKind kind)
{
    const std::optional<QString> chosen = m_dialogs.openFileName(filterOf(kind));
    if (!chosen)
        co_return std::nullopt;
    co_return normPath(*chosen, m_style);
}

QCoro::Task<Result<QString>> DesktopPlatform::readFile(QString path)
{
    QJsonObject args;
    args.insert(u"path"_s, path);
    QCoro::Task<Host::CommandResult> reading = call(u"read_text"_s, std::move(args));
    std::optional<Host::CommandResult> answer = co_await m_lifetime.guard(std::move(reading));
    // The platform went while the host read: its runner is gone with it.
    if (!answer)
        co_return Result<QString>::failure(PLATFORM_CALL_CANCELLED.toString());
    Host::CommandResult &r = *answer;
    if (!r.ok)
        co_return Result<QString>::failure(r.error);
    // Taking a text of megabytes out of its JSON value copies all of it.
    const auto text = std::make_shared<QString>();
    QCoro::Task<void> taking
        = m_background([text, value = std::move(r.value)] { *text = value.toString(); });
    co_await std::move(taking);
    co_return Result<QString>::success(std::move(*text));
}

QCoro::Task<Result<void>> DesktopPlatform::writeFile(QString path, QString text)
{
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<QJsonObject> building = textArguments(std::move(path), std::move(text));
    QJsonObject args = co_await std::move(building);
    const Host::CommandResult r = co_await call(u"write_text_atomic"_s, std::move(args));
    co_return r.ok ? Result<void>::success() : Result<void>::failure(r.error);
}

QCoro::Task<Result<void>> DesktopPlatform::writeBinaryFile(QString path, QByteArray bytes)
{
    QCoro::Task<QJsonObject> building = bytesArguments(std::move(path), std::move(bytes));
    QJsonObject args = co_await std::move(building);
    const Host::CommandResult r = co_await call(u"write_bytes_atomic"_s, std::move(args));
    co_return r.ok ? Result<void>::success() : Result<void>::failure(r.error);
}

QCoro::Task<Result<std::optional<QString>>> DesktopPlatform::loadSession()
{
    using R = Result<std::optional<QString>>;
    const Host::CommandResult r = co_await call(u"load_session"_s, QJsonObject());
    if (!r.ok)
        co_return R::failure(r.error);
    std::optional<QString> text;
    if (r.value.isString())
        text = r.value.toString();
    co_return R::success(std::move(text));
}

QCoro::Task<Result<void>> DesktopPlatform::saveSession(QString text)
{
    QCoro::Task<QJsonObject> building = textArguments(std::nullopt, std::move(text));
    QJsonObject args = co_await std::move(building);
    const Host::CommandResult r = co_await call(u"save_session"_s, std::move(args));
    co_return r.ok ? Result<void>::success() : Result<void>::failure(r.error);
}

QCoro::Task<Result<void>> DesktopPlatform::saveSessionNow(QString text)
{
    // Built here, since a worker's result comes back through the event loop, which may have
    // ended; and not waited for, for the same reason. The host's worker finishes every call
    // it was given before the process ends.
    {
        QJsonObject args;
        args.insert(u"text"_s, text);
        text = QString();
        m_invoker.invoke(u"save_session"_s, args, [](const Host::CommandResult &) {});
    }
    co_return Result<void>::success();
}

QCoro::Task<Result<bool>> DesktopPlatform::powerSaver()
{
    const Host::CommandResult r = co_await call(u"power_saver"_s, QJsonObject());
    if (!r.ok)
        co_return Result<bool>::failure(r.error);
    co_return Result<bool>::success(r.value.toBool());
}

bool DesktopPlatform::samePath(const QString &a, const QString &b) const
{
    return samePathText(a, b, m_style);
}

QString DesktopPlatform::baseName(const QString &path) const
{
    return plotBaseName(path, m_style);
}

QCoro::Task<bool> DesktopPlatform::initQaMode()
{
    const Host::CommandResult r = co_await call(u"qa_mode_dir"_s, QJsonObject());
    m_qaDir
        = r.ok && r.value.isString() ? std::optional<QString>(r.value.toString()) : std::nullopt;
    co_return m_qaDir && !m_qaDir->isEmpty();
}

QCoro::Task<QStringList> DesktopPlatform::startupFiles()
{
    const Host::CommandResult r = co_await call(u"startup_files"_s, QJsonObject());
    QStringList files;
    if (!r.ok)
        co_return files;
    for (const QJsonValue &file : r.value.toArray()) {
        if (file.isString())
            files << normPath(file.toString(), m_style);
    }
    co_return files;
}

QCoro::Task<bool> DesktopPlatform::olderInstanceRunning()
{
    const Host::CommandResult r = co_await call(u"older_instance_running"_s, QJsonObject());
    co_return r.ok &&r.value.toBool();
}

} // namespace Kasumiba
