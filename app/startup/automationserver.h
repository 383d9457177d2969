#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace Kasumiba {

// Serves the automation registry to test drivers outside the process: JSON lines over a local
// socket that only the same user can reach. Requests run on the thread of the server, one line
// per turn of its event loop.
class AutomationServer : public QObject
{
    Q_OBJECT

public:
    explicit AutomationServer(QObject *parent = nullptr);
    ~AutomationServer() override;

    // Replaces a stale socket file at the path, but not a file of another kind nor a socket
    // that another program still serves. Refuses while another copy holds the path's claim
    // (the path with ".lock" appended), which the server keeps while it listens.
    bool listen(const QString &socketPath, QString *error = nullptr);
    void close();
    bool isListening() const;
    // The name given to QLocalServer: the path itself, or on Windows a pipe name made from
    // the path and the user.
    static QString serverName(const QString &socketPath);

private:
    void acceptClients();

    QLocalServer *m_server;
    std::unique_ptr<QLockFile> m_claim;
};

} // namespace Kasumiba
