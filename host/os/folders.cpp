#include "host/os/folders.h"

#include "host/os/environment.h"
#include "host/os/oserror.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which the known-folder header needs.
#include <shlobj.h>
#else
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Kasumiba::HostOs {

namespace {

#ifdef _WIN32
FolderResult knownFolder(const KNOWNFOLDERID &id)
{
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    FolderResult folder;
    if (SUCCEEDED(result) && path) {
        folder.ok = true;
        folder.path = fs::path(path);
    } else {
        folder.message = describeOsError(static_cast<int>(result));
    }
    CoTaskMemFree(path);
    return folder;
}
#else
// The XDG rules: an absolute value of the variable, else the default below the home folder.
FolderResult xdgFolder(const char *variable, const char *homeRelative, const char *what)
{
    if (const auto value = environmentVariable(variable); value && value->path.is_absolute())
        return {true, value->path, {}};
    fs::path home;
    if (const auto value = environmentVariable("HOME"); value && value->path.is_absolute()) {
        home = value->path;
    } else if (const passwd *entry = ::getpwuid(::geteuid());
               entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        home = entry->pw_dir;
    } else {
        return {false, {}, std::string("the ") + what + " folder could not be determined"};
    }
    return {true, home / homeRelative, {}};
}
#endif

} // namespace

FolderResult localDataFolder()
{
#ifdef _WIN32
    return knownFolder(FOLDERID_LocalAppData);
#else
    return xdgFolder("XDG_DATA_HOME", ".local/share", "local application data");
#endif
}

FolderResult roamingDataFolder()
{
#ifdef _WIN32
    return knownFolder(FOLDERID_RoamingAppData);
#else
    return xdgFolder("XDG_CONFIG_HOME", ".config", "roaming application data");
#endif
}

std::string createFolders(const fs::path &path)
{
    if (path.empty())
        return {};
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
#else
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return {};
#endif
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path && path.has_relative_path()) {
        if (std::string failure = createFolders(parent); !failure.empty())
            return failure;
    }
#ifdef _WIN32
    if (CreateDirectoryW(path.c_str(), nullptr))
        return {};
    const DWORD error = GetLastError();
    const DWORD now = GetFileAttributesW(path.c_str());
    if (error == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES
        && (now & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return describeOsError(static_cast<int>(error));
#else
    if (::mkdir(path.c_str(), 0777) == 0)
        return {};
    const int error = errno;
    // Another process may have made it meanwhile.
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return {};
    return describeOsError(error);
#endif
}

} // namespace Kasumiba::HostOs
