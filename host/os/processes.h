#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// The image name under which another copy of the program shows in the process list.
#ifdef _WIN32
inline constexpr std::string_view IMAGE_NAME = "Kasumiba.exe";
#else
inline constexpr std::string_view IMAGE_NAME = "kasumiba";
#endif

// The processes of an image name in the lister's comma-separated row form (image name, process
// id, ...), or none when the system could not be asked.
using ProcessLister = std::function<std::optional<std::string>(std::string_view imageName)>;

// The system's process list: `tasklist` on Windows, /proc elsewhere.
std::optional<std::string> systemProcessList(std::string_view imageName);

// True when a process of the given image name other than this one runs; every failure is false.
bool otherProcessRunning(std::string_view imageName = IMAGE_NAME,
                         const ProcessLister &lister = systemProcessList);

// Reads the lister's comma-separated rows (image name, process id, ...) and answers true at the
// first row of the image whose id is not ownId.
bool processListShowsOther(std::string_view output, std::string_view imageName,
                           std::string_view ownId);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace Kasumiba::HostOs
