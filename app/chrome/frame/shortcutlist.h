#pragma once

#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QWidget>

#include <span>

namespace Kasumiba {

class UiStore;

// The content of the "help" popover: every keyboard and mouse gesture, its keys in key caps.
class ShortcutList : public QWidget
{
    Q_OBJECT

public:
    struct Row
    {
        QStringView keys;
        QStringView description;
    };
    static std::span<const Row> rows();

    // The panel that carries the list: its width, accessible name and anchor.
    static constexpr int PANEL_WIDTH = 360;
    static const QString HEADING;

    ShortcutList(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                 QWidget *parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace Kasumiba
