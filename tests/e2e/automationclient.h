#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QLocalSocket;

namespace Kasumiba::E2e {

// The test driver's end of the program's automation socket: writes request lines and keeps
// the answer lines in the order they came, to be taken by id or in turn. It never waits
// itself; changed() tells a waiting caller to look again.
class AutomationClient : public QObject
{
    Q_OBJECT

public:
    explicit AutomationClient(QObject *parent = nullptr);
    ~AutomationClient() override;

    // One attempt to connect to the socket at the path; an earlier connection and its answers
    // that nobody took are dropped.
    bool tryConnect(const QString &socketPath);
    bool isConnected() const;
    void disconnectFromServer();

    // Sends the request with a fresh id unless it has an "id" member; answers the id.
    QJsonValue send(QJsonObject request);
    // Sends the bytes as they stand, followed by a line feed.
    void sendLine(const QByteArray &line);

    // The first answer received with that id, taken out of the queue.
    std::optional<QJsonObject> takeAnswer(const QJsonValue &id);
    // The first answer received, whatever its id.
    std::optional<QJsonObject> takeNext();

    // Lines that were no JSON object, and socket errors; for failure messages.
    QString problems() const { return m_problems; }

Q_SIGNALS:
    // An answer arrived or the connection ended.
    void changed();

private:
    void readLines();

    QLocalSocket *m_socket = nullptr;
    QByteArray m_pending;
    QList<QJsonObject> m_answers;
    qint64 m_nextId = 1;
    QString m_problems;
};

} // namespace Kasumiba::E2e
