#pragma once

#include "app/chrome/popover/menu.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QWidget>

namespace Kasumiba {

class UiStore;

inline constexpr QStringView EXPORT_GROUP = u"書き出し";
inline constexpr QStringView EXPORT_PNG = u"PNG 画像として書き出す…";
inline constexpr QStringView EXPORT_SVG = u"SVG 画像として書き出す…";
inline constexpr QStringView EXPORT_PDF = u"PDF として書き出す…";

// The file menu's content: new, open, save, save as, the backups, the exports, the shortcut
// list and, at its end, the frame's extra group. Every entry closes the menu before it acts.
class FileMenu : public QWidget
{
    Q_OBJECT

public:
    // Takes the extra group from the top bar of the window that parent belongs to.
    FileMenu(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request, QWidget *parent);
    FileMenu(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
             const QList<MenuEntry> &extraGroup, QWidget *parent);

    Menu *menu() const { return m_menu; }

private:
    Menu *m_menu;
};

} // namespace Kasumiba
