#pragma once

#include "app/model/records.h"
#include "app/model/veil.h"
#include "app/platform/lifetime.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/style/floatingpanel.h"

#include <QImage>
#include <QLineF>
#include <QRectF>

#include <functional>
#include <optional>

namespace Kasumiba {

inline constexpr int MINIMAP_WIDTH = 208;
inline constexpr int MINIMAP_HEIGHT = 128;
// Board units kept free around everything the minimap shows.
inline constexpr double MINIMAP_MARGIN = 40;
// Connections are drawn between the points this far below the tops of their cards.
inline constexpr double MINIMAP_EDGE_DROP = 80;

// The bounding box of every card (at its stored height) and lane; none for an empty plot.
std::optional<QRectF> minimapContentBounds(const PlotDocument &doc);

// How board units map onto the minimap: the region the canvas shows (V), the content (C), the
// box of both (J) and the scale and offsets that centre J with its margin in the minimap.
struct MinimapMapping
{
    QRectF visible;
    std::optional<QRectF> content;
    QRectF mapped;
    double scale = 1;
    double ox = 0;
    double oy = 0;

    QPointF toMinimap(QPointF board) const
    {
        return {board.x() * scale + ox, board.y() * scale + oy};
    }
    QRectF toMinimap(const QRectF &board) const;
    QPointF toBoard(QPointF minimap) const
    {
        return {(minimap.x() - ox) / scale, (minimap.y() - oy) / scale};
    }
    friend bool operator==(const MinimapMapping &, const MinimapMapping &) = default;
};

MinimapMapping minimapMapping(const std::optional<QRectF> &content, const ViewState &view,
                              QSizeF canvas);

// Where a card is drawn: its stored rectangle mapped, at least 2 × 2 pixels.
QRectF minimapCardRect(const Card &card, const MinimapMapping &mapping);
// The straight line of a connection, between the points a little below the tops of its cards.
QLineF minimapEdgeLine(const Card &from, const Card &to, const MinimapMapping &mapping);

// The view that brings the board point under a minimap point to the canvas centre.
ViewState minimapNavigation(const MinimapMapping &mapping, QPointF minimapPoint,
                            const ViewState &view, QSizeF canvas);

// Plots with more records than this are drawn on a worker thread.
inline constexpr qsizetype MINIMAP_INLINE_LIMIT = 2000;

// The overview of the active plot in the corner of the stage: lanes, connections, cards and the
// region the canvas shows. A press or a drag in it moves the view there. It redraws its plot
// only when the plot or the mapping changed; a pan inside the content only moves the region.
// Large plots are drawn on a worker, the last drawing standing in, moved and scaled, meanwhile.
class Minimap : public FloatingPanel
{
    Q_OBJECT

public:
    static const QString ACCESSIBLE_NAME;

    using CanvasSize = std::function<QSizeF()>;
    Minimap(WorkspaceStore &store, CanvasSize canvasSize, QWidget *parent = nullptr);

    // Reads the canvas size again, after the canvas was resized.
    void refresh();
    // What the board draws faintly, the minimap draws faintly too.
    void setVeil(const VeilRef &veil);

    // Brought up to date first when a change of the plot is waiting to be taken.
    const MinimapMapping &mapping();
    // How often the plot itself was drawn, for tests of what a pan costs.
    int contentDraws() const { return m_contentDraws; }

    QSize sizeHint() const override { return {MINIMAP_WIDTH, MINIMAP_HEIGHT}; }

    // What the plot's drawing depends on: its lists, the mapping's scale and offsets (the
    // visible region is drawn on top), the colour family and the pixel ratio.
    struct ContentKey
    {
        RecordList<Card> cards;
        RecordList<Lane> lanes;
        RecordList<Connection> connections;
        double scale = 0;
        double ox = 0;
        double oy = 0;
        int family = -1;
        qreal ratio = 0;
        VeilRef veil;

        bool isSameAs(const ContentKey &o) const;
    };

protected:
    void paintContent(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct Inputs
    {
        RecordList<Card> cards;
        RecordList<Lane> lanes;
        RecordList<Connection> connections;
        ViewState view;

        bool isSameAs(const Inputs &o) const
        {
            return cards.isSameAs(o.cards) && lanes.isSameAs(o.lanes)
                   && connections.isSameAs(o.connections) && view == o.view;
        }
    };
    struct Drawing
    {
        ContentKey key;
        QImage image;
    };

    void inputsChangeLater();
    void inputsChanged();
    void navigateTo(QPointF point);
    ContentKey wantedContent() const;
    bool isLarge() const;
    void startRender();

    WorkspaceStore &m_store;
    CanvasSize m_canvasSize;
    Selector<Inputs, WorkspaceStore> m_inputs;
    // The content bounds of the lists they were taken from.
    RecordList<Card> m_boundsCards;
    RecordList<Lane> m_boundsLanes;
    std::optional<QRectF> m_bounds;
    bool m_boundsValid = false;
    MinimapMapping m_mapping;
    Drawing m_content;
    VeilRef m_veil;
    bool m_inputsPending = false;
    bool m_rendering = false;
    int m_contentDraws = 0;
    Lifetime m_lifetime;
};

// The lanes, connections and cards of a minimap drawing; safe on any thread.
QImage renderMinimapContent(const Minimap::ContentKey &key);

} // namespace Kasumiba
