#include "host/commandchannel.h"

#include <QPointer>
#include <QPromise>

#include <memory>

namespace Kasumiba::Host {

CommandChannel::CommandChannel(HostSettings settings, QObject *parent)
    : QObject(parent)
    , m_commands(std::move(settings))
{
    m_thread.setObjectName(QStringLiteral("host-commands"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

CommandChannel::~CommandChannel()
{
    // Queued behind every call made so far, so those still run to the end.
    QThread *thread = &m_thread;
    QMetaObject::invokeMethod(
        m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void CommandChannel::invoke(const QString &command, const QJsonObject &arguments, QObject *context,
                            Callback done)
{
    QPointer<QObject> guard(context);
    auto deliver = [guard, done = std::move(done)](const CommandResult &result) {
        if (guard && done)
            done(result);
    };
    if (const QString refused = HostCommands::refusal(command, arguments); !refused.isEmpty()) {
        const CommandResult result = CommandResult::failure(refused);
        QMetaObject::invokeMethod(
            this, [deliver, result] { deliver(result); }, Qt::QueuedConnection);
        return;
    }
    // The answer comes back through the channel itself, which outlives the worker; the context
    // is checked only there, on its own thread.
    CommandChannel *self = this; // the destructor waits for the worker, so this outlives it
    const HostCommands *commands = &m_commands;
    QMetaObject::invokeMethod(
        m_worker,
        [self, commands, command, arguments, deliver] {
            CommandResult result = commands->run(command, arguments);
            QMetaObject::invokeMethod(
                self, [deliver, result = std::move(result)] { deliver(result); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QFuture<CommandResult> CommandChannel::invoke(const QString &command, const QJsonObject &arguments)
{
    auto promise = std::make_shared<QPromise<CommandResult>>();
    QFuture<CommandResult> future = promise->future();
    promise->start();
    invoke(command, arguments, this, [promise](const CommandResult &result) {
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

void CommandChannel::emitEvent(const QString &name, const QJsonValue &payload)
{
    Q_EMIT hostEvent(name, payload);
}

} // namespace Kasumiba::Host
