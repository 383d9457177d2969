#include "host/singleinstance.h"

#include "host/os/instancelock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace Kasumiba::Host {

using namespace Qt::StringLiterals;

namespace {

// A peer never needs more than one message's worth in flight.
constexpr qint64 READ_CHUNK = 64 * 1024;

[[maybe_unused]] QString userName()
{
    QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

} // namespace

SingleInstance::SingleInstance(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() const
{
#ifdef Q_OS_WIN
    // Pipe names are shared by every session of the machine; the user's name keeps them apart.
    return m_options.applicationId + u"-"_s + userName();
#else
    return QDir(m_options.runtimeFolder).filePath(m_options.applicationId + u".sock"_s);
#endif
}

bool SingleInstance::claim()
{
    m_lock = std::make_unique<HostOs::InstanceLock>(
        m_options.applicationId.toStdString(),
        std::filesystem::path(QFile::encodeName(m_options.runtimeFolder).toStdString()));
    return m_lock->isFirst();
}

bool SingleInstance::startReceiver()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock means no other receiver is alive: whatever is left there is a crashed
    // copy's socket.
    QLocalServer::removeServer(serverName());
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    // Without a receiver the program still runs; later launches then end without handing over.
    return m_server->listen(serverName());
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!HostOs::localPeerIsSameUser(static_cast<std::intptr_t>(socket->socketDescriptor()),
                                         false)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        startReading(socket);
    }
}

void SingleInstance::startReading(QLocalSocket *socket)
{
    socket->setReadBufferSize(READ_CHUNK);
    auto reader = std::make_shared<HostOs::LaunchMessageReader>();
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timeout->start(m_options.readTimeoutMs);

    auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto process = [this, socket, reader, timeout, drop] {
        while (socket->bytesAvailable() > 0) {
            const QByteArray bytes = socket->read(READ_CHUNK);
            const auto state = reader->feed(std::string_view(bytes.constData(), bytes.size()));
            if (state == HostOs::LaunchMessageReader::State::Invalid) {
                timeout->stop();
                drop();
                return;
            }
            if (state == HostOs::LaunchMessageReader::State::Complete) {
                timeout->stop();
                socket->write(&HostOs::LAUNCH_TAKEN, 1);
                socket->flush();
                socket->disconnectFromServer();
                const HostOs::LaunchMessage &message = reader->message();
                QStringList arguments;
                for (const std::string &argument : message.arguments)
                    arguments << QString::fromStdString(argument);
                Q_EMIT launched(QString::fromStdString(message.workingFolder), arguments);
                return;
            }
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, process);
    // Bytes that came with the connection may already be waiting.
    QTimer::singleShot(0, socket, process);
}

bool SingleInstance::handOver(const HostOs::LaunchMessage &message)
{
    QLocalSocket socket;
    bool connected = false;
    for (int attempt = 0; attempt < m_options.attempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(static_cast<unsigned long>(m_options.attemptIntervalMs));
        socket.connectToServer(serverName());
        if (socket.waitForConnected(m_options.attemptIntervalMs)) {
            connected = true;
            break;
        }
        socket.abort();
    }
    if (!connected)
        return false;
    // Arguments and the working folder go to no one but this user's own first copy.
    const auto descriptor = static_cast<std::intptr_t>(socket.socketDescriptor());
    if (!HostOs::localPeerIsSameUser(descriptor, true))
        return false;

    HostOs::allowForegroundHandOff(descriptor);
    const std::string frame = HostOs::frameLaunchMessage(message);
    socket.write(frame.data(), static_cast<qint64>(frame.size()));

    // Wait for the first copy to say it took the message, within one overall limit.
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0) {
        const qint64 left = m_options.handOverTimeoutMs - clock.elapsed();
        if (left <= 0 || !socket.waitForBytesWritten(static_cast<int>(left)))
            return false;
    }
    while (socket.bytesAvailable() == 0) {
        const qint64 left = m_options.handOverTimeoutMs - clock.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left)))
            return false;
    }
    char taken = 0;
    return socket.read(&taken, 1) == 1 && taken == HostOs::LAUNCH_TAKEN;
}

} // namespace Kasumiba::Host
