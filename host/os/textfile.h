#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// The largest file the host reads: past this a plot or session is a mistake, not a document.
inline constexpr std::uint64_t MAX_TEXT_FILE_BYTES = std::uint64_t(1) << 30;

// The message of a file refused for its size, read by name or from a stream.
inline constexpr char TOO_LARGE_MESSAGE[] = "ファイルが大きすぎます。";

// The outcome of reading a text file: its bytes, or the user-facing failure message.
struct ReadResult
{
    bool ok = false;
    std::string text;    // the file's bytes, valid UTF-8, byte-order mark kept
    std::string message; // the UTF-8 failure text
};

// Reads a whole regular file of at most maxBytes and checks that it is UTF-8; the bytes come back
// unchanged.
ReadResult readTextFile(const std::filesystem::path &path,
                        std::uint64_t maxBytes = MAX_TEXT_FILE_BYTES);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Whether a path holds a NUL character, where the system would take the path to end.
bool hasEmbeddedNul(const std::filesystem::path &path);

// Why a read of raw bytes failed.
enum class ReadFailure { None, System, NulInPath, NotRegularFile, TooLarge };

// The raw bytes of a regular file, or why there are none; shared by reading and the write check.
struct ByteRead
{
    bool ok = false;
    std::string bytes;
    ReadFailure failure = ReadFailure::None;
    int error = 0; // the system's error code when failure is System
};
ByteRead readAllBytes(const std::filesystem::path &path,
                      std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

// The error description of a failed read, as it stands inside the brackets of a message.
std::string describeReadFailure(const ByteRead &read);

// The description used when a path holds a NUL character.
inline constexpr char NUL_IN_PATH[] = "path contains a NUL character";

} // namespace Kasumiba::HostOs
