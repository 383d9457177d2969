/*
 * Gives the rest of the program environment variables, paths and the process id in one form on
 * Windows and POSIX. Windows text is converted between wide strings and UTF-8, while POSIX bytes
 * pass through toValidUtf8, so the text of a name that is not UTF-8 no longer leads back to the
 * same file.
 */
#include "host/os/environment.h"

#include "host/os/textfile.h"

#ifdef _WIN32
#include "host/os/wide.h"
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace Kasumiba::HostOs {

std::optional<EnvironmentValue> environmentVariable(const char *name)
{
#ifdef _WIN32
    const std::wstring wideName = toWide(name);
    // Cleared first because a stale ERROR_ENVVAR_NOT_FOUND would make an empty variable look
    // absent.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        // An empty variable is present too: its required size is 1, or 0 with no error.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        return EnvironmentValue{};
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // The first call's size counts the closing null and this length does not: "abc" gives 4, then
    // 3.
    value.resize(length);
    return EnvironmentValue{std::filesystem::path(value), toUtf8(value)};
#else
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return EnvironmentValue{std::filesystem::path(value), toValidUtf8(value)};
#endif
}

std::string toValidUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        // Take the longest well-formed sequence at this point; otherwise one byte becomes U+FFFD.
        size_t taken = 0;
        // Lengths are tried from 1 upwards and the first valid one ends the search, so each pass
        // takes one code point. The bytes 'a', 0xFF, 'b' become 'a', U+FFFD, 'b'.
        for (size_t length = 1; length <= 4 && i + length <= bytes.size(); ++length) {
            if (isValidUtf8(bytes.substr(i, length))) {
                taken = length;
                break;
            }
        }
        if (taken) {
            out.append(bytes.substr(i, taken));
            i += taken;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

std::filesystem::path pathFromUtf8(std::string_view utf8)
{
#ifdef _WIN32
    return std::filesystem::path(toWide(utf8));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string pathToUtf8(const std::filesystem::path &path)
{
#ifdef _WIN32
    return toUtf8(path.native());
#else
    return toValidUtf8(path.native());
#endif
}

std::uint64_t currentProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

} // namespace Kasumiba::HostOs
