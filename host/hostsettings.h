#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

namespace Kasumiba::Host {

// What the host reads once at start: QA mode and this process's arguments.
struct HostSettings
{
    bool qaMode = false;
    std::filesystem::path qaDir; // unchanged from the environment
    QString qaDirText;           // the same as text
    QStringList arguments;       // the program path first

    // Reads KASUMIBA_QA_DIR from the environment; an empty value counts as set.
    static HostSettings fromEnvironment(const QStringList &arguments);
};

// A path as the operating system takes it, from the text the board passes.
std::filesystem::path toFsPath(const QString &path);
std::string toUtf8String(const QString &text);

} // namespace Kasumiba::Host
