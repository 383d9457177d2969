#include "app/startup/automationserver.h"

#include "app/platform/detached.h"
#include "app/startup/automationhandler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Whether the connected peer runs as this user. Where the system cannot tell, the owner-only
// permissions of the socket are the guard.
bool sameUser(QLocalSocket *socket)
{
#if defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(socket->socketDescriptor()), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

// One connected driver: reads its lines one per event-loop turn, so that a burst of requests
// never holds up painting, and stops reading while a line waits.
class Client : public QObject
{
public:
    Client(QLocalSocket *socket, QObject *parent)
        : QObject(parent)
        , m_socket(socket)
    {
        socket->setParent(this);
        // Bounded memory per driver: the socket stops taking bytes from the system.
        socket->setReadBufferSize(AUTOMATION_MAX_REQUEST + 1);
        QObject::connect(socket, &QLocalSocket::readyRead, this, &Client::schedule);
        QObject::connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        schedule();
    }

private:
    void schedule()
    {
        if (m_scheduled || m_closing)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, &Client::serveOneLine);
    }

    void serveOneLine()
    {
        m_scheduled = false;
        if (m_closing)
            return;
        while (m_reader.room() > 0 && m_socket->bytesAvailable() > 0)
            m_reader.append(m_socket->read(m_reader.room()));
        switch (m_reader.status()) {
        case AutomationLineReader::Status::NeedMore:
            return;
        case AutomationLineReader::Status::TooLong:
            cutOff(u"request is larger than 1 MiB"_s, {});
            return;
        case AutomationLineReader::Status::Line:
            break;
        }
        AutomationParse parse = parseAutomationRequest(m_reader.takeLine());
        if (!parse.ok()) {
            if (parse.fatal) {
                cutOff(parse.error, parse.id);
                return;
            }
            send(m_socket, automationErrorLine(parse.id, parse.error));
        } else {
            startDetached(deliver(m_socket, parse.id, executeAutomation(std::move(*parse.request))),
                          "the answer goes to the driver while it is connected");
        }
        if (m_reader.status() != AutomationLineReader::Status::NeedMore
            || m_socket->bytesAvailable() > 0)
            schedule();
    }

    void cutOff(const QString &message, const Json &id)
    {
        m_closing = true;
        send(m_socket, automationErrorLine(id, message));
        // Leaves once the answer is written; a driver that never reads is not waited for.
        m_socket->disconnectFromServer();
    }

    static void send(QLocalSocket *socket, const QByteArray &line)
    {
        socket->write(line);
        socket->flush();
    }

    // The answer goes to the driver if it is still connected; its follow-up runs either way.
    static QCoro::Task<void> deliver(QPointer<QLocalSocket> socket, Json id,
                                     QCoro::Task<AutomationAnswer> pending)
    {
        const AutomationAnswer answer = co_await pending;
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            send(socket, automationAnswerLine(id, answer));
        if (answer.afterAnswer)
            QTimer::singleShot(0, answer.afterAnswer);
    }

    QLocalSocket *m_socket;
    AutomationLineReader m_reader;
    bool m_scheduled = false;
    bool m_closing = false;
};

#ifdef Q_OS_UNIX
enum class PathKind { Missing, Socket, Other };

PathKind pathKind(const QString &path)
{
    struct stat info
    {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return PathKind::Missing;
    return S_ISSOCK(info.st_mode) ? PathKind::Socket : PathKind::Other;
}
#endif

} // namespace

AutomationServer::AutomationServer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &AutomationServer::acceptClients);
}

AutomationServer::~AutomationServer()
{
    close();
}

QString AutomationServer::serverName(const QString &socketPath)
{
#ifdef Q_OS_WIN
    // Pipe names hold no backslashes; the path and the user make the name unique.
    const QByteArray key
        = (QDir::cleanPath(socketPath).toLower() + u'\n' + qEnvironmentVariable("USERNAME"))
              .toUtf8();
    return u"kasumiba-automation-"_s
           + QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
#else
    return socketPath;
#endif
}

bool AutomationServer::listen(const QString &socketPath, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_server->isListening())
        return fail(u"already listening"_s);
    // One endpoint per folder: the copy that holds the claim serves it, also while it is still
    // starting, so that a second copy never takes over the socket that the first one removes
    // when it quits. A claim whose owner died is taken over.
    auto claim = std::make_unique<QLockFile>(socketPath + u".lock"_s);
    claim->setStaleLockTime(0);
    if (!claim->tryLock(0)) {
        if (claim->error() == QLockFile::LockFailedError)
            return fail(u"another copy of Kasumiba serves "_s + socketPath
                        + u"; this copy has no automation endpoint"_s);
        return fail(u"cannot claim "_s + socketPath);
    }
    const QString name = serverName(socketPath);
#ifdef Q_OS_UNIX
    switch (pathKind(socketPath)) {
    case PathKind::Missing:
        break;
    case PathKind::Other:
        return fail(socketPath + u" exists and is not a socket"_s);
    case PathKind::Socket: {
        // A socket that answers belongs to a running program; only a dead one is replaced.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return fail(u"another program serves "_s + socketPath);
        }
        QLocalServer::removeServer(name);
        break;
    }
    }
#endif
    if (!m_server->listen(name))
        return fail(m_server->errorString());
    m_claim = std::move(claim);
    return true;
}

void AutomationServer::close()
{
    // The socket goes first, then the claim: the next copy finds the folder free.
    m_server->close();
    m_claim.reset();
}

bool AutomationServer::isListening() const
{
    return m_server->isListening();
}

void AutomationServer::acceptClients()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!sameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Client(socket, this);
    }
}

} // namespace Kasumiba
