#pragma once

#include <filesystem>
#include <string>

namespace Kasumiba::HostOs {

// A folder, or the plain description of why it could not be found.
struct FolderResult
{
    bool ok = false;
    std::filesystem::path path;
    std::string message;
};

// The per-user local (non-roaming) application data folder: LocalAppData on Windows,
// $XDG_DATA_HOME (default ~/.local/share) elsewhere.
FolderResult localDataFolder();

// The per-user roaming application data folder: RoamingAppData on Windows,
// $XDG_CONFIG_HOME (default ~/.config) elsewhere.
FolderResult roamingDataFolder();

// Creates the folder with every missing parent; answers the plain description of a failure, or "".
std::string createFolders(const std::filesystem::path &path);

} // namespace Kasumiba::HostOs
