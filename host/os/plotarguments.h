#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Kasumiba::HostOs {

// True when the text, lower-cased with the full Unicode mapping, ends with ".kasumiba".
bool hasPlotExtension(std::string_view utf8);

// True for a plot or a JSON Canvas file's name, which the program opens when it is given one.
bool hasOpenableExtension(std::string_view utf8);

// The plot and canvas files among this process's arguments (the program path first): unchanged,
// in order.
std::vector<std::string> startupFiles(const std::vector<std::string> &arguments);

// The plot files among a second launch's arguments, relative ones joined to its working folder.
std::vector<std::string> handedOverPlotPaths(std::string_view workingFolder,
                                             const std::vector<std::string> &arguments);

} // namespace Kasumiba::HostOs
