#pragma once

#include <filesystem>
#include <string_view>

namespace Kasumiba::HostOs {

// True when the system reports that its battery-saving mode is on; false when it cannot say.
bool powerSaverOn();

// The Linux side reads the power-profiles daemon's saved state; split out so tests can feed it.
bool powerProfileIsSaver(std::string_view stateFile);
bool powerProfileIsSaver(const std::filesystem::path &stateFile);

} // namespace Kasumiba::HostOs
