/*
 * Creates a file only if its name is free, and removes it again when writing or closing fails. An
 * early check catches names already held, but the exclusive creation is what decides, since
 * another process can take the name in between. After creation each failure path closes the file
 * before deleting it.
 */
#include "host/os/newfile.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Kasumiba::HostOs {

namespace {

NewFileResult outcome(NewFileResult::Outcome outcome, int error = 0)
{
    return {outcome, error};
}

bool nameIsHeld(const fs::path &path)
{
    // symlink_status does not follow links, so a dangling link counts as held. If the status
    // cannot be read the name counts as free, and the creation reports the real error.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

NewFileResult writeNewFile(const fs::path &path, std::string_view bytes)
{
    using Outcome = NewFileResult::Outcome;
    if (nameIsHeld(path))
        return outcome(Outcome::Taken);
#ifdef _WIN32
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return outcome(Outcome::Taken);
        return outcome(Outcome::Failed, static_cast<int>(error));
    }
    // The error arrives as a value, read before CloseHandle and DeleteFileW can replace it. The
    // handle must be closed first, because it was opened without sharing and would block the
    // deletion.
    auto failAndRemove = [&](DWORD error) {
        CloseHandle(file);
        DeleteFileW(path.c_str());
        return outcome(Outcome::Failed, static_cast<int>(error));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB; 2.5 GiB
        // takes at least three writes.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr))
            return failAndRemove(GetLastError());
        // A write that succeeds with no progress would otherwise repeat forever.
        if (put == 0)
            return failAndRemove(ERROR_HANDLE_DISK_FULL);
        done += put;
    }
    if (!CloseHandle(file)) {
        const DWORD error = GetLastError();
        DeleteFileW(path.c_str());
        return outcome(Outcome::Failed, static_cast<int>(error));
    }
#else
    // Exclusive creation also refuses a link planted after the check above.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return outcome(Outcome::Taken);
        return outcome(Outcome::Failed, errno);
    }
    auto failAndRemove = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        return outcome(Outcome::Failed, error);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return failAndRemove(errno);
        }
        if (put == 0)
            return failAndRemove(ENOSPC);
        // A write may take only part of the bytes; the next pass goes on from there.
        done += static_cast<size_t>(put);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(path.c_str());
        return outcome(Outcome::Failed, error);
    }
#endif
    return outcome(Outcome::Written);
}

} // namespace Kasumiba::HostOs
