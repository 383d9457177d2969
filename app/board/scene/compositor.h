#pragma once

#include "app/board/canvas/canvascorners.h"
#include "app/board/scene/cardindex.h"
#include "app/platform/lifetime.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QStyleOptionGraphicsItem;
class QThreadPool;
class QWidget;

namespace Kasumiba {

class BoardScene;
class CardItem;
class CardLayer;
class EdgeLayer;

// The board's one tile cache. What a view shows is kept in tiles of its device space: the
// connections' tiles, drawn on the board's pool, and the composed tiles made from them with the
// lanes, placeholders and cards, so that a pan copies a few tiles whatever the number of cards
// in view. It owns the grid, the ring of tiles made ahead of a pan, the limits they are trimmed
// to, what must be drawn again, the walk of each frame and the memory the cards' renderings may
// take; the card layer and the edge layer draw what a tile shows. After a zoom the tiles drawn
// before stand in, scaled, until the new ones are composed as their cards and connections
// arrive.
class BoardCompositor
{
public:
    explicit BoardCompositor(BoardScene &scene);
    ~BoardCompositor();
    BoardCompositor(const BoardCompositor &) = delete;
    BoardCompositor &operator=(const BoardCompositor &) = delete;

    // The layers it composes; none while they go.
    void setLayers(CardLayer *cards, EdgeLayer *edges);

    // An area of the board must be composed again (a card, lane or placeholder there changed,
    // came, went or moved). The area of the card drawn over the tiles is only shown again.
    void invalidate(const QRectF &board, const CardItem *card = nullptr);
    // Everything must be composed again (another plot).
    void invalidateAll();
    // The connections over an area changed: their tiles are drawn again, and show what they
    // showed until then.
    void invalidateConnections(const QRectF &board);
    void invalidateAllConnections();
    // Where the cards lie, for the tiles and for whatever asks what an area holds: a card is
    // placed again whenever its bounds or visibility changed, and forgotten when it goes.
    void placeCard(CardItem *card) { m_index.place(card); }
    void forgetCard(CardItem *card) { m_index.remove(card); }
    void forgetAllCards() { m_index.clear(); }
    const CardIndex &cardIndex() const { return m_index; }
    // A card's rendering made on the pool's threads has arrived.
    void cardRendered(const CardItem *card);
    // Tiles of an earlier scale still stand in for part of the view.
    bool isRefining() const { return m_standIn.has_value(); }

    // One frame of a view: the tiles of the exposed area made ready and drawn, the ring around
    // them made ahead, and everything trimmed to its limits.
    void paint(QPainter &painter, const QStyleOptionGraphicsItem &option, QWidget *widget);

    // The cards' renderings: frames count when each was last drawn, and those not drawn for
    // a while go when they take too much memory together.
    quint64 nextCardFrame() { return ++m_cardFrame; }
    quint64 cardFrame() const { return m_cardFrame; }
    void cardImageBytes(qint64 change) { m_cardImageBytes += change; }
    void trimCardImages(quint64 frame);

    // The tiles of a board area in a grid of this scale and sub-pixel offset, with room for
    // what a card's rendering reaches past its bounds.
    static QRect tilesUnder(const QRectF &board, double scale, QPointF shift);

    // What the caches may hold, sized by the view: the composed and the connections' tiles of
    // the view and two rings around it, and the cards' renderings of about three views.
    struct CacheLimits
    {
        qsizetype tiles = 96;
        qsizetype edgeTiles = 160;
        qint64 cardImageBytes = qint64(64) << 20;
    };
    static CacheLimits limitsFor(const QRect &viewTiles, QSize deviceSize);
    const CacheLimits &limits() const { return m_limits; }
    qsizetype tileCount() const { return m_tiles.size(); }
    qsizetype edgeTileCount() const { return m_edgeTiles.size(); }
    qint64 cardImageBytes() const { return m_cardImageBytes; }

private:
    using Deadline = std::function<bool()>;
    void setGrid(const TileGrid &grid);
    void dropTiles(const QRectF &board);
    // The grid is changing: what was drawn is kept to stand in.
    void keepStandIn();
    void paintStandIn(QPainter &painter, const QList<QRectF> &holes, double scale,
                      QPointF origin) const;
    // Composes these tiles, until the deadline (when given) has passed; answers whether it
    // stopped for it. With `whenReady`, a tile waits for the renderings of its cards and its
    // connections that are being made elsewhere, which this asks for.
    bool composeTiles(const QList<QPoint> &tiles, quint64 frame, const Deadline &deadline = {},
                      bool whenReady = false);

    // The connections' tiles.
    void prepareConnections(const TileGrid &grid, const QRect &view);
    bool connectionsReady(QPoint tile) const;
    QImage connectionTile(QPoint tile) const { return m_edgeTiles.value(tile).image; }
    // Draws these tiles now, in parallel, and waits for them.
    void renderConnections(const QList<QPoint> &tiles);
    // Starts drawing these tiles without waiting, up to a number in flight; each is shown once
    // it is done.
    void requestConnections(const QList<QPoint> &tiles, int limit, int priority = 0);
    void setConnectionTile(QPoint at, const QImage &image);
    void trimConnections(const QRect &keep);
    // A frame draws this area of the board again, the composed tiles there included.
    void redrawConnections(const QRectF &board);
    QRectF tileArea(QPoint tile) const;

    BoardScene &m_scene;
    CardIndex m_index;
    CardLayer *m_cards = nullptr;
    EdgeLayer *m_edges = nullptr;

    // The grid of the last frame.
    double m_tileScale = 0;
    QPointF m_tileShift;
    qreal m_tileDpr = 1;

    // The composed tiles; a null image is a tile with nothing in it.
    QHash<QPoint, QImage> m_tiles;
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

    // The connections' tiles. A stale tile shows what was there before a change until it is
    // drawn again. Tiles being drawn without waiting are pending, with the job that will bring
    // them.
    struct EdgeTile
    {
        QImage image;
        bool stale = false;
    };
    QHash<QPoint, EdgeTile> m_edgeTiles;
    QRect m_edgeKeep; // the tiles of the last frame, around which the connections' are kept
    QHash<QPoint, quint64> m_pending;
    quint64 m_jobs = 0;
    int m_inFlight = 0;
    // The view's connection tiles of the present grid are still being drawn without waiting.
    bool m_regridding = false;

    quint64 m_cardFrame = 0;
    qint64 m_cardImageBytes = 0;
    CacheLimits m_limits;
    Lifetime m_lifetime;
};

// The board's own threads, for the tiles: they never queue behind measuring, saves or what
// others hand to the shared pool.
QThreadPool &boardPool();

} // namespace Kasumiba
