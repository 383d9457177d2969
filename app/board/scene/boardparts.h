#pragma once

#include "app/platform/automation.h"
#include "app/ui/popoveranchor.h"

#include <QRectF>

#include <functional>
#include <optional>

namespace Kasumiba {

class BoardScene;

// Finds the parts of the board by what they are: the popover anchors on it in scene units, and
// the parts automation looks for by name, in global screen pixels. A card read here is laid out
// first.
class BoardParts
{
public:
    // Serves automation's searches for as long as the scene lives.
    explicit BoardParts(BoardScene &scene);

    std::optional<QRectF> anchorRect(const PopoverAnchor &anchor);
    // The parts whose object name, tooltip or accessible name is `name`; none without a mapper.
    QList<AutomationItem> findParts(const QString &name);
    void setGlobalMapper(std::function<QRect(const QRectF &)> toGlobal)
    {
        m_toGlobal = std::move(toGlobal);
    }

private:
    BoardScene &m_scene;
    std::function<QRect(const QRectF &)> m_toGlobal;
};

} // namespace Kasumiba
