#include "host/os/instancelock.h"

#ifdef _WIN32
#include "host/os/wide.h"
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace Kasumiba::HostOs {

InstanceLock::InstanceLock(std::string_view applicationId,
                           const std::filesystem::path &runtimeFolder)
{
#ifdef _WIN32
    (void)runtimeFolder;
    const std::wstring name = L"Local\\" + toWide(applicationId) + L".instance";
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return;
    m_first = GetLastError() != ERROR_ALREADY_EXISTS;
    m_handle = reinterpret_cast<std::intptr_t>(mutex);
#else
    const std::filesystem::path file = runtimeFolder / (std::string(applicationId) + ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    m_first = locked == 0 || errno != EWOULDBLOCK;
    m_handle = fd;
#endif
}

InstanceLock::~InstanceLock()
{
    if (m_handle == -1)
        return;
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    ::close(static_cast<int>(m_handle));
#endif
}

bool localPeerIsSameUser(std::intptr_t socketDescriptor)
{
#ifdef _WIN32
    // The pipe's access list already admits only this user.
    (void)socketDescriptor;
    return true;
#elif defined(SO_PEERCRED)
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &size)
        != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(static_cast<int>(socketDescriptor), &uid, &gid) != 0)
        return false;
    return uid == ::geteuid();
#endif
}

void allowForegroundHandOff(std::intptr_t socketDescriptor)
{
#ifdef _WIN32
    ULONG serverId = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socketDescriptor), &serverId))
        AllowSetForegroundWindow(serverId);
    else
        AllowSetForegroundWindow(ASFW_ANY);
#else
    (void)socketDescriptor; // window managers decide on their own
#endif
}

} // namespace Kasumiba::HostOs
