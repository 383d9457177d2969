#pragma once

#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/style/control.h"
#include "app/style/floatingpanel.h"
#include "app/style/lineicon.h"
#include "app/style/narrow.h"
#include "app/ui/uistate.h"

#include <QAbstractButton>

#include <array>
#include <functional>
#include <memory>

class QBoxLayout;

namespace Kasumiba {

class UiStore;

// A button of the toolbar (tool): an icon, and on the wide add buttons a short text. Checked
// is the current tool's pressed look; it changes only from the store, never by a click.
class ToolButton : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    ToolButton(Icon icon, const QString &text, bool wide, QWidget *parent = nullptr);

    Icon lineIcon() const { return m_icon; }
    bool isWide() const { return m_wide; }
    // The narrow layout: smaller buttons, and the add buttons without their text.
    void setNarrow(bool narrow);
    bool showsText() const { return m_wide && !m_narrow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QColor textColor() const;
    QColor backgroundColor() const;

protected:
    void nextCheckState() override {}
    QWidget *focusHost() const override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Face
    {
        QPixmap pixmap;
        QSize size;
        qreal ratio = 0;
        int family = -1;
    };

    void syncShadow();
    const QPixmap &pressedFace() const;
    const QPixmap &pressedShadow(qreal ratio) const;

    Icon m_icon;
    bool m_wide;
    bool m_narrow = false;
    QPointer<Halo> m_shadow;
    mutable Face m_face;
    mutable Face m_shadowFace;
};

// The toolbar over the board: the four tools, the add buttons for events and lanes, and undo
// and redo. It shows the chosen tool, also while Space turns the board into the hand.
class Toolbar : public FloatingPanel
{
    Q_OBJECT

public:
    struct ToolEntry
    {
        Tool tool;
        QString label;
        QString keyHint;
        Icon icon;
    };
    static const std::array<ToolEntry, 4> &tools();
    static QString toolTipFor(const ToolEntry &entry);

    static const QString ACCESSIBLE_NAME;
    static const QString ADD_EVENT_TEXT;
    static const QString ADD_EVENT_TIP;
    static const QString ADD_LANE_TEXT;
    static const QString ADD_LANE_TIP;
    static const QString UNDO_NAME;
    static const QString UNDO_TIP;
    static const QString REDO_NAME;
    static const QString REDO_TIP;
    static const QString FILTER_TIP;

    // addEvent adds a card at the middle of the visible board and opens its editor.
    Toolbar(WorkspaceStore &store, UiStore &ui, std::function<void()> addEvent,
            QWidget *parent = nullptr);
    ~Toolbar() override;

    void setMetrics(const LayoutMetrics &metrics);

    ToolButton *toolButton(Tool tool) const { return m_tools[size_t(tool)]; }
    ToolButton *addEventButton() const { return m_addEvent; }
    ToolButton *addLaneButton() const { return m_addLane; }
    ToolButton *undoButton() const { return m_undo; }
    ToolButton *redoButton() const { return m_redo; }
    ToolButton *filterButton() const { return m_filter; }
    // The number of chosen tags on the filter button; hidden while none is chosen.
    QWidget *filterBadge() const { return m_filterBadge; }

private:
    struct History
    {
        bool canUndo = false;
        bool canRedo = false;
        friend bool operator==(const History &, const History &) = default;
    };

    QWidget *addGroup();
    void addSeparator();
    void showTool(Tool tool);
    void showHistory(const History &history);
    void addLane();
    void showFilterCount();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    std::function<void()> m_addEventAction;
    QBoxLayout *m_row = nullptr;
    std::array<ToolButton *, 4> m_tools{};
    ToolButton *m_addEvent = nullptr;
    ToolButton *m_addLane = nullptr;
    ToolButton *m_undo = nullptr;
    ToolButton *m_redo = nullptr;
    ToolButton *m_filter = nullptr;
    QWidget *m_filterBadge = nullptr;
    Subscription m_filterStoreSub;
    Subscription m_filterUiSub;
    std::unique_ptr<Selector<Tool, UiStore>> m_tool;
    Selector<History, WorkspaceStore> m_history;
};

} // namespace Kasumiba
