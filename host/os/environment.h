#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// An environment variable as a path (unchanged) and as UTF-8 text (U+FFFD for what is not text).
struct EnvironmentValue
{
    std::filesystem::path path;
    std::string text;
};

// Present variables answer a value, an empty one included.
std::optional<EnvironmentValue> environmentVariable(const char *name);

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

// A path from UTF-8 text, and the path's UTF-8 text, the same way on every system.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path &path);

std::uint64_t currentProcessId();

} // namespace Kasumiba::HostOs
