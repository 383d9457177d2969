#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Kasumiba::HostOs {

// Decodes standard base64 with padding, the form the board sends. Anything else (another
// alphabet, white space, missing or misplaced padding, stray bits in the last character) is
// refused as a whole, so that a damaged text never becomes a file that looks right.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace Kasumiba::HostOs
