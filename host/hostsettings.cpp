/*
 * Gathers the start-up settings and converts Qt text to the path and string types used with
 * HostOs.
 */
#include "host/hostsettings.h"

#include "host/hostconfig.h"
#include "host/os/environment.h"

#include <QFile>

namespace Kasumiba::Host {

HostSettings HostSettings::fromEnvironment(const QStringList &arguments)
{
    HostSettings settings;
    settings.arguments = arguments;
    if (const auto value = HostOs::environmentVariable(QA_DIR_VARIABLE)) {
        settings.qaMode = true;
        settings.qaDir = value->path;
        settings.qaDirText = QString::fromStdString(value->text);
    }
    return settings;
}

std::filesystem::path toFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    // A narrow string would be read in the system's code page and could lose characters.
    return std::filesystem::path(path.toStdWString());
#else
    // encodeName gives the bytes Qt itself uses for file names.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

std::string toUtf8String(const QString &text)
{
    return text.toUtf8().toStdString();
}

} // namespace Kasumiba::Host
