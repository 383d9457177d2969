/*
 * Finds the tool for a key by scanning TOOL_TABLE, whose layout is checked at compile time.
 */
#include "app/ui/tooltable.h"

namespace Kasumiba {

static_assert(std::size(TOOL_TABLE) == 4);
// toolInfo() indexes by enum value, so rows must follow the enum's order.
static_assert(toolInfo(Tool::Select).tool == Tool::Select && toolInfo(Tool::Hand).tool == Tool::Hand
              && toolInfo(Tool::Arrow).tool == Tool::Arrow
              && toolInfo(Tool::Line).tool == Tool::Line);

std::optional<Tool> toolForKey(int key)
{
    for (const ToolInfo &info : TOOL_TABLE) {
        if (info.key == key)
            return info.tool;
    }
    return std::nullopt;
}

} // namespace Kasumiba
