#pragma once

#include <filesystem>
#include <string_view>

namespace Kasumiba::HostOs {

// The outcome of writing a file that must not exist yet.
struct NewFileResult
{
    enum class Outcome { Written, Taken, Failed };
    Outcome outcome = Outcome::Failed;
    int error = 0; // the system's error code when Failed
};

// Creates the file and writes the bytes, or leaves everything as it was. A name that anything
// holds already, a dangling link or a folder included, is Taken; nothing is ever overwritten.
NewFileResult writeNewFile(const std::filesystem::path &path, std::string_view bytes);

} // namespace Kasumiba::HostOs
