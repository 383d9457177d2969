#include "app/startup/endrequests.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Kasumiba {

#ifdef Q_OS_UNIX
namespace {

constexpr int CAUGHT[] = {SIGTERM, SIGINT, SIGHUP};

// Made once and kept for the whole process: a handler may still run while the program ends,
// and must then find a pipe to write into.
int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request; the byte is not needed then.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

bool makePipe()
{
    if (g_pipe[0] >= 0)
        return true;
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    for (const int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
    return true;
}

} // namespace
#endif

EndRequests::EndRequests(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (makePipe()) {
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &EndRequests::readPipe);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on, so that no read or write elsewhere fails for it.
        action.sa_flags = SA_RESTART;
        for (const int signal : CAUGHT)
            ::sigaction(signal, &action, nullptr);
    } else {
        qWarning("no pipe for the end signals: they end the program at once");
    }
#endif
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The session manager may end the process once this returns: the request is handled
        // before it does, not queued.
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { Q_EMIT endRequested(); }, Qt::DirectConnection);
    }
}

EndRequests::~EndRequests()
{
    // The handlers stay: a signal that arrives while the program ends is swallowed by the
    // pipe rather than cutting the last session write short.
}

QList<int> EndRequests::caughtSignals()
{
#ifdef Q_OS_UNIX
    return QList<int>(std::begin(CAUGHT), std::end(CAUGHT));
#else
    return {};
#endif
}

void EndRequests::readPipe()
{
#ifdef Q_OS_UNIX
    char bytes[64];
    bool any = false;
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        Q_EMIT endRequested();
#endif
}

} // namespace Kasumiba
