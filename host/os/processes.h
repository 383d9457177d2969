#pragma once

#include <string_view>

namespace Kasumiba::HostOs {

// The image name under which another copy of the program shows in the process list.
#ifdef _WIN32
inline constexpr std::string_view IMAGE_NAME = "Kasumiba.exe";
#else
inline constexpr std::string_view IMAGE_NAME = "kasumiba";
#endif

// True when a process of the given image name other than this one runs; every failure is false.
bool otherProcessRunning(std::string_view imageName = IMAGE_NAME);

// Reads the lister's comma-separated rows (image name, process id, ...) and answers true at the
// first row of the image whose id is not ownId.
bool processListShowsOther(std::string_view output, std::string_view imageName,
                           std::string_view ownId);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace Kasumiba::HostOs
