// The host as a real program, for the tests that start it as separate processes. It takes lines
// on standard input ("invoke <command> <json>", "minimise", "state", "quit") and reports on
// standard output what the tests look for.

#include "host/hostapplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Kasumiba::Host;
using namespace Qt::StringLiterals;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Output to a pipe is buffered in blocks; without the flush a waiting test would not see the
    // line.
    std::fflush(stdout);
}

QString compact(const QJsonValue &value)
{
    // Wrapped in an array, since a document cannot hold a bare value.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the array's brackets: the value 3 becomes "[3]", and one character from index 1 leaves
    // "3".
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

void handle(HostApplication &host, const QString &line)
{
    if (line.startsWith(u"invoke "_s)) {
        // Skips the seven characters of "invoke ". The command ends at the next space and the rest
        // is JSON, which may itself contain spaces. Text that does not parse as an object gives
        // empty arguments.
        const QString rest = line.mid(7);
        const qsizetype space = rest.indexOf(u' ');
        const QString command = space < 0 ? rest : rest.left(space);
        const QJsonObject arguments
            = space < 0 ? QJsonObject()
                        : QJsonDocument::fromJson(rest.mid(space + 1).toUtf8()).object();
        // The command name is captured by copy because the answer comes after this function has
        // returned.
        host.channel().invoke(command, arguments, &host, [command](const CommandResult &result) {
            say(result.ok ? u"result %1 ok %2"_s.arg(command, compact(result.value))
                          : u"result %1 error %2"_s.arg(command, result.error));
        });
    } else if (line == u"minimise") {
        host.window()->showMinimized();
        say(u"minimised"_s);
    } else if (line == u"state") {
        MainWindow *window = host.window();
        say(u"state %1 %2"_s.arg(window->isMinimized() ? u"minimised"_s : u"normal"_s,
                                 window->isVisible() ? u"visible"_s : u"hidden"_s));
    } else if (line == u"quit") {
        host.window()->destroyWindow();
    }
}

} // namespace

int main(int argc, char **argv)
{
    return HostApplication::main(argc, argv, [](HostApplication &host) -> QString {
        // Tested before anything is connected, so in this case no input is read and "ready" is not
        // printed.
        if (qEnvironmentVariableIsSet("HOST_TEST_FAIL_SETUP"))
            return u"the board could not be loaded"_s;
        QObject::connect(&host.channel(), &CommandChannel::hostEvent, &host,
                         [](const QString &name, const QJsonValue &payload) {
                             say(u"event %1 %2"_s.arg(name, compact(payload)));
                         });
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &host);
        // Lives on the heap because the callback below needs it after this setup function has
        // returned; it goes when the host is destroyed.
        auto *pending = new QByteArray;
        QObject::connect(&host, &QObject::destroyed, [pending] { delete pending; });
        QObject::connect(input, &QSocketNotifier::activated, &host, [&host, input, pending] {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // without end. A last line without a newline is not handled.
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            pending->append(buffer, got);
            qsizetype end;
            // One read may hold several lines or part of one: "state\nqu" handles "state" and
            // keeps "qu" until the rest arrives.
            while ((end = pending->indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending->left(end));
                pending->remove(0, end + 1);
                handle(host, line);
            }
        });
        // Fires once the event loop runs, so "ready" means that setup is over and input is being
        // served.
        QTimer::singleShot(0, &host, [] { say(u"ready"_s); });
        return {};
    });
}
