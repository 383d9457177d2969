/*
 * Answers whether the system's battery-saving mode is on. Windows is asked by one system call;
 * elsewhere powerSaverOn gives the daemon's state file to the path overload, which reads it and
 * passes the bytes to the text overload. An unreadable file, or text without a profile line in its
 * group, gives false.
 */
#include "host/os/power.h"

#include "host/os/textfile.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace Kasumiba::HostOs {

bool powerProfileIsSaver(std::string_view state)
{
    // An ini file: the active profile is "Profile=<name>" in the [State] group.
    bool inState = false;
    size_t start = 0;
    // The last line sets start to the size plus one, which ends the loop; start equal to the size
    // still gives a valid, empty line.
    while (start <= state.size()) {
        size_t end = state.find('\n', start);
        if (end == std::string_view::npos)
            end = state.size();
        std::string_view line = state.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty() && line.front() == '[')
            inState = line == "[State]";
        else if (inState && line.substr(0, 8) == "Profile=")
            return line.substr(8) == "power-saver";
        start = end + 1;
    }
    return false;
}

bool powerProfileIsSaver(const std::filesystem::path &stateFile)
{
    const ByteRead read = readAllBytes(stateFile);
    // The explicit view picks the text overload: a std::string also converts to a path, so passing
    // it bare would be ambiguous.
    return read.ok && powerProfileIsSaver(std::string_view(read.bytes));
}

bool powerSaverOn()
{
#ifdef _WIN32
    SYSTEM_POWER_STATUS status;
    // MinGW names the battery-saver flag (SystemStatusFlag) Reserved1.
    return GetSystemPowerStatus(&status) && status.Reserved1 == 1;
#else
    return powerProfileIsSaver(std::filesystem::path("/var/lib/power-profiles-daemon/state.ini"));
#endif
}

} // namespace Kasumiba::HostOs
