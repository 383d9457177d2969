#pragma once

#include "app/board/boarditemtypes.h"

#include <QGraphicsItem>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace Kasumiba {

class BoardScene;
class CardItem;
class EdgeLayer;

// Draws every card of the board, in plot order with the selected card on top, over the
// connections. Both are composed, the connections from the edge layer's tiles and the cards
// from the renderings they keep at the view's scale, into one set of tiles of the view's device
// space, so that a pan copies a few tiles whatever the number of cards in view; a change of a
// card or of a connection's tile composes the tiles under it again. The selected card is drawn over
// the tiles on its own, so that dragging it recomposes nothing. The cards themselves stay items of
// their own for the pointer. After a zoom the tiles drawn before stand in, scaled, while the cards
// are drawn at the new scale on the pool's threads and the new tiles are composed as their cards
// and connections arrive.
class CardLayer : public QGraphicsItem
{
public:
    // The connections' tiles, when given, are drawn into the same tiles, under the cards.
    enum { Type = int(BoardItemType::CardLayer) };

    CardLayer(BoardScene &scene, EdgeLayer *edges);

    int type() const override { return Type; }

    void setBounds(const QRectF &bounds);
    QRectF boundingRect() const override { return m_bounds; }
    bool contains(const QPointF &) const override { return false; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // A card's area on the board must be drawn again (it changed, came, went or moved).
    void cardArea(const CardItem *card, const QRectF &area);
    // Every card must be drawn again (another plot).
    void allCards();
    // A card's rendering made on the pool's threads has arrived.
    void cardRendered(const CardItem *card);
    // Tiles of an earlier scale still stand in for part of the view.
    bool isRefining() const { return m_standIn.has_value(); }

    // How many tiles were composed, for tests and benchmarks.
    static quint64 tileCount();

private:
    void dropTiles(const QRectF &board);
    QRect tilesUnder(const QRectF &board) const;
    using Deadline = std::function<bool()>;
    // Composes these tiles, until the deadline (when given) has passed; answers whether it
    // stopped for it. With `whenReady`, a tile waits for the renderings of its cards and its
    // connections that are being made elsewhere, which this asks for.
    bool composeTiles(const QList<QPoint> &tiles, quint64 frame, const Deadline &deadline = {},
                      bool whenReady = false);
    void paintDirect(QPainter *painter, const QRectF &exposed);
    // The grid is changing: what was drawn is kept to stand in.
    void keepStandIn();
    void paintStandIn(QPainter &painter, const QList<QRectF> &holes, double scale,
                      QPointF origin) const;

    BoardScene &m_scene;
    EdgeLayer *m_edges = nullptr;
    QRectF m_bounds;
    // The tiles of the last device scale and sub-pixel offset; a null image is a tile with no
    // card in it.
    QHash<QPoint, QImage> m_tiles;
    double m_tileScale = 0;
    QPointF m_tileShift;
    qreal m_tileDpr = 1;
    // The card the tiles leave out, drawn over them.
    QString m_untiled;
    // The tiles of the grid before the last zoom, until the view's tiles are all composed again.
    struct StandIn
    {
        QHash<QPoint, QImage> tiles;
        double scale = 0;
        QPointF shift;
    };
    std::optional<StandIn> m_standIn;
    // Nothing of this plot drawn yet: its first tiles are composed at once.
    bool m_fresh = true;
};

} // namespace Kasumiba
