#include "host/os/atomicwrite.h"

#include "host/os/base64.h"
#include "host/os/oserror.h"
#include "host/os/textfile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Kasumiba::HostOs {

namespace {

const char *const FOLDER_MISSING = "保存先のフォルダが見つかりません。";
const char *const SAVE_FAILED_PREFIX = "保存できませんでした（";
const char *const SAVE_FAILED_SUFFIX = "）";
const char *const VERIFY_FAILED = "verify failed";
const char *const SHORT_WRITE = "failed to write whole buffer";

// Follows a chain of symbolic links so that the file behind them is replaced, not the link.
fs::path resolveLinks(fs::path path)
{
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error || !fs::is_symlink(status))
            return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

fs::path withSuffix(const fs::path &path, const char *suffix)
{
    fs::path name = path.filename();
    name += suffix;
    return path.parent_path() / name;
}

WriteResult failed(const std::string &description)
{
    return {false, std::string(SAVE_FAILED_PREFIX) + description + SAVE_FAILED_SUFFIX};
}

int probe(const WriteFault &fault, WriteStep step, const fs::path &temporary)
{
    return fault ? fault(step, temporary) : 0;
}

#ifdef _WIN32

bool isTransientSharingError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
           || error == ERROR_ACCESS_DENIED;
}

// Virus scanners and indexers open a new file for a moment; a short retry rides that out.
BOOL moveWithRetries(const fs::path &from, const fs::path &to)
{
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return TRUE;
        const DWORD error = GetLastError();
        if (attempt >= 19 || !isTransientSharingError(error))
            return FALSE;
        Sleep(25);
        SetLastError(error);
    }
}

#else

// Owner and group first: changing them may clear mode bits that the chmod then restores.
void takeOwnerAndMode(int fd, const struct stat &from)
{
    if (::fchown(fd, from.st_uid, from.st_gid) != 0
        && ::fchown(fd, static_cast<uid_t>(-1), from.st_gid) != 0) {
        // Not allowed to give the file away: it keeps this user as its owner.
    }
    ::fchmod(fd, from.st_mode & 0777);
}

bool writeAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Filesystems that cannot flush a folder say so with these; there is nothing more to do there.
bool folderFlushUnsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS;
}

#endif

// Copies the file about to be replaced to its ".bak" sibling. The copy is written whole and
// flushed under a temporary name and then renamed over the earlier copy, so that a crash at any
// moment leaves one complete copy, the earlier or the new. Failures only mean no new copy.
void writeBackup(const fs::path &target, const fs::path &backup, const WriteFault &fault,
                 const fs::path &temporary)
{
    const fs::path partial = withSuffix(backup, ".tmp-save");
    auto discard = [&] {
        std::error_code ignored;
        fs::remove(partial, ignored);
    };
#ifdef _WIN32
    DeleteFileW(partial.c_str());
    // CopyFileW carries the previous file's attributes over, as the copy had them before.
    if (!CopyFileW(target.c_str(), partial.c_str(), TRUE))
        return discard();
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return discard();
    const bool flushed = FlushFileBuffers(file);
    if (!CloseHandle(file) || !flushed)
        return discard();
    if (probe(fault, WriteStep::BackupRename, temporary) != 0 || !moveWithRetries(partial, backup))
        return discard();
#else
    struct stat info;
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const ByteRead previous = readAllBytes(target);
    if (!previous.ok)
        return;
    ::unlink(partial.c_str());
    const int fd
        = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (fd < 0)
        return;
    // The copy is as private as the file it keeps.
    takeOwnerAndMode(fd, info);
    const bool written = writeAll(fd, previous.bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written)
        return discard();
    if (probe(fault, WriteStep::BackupRename, temporary) != 0
        || ::rename(partial.c_str(), backup.c_str()) != 0)
        return discard();
#endif
}

} // namespace

WriteResult writeTextAtomic(const fs::path &path, std::string_view text, bool keepBackup,
                            const WriteFault &fault)
{
    // The system would take the path to end at the NUL, so that other names collapse into one.
    if (hasEmbeddedNul(path))
        return failed(NUL_IN_PATH);
    const fs::path target = resolveLinks(path);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const fs::path temporary = withSuffix(target, ".tmp-save");
    const fs::path backup = withSuffix(target, ".bak");

    auto removeTemporary = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    auto fail = [&](const std::string &description) {
        removeTemporary();
        return failed(description);
    };

#ifdef _WIN32
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {false, FOLDER_MISSING};
    const DWORD targetAttributes = GetFileAttributesW(target.c_str());
    const bool targetIsFile = targetAttributes != INVALID_FILE_ATTRIBUTES
                              && !(targetAttributes & FILE_ATTRIBUTE_DIRECTORY);

    if (int code = probe(fault, WriteStep::Create, temporary))
        return fail(describeOsError(code));
    // A stale temporary file from an interrupted run may carry attributes that block truncation.
    DeleteFileW(temporary.c_str());
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(describeOsError(static_cast<int>(GetLastError())));
    auto closeAndFail = [&](const std::string &description) {
        CloseHandle(file);
        return fail(description);
    };

    if (int code = probe(fault, WriteStep::Write, temporary))
        return closeAndFail(describeOsError(code));
    size_t done = 0;
    while (done < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(file, text.data() + done, chunk, &put, nullptr))
            return closeAndFail(describeOsError(static_cast<int>(GetLastError())));
        if (put == 0)
            return closeAndFail(SHORT_WRITE);
        done += put;
    }

    if (int code = probe(fault, WriteStep::Flush, temporary))
        return closeAndFail(describeOsError(code));
    if (!FlushFileBuffers(file))
        return closeAndFail(describeOsError(static_cast<int>(GetLastError())));

    if (int code = probe(fault, WriteStep::Close, temporary))
        return closeAndFail(describeOsError(code));
    if (!CloseHandle(file))
        return fail(describeOsError(static_cast<int>(GetLastError())));
#else
    struct stat folderInfo;
    if (::stat(folder.c_str(), &folderInfo) != 0)
        return {false, FOLDER_MISSING};
    struct stat targetInfo;
    const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;
    const bool targetIsFile = targetExists && S_ISREG(targetInfo.st_mode);

    if (int code = probe(fault, WriteStep::Create, temporary))
        return fail(describeOsError(code));
    // Removing a stale temporary file first and creating exclusively means that a link planted
    // under the temporary name is never written through.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(describeOsError(errno));
    if (targetIsFile)
        takeOwnerAndMode(fd, targetInfo);
    auto closeAndFail = [&](const std::string &description) {
        ::close(fd);
        return fail(description);
    };

    if (int code = probe(fault, WriteStep::Write, temporary))
        return closeAndFail(describeOsError(code));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return closeAndFail(describeOsError(errno));
        }
        if (put == 0)
            return closeAndFail(SHORT_WRITE);
        done += static_cast<size_t>(put);
    }

    // A failed flush is final: the kernel may already have dropped the unwritten pages, so a
    // second attempt could report success for data that never reached the disk.
    if (int code = probe(fault, WriteStep::Flush, temporary))
        return closeAndFail(describeOsError(code));
    if (::fsync(fd) != 0)
        return closeAndFail(describeOsError(errno));

    if (int code = probe(fault, WriteStep::Close, temporary))
        return closeAndFail(describeOsError(code));
    if (::close(fd) != 0 && errno != EINTR)
        return fail(describeOsError(errno));
#endif

    if (int code = probe(fault, WriteStep::Verify, temporary))
        return fail(describeOsError(code));
    const ByteRead back = readAllBytes(temporary);
    if (!back.ok)
        return fail(describeReadFailure(back));
    if (back.bytes != text)
        return fail(VERIFY_FAILED);

    // Whether there is a previous version to keep is decided now, just before it is replaced.
    if (keepBackup && probe(fault, WriteStep::Backup, temporary) == 0)
        writeBackup(target, backup, fault, temporary);

    if (int code = probe(fault, WriteStep::Rename, temporary))
        return fail(describeOsError(code));
#ifdef _WIN32
    if (targetIsFile) {
        const DWORD kept = targetAttributes
                           & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                              | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (kept)
            SetFileAttributesW(temporary.c_str(), kept);
    }
    if (!moveWithRetries(temporary, target))
        return fail(describeOsError(static_cast<int>(GetLastError())));
#else
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(describeOsError(errno));

    // The rename lives in the folder's entries; until they are flushed, a power loss may bring
    // back the old file although the save was reported as done.
    if (int code = probe(fault, WriteStep::FolderFlush, temporary))
        return failed(describeOsError(code));
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        const int flushed = ::fsync(folderFd);
        const int error = errno;
        ::close(folderFd);
        if (flushed != 0 && !folderFlushUnsupported(error))
            return failed(describeOsError(error));
    }
#endif
    return {true, {}};
}

WriteResult writeBytesAtomic(const fs::path &path, std::string_view base64, bool keepBackup,
                             const WriteFault &fault)
{
    const std::optional<std::string> bytes = decodeBase64(base64);
    if (!bytes)
        return failed(NOT_BASE64);
    return writeTextAtomic(path, *bytes, keepBackup, fault);
}

} // namespace Kasumiba::HostOs
