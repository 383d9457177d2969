/*
 * Claims the single-instance lock, and checks or helps the process at the other end of a local
 * socket. The constructor makes one attempt without waiting and records the answer; the handle
 * then stays open until the destructor, since closing it gives up the claim. The peer functions
 * keep no state and need a descriptor that is already connected.
 */
#include "host/os/instancelock.h"

#include <vector>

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
    // CreateMutexW also succeeds when the mutex exists, so only the last error tells the two cases
    // apart, and it must be read before another call changes it. The claim is the mutex's
    // existence; nobody takes ownership of it.
    m_first = GetLastError() != ERROR_ALREADY_EXISTS;
    m_handle = reinterpret_cast<std::intptr_t>(mutex);
#else
    const std::filesystem::path file = runtimeFolder / (std::string(applicationId) + ".lock");
    // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
    // held after this process ends.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // Only EWOULDBLOCK shows another holder; other failures of flock count as first. The
    // descriptor is kept in both cases, so the destructor closes it.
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

#ifdef _WIN32
namespace {

// The user of a process's token, copied into buffer.
PSID tokenUser(HANDLE process, std::vector<unsigned char> &buffer)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    // This call is expected to fail; it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    // The returned SID points into buffer, so the caller must keep the buffer alive and unchanged
    // while using it.
    return ok ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid : nullptr;
}

} // namespace
#endif

// A failed query at any point answers false, so a peer that cannot be identified counts as another
// user.
bool localPeerIsSameUser(std::intptr_t socketDescriptor, bool peerIsServer)
{
#ifdef _WIN32
    // Pipe names are shared by all sessions, so the other end may belong to anyone.
    const HANDLE pipe = reinterpret_cast<HANDLE>(socketDescriptor);
    ULONG peerId = 0;
    const BOOL known = peerIsServer ? GetNamedPipeServerProcessId(pipe, &peerId)
                                    : GetNamedPipeClientProcessId(pipe, &peerId);
    if (!known)
        return false;
    HANDLE peer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peerId);
    if (!peer)
        return false;
    std::vector<unsigned char> peerBuffer, ownBuffer;
    const PSID peerUser = tokenUser(peer, peerBuffer);
    CloseHandle(peer);
    const PSID ownUser = tokenUser(GetCurrentProcess(), ownBuffer);
    return peerUser && ownUser && EqualSid(peerUser, ownUser);
#elif defined(SO_PEERCRED)
    (void)peerIsServer; // the same call answers for either end
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &size)
        != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    (void)peerIsServer;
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
