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

namespace {

bool isFolder(const fs::path &path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

// 0 when made, else the system's error code.
int makeFolder(const fs::path &path)
{
#ifdef _WIN32
    return CreateDirectoryW(path.c_str(), nullptr) ? 0 : static_cast<int>(GetLastError());
#else
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
#endif
}

bool isMissingParent(int error)
{
#ifdef _WIN32
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND;
#else
    return error == ENOENT;
#endif
}

} // namespace

std::string createFolders(const fs::path &path)
{
    if (path.empty())
        return {};
    // Try the folder itself first, so that the error is the one for the folder asked for (for
    // example "not a directory" when a parent is a file), and parents are made only when missing.
    int error = makeFolder(path);
    if (error == 0 || isFolder(path))
        return {};
    if (!isMissingParent(error))
        return describeOsError(error);
    const fs::path parent = path.parent_path();
    if (parent.empty() || parent == path)
        return describeOsError(error);
    if (std::string failure = createFolders(parent); !failure.empty())
        return failure;
    error = makeFolder(path);
    // Another process may have made it meanwhile.
    if (error == 0 || isFolder(path))
        return {};
    return describeOsError(error);
}

} // namespace Kasumiba::HostOs
