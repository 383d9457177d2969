#pragma once

#include "app/chrome/popover/menu.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace Kasumiba {

class BrandLogo;
class Button;
class Halo;
class IconButton;
class SaveStatus;
class SegmentedControl;
class TabItem;
class TabButton;
class TopBar;
class UiStore;

inline constexpr int TAB_HEIGHT = 34;
inline constexpr int TAB_MAX_WIDTH = 240;
inline constexpr int TOPBAR_WASH_HEIGHT = 84;

// A time-of-day theme as the theme switch shows it.
struct ThemeChoice
{
    QString key;
    QString label;
    QString toolTip;
};
const QList<ThemeChoice> &themeChoices();

// The tab strip (tabs): the tabs in workspace order and the new-plot button after them. It
// scrolls sideways without a scroll bar when they do not fit.
//
// Nothing in it moves under the pointer while a second click may still come: from a press in
// the strip until the double-click time has passed with the button up (or the second click of
// a double-click is over, or the pointer has moved away), every tab keeps its place and width, a
// closed tab leaves its gap, a new one waits hidden, and scrolling waits. So each click acts
// on what the writer saw under the pointer.
class TabStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit TabStrip(TopBar &bar, QWidget *parent = nullptr);
    ~TabStrip() override;

    void sync(const QList<TabRef> &tabs, const QString &activeKey,
              const std::optional<QString> &renaming, int maxTabWidth);
    TabItem *item(const QString &tabKey) const { return m_items.value(tabKey); }
    QList<TabItem *> items() const;
    IconButton *newButton() const { return m_new; }
    // Scrolls the strip so that the tab is in view.
    void reveal(const QString &tabKey);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the tabs are held in place for a second click.
    bool isHeld() const { return m_held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeInOrder(const QList<TabRef> &tabs);
    void hold();
    void endHold();

    TopBar &m_bar;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    IconButton *m_new;
    QHash<QString, TabItem *> m_items;
    QList<TabRef> m_tabs; // as last shown
    QStringList m_order;

    // The bar's, kept here: the strip outlives the bar's own destructor.
    Scheduler &m_scheduler;
    bool m_held = false;
    bool m_holdTimeUp = false;
    bool m_endAtRelease = false; // the second click of a double-click came
    QPointF m_holdAt;            // where the last press was, on the screen
    quint64 m_holdTimer = 0;
    QList<TabItem *> m_gone; // closed while held: their gaps stay until the hold ends
    std::optional<QString> m_pendingReveal;
};

// The first row of the frame (topbar): the logo, the tabs and, at the right, the save status,
// the file menu button, the theme switch and the light button. It keeps one state of its own,
// the tab whose name is being edited.
class TopBar : public QWidget
{
    Q_OBJECT

public:
    // The extra group goes at the end of the file menu.
    TopBar(WorkspaceStore &store, UiStore &ui, QList<MenuEntry> fileMenuExtra = {},
           QWidget *parent = nullptr);
    ~TopBar() override;

    WorkspaceStore &store() const { return m_store; }
    UiStore &ui() const { return m_ui; }
    const QList<MenuEntry> &fileMenuExtra() const { return m_fileMenuExtra; }

    BrandLogo *logo() const { return m_logo; }
    TabStrip *tabStrip() const { return m_tabs; }
    SaveStatus *saveStatus() const { return m_saveStatus; }
    Button *fileButton() const { return m_fileButton; }
    SegmentedControl *themeSwitch() const { return m_themes; }
    IconButton *lightButton() const { return m_lightButton; }
    TabButton *tabButton(const QString &tabKey) const;
    bool isNarrow() const { return m_narrow; }

    const std::optional<QString> &renamingKey() const { return m_renaming; }
    // Editing moves to this tab; an edit in progress elsewhere ends first, as it loses focus.
    void startRename(const QString &tabKey);
    void commitRename(const QString &tabKey, const QString &text);
    void cancelRename();
    // Activates the next (step 1) or previous (step -1) tab, cyclically, and moves the focus
    // to its button once the strip has shown it.
    void cycleFrom(const QString &tabKey, int step);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncTabs();
    void syncPopover(PopoverRequest::Kind kind);
    void syncNarrow();
    void setRenaming(std::optional<QString> key);

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QList<MenuEntry> m_fileMenuExtra;
    std::optional<QString> m_renaming;
    bool m_narrow = false;
    bool m_metricsApplied = false;

    BrandLogo *m_logo;
    TabStrip *m_tabs;
    QWidget *m_right;
    SaveStatus *m_saveStatus;
    Button *m_fileButton;
    SegmentedControl *m_themes;
    IconButton *m_lightButton;
    QHBoxLayout *m_layout;
    QPointer<Halo> m_wash;

    Selector<QList<TabRef>, WorkspaceStore> m_tabList;
    Selector<QString, WorkspaceStore> m_activeKey;
    Selector<QString, WorkspaceStore> m_theme;
    std::unique_ptr<Selector<PopoverRequest::Kind, UiStore>> m_popover;
};

} // namespace Kasumiba
