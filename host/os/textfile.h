#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// The outcome of reading a text file: its bytes, or the user-facing failure message.
struct ReadResult
{
    bool ok = false;
    std::string text;    // the file's bytes, valid UTF-8, byte-order mark kept
    std::string message; // the UTF-8 failure text
};

// Reads a whole file and checks that it is UTF-8; the bytes come back unchanged.
ReadResult readTextFile(const std::filesystem::path &path);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The raw bytes of a file, or the system's error code; shared by reading and the write check.
struct ByteRead
{
    bool ok = false;
    std::string bytes;
    int error = 0;
};
ByteRead readAllBytes(const std::filesystem::path &path);

} // namespace Kasumiba::HostOs
