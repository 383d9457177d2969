#pragma once

#include "app/board/canvas/dotgrid.h"
#include "app/board/canvas/viewport.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/popoveranchor.h"
#include "app/ui/uistate.h"

#include <QGraphicsView>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

namespace Kasumiba {

class BoardInteraction;
class BoardScene;
class UiStore;

// The board canvas: a rounded, clipped view over the ambient background that shows the board
// scene through the active plot's view, paints the dot grid behind it, turns wheel turns and
// pans into new views and forwards every other press, move and release to the board's
// interaction, which says when to pan.
class BoardView : public QGraphicsView
{
    Q_OBJECT

public:
    // Between the stage (the frame's area below the top bar) and the canvas.
    static constexpr int STAGE_INSET_TOP = 8;
    static constexpr int STAGE_INSET_SIDES = 10;
    static QRect canvasRectInStage(const QRect &stage);

    BoardView(WorkspaceStore &store, UiStore &ui, QWidget *parent = nullptr);
    ~BoardView() override;

    BoardScene *boardScene() const { return m_scene.get(); }

    // The active plot's view as last read from the store.
    ViewState view() const { return m_view.value(); }
    // Board units to canvas pixels, for the layers that draw the board's content.
    QTransform worldTransform() const;
    // The canvas's inner size, or the window's when the canvas is not shown.
    QSizeF canvasSize() const;
    bool isPanning() const { return m_pan.has_value(); }
    bool hasGesture() const;

    // A popover anchor on the board in global screen pixels.
    std::optional<QRect> anchorRect(const PopoverAnchor &anchor) const;
    // A board rectangle in global screen pixels.
    QRect globalRect(const QRectF &board) const;

Q_SIGNALS:
    // The shown view changed: a pan, a zoom or another tab.
    void viewChanged();

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    enum class PanKind { Middle, Hand, EmptyBoard };
    struct Pan
    {
        PanKind kind;
        Qt::MouseButton button;
        QPointF startGlobal;
        ViewState startView;
        QString tabKey; // the plot being panned
        bool moved = false;
    };

    void startPan(PanKind kind, QMouseEvent *event);
    void endPan();
    // While a gesture runs, the keyboard's modifiers reach it wherever the focus is.
    void watchModifiers();
    void stopWatchingModifiers();
    void applyView();
    // The pointer's hover is brought up to date once the view has rested for a moment.
    void hoverAfterViewChange();
    void refreshHover();
    void updateToolLook();
    void updateCursor(QPointF at);
    QCursor toolCursor() const;
    QPointF toScene(QPointF canvas) const;
    void keepScrollAtOrigin();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    std::unique_ptr<BoardScene> m_scene;
    Selector<ViewState, WorkspaceStore> m_view;
    std::unique_ptr<Selector<Tool, UiStore>> m_tool;
    std::optional<Pan> m_pan;
    std::unique_ptr<BoardInteraction> m_interaction;
    std::unique_ptr<QObject> m_modifierWatch;
    DotGrid m_grid;
    // The pointer over the canvas and its buttons, as the last event told.
    std::optional<QPointF> m_pointer;
    Qt::MouseButtons m_pointerButtons;
    Scheduler::Handle m_hoverRefresh = 0;
    qint64 m_viewChangedAt = 0;
};

} // namespace Kasumiba
