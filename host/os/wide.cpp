/*
 * Converts text between UTF-16 and UTF-8 on Windows, calling Win32 twice each way: first to
 * measure, then to fill a string of that size.
 */
#include "host/os/wide.h"

#ifdef _WIN32

#include <windows.h>

namespace Kasumiba::HostOs {

std::string toUtf8(std::wstring_view text)
{
    // The Win32 call fails on a length of zero, so empty text returns early.
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring toWide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // The explicit length keeps a terminating NUL out of the count; four UTF-8 bytes for U+1F600
    // give size 2.
    const int size
        = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

} // namespace Kasumiba::HostOs

#endif
