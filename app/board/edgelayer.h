#pragma once

#include "app/board/boarditemtypes.h"
#include "app/board/connectiongeometry.h"
#include "app/board/easedvalue.h"
#include "app/style/tokens.h"

#include <QGraphicsObject>
#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace Kasumiba {

// Every connection of the active plot, drawn as one layer between the lanes and the cards.
// Its pixels are kept in tiles of the view's device space, so that a pan only uncovers tiles;
// a change of a connection or of its cards redraws the tiles under its old and new curves.
// Only the invisible 16-unit hit paths answer the pointer.
class EdgeLayer : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = int(BoardItemType::EdgeLayer) };
    // The rectangle of a card on the board (cardRect), or nothing for a card not in the plot.
    using CardRects = std::function<std::optional<QRectF>(const QString &cardId)>;

    explicit EdgeLayer(CardRects cardRects);
    ~EdgeLayer() override;

    int type() const override { return Type; }

    // Inputs.
    void setConnections(const RecordList<Connection> &connections);
    // These cards moved, changed size, came or went: their connections are routed afresh.
    void cardsChanged(const QSet<QString> &cardIds);
    // Every card may have changed (another plot, many at once).
    void allCardsChanged();
    void setSelection(const QString &connId, const QString &cardId);
    void setZoom(double zoom);
    void setFamily(Family family);
    void setBounds(const QRectF &bounds);

    // A connection routed afresh with the cards as they are; nothing when one of its cards is
    // missing.
    std::optional<RoutedCurve> route(const QString &connId) const;
    // The topmost connection whose hit path covers a point, or an empty id.
    QString connectionAt(QPointF point) const;
    QString hoveredConnection() const { return m_hoverId; }
    // The parts a drawn connection shows, for automation: the hit path's and the line's boxes.
    struct Drawn
    {
        ConnectionRef connection;
        RoutedCurve curve;
        EdgeLook look;
    };
    std::vector<Drawn> drawnConnections() const;

    // The card layer draws the tiles under the cards in one image; it is told of every tile
    // whose picture changed, or of all of them (nothing).
    using TileListener = std::function<void(std::optional<QPoint> tile)>;
    void setTileListener(TileListener listener);
    // Every connection drawn straight onto a painter that is no view of the board (a print, a
    // rotated grab), within an area of the board.
    void paintDirect(QPainter &painter, const QRectF &area);
    // A tile of the last paint's device grid: null when it shows nothing or is not drawn yet.
    QImage tileImage(QPoint tile) const;
    // Drawn and not waiting for a newer picture.
    bool tileReady(QPoint tile) const;
    // Whether the tiles of a new grid (after a zoom) are drawn without waiting, while the card
    // layer shows what was drawn before.
    void setDeferredRegrid(bool deferred) { m_deferRegrid = deferred; }

    QRectF boundingRect() const override;
    bool contains(const QPointF &point) const override;
    bool collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // How many times connections were routed and tiles drawn, for tests and benchmarks.
    static quint64 routeCount();
    static quint64 tileCount();

    // Paints one connection as the board shows it, in board units; with an area, only what
    // falls into it (a tile), which for a long curve is a small part of it.
    static bool paintConnection(QPainter &painter, const RoutedCurve &curve, const EdgeLook &look,
                                Family family, const QRectF *area = nullptr);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    struct Entry
    {
        ConnectionRef connection;
        bool drawn = false;
        RoutedCurve curve;
        QRectF bounds; // the curve's box with room for every mark and the hit path
    };

    void ensureRouted() const;
    void routeEntry(Entry &entry) const;
    // Routes the entry again and marks what it covered and covers now, when its curve moved.
    void rerouteEntry(Entry &entry) const;
    void rebuildIndex();
    void dirtyArea(const QRectF &board) const;
    void dirtyAll();
    void dirtyConnection(const QString &connId);
    void setHover(const QString &connId);
    EdgeState stateOf(const Connection &connection) const;
    struct TileJob;
    std::vector<TileJob> makeJobs(const QList<QPoint> &tiles) const;
    static QImage renderTile(const TileJob &job);
    // Draws these tiles now, in parallel, and waits for them.
    void renderTiles(const QList<QPoint> &tiles) const;
    // Starts drawing these tiles without waiting, up to a number in flight; each is shown once
    // it is done.
    void requestTiles(const QList<QPoint> &tiles, int limit, int priority = 0) const;
    int costOf(QPoint tile) const;
    QRectF tileArea(QPoint tile) const;
    void trimTiles(const QRect &keep) const;
    void setTile(QPoint at, const QImage &image) const;

    CardRects m_cardRects;
    RecordList<Connection> m_connections;
    mutable std::vector<Entry> m_entries;
    QHash<QString, QList<int>> m_byCard; // card id to the entries that end at it
    QHash<QString, int> m_byId;
    mutable bool m_allDirty = true;
    mutable QSet<QString> m_dirtyCards;
    QString m_selectedConn;
    QString m_selectedCard;
    double m_zoom = 1;
    Family m_family = Family::Light;
    QRectF m_bounds;

    QString m_hoverId;
    QString m_fadingId;
    EasedValue m_hoverIn{100};
    EasedValue m_hoverOut{100};

    // Tiles of the last device scale and sub-pixel offset. A stale tile shows what was there
    // before a change until it is drawn again. Tiles being drawn without waiting are pending,
    // with the job that will bring them.
    struct Tile
    {
        QImage image;
        bool stale = false;
    };
    mutable QHash<QPoint, Tile> m_tiles;
    mutable QHash<QPoint, quint64> m_pending;
    mutable quint64 m_jobs = 0;
    mutable int m_inFlight = 0;
    mutable double m_tileScale = 0;
    mutable QPointF m_tileShift;
    mutable qreal m_tileDpr = 1;
    TileListener m_tileListener;
    bool m_deferRegrid = false;
    // The view's tiles of the present grid are still being drawn without waiting.
    bool m_regridding = false;
};

// The dashed curve shown while a connection is being drawn. The connections lie in the card
// layer's tiles, so the curve is an item above them; the cards' sheets are cut out of it, so that
// it still passes under the cards as the other connections do.
class EdgePreviewItem : public QGraphicsObject
{
    Q_OBJECT

public:
    // The outline of the card sheets that lie in an area of the board.
    using SheetsIn = std::function<QPainterPath(const QRectF &area)>;

    enum { Type = int(BoardItemType::EdgePreview) };

    explicit EdgePreviewItem(SheetsIn sheets = {});

    int type() const override { return Type; }
    void setCurve(const std::optional<RoutedCurve> &curve);
    const std::optional<RoutedCurve> &curve() const { return m_curve; }
    void setFamily(Family family);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    SheetsIn m_sheets;
    std::optional<RoutedCurve> m_curve;
    Family m_family = Family::Light;
};

} // namespace Kasumiba
