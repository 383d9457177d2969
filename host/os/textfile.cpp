#include "host/os/textfile.h"

#include "host/os/oserror.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Kasumiba::HostOs {

namespace {

const char *const READ_FAILED_PREFIX = "ファイルを読み込めませんでした（";
const char *const READ_FAILED_SUFFIX = "）";
const char *const NOT_UTF8 = "ファイルの文字コードが正しくありません。";

} // namespace

ByteRead readAllBytes(const std::filesystem::path &path)
{
    ByteRead result;
#ifdef _WIN32
    // Sharing everything lets a file that another program holds open still be read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.error = static_cast<int>(GetLastError());
        return result;
    }
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            result.error = static_cast<int>(GetLastError());
            CloseHandle(file);
            return result;
        }
        if (got == 0)
            break;
        result.bytes.append(buffer, got);
    }
    CloseHandle(file);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        result.bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
#endif
    result.ok = true;
    return result;
}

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
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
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

ReadResult readTextFile(const std::filesystem::path &path)
{
    ReadResult result;
    ByteRead read = readAllBytes(path);
    if (!read.ok) {
        result.message
            = std::string(READ_FAILED_PREFIX) + describeOsError(read.error) + READ_FAILED_SUFFIX;
        return result;
    }
    if (!isValidUtf8(read.bytes)) {
        result.message = NOT_UTF8;
        return result;
    }
    result.ok = true;
    result.text = std::move(read.bytes);
    return result;
}

} // namespace Kasumiba::HostOs
