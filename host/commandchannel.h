#pragma once

#include "host/hostcommands.h"

#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

namespace Kasumiba::Host {

// Carries the board's command calls to the host and the host's events to the board. Calls run in
// call order on one worker thread, each finished before the next starts, so a slow flush never
// holds up painting; answers and events are delivered on the thread that owns the channel.
class CommandChannel : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const CommandResult &)>;

    explicit CommandChannel(HostSettings settings, QObject *parent = nullptr);
    // Lets every call made so far finish (a session save at quit must not be cut short).
    ~CommandChannel() override;

    // Calls a command. The callback runs later on the channel's thread, and not at all once
    // context has been destroyed. A call the channel refuses (unknown command, missing or
    // ill-typed argument) fails the same way without reaching any command.
    void invoke(const QString &command, const QJsonObject &arguments, QObject *context,
                Callback done);
    // The same as a future, for co_await and continuations.
    QFuture<CommandResult> invoke(const QString &command, const QJsonObject &arguments = {});

    // Sends a host event to the board.
    void emitEvent(const QString &name, const QJsonValue &payload);

Q_SIGNALS:
    void hostEvent(const QString &name, const QJsonValue &payload);

private:
    HostCommands m_commands;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
};

} // namespace Kasumiba::Host
