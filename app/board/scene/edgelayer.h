#pragma once

#include "app/board/canvas/boarditemtypes.h"
#include "app/board/canvas/easedvalue.h"
#include "app/render/connectiongeometry.h"
#include "app/style/tokens.h"
#include "app/ui/veil.h"

#include <QGraphicsObject>
#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Kasumiba {

class BoardCompositor;

// Every connection of the active plot, drawn as one layer between the lanes and the cards.
// The compositor keeps its pixels in tiles of the view's device space, which this draws, so that
// a pan only uncovers tiles; a change of a connection or of its cards has the tiles under its old
// and new curves drawn again. Only the invisible 16-unit hit paths answer the pointer.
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
    // Connections with no fully shown card at either end are drawn faintly.
    void setVeil(const VeilRef &veil);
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

    // The tile cache that is told which parts of the board to draw again; none while it goes.
    void setCompositor(BoardCompositor *compositor) { m_compositor = compositor; }
    // Every connection drawn straight onto a painter that is no view of the board (a print, a
    // rotated grab), within an area of the board.
    void paintDirect(QPainter &painter, const QRectF &area);
    // Routes what changed, before a frame draws.
    void prepare() const { ensureRouted(); }

    // What one tile of a device grid shows, taken on the interface thread, so that the tile can
    // be drawn anywhere.
    struct TileJob
    {
        QPoint at;
        double scale = 1;
        QPointF shift;
        qreal dpr = 1;
        Family family = Family::Light;
        QRectF area; // in board units
        // What the tiles asked for together draw, each connection once, and this tile's part
        // of it in plot order.
        std::shared_ptr<const std::vector<std::pair<RoutedCurve, EdgeLook>>> drawn;
        std::vector<int> connections;
    };
    std::vector<TileJob> tileJobs(const QList<QPoint> &tiles, double scale, QPointF shift,
                                  qreal dpr) const;
    // Draws a tile on any thread: null when it shows nothing.
    static QImage renderTile(const TileJob &job);
    // How many connections may show in an area of the board.
    int connectionsIn(const QRectF &area) const;

    QRectF boundingRect() const override;
    bool contains(const QPointF &point) const override;
    bool collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // How many times connections were routed and tiles drawn, for tests and benchmarks.
    static quint64 routeCount();
    static quint64 tileCount();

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

    CardRects m_cardRects;
    RecordList<Connection> m_connections;
    mutable std::vector<Entry> m_entries;
    QHash<QString, QList<int>> m_byCard; // card id to the entries that end at it
    QHash<QString, int> m_byId;
    mutable bool m_allDirty = true;
    mutable QSet<QString> m_dirtyCards;
    QString m_selectedConn;
    QString m_selectedCard;
    VeilRef m_veil;
    double m_zoom = 1;
    Family m_family = Family::Light;
    QRectF m_bounds;

    QString m_hoverId;
    QString m_fadingId;
    EasedValue m_hoverIn{100};
    EasedValue m_hoverOut{100};

    BoardCompositor *m_compositor = nullptr;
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
