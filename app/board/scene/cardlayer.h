#pragma once

#include "app/board/canvas/boarditemtypes.h"

#include <QGraphicsItem>
#include <QImage>
#include <QPoint>

#include <vector>

class QWidget;

namespace Kasumiba {

class BoardCompositor;
class BoardScene;
class CanvasCorners;
class CardItem;
struct TileGrid;

// Draws every card of the board, in plot order with the selected card on top, over the
// connections: the compositor has it compose its tiles from the cards' renderings at the view's
// scale, the lanes, the placeholders and the connections' tiles, and it draws the selected card
// over the tiles on its own, so that dragging it recomposes nothing. The cards themselves stay
// items of their own, children of this one, for the pointer.
class CardLayer : public QGraphicsItem
{
public:
    enum { Type = int(BoardItemType::CardLayer) };

    CardLayer(BoardScene &scene, BoardCompositor &compositor);

    int type() const override { return Type; }

    void setBounds(const QRectF &bounds);
    QRectF boundingRect() const override { return m_bounds; }
    bool contains(const QPointF &) const override { return false; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The device grid a tile is composed in.
    struct Grid
    {
        double scale = 0;
        QPointF shift;
        qreal dpr = 1;
    };
    // Asks for the renderings of these cards at a scale that are not there and are not drawn
    // when composed (a card that changed is drawn then, as is one too large to render whole);
    // answers whether none was missing.
    bool requestRenderings(const std::vector<CardItem *> &cards, double scale, qreal dpr) const;
    // One tile: lanes, the connections' tile, placeholders and cards (in plot order), back to
    // front; the connections' tile itself when nothing else is in it.
    QImage composeTile(QPoint at, const Grid &grid, const std::vector<CardItem *> *cards,
                       const QImage &edges, quint64 frame) const;
    // The selected card over the tiles, the painter's world transform being the device's.
    void paintSelected(QPainter &painter, CardItem &selected, const QTransform &board,
                       const TileGrid &grid, const CanvasCorners &corners, const QWidget &widget,
                       quint64 frame) const;
    // Not a view of the board (a print, a rotated grab): lanes, connections, placeholders and
    // cards drawn as they are, in that order.
    void paintDirect(QPainter &painter, const QRectF &exposed) const;

private:
    BoardScene &m_scene;
    BoardCompositor &m_compositor;
    QRectF m_bounds;
};

} // namespace Kasumiba
