/*
 * Reads whole files into memory under a size limit and turns failures into text for the user.
 * readTextFile builds on readAllBytes, whose Windows and POSIX branches follow the same steps:
 * open, refuse what is not a regular file, check the size, read to the end. The raw reader reports
 * a kind of failure and, for system errors, a code; describeReadFailure puts these into words, and
 * readTextFile adds the message around them and the UTF-8 check.
 */
#include "host/os/textfile.h"

#include "host/os/oserror.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Kasumiba::HostOs {

namespace {

const char *const READ_FAILED_PREFIX = "ファイルを読み込めませんでした（";
const char *const READ_FAILED_SUFFIX = "）";
const char *const NOT_UTF8 = "ファイルの文字コードが正しくありません。";
const char *const NOT_REGULAR = "not a regular file";

ByteRead failedRead(ReadFailure failure, int error = 0)
{
    ByteRead result;
    result.failure = failure;
    result.error = error;
    return result;
}

} // namespace

bool hasEmbeddedNul(const std::filesystem::path &path)
{
    const auto &native = path.native();
    return native.find(std::filesystem::path::value_type(0)) != native.npos;
}

ByteRead readAllBytes(const std::filesystem::path &path, std::uint64_t maxBytes)
{
    // Must come before opening: c_str() hands over a NUL-terminated string, so "a.txt", a NUL and
    // "b" would open "a.txt".
    if (hasEmbeddedNul(path))
        return failedRead(ReadFailure::NulInPath);
    ByteRead result;
    char buffer[64 * 1024];
#ifdef _WIN32
    // Sharing everything lets a file that another program holds open still be read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failedRead(ReadFailure::System, static_cast<int>(GetLastError()));
    // Devices such as NUL or CON, and pipes, never end or never answer.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return failedRead(ReadFailure::NotRegularFile);
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        // Fetched before CloseHandle, which may change the thread's last error.
        const int error = static_cast<int>(GetLastError());
        CloseHandle(file);
        return failedRead(ReadFailure::System, error);
    }
    // Checked before reserve, so that an oversized file is refused without allocating memory for
    // it.
    if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        CloseHandle(file);
        return failedRead(ReadFailure::TooLarge);
    }
    result.bytes.reserve(static_cast<size_t>(size.QuadPart));
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            const int error = static_cast<int>(GetLastError());
            CloseHandle(file);
            return failedRead(ReadFailure::System, error);
        }
        if (got == 0)
            break;
        // The file may grow while it is read.
        if (result.bytes.size() + got > maxBytes) {
            CloseHandle(file);
            return failedRead(ReadFailure::TooLarge);
        }
        result.bytes.append(buffer, got);
    }
    CloseHandle(file);
#else
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return failedRead(ReadFailure::System, errno);
    // Callers pass errno as an argument, so its value is copied before close can overwrite it.
    auto closeAndFail = [fd](ReadFailure failure, int error = 0) {
        ::close(fd);
        return failedRead(failure, error);
    };
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return closeAndFail(ReadFailure::System, errno);
    // The check is made on what was opened, so a path swapped meanwhile cannot slip through.
    if (S_ISDIR(info.st_mode))
        return closeAndFail(ReadFailure::System, EISDIR);
    if (!S_ISREG(info.st_mode))
        return closeAndFail(ReadFailure::NotRegularFile);
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return closeAndFail(ReadFailure::TooLarge);
    // Non-blocking mode was wanted for the open alone; the other flags are kept as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return closeAndFail(ReadFailure::System, errno);
    result.bytes.reserve(static_cast<size_t>(info.st_size));
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the call before it read anything, so the same read is tried
            // again.
            if (errno == EINTR)
                continue;
            return closeAndFail(ReadFailure::System, errno);
        }
        if (got == 0)
            break;
        // The file may grow while it is read.
        if (result.bytes.size() + static_cast<size_t>(got) > maxBytes)
            return closeAndFail(ReadFailure::TooLarge);
        result.bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
#endif
    // Reached only after the end of the file was seen. Failures return a fresh ByteRead, so a
    // partly read file does not leak out in bytes.
    result.ok = true;
    return result;
}

std::string describeReadFailure(const ByteRead &read)
{
    switch (read.failure) {
    case ReadFailure::NulInPath:
        return NUL_IN_PATH;
    case ReadFailure::NotRegularFile:
        return NOT_REGULAR;
    case ReadFailure::TooLarge:
        return "file too large";
    case ReadFailure::None:
    case ReadFailure::System:
        break;
    }
    return describeOsError(read.error);
}

// Checks one character per round: the lead byte gives the length and the range of the second byte,
// later bytes must be 80 to BF. For E3 81 82 the length is 3, 81 lies in 80 to BF, 82 passes the
// mask, and i moves on by 3.
bool isValidUtf8(std::string_view bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 9F BF would be U+07FF, which fits in two bytes, and ED A0 80 would be the
            // surrogate U+D800; the narrowed ranges refuse both.
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // Likewise F0 8F BF BF would be U+FFFF, which fits in three bytes, and F4 90 80 80
            // would be U+110000.
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        // Keeps the reads below inside the text when a character is cut off at its end; n - i
        // cannot wrap, since i is less than n here.
        if (n - i < length)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

ReadResult readTextFile(const std::filesystem::path &path, std::uint64_t maxBytes)
{
    ReadResult result;
    ByteRead read = readAllBytes(path, maxBytes);
    // Handled apart from other failures because its message is a complete sentence, not a
    // description placed inside the brackets.
    if (read.failure == ReadFailure::TooLarge) {
        result.message = TOO_LARGE_MESSAGE;
        return result;
    }
    if (!read.ok) {
        result.message
            = std::string(READ_FAILED_PREFIX) + describeReadFailure(read) + READ_FAILED_SUFFIX;
        return result;
    }
    if (!isValidUtf8(read.bytes)) {
        result.message = NOT_UTF8;
        return result;
    }
    result.ok = true;
    // Moved rather than copied, as the text may be as large as maxBytes allows.
    result.text = std::move(read.bytes);
    return result;
}

} // namespace Kasumiba::HostOs
