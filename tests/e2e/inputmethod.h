#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

#include <optional>

namespace Kasumiba::E2e {

class E2eApp;
class Sandbox;

// A real Japanese input method for one test: a private session bus, ibus with the Anthy engine
// in its hiragana mode, and a stand-in panel that records where the input method is told the
// caret is. Its settings and caches live in the sandbox's folders.
class InputMethod
{
public:
    InputMethod() = default;
    ~InputMethod();
    InputMethod(const InputMethod &) = delete;
    InputMethod &operator=(const InputMethod &) = delete;

    // Whether ibus is installed at all; without it start() cannot work.
    static bool installed();

    // Starts everything for the display; the error says what did not start.
    bool start(const Sandbox &sandbox, const QString &display, QString *error);
    // Makes the program's next start use this input method.
    void applyTo(E2eApp &app) const;

    // The last caret place the panel was told, in screen pixels; none before the first.
    std::optional<QRect> lastCaret();

private:
    bool runIbus(const QStringList &arguments, QByteArray *output = nullptr);
    void stop(QProcess &process);

    QProcessEnvironment m_environment;
    QProcess m_bus;
    QProcess m_daemon;
    QProcess m_panel;
    QByteArray m_panelOutput;
    QString m_busAddress;
};

} // namespace Kasumiba::E2e
