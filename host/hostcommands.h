#pragma once

#include "host/hostsettings.h"
#include "host/os/processes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace Kasumiba::Host {

// The answer to a command: a JSON value, or a failure with one message string.
struct CommandResult
{
    bool ok = false;
    QJsonValue value;
    QString error;

    static CommandResult success(const QJsonValue &value) { return {true, value, {}}; }
    static CommandResult failure(const QString &message) { return {false, {}, message}; }
};

// The nine host commands. They keep no state between calls and may run on any thread.
class HostCommands
{
public:
    // The process list is the system's unless a test gives its own.
    explicit HostCommands(HostSettings settings,
                          HostOs::ProcessLister processes = HostOs::systemProcessList);

    static const QStringList &names();

    // Why a call cannot be made (unknown command, missing or ill-typed argument), or "".
    static QString refusal(const QString &command, const QJsonObject &arguments);

    // Runs a call that refusal() accepted.
    CommandResult run(const QString &command, const QJsonObject &arguments) const;

private:
    CommandResult readText(const QString &path) const;
    CommandResult writeTextAtomic(const QString &path, const QString &text) const;
    CommandResult writeBytesAtomic(const QString &path, const QString &base64) const;
    CommandResult loadSession() const;
    CommandResult saveSession(const QString &text) const;
    CommandResult startupFiles() const;
    CommandResult olderInstanceRunning() const;
    CommandResult qaModeDir() const;

    HostSettings m_settings;
    HostOs::ProcessLister m_processes;
};

} // namespace Kasumiba::Host
