#pragma once

#include "host/os/launchmessage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace Kasumiba::HostOs {
class InstanceLock;
}

namespace Kasumiba::Host {

// Keeps one copy of the program running per user: the first copy holds the lock and a receiver
// that later launches hand their working folder and arguments to, and then end.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString applicationId;
        QString runtimeFolder; // owner-only; holds the lock file and the socket outside Windows
        int attempts = 40;     // looking for the first copy's receiver...
        int attemptIntervalMs = 25; // ...this far apart
        int handOverTimeoutMs = 10000;
        int readTimeoutMs = 2000; // a peer that sends its message slower than this is dropped
    };

    explicit SingleInstance(Options options, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the lock; true in the first copy. Needs no application object yet.
    bool claim();

    // In the first copy, once the application object exists: starts the receiver.
    bool startReceiver();

    // In a second launch: hands the message to the first copy. False when no receiver was found
    // or the message was not taken in time; the launch ends quietly either way.
    bool handOver(const HostOs::LaunchMessage &message);

    QString serverName() const;

Q_SIGNALS:
    // A later launch handed over its working folder and arguments (the program path first).
    void launched(const QString &workingFolder, const QStringList &arguments);

private:
    void accept();
    void startReading(QLocalSocket *socket);

    Options m_options;
    std::unique_ptr<HostOs::InstanceLock> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace Kasumiba::Host
