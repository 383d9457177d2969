#pragma once

#include "app/chrome/popover/menu.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Kasumiba {

class AmbientBackground;
class BoardView;
class FindBar;
class FindController;
class Minimap;
class NoticeStack;
class Popovers;
class TopBar;
class Toolbar;
class UiStore;
class ZoomBar;

inline constexpr int TOPBAR_HEIGHT = 54;
inline constexpr int NAV_CLUSTER_GAP = 8;
// The find bar's distance below the top bar.
inline constexpr int FIND_BAR_TOP = 12;
inline constexpr qint64 SAMPLE_FIT_DELAY_MS = 30;

// True for widgets that take typed text or values: text fields and areas, sliders, spin
// boxes, check boxes and anything marked with the "typingTarget" property.
bool isTypingTarget(const QWidget *widget);

// The outermost piece of the interface: it lays out the window (top bar, stage with the board,
// dialogs, notices), keeps the colour family in step with the theme and turns the global keys
// into operations of the two stores.
class AppFrame : public QWidget
{
    Q_OBJECT

public:
    using QuitAction = std::function<void()>;

    // Without a quit action (the preview) the quit dialog never exists.
    AppFrame(WorkspaceStore &store, UiStore &ui, QuitAction onQuit = {}, QWidget *parent = nullptr);
    // Commits the pending in-place edit and writes the session one last time.
    ~AppFrame() override;

    // Null until the workspace is restored.
    BoardView *board() const { return m_board; }
    AmbientBackground *ambient() const { return m_ambient; }
    NoticeStack *notices() const { return m_notices; }
    // The popover panel and the contents it shows for each kind of request.
    Popovers *popovers() const { return m_popovers; }
    TopBar *topBar() const { return m_topbar; }
    Toolbar *toolbar() const { return m_toolbar; }
    ZoomBar *zoomBar() const { return m_zoomBar; }
    Minimap *minimap() const { return m_minimap; }
    FindBar *findBar() const { return m_findBar; }
    FindController *finder() const { return m_finder.get(); }
    bool hasQuitAction() const { return bool(m_onQuit); }

    // Adds a card centred on the visible board and opens its editor.
    void addEventAtCenter();
    // The file menu's "サンプルプロットを開く": a new tab with the sample plot, fitted a moment
    // later once the canvas knows its size.
    void openSamplePlot();
    // The frame's group at the end of the file menu: the sample plot and, on the preview
    // platform, its check entries.
    QList<MenuEntry> fileMenuExtra();

    void fitAll();
    void zoomTo(double zoom);
    // Selects a card as a click would and pans, zoom unchanged, so that its centre lies at the
    // canvas centre.
    void showCard(const QString &cardId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildApplicationArea();
    void applyTheme(const QString &theme);
    void relayout();
    bool handleGlobalKey(QKeyEvent *event);
    void handleFrameKey(QKeyEvent *event);
    void deleteSelection();
    void openSelectionEditor(QKeyEvent *event);
    QSizeF canvasSize() const;
    void releaseSpace();
    // Whether the input method is composing text in the focused widget of this window.
    bool composing() const;
    // Tells the input method where the focused field is after something holding it moved.
    void followFocusedField(QWidget *moved);

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QuitAction m_onQuit;
    Selector<bool, WorkspaceStore> m_restored;
    Selector<QString, WorkspaceStore> m_theme;
    AmbientBackground *m_ambient = nullptr;
    TopBar *m_topbar = nullptr;
    QWidget *m_stage = nullptr;
    QWidget *m_navCluster = nullptr;
    Toolbar *m_toolbar = nullptr;
    Minimap *m_minimap = nullptr;
    ZoomBar *m_zoomBar = nullptr;
    std::unique_ptr<FindController> m_finder;
    FindBar *m_findBar = nullptr;
    BoardView *m_board = nullptr;
    NoticeStack *m_notices = nullptr;
    Popovers *m_popovers = nullptr;
    Scheduler::Handle m_sampleFit = 0;
    // The widget that last heard of text being composed, while it still composes.
    QPointer<QWidget> m_composingIn;
    bool m_filtering = false;
};

} // namespace Kasumiba
