#pragma once

#include "app/style/lineicon.h"
#include "app/ui/uistate.h"

#include <QStringView>
#include <qnamespace.h>

#include <optional>
#include <span>

namespace Kasumiba {

// What the board, the toolbar, the frame's keys and the shortcut list know of one tool.
struct ToolInfo
{
    Tool tool;
    QStringView name; // the toolbar's and the canvas style class's name
    int key;          // the frame's key that chooses it
    QStringView keyHint;
    QStringView label; // the toolbar's button
    Icon icon;
    Qt::CursorShape cursor; // over empty board
    // A press anywhere but on a control pans the board; the items then show no cursor of
    // their own.
    bool pans;
};

inline constexpr ToolInfo TOOL_TABLE[] = {
    {Tool::Select, u"select", Qt::Key_V, u"V", u"選択・移動", Icon::Pointer, Qt::ArrowCursor,
     false},
    {Tool::Hand, u"hand", Qt::Key_H, u"H", u"手のひら（ボードを動かす）", Icon::Hand,
     Qt::OpenHandCursor, true},
    {Tool::Arrow, u"arrow", Qt::Key_A, u"A", u"矢印（本筋・方向あり）", Icon::Arrow,
     Qt::CrossCursor, false},
    {Tool::Line, u"line", Qt::Key_R, u"R", u"直線（参照・方向なし）", Icon::Line, Qt::CrossCursor,
     false},
};

// The shortcut list's rows for choosing tools, two tools a row.
struct ToolShortcutRow
{
    QStringView keys;
    QStringView description;
};
inline constexpr ToolShortcutRow TOOL_SHORTCUT_ROWS[] = {
    {u"V / H", u"選択 / 手のひら"},
    {u"A / R", u"矢印（本筋）/ 直線（参照）で線を引く"},
};

constexpr const ToolInfo &toolInfo(Tool tool)
{
    return TOOL_TABLE[int(tool)];
}

// The tool the frame's key chooses, if any.
std::optional<Tool> toolForKey(int key);

} // namespace Kasumiba
