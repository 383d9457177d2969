#pragma once

#include "app/board/boardgesture.h"
#include "app/board/dotgrid.h"
#include "app/board/popoveranchor.h"
#include "app/board/uistore.h"
#include "app/board/viewport.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"

#include <QGraphicsView>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

namespace Kasumiba {

class BoardInteraction;
class BoardScene;

// The board canvas: a rounded, clipped view over the ambient background that shows the board
// scene through the active plot's view, paints the dot grid behind it, turns wheel turns and
// pans into new views and hands every other press to the scene's controls or to a gesture.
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
    bool hasGesture() const { return bool(m_gesture); }

    // A popover anchor on the board in global screen pixels.
    std::optional<QRect> anchorRect(const PopoverAnchor &anchor) const;
    // A board rectangle in global screen pixels.
    QRect globalRect(const QRectF &board) const;

    using PointTest = std::function<bool(QPointF canvasPoint)>;
    // Whether a primary press here lies on empty board; by default the scene answers false
    // over cards and connections, which then get the press instead.
    void setEmptyBoardTest(PointTest test) { m_emptyBoardAt = std::move(test); }
    // Whether a text box here holds more than it shows and so scrolls before the board does;
    // the wheel then passes to it unless Ctrl or Meta is held.
    void setTextScrollsFirst(PointTest test) { m_textScrollsFirst = std::move(test); }
    // What a primary press that no control took starts, before an empty-board pan.
    void setGestureStarter(GestureStarter starter) { m_startGesture = std::move(starter); }
    // What a primary double-click that no item on the board took does.
    void setDoubleClickHandler(std::function<void(QPointF canvasPoint)> handler)
    {
        m_doubleClick = std::move(handler);
    }
    BoardInteraction *interaction() const { return m_interaction.get(); }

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
    void endGesture(bool cancelled, QPointF at);
    void applyView();
    void updateToolLook();
    void updateCursor(QPointF at);
    QCursor toolCursor() const;
    QPointF toScene(QPointF canvas) const;
    void keepScrollAtOrigin();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    std::unique_ptr<BoardScene> m_scene;
    Selector<ViewState, WorkspaceStore> m_view;
    Selector<Tool, UiStore> m_tool;
    std::optional<Pan> m_pan;
    std::unique_ptr<BoardGesture> m_gesture;
    Qt::MouseButton m_gestureButton = Qt::NoButton;
    QString m_gestureTab;
    // While the gesture handles a move: an edit it causes itself (a popover it closes writing
    // its field) does not end it under its own feet.
    bool m_gestureMoving = false;
    Subscription m_gestureEnded;
    PointTest m_emptyBoardAt;
    PointTest m_textScrollsFirst;
    GestureStarter m_startGesture;
    std::function<void(QPointF)> m_doubleClick;
    std::unique_ptr<BoardInteraction> m_interaction;
    DotGrid m_grid;
};

} // namespace Kasumiba
