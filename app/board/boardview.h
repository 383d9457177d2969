#pragma once

#include "app/board/uistore.h"
#include "app/board/viewport.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"

#include <QImage>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Kasumiba {

struct DotSprites;

// The board canvas: a rounded, clipped area over the ambient background that paints the dot
// grid, maps the active plot's view to the world transform and turns wheel turns and pans into
// new views.
class BoardView : public QWidget
{
    Q_OBJECT

public:
    // Between the stage (the frame's area below the top bar) and the canvas.
    static constexpr int STAGE_INSET_TOP = 8;
    static constexpr int STAGE_INSET_SIDES = 10;
    static QRect canvasRectInStage(const QRect &stage);

    BoardView(WorkspaceStore &store, UiStore &ui, QWidget *parent = nullptr);
    ~BoardView() override;

    // The active plot's view as last read from the store.
    ViewState view() const { return m_view.value(); }
    // Board units to canvas pixels, for the layers that draw the board's content.
    QTransform worldTransform() const;
    // The canvas's inner size, or the window's when the canvas is not shown.
    QSizeF canvasSize() const;
    bool isPanning() const { return m_pan.has_value(); }

    using PointTest = std::function<bool(QPointF canvasPoint)>;
    // Whether a primary press here lies on empty board; the card and lane layers answer false
    // over their items, which then get the press instead. Without a test the board is empty.
    void setEmptyBoardTest(PointTest test) { m_emptyBoardAt = std::move(test); }
    // Whether a text box here holds more than it shows and so scrolls before the board does;
    // the wheel then passes to it unless Ctrl or Meta is held.
    void setTextScrollsFirst(PointTest test) { m_textScrollsFirst = std::move(test); }

Q_SIGNALS:
    // The shown view changed: a pan, a zoom or another tab.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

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
    struct GridKey
    {
        ViewState view;
        QSize size;
        qreal dpr = 0;
        QRgb color = 0;
        QRgb veil = 0;
        friend bool operator==(const GridKey &, const GridKey &) = default;
    };

    void endPan();
    void updateToolLook();
    const QImage &gridImage();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    Selector<ViewState, WorkspaceStore> m_view;
    Selector<Tool, UiStore> m_tool;
    std::optional<Pan> m_pan;
    PointTest m_emptyBoardAt;
    PointTest m_textScrollsFirst;
    QImage m_canvas;   // the rounded veil the dots lie on
    QImage m_coverage; // how much of each pixel the rounded canvas covers
    QImage m_grid;     // canvas and dots, as painted
    std::unique_ptr<DotSprites> m_sprites;
    std::optional<GridKey> m_gridKey;
};

} // namespace Kasumiba
