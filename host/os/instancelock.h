#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// Decides which copy of the program is the first: the first to claim the lock holds it until it
// ends. The system releases it when the holder ends in any way, so a crash leaves nothing stale.
// On Windows it is a named mutex of the session; elsewhere an flock on a file in the runtime
// folder.
class InstanceLock
{
public:
    InstanceLock(std::string_view applicationId, const std::filesystem::path &runtimeFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // False when another process holds the lock. A lock that cannot be made at all counts as
    // ours: a broken runtime folder must not keep the program from starting.
    bool isFirst() const { return m_first; }

private:
    bool m_first = true;
    std::intptr_t m_handle = -1;
};

// True when the process at the other end of a connected local socket (a named pipe on Windows)
// runs as this user. peerIsServer tells which end the other process holds.
bool localPeerIsSameUser(std::intptr_t socketDescriptor, bool peerIsServer);

// Lets the running copy at the other end of a connected local socket take the foreground.
void allowForegroundHandOff(std::intptr_t socketDescriptor);

} // namespace Kasumiba::HostOs
