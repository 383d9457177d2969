/*
 * Frames JSON requests as lines on a local socket and collects the answers for a caller who looks
 * for them. tryConnect() must succeed before a request can go out. readLines() cuts the incoming
 * bytes into lines, m_pending holds an unfinished one, and parsed objects wait in m_answers until
 * takeAnswer() or takeNext() removes them. Answers already queued survive the end of the
 * connection and are dropped by the next tryConnect().
 */
#include "tests/e2e/automationclient.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalSocket>

namespace Kasumiba::E2e {

using namespace Qt::StringLiterals;

AutomationClient::AutomationClient(QObject *parent)
    : QObject(parent)
{}

AutomationClient::~AutomationClient() = default;

bool AutomationClient::tryConnect(const QString &socketPath)
{
    delete m_socket;
    // Half a line left from the old connection would otherwise be glued to the first line of the
    // new one. m_nextId is not reset, so ids go on counting across connections.
    m_pending.clear();
    m_answers.clear();
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &AutomationClient::readLines);
    connect(m_socket, &QLocalSocket::disconnected, this, &AutomationClient::changed);
    m_socket->connectToServer(socketPath);
    // A local connection is made or refused at once; the wait only covers a busy backlog.
    if (m_socket->state() == QLocalSocket::ConnectedState || m_socket->waitForConnected(1000))
        return true;
    m_socket->abort();
    return false;
}

bool AutomationClient::isConnected() const
{
    // After a failed attempt or an abort the socket object is still there, so its state is asked
    // too.
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void AutomationClient::disconnectFromServer()
{
    if (m_socket)
        m_socket->abort();
}

QJsonValue AutomationClient::send(QJsonObject request)
{
    if (!request.contains(u"id"_s))
        request.insert(u"id"_s, m_nextId++);
    sendLine(QJsonDocument(request).toJson(QJsonDocument::Compact));
    return request.value(u"id"_s);
}

void AutomationClient::sendLine(const QByteArray &line)
{
    if (!isConnected()) {
        m_problems += u"not connected: nothing sent\n"_s;
        return;
    }
    m_socket->write(line + '\n');
    m_socket->flush();
}

std::optional<QJsonObject> AutomationClient::takeAnswer(const QJsonValue &id)
{
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        if (m_answers.at(i).value(u"id"_s) == id)
            return m_answers.takeAt(i);
    }
    return std::nullopt;
}

std::optional<QJsonObject> AutomationClient::takeNext()
{
    if (m_answers.isEmpty())
        return std::nullopt;
    return m_answers.takeFirst();
}

void AutomationClient::readLines()
{
    // Bytes come in arbitrary pieces. If {"id":1}, a line feed and {"id" are read together, the
    // first object is queued and {"id" stays in m_pending until its own line feed arrives.
    m_pending += m_socket->readAll();
    bool any = false;
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            m_problems
                += u"answer is no JSON object: "_s + QString::fromUtf8(line.left(500)) + u'\n';
            continue;
        }
        m_answers.append(document.object());
        any = true;
    }
    // Told after the socket's readyRead has returned: a waiter that sends the next request and
    // waits for its answer would otherwise wait inside readyRead, which the socket never
    // emits again while it is being handled.
    if (any)
        QMetaObject::invokeMethod(this, &AutomationClient::changed, Qt::QueuedConnection);
}

} // namespace Kasumiba::E2e
