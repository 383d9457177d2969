#pragma once

#include <QObject>

class QSocketNotifier;

namespace Kasumiba {

// Turns the system's requests to end the program into one signal on the interface thread: on
// POSIX systems SIGTERM, SIGINT and SIGHUP (a log-out, the user session stopping, a terminal
// closing), everywhere the session manager's commit-data request (on Windows, the end-session
// messages). The POSIX handlers only write a byte into a pipe that a notifier reads here, so
// nothing runs inside a handler.
class EndRequests : public QObject
{
    Q_OBJECT

public:
    explicit EndRequests(QObject *parent = nullptr);
    ~EndRequests() override;

    // The signals caught, for the tests; empty where there are none.
    static QList<int> caughtSignals();

Q_SIGNALS:
    void endRequested();

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Kasumiba
