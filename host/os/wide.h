#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// Conversions between the UTF-16 of Win32 and UTF-8; what cannot be converted becomes U+FFFD.
std::string toUtf8(std::wstring_view text);
std::wstring toWide(std::string_view utf8);

} // namespace Kasumiba::HostOs

#endif
