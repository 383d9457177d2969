/*
 * Answers the board's commands, which arrive as a name with JSON arguments. The table in specs()
 * says which commands exist and what they need; names() and refusal() read it, and run() checks a
 * call against it before choosing a method. The methods convert text to the types HostOs takes and
 * turn its results into a CommandResult. Loading and saving a session share sessionLocation(),
 * which works out the folder anew on each call.
 */
#include "host/hostcommands.h"

#include "host/hostconfig.h"
#include "host/os/atomicwrite.h"
#include "host/os/environment.h"
#include "host/os/folders.h"
#include "host/os/plotarguments.h"
#include "host/os/power.h"
#include "host/os/processes.h"
#include "host/os/textfile.h"

#include <QJsonArray>
#include <QStringDecoder>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Kasumiba::Host {

using namespace Qt::StringLiterals;

namespace {

// One command with the arguments it cannot do without. refusal() looks at these names alone, so
// extra arguments are ignored.
struct ArgumentSpec
{
    const char *command;
    std::vector<const char *> strings; // every argument is a string
};

// A command added here also needs its own branch in run(); without one it would fall through to
// qaModeDir().
const std::vector<ArgumentSpec> &specs()
{
    static const std::vector<ArgumentSpec> all = {
        {"read_text", {"path"}},
        {"write_text_atomic", {"path", "text"}},
        {"write_bytes_atomic", {"path", "base64"}},
        {"load_session", {}},
        {"save_session", {"text"}},
        {"power_saver", {}},
        {"startup_files", {}},
        {"older_instance_running", {}},
        {"qa_mode_dir", {}},
    };
    return all;
}

// The bytes were checked to be UTF-8; a leading byte-order mark stays in the text as U+FEFF.
QString decodeKeepingBom(const std::string &bytes)
{
    // Without ConvertInitialBom the decoder drops the mark, and a file read and then written back
    // would lose it. The bytes EF BB BF 41 become two characters, U+FEFF and "A".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom
                                                     | QStringDecoder::Flag::Stateless);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool fileExists(const fs::path &path)
{
    std::error_code error;
    // The error_code form does not throw; a path that cannot be examined counts as absent.
    return fs::exists(path, error);
}

struct SessionLocation
{
    bool ok = false;
    fs::path current;
    fs::path legacy; // empty when there is no fallback
    QString error;
};

// Creates the session folder as a side effect, even for a load. In QA mode the folder is the QA
// folder itself and legacy stays empty, so a QA run neither reads nor replaces the user's own
// session. When ok is false, only error is meaningful.
SessionLocation sessionLocation(const HostSettings &settings)
{
    SessionLocation location;
    fs::path folder;
    if (settings.qaMode) {
        folder = settings.qaDir;
    } else {
        const HostOs::FolderResult local = HostOs::localDataFolder();
        if (!local.ok) {
            location.error = fromUtf8(local.message);
            return location;
        }
        folder = local.path / "Velmora" / "Kasumiba";
    }
    if (const std::string failure = HostOs::createFolders(folder); !failure.empty()) {
        location.error = fromUtf8(failure);
        return location;
    }
    location.ok = true;
    location.current = folder / "session.json";
    if (!settings.qaMode) {
        const HostOs::FolderResult roaming = HostOs::roamingDataFolder();
        // A roaming folder that cannot be found is no error; it only means there is no older
        // session to fall back on.
        if (roaming.ok)
            location.legacy = roaming.path / LEGACY_APPLICATION_ID / "session.json";
    }
    return location;
}

CommandResult fromWrite(const HostOs::WriteResult &result)
{
    if (!result.ok)
        return CommandResult::failure(fromUtf8(result.message));
    return CommandResult::success(QJsonValue::Null);
}

} // namespace

HostCommands::HostCommands(HostSettings settings, HostOs::ProcessLister processes)
    : m_settings(std::move(settings))
    , m_processes(std::move(processes))
{}

const QStringList &HostCommands::names()
{
    static const QStringList all = [] {
        QStringList list;
        for (const ArgumentSpec &spec : specs())
            list << QString::fromLatin1(spec.command);
        return list;
    }();
    return all;
}

// Stops at the first problem, in table order: write_text_atomic with no arguments reports only
// "path". A JSON null counts as present but ill-typed, so it gets the "must be a string" message.
QString HostCommands::refusal(const QString &command, const QJsonObject &arguments)
{
    for (const ArgumentSpec &spec : specs()) {
        if (command != QLatin1StringView(spec.command))
            continue;
        for (const char *name : spec.strings) {
            const QString key = QString::fromLatin1(name);
            if (!arguments.contains(key))
                return u"command %1: missing argument \"%2\""_s.arg(command, key);
            if (!arguments.value(key).isString())
                return u"command %1: argument \"%2\" must be a string"_s.arg(command, key);
        }
        return {};
    }
    return u"unknown command \"%1\""_s.arg(command);
}

CommandResult HostCommands::run(const QString &command, const QJsonObject &arguments) const
{
    // Checked here as well, so a caller that skipped refusal() gets a failure, and the code below
    // can rely on a known command whose arguments are all strings.
    if (const QString refused = refusal(command, arguments); !refused.isEmpty())
        return CommandResult::failure(refused);
    const auto text = [&](const char *name) {
        return arguments.value(QString::fromLatin1(name)).toString();
    };
    if (command == u"read_text")
        return readText(text("path"));
    if (command == u"write_text_atomic")
        return writeTextAtomic(text("path"), text("text"));
    if (command == u"write_bytes_atomic")
        return writeBytesAtomic(text("path"), text("base64"));
    if (command == u"load_session")
        return loadSession();
    if (command == u"save_session")
        return saveSession(text("text"));
    if (command == u"power_saver")
        return CommandResult::success(HostOs::powerSaverOn());
    if (command == u"startup_files")
        return startupFiles();
    if (command == u"older_instance_running")
        return olderInstanceRunning();
    // The check above let only table names through, and qa_mode_dir is the one left.
    return qaModeDir();
}

CommandResult HostCommands::readText(const QString &path) const
{
    const HostOs::ReadResult read = HostOs::readTextFile(toFsPath(path));
    if (!read.ok)
        return CommandResult::failure(fromUtf8(read.message));
    return CommandResult::success(decodeKeepingBom(read.text));
}

CommandResult HostCommands::writeTextAtomic(const QString &path, const QString &text) const
{
    // The last argument asks for a backup: the file being replaced is kept beside it with ".bak"
    // added to its name.
    return fromWrite(HostOs::writeTextAtomic(toFsPath(path), toUtf8String(text), true));
}

CommandResult HostCommands::writeBytesAtomic(const QString &path, const QString &base64) const
{
    // Characters outside Latin-1 become "?", which the decoder refuses like any other damage.
    const QByteArray ascii = base64.toLatin1();
    // The view points into ascii, which must stay alive until the write returns.
    return fromWrite(HostOs::writeBytesAtomic(
        toFsPath(path), std::string_view(ascii.constData(), size_t(ascii.size())), true));
}

// The current file wins over the legacy one whenever it exists. If it exists but cannot be read,
// the load fails rather than quietly answering with the older session. With neither file the
// answer is a successful null, so a first start is not an error.
CommandResult HostCommands::loadSession() const
{
    const SessionLocation location = sessionLocation(m_settings);
    if (!location.ok)
        return CommandResult::failure(location.error);
    fs::path source;
    if (fileExists(location.current))
        source = location.current;
    else if (!location.legacy.empty() && fileExists(location.legacy))
        source = location.legacy;
    else
        return CommandResult::success(QJsonValue::Null);
    const HostOs::ReadResult read = HostOs::readTextFile(source);
    if (!read.ok)
        return CommandResult::failure(fromUtf8(read.message));
    return CommandResult::success(decodeKeepingBom(read.text));
}

CommandResult HostCommands::saveSession(const QString &text) const
{
    const SessionLocation location = sessionLocation(m_settings);
    if (!location.ok)
        return CommandResult::failure(location.error);
    // Saves go to the current place even when the session was loaded from the legacy one, so from
    // then on the current file is found first. No backup is kept here.
    return fromWrite(HostOs::writeTextAtomic(location.current, toUtf8String(text), false));
}

// Works from the arguments stored at start, so files handed over by later launches do not appear
// here.
CommandResult HostCommands::startupFiles() const
{
    std::vector<std::string> arguments;
    for (const QString &argument : m_settings.arguments)
        arguments.push_back(toUtf8String(argument));
    QJsonArray files;
    for (const std::string &file : HostOs::startupFiles(arguments))
        files.append(fromUtf8(file));
    return CommandResult::success(files);
}

CommandResult HostCommands::olderInstanceRunning() const
{
    // A QA run answers false without listing any processes.
    if (m_settings.qaMode)
        return CommandResult::success(false);
    return CommandResult::success(HostOs::otherProcessRunning(HostOs::IMAGE_NAME, m_processes));
}

// Null means a normal run; a string, even an empty one, means QA mode.
CommandResult HostCommands::qaModeDir() const
{
    if (!m_settings.qaMode)
        return CommandResult::success(QJsonValue::Null);
    return CommandResult::success(m_settings.qaDirText);
}

} // namespace Kasumiba::Host
