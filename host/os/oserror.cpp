#include "host/os/oserror.h"

#ifdef _WIN32
#include "host/os/wide.h"
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace Kasumiba::HostOs {

namespace {

#ifndef _WIN32
// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer).
[[maybe_unused]] const char *strerrorResult(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char *strerrorResult(const char *result, const char *)
{
    return result;
}
#endif

std::string systemText(int code)
{
#ifdef _WIN32
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer)
        text.assign(buffer, length);
    if (buffer)
        LocalFree(buffer);
    // System texts end with a line break, which would land inside the brackets.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "Unknown error";
    return toUtf8(text);
#else
    char buffer[256] = {};
    const char *text = strerrorResult(strerror_r(code, buffer, sizeof buffer), buffer);
    return text && *text ? std::string(text) : std::string("Unknown error");
#endif
}

} // namespace

std::string describeOsError(int code)
{
    return systemText(code) + " (os error " + std::to_string(code) + ")";
}

int lastOsError()
{
#ifdef _WIN32
    return static_cast<int>(GetLastError());
#else
    return errno;
#endif
}

} // namespace Kasumiba::HostOs
