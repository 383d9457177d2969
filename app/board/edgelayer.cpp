/*
 * Keeps the board's connections routed and drawn into image tiles of the view's device space, and
 * answers which connection lies under the pointer. Changes to records, cards, selection, zoom or
 * hover reroute what they must and mark tiles stale; the next paint redraws those tiles, through
 * jobs that carry copies of all they need to the thread pool. Entries, tiles and pending jobs are
 * touched on the interface thread alone, and finished tiles are announced to the tile listener. A
 * separate item draws the dashed curve of a connection preview.
 */
#include "app/board/edgelayer.h"

#include "app/board/canvascorners.h"
#include "app/board/viewport.h"
#include "app/style/style.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QPointer>
#include <QSemaphore>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int TILE = BOARD_TILE;
// Tiles kept beyond those in view, so that panning back and forth does not draw them again.
constexpr int TILE_KEEP = 2;
// Trimming starts only above this many tiles, and tiles near the kept range survive it even then.
constexpr int TILE_LIMIT = 160;
// Bounds the jobs in flight for costly stale tiles and for the ring around the view; the tiles of
// a new grid are requested without this bound.
constexpr int MAX_TILES_AHEAD = 8;
// Tiles the view waits for go before any other work of the shared pool.
constexpr int WAITED_PRIORITY = 10;
// Tiles of a new grid after a zoom, which the view does not wait for, go after the spans Qt hands
// to the pool from the interface thread's own drawing, so that the frame is not held up.
constexpr int REGRID_PRIORITY = -1;
// How many connections a frame may draw again in stale tiles before it stops waiting for them.
constexpr int SYNC_BUDGET = 1500;
// Room around a curve's box for casing, arrowheads, marks, handles and the hit path.
constexpr double ENTRY_MARGIN = 20;
constexpr double PREVIEW_WIDTH = 2;

// Both counters change on the interface thread only, never inside a pool job, so plain integers
// are enough.
quint64 g_routes = 0;
quint64 g_tiles = 0;

// Projects p onto the segment and holds the result between its ends. For p = (13, 4) and a segment
// from (0, 0) to (10, 0), t is 1.3, held to 1, and the distance is 5. A segment of no length
// leaves t at 0, which measures to a.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Measures to a chain of straight pieces instead of solving for the nearest point. There are 16
// pieces plus one for every 6 units between the ends, at most 400: ends 300 apart give 66.
double distanceToCurve(QPointF p, const RoutedCurve &c)
{
    const QPointF span = c.end - c.start;
    const int steps = std::clamp(int(std::hypot(span.x(), span.y()) / 6) + 16, 16, 400);
    double best = std::numeric_limits<double>::max();
    QPointF prev = c.start;
    for (int i = 1; i <= steps; ++i) {
        const QPointF next = c.pointAt(double(i) / steps);
        best = std::min(best, distanceToSegment(p, prev, next));
        prev = next;
    }
    return best;
}

QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

EdgeLayer::EdgeLayer(CardRects cardRects)
    : m_cardRects(std::move(cardRects))
{
    setObjectName(u"edge-layer"_s);
    // Without this flag Qt does not narrow exposedRect to the part to be painted, and paint would
    // prepare tiles for the whole bounding rectangle.
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptHoverEvents(true);
    // Presses pass through to whatever else lies there; the layer itself reacts to hovering only.
    setAcceptedMouseButtons(Qt::NoButton);
    setCursor(Qt::PointingHandCursor);
}

EdgeLayer::~EdgeLayer() = default;

quint64 EdgeLayer::routeCount()
{
    return g_routes;
}

quint64 EdgeLayer::tileCount()
{
    return g_tiles;
}

// Matches old and new entries by the address of their record, so a record at another address
// counts as a new connection even when its id is the same. Only the unmatched ones are routed and
// have their areas redrawn.
void EdgeLayer::setConnections(const RecordList<Connection> &connections)
{
    if (connections.isSameAs(m_connections))
        return;
    m_connections = connections;
    // The index holds positions in the connection list, and the entries rebuilt below follow that
    // same order, so one number serves for both. Neither may change without the other.
    rebuildIndex();
    // Connections that stayed the same record keep their place and pixels.
    std::vector<Entry> previous = std::move(m_entries);
    QHash<const Connection *, qsizetype> old;
    old.reserve(qsizetype(previous.size()));
    for (size_t i = 0; i < previous.size(); ++i)
        old.insert(previous[i].connection.get(), qsizetype(i));
    m_entries.clear();
    m_entries.reserve(size_t(connections.size()));
    // While every route is out of date, new entries are left unrouted, since ensureRouted will go
    // over all of them anyway.
    const bool routeNow = !m_allDirty;
    std::vector<bool> kept(previous.size(), false);
    for (const ConnectionRef &c : connections) {
        Entry entry;
        entry.connection = c;
        const auto found = old.constFind(c.get());
        // An old entry is handed on only once, so a record listed twice gets a freshly routed
        // second entry.
        if (found != old.cend() && !kept[size_t(*found)]) {
            kept[size_t(*found)] = true;
            entry = previous[size_t(*found)];
        } else if (routeNow) {
            routeEntry(entry);
            if (entry.drawn)
                dirtyArea(entry.bounds);
        }
        m_entries.push_back(std::move(entry));
    }
    for (size_t i = 0; i < previous.size(); ++i) {
        if (!kept[i] && previous[i].drawn)
            dirtyArea(previous[i].bounds);
    }
    // The stacking of the kept ones may have changed too: with a reorder, draw all again.
    bool sameOrder = true;
    // Kept entries must come in rising old positions. From A, B, C to A, C the positions are 0, 2
    // and nothing moved; from A, B, C to C, A they are 2, 0, a reorder.
    qsizetype last = -1;
    for (const Entry &e : m_entries) {
        const auto found = old.constFind(e.connection.get());
        if (found == old.cend())
            continue;
        if (*found < last) {
            sameOrder = false;
            break;
        }
        last = *found;
    }
    if (!sameOrder)
        dirtyAll();
    // Entries left unrouted above have marked no area, so a paint has to be asked for here to get
    // them routed.
    if (m_allDirty)
        update();
}

// A connection from a card to itself is listed once under that card, so that it is not rerouted
// twice. When an id occurs more than once, the first one is found by it.
void EdgeLayer::rebuildIndex()
{
    m_byCard.clear();
    m_byId.clear();
    int i = 0;
    for (const ConnectionRef &c : m_connections) {
        m_byCard[c->from].append(i);
        if (c->to != c->from)
            m_byCard[c->to].append(i);
        if (!m_byId.contains(c->id))
            m_byId.insert(c->id, i);
        ++i;
    }
}

// An end without a card rectangle leaves the connection undrawn. Curve and bounds then keep their
// former values, so callers must look at drawn before using them. The counter rises even when
// nothing can be routed.
void EdgeLayer::routeEntry(Entry &entry) const
{
    ++g_routes;
    const std::optional<QRectF> from = m_cardRects(entry.connection->from);
    const std::optional<QRectF> to = from ? m_cardRects(entry.connection->to) : std::nullopt;
    entry.drawn = from && to;
    if (!entry.drawn)
        return;
    entry.curve = routeConnection(*entry.connection, *from, *to);
    entry.bounds = entry.curve.controlBounds().adjusted(-ENTRY_MARGIN, -ENTRY_MARGIN, ENTRY_MARGIN,
                                                        ENTRY_MARGIN);
}

// Reroutes just the connections at these cards. One whose two ends both changed is visited twice,
// but the second visit finds the same curve and marks nothing. If all routes are out of date
// already, ensureRouted will cover these too.
void EdgeLayer::cardsChanged(const QSet<QString> &cardIds)
{
    if (m_allDirty) {
        return;
    }
    for (const QString &id : cardIds) {
        const auto found = m_byCard.constFind(id);
        if (found == m_byCard.cend())
            continue;
        for (const int i : *found)
            rerouteEntry(m_entries[size_t(i)]);
    }
}

// Both the old and the new area are marked: the old to remove the former line, the new to show the
// present one. An unchanged curve marks nothing, which spares the tiles when a card changes
// without moving its connections.
void EdgeLayer::rerouteEntry(Entry &entry) const
{
    const Entry before = entry;
    routeEntry(entry);
    if (entry.drawn == before.drawn && (!entry.drawn || entry.curve == before.curve))
        return;
    if (before.drawn)
        dirtyArea(before.bounds);
    if (entry.drawn)
        dirtyArea(entry.bounds);
}

// Routing is put off until curves are next needed, so several such calls in a row cost one pass.
void EdgeLayer::allCardsChanged()
{
    m_allDirty = true;
    update();
}

// Has to run before anything reads curves or bounds from the entries, as paint, hit testing and
// drawnConnections do. It is const because those callers are, although it updates the entries and
// marks tiles.
void EdgeLayer::ensureRouted() const
{
    if (!m_allDirty)
        return;
    m_allDirty = false;
    for (Entry &entry : m_entries)
        rerouteEntry(entry);
}

// Routes a temporary entry from the cards' present rectangles, so the answer is current even while
// the layer's own routes are not, and neither entries nor tiles change.
std::optional<RoutedCurve> EdgeLayer::route(const QString &connId) const
{
    const auto found = m_byId.constFind(connId);
    if (found == m_byId.cend())
        return std::nullopt;
    Entry entry;
    entry.connection = m_entries[size_t(*found)].connection;
    routeEntry(entry);
    if (!entry.drawn)
        return std::nullopt;
    return entry.curve;
}

void EdgeLayer::setSelection(const QString &connId, const QString &cardId)
{
    if (connId == m_selectedConn && cardId == m_selectedCard)
        return;
    // A card selected or let go dims or restores every connection; a connection selected
    // changes only itself and the one it replaces.
    if (cardId != m_selectedCard) {
        m_selectedConn = connId;
        m_selectedCard = cardId;
        dirtyAll();
        return;
    }
    // The new selection is stored before the tiles are marked; looks are computed only when jobs
    // are made, so both connections are drawn in their new state.
    const QString before = std::exchange(m_selectedConn, connId);
    dirtyConnection(before);
    dirtyConnection(connId);
}

// The zoom affects stroke widths, dashes and arrow sizes but not the curves, so pixels are redrawn
// without routing.
void EdgeLayer::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    dirtyAll();
}

void EdgeLayer::setFamily(Family family)
{
    if (family == m_family)
        return;
    m_family = family;
    dirtyAll();
}

void EdgeLayer::setBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        return;
    // Qt needs to hear of the change while boundingRect still returns the old value, or the
    // scene's index would keep the item in the wrong place.
    prepareGeometryChange();
    m_bounds = bounds;
}

QRectF EdgeLayer::boundingRect() const
{
    return m_bounds;
}

void EdgeLayer::dirtyArea(const QRectF &area) const
{
    // Nothing is drawn beyond the reach, and tile numbers past it would overflow.
    const QRectF board = clampedToReach(area);
    if (board.isEmpty())
        return;
    // The scale is 0 until the first paint has set a grid; before that there are no tiles to mark.
    if (m_tileScale > 0 && (!m_tiles.isEmpty() || !m_pending.isEmpty())) {
        const QRectF device(board.topLeft() * m_tileScale + m_tileShift,
                            board.size() * m_tileScale);
        // Rounding down rather than towards zero keeps negative coordinates in their own tiles:
        // device position -1 belongs to tile -1, not to tile 0.
        const QRect range(
            QPoint(int(std::floor(device.left() / TILE)), int(std::floor(device.top() / TILE))),
            QPoint(int(std::floor(device.right() / TILE)),
                   int(std::floor(device.bottom() / TILE))));
        // Tiles keep showing what they showed until they are drawn again; a tile being drawn
        // with what was there before is not wanted any more.
        for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it) {
            if (range.contains(it.key()))
                it->stale = true;
        }
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (range.contains(it.key()))
                it = m_pending.erase(it);
            else
                ++it;
        }
    }
    // The repaint is requested even without tiles. The cast is needed because marking also happens
    // during lazy routing in const methods.
    const_cast<EdgeLayer *>(this)->update(board);
}

// Images stay in place to be shown until they are replaced. Clearing the pending entries makes
// running jobs' results count as outdated on arrival; m_inFlight is left alone, since those jobs
// still finish and lower it themselves.
void EdgeLayer::dirtyAll()
{
    for (Tile &tile : m_tiles)
        tile.stale = true;
    m_pending.clear();
    if (!m_entries.empty())
        update();
}

void EdgeLayer::dirtyConnection(const QString &connId)
{
    if (connId.isEmpty())
        return;
    const auto found = m_byId.constFind(connId);
    if (found == m_byId.cend())
        return;
    const Entry &entry = m_entries[size_t(*found)];
    if (entry.drawn)
        dirtyArea(entry.bounds);
}

// With a card selected, connections at that card are marked as touching and all others are dimmed.
// At most two ids carry a hover value: the one under the pointer, fading in, and the one it left,
// fading out.
EdgeState EdgeLayer::stateOf(const Connection &c) const
{
    EdgeState state;
    state.selected = !m_selectedConn.isEmpty() && c.id == m_selectedConn;
    state.touches
        = !m_selectedCard.isEmpty() && (c.from == m_selectedCard || c.to == m_selectedCard);
    state.dimmed = !m_selectedCard.isEmpty() && !state.touches;
    if (!m_hoverId.isEmpty() && c.id == m_hoverId)
        state.hover = m_hoverIn.value();
    else if (!m_fadingId.isEmpty() && c.id == m_fadingId)
        state.hover = m_hoverOut.value();
    return state;
}

// Draws one connection, or just what falls within the area, and answers false when none of it
// does, which lets renderTile discard an empty image. It runs on pool threads too, so it must work
// from its arguments and never from the layer's state.
bool EdgeLayer::paintConnection(QPainter &p, const RoutedCurve &curve, const EdgeLook &look,
                                Family family, const QRectF *area)
{
    const double f = look.factor;
    const QColor color = tokenColor(look.color, family);
    const QColor casing = tokenColor(ColorToken::EdgeCasing, family);
    const QColor card = tokenColor(ColorToken::BgCard, family);
    const auto within = [&](QPointF at, double reach) {
        return !area || area->intersects(QRectF(at - QPointF(reach, reach), QSizeF(2, 2) * reach));
    };

    // The line itself: the whole curve, or the pieces of it that pass through the area.
    std::vector<std::pair<double, double>> pieces;
    if (area) {
        // Half the casing plus one unit: a stretch of curve just outside the area still puts part
        // of its stroke inside.
        const double reach = look.casingWidth / 2 + 1;
        pieces = curve.rangesWithin(area->adjusted(-reach, -reach, reach, reach));
    } else {
        pieces.emplace_back(0.0, 1.0);
    }
    const std::optional<ArrowHead> arrow
        = look.arrowLength > 0 && within(curve.end, look.arrowLength + look.casingWidth)
              ? std::optional(arrowHead(curve, look.arrowLength))
              : std::nullopt;
    const bool dot = look.branchDot && within(curve.start, BRANCH_DOT_RADIUS * f);
    const bool mark = look.disabledMark && within(curve.mid, (DISABLED_MARK_RADIUS + 1) * f);
    // The handles' size is not multiplied by the stroke factor, unlike the dot and the mark. Both
    // are drawn as soon as either is in reach.
    const bool handles = look.handles
                         && (within(curve.start, EDGE_HANDLE_RADIUS + EDGE_HANDLE_WIDTH)
                             || within(curve.end, EDGE_HANDLE_RADIUS + EDGE_HANDLE_WIDTH));
    if (pieces.empty() && !arrow && !dot && !mark && !handles)
        return false;

    // The opacity is the whole connection's: its parts are drawn solid on their own and then
    // shown together, so that the casing does not show through the line.
    const auto draw = [&](QPainter &q) {
        q.save();
        q.setBrush(Qt::NoBrush);
        const QPen casingPen = roundPen(casing, look.casingWidth);
        QPen line = roundPen(color, look.width);
        QList<qreal> pattern;
        double period = 0;
        for (const qreal d : look.dash) {
            // Qt counts dashes in line widths.
            pattern.append(d / look.width);
            period += d;
        }
        if (!pattern.isEmpty())
            line.setDashPattern(pattern);
        const auto pathOf = [&](const std::pair<double, double> &range) {
            return range.first == 0 && range.second == 1 ? curve.path()
                                                         : curve.piece(range.first, range.second);
        };
        // All casings go down before any line, so that the casing of one piece or of the arrowhead
        // cannot cover the line of another.
        for (const auto &range : pieces)
            q.strokePath(pathOf(range), casingPen);
        if (arrow)
            q.strokePath(arrow->path(), casingPen);
        for (const auto &range : pieces) {
            if (!pattern.isEmpty() && range.first > 0) {
                // A piece starts where the dashes of the whole curve stand at that point.
                const double along = std::fmod(curve.lengthTo(range.first), period);
                // With dashes of 7 and gaps of 5 the period is 12; a piece starting 31 units along
                // stands 7 into it, and at width 2 the offset is 3.5. Without this the dashes
                // would break at tile borders.
                line.setDashOffset(along / look.width);
            } else {
                line.setDashOffset(0);
            }
            q.strokePath(pathOf(range), line);
        }
        if (arrow)
            q.strokePath(arrow->path(), roundPen(color, look.width));

        if (dot) {
            q.setPen(Qt::NoPen);
            q.setBrush(color);
            const double r = BRANCH_DOT_RADIUS * f;
            q.drawEllipse(curve.start, r, r);
        }
        if (mark) {
            const double r = DISABLED_MARK_RADIUS * f;
            q.setPen(roundPen(color, DISABLED_MARK_WIDTH * f));
            q.setBrush(card);
            q.drawEllipse(curve.mid, r, r);
            const double s = DISABLED_MARK_SLASH * f;
            q.drawLine(QPointF(curve.mid.x() - s, curve.mid.y() + s),
                       QPointF(curve.mid.x() + s, curve.mid.y() - s));
        }
        if (handles) {
            q.setPen(QPen(tokenColor(ColorToken::StateSelected, family), EDGE_HANDLE_WIDTH));
            q.setBrush(card);
            q.drawEllipse(curve.start, EDGE_HANDLE_RADIUS, EDGE_HANDLE_RADIUS);
            q.drawEllipse(curve.end, EDGE_HANDLE_RADIUS, EDGE_HANDLE_RADIUS);
        }
        q.restore();
    };
    // A solid connection needs no image of its own and is drawn straight onto the target.
    if (look.opacity >= 1) {
        draw(p);
        return true;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QTransform toDevice = p.deviceTransform();
    // Adds up the reach of every part, which is more than any one needs, so that nothing is cut
    // off at the box's edge.
    const double reach = look.casingWidth + look.arrowLength + EDGE_HANDLE_RADIUS
                         + EDGE_HANDLE_WIDTH + (DISABLED_MARK_RADIUS + BRANCH_DOT_RADIUS) * f;
    QRectF box = curve.controlBounds().adjusted(-reach, -reach, reach, reach);
    if (area)
        box &= *area;
    QRect device = toDevice.mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1);
    // Limits the temporary image to the target's pixels, so that a long curve does not allocate an
    // image of its full extent.
    if (p.device())
        device &= QRect(0, 0, int(p.device()->width() * dpr), int(p.device()->height() * dpr));
    if (device.isEmpty())
        return true;
    QImage part(device.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
        QPainter q(&part);
        q.setRenderHints(p.renderHints());
        // The target's own transform, moved so that the device rectangle's corner falls on pixel
        // (0, 0); the parts then land on the same pixels as if drawn directly.
        q.setTransform(toDevice * QTransform::fromTranslate(-device.x(), -device.y()));
        draw(q);
    }
    part.setDevicePixelRatio(dpr);
    p.save();
    // With the transform reset and the position divided by the pixel ratio, the image is copied
    // pixel for pixel and not resampled.
    p.resetTransform();
    p.setOpacity(p.opacity() * look.opacity);
    p.drawImage(QPointF(device.topLeft()) / dpr, part);
    p.restore();
    return true;
}

// What one tile shows, taken on the interface thread, so that the tile can be drawn anywhere.
struct EdgeLayer::TileJob
{
    QPoint at;
    // Stored in m_pending while the job runs; a result whose number no longer stands there has
    // been overtaken and is dropped.
    quint64 serial = 0;
    double scale = 1;
    QPointF shift;
    qreal dpr = 1;
    Family family = Family::Light;
    QRectF area; // in board units
    // What the tiles asked for together draw, each connection once, and this tile's part of it
    // in plot order.
    std::shared_ptr<const std::vector<std::pair<RoutedCurve, EdgeLook>>> drawn;
    std::vector<int> connections;
};

// Copies everything the tiles need on the interface thread. The result has one job per tile in the
// order given, including jobs without connections, and each tile's connections stay in plot order
// because the entries are walked in that order.
std::vector<EdgeLayer::TileJob> EdgeLayer::makeJobs(const QList<QPoint> &tiles) const
{
    std::vector<TileJob> jobs;
    jobs.reserve(size_t(tiles.size()));
    QHash<QPoint, size_t> index;
    QRect reach;
    for (const QPoint &at : tiles) {
        TileJob job;
        job.at = at;
        job.serial = ++m_jobs;
        job.scale = m_tileScale;
        job.shift = m_tileShift;
        job.dpr = m_tileDpr;
        job.family = m_family;
        const QTransform toTile(m_tileScale, 0, 0, m_tileScale, m_tileShift.x() - at.x() * TILE,
                                m_tileShift.y() - at.y() * TILE);
        job.area = toTile.inverted().mapRect(QRectF(0, 0, TILE, TILE));
        index.insert(at, jobs.size());
        reach |= QRect(at, at);
        jobs.push_back(std::move(job));
    }
    if (jobs.empty())
        return jobs;
    auto drawn = std::make_shared<std::vector<std::pair<RoutedCurve, EdgeLook>>>();
    // One walk over the connections sorts them into the tiles, in plot order. Tile numbers are
    // kept within the tiles asked for, so that far coordinates never overflow.
    const auto tileOf = [&](double device, int low, int high) {
        // The clamp leaves room for the widening by one tile below. With tiles 3 to 5 asked for, a
        // far box is held at 7, widened to start at 6, and still misses; a clamp at 6 would
        // wrongly reach tile 5.
        return int(std::clamp(std::floor(device / TILE), double(low - 2), double(high + 2)));
    };
    for (const Entry &entry : m_entries) {
        if (!entry.drawn)
            continue;
        const QRectF device(entry.bounds.topLeft() * m_tileScale + m_tileShift,
                            entry.bounds.size() * m_tileScale);
        const QRect under = QRect(QPoint(tileOf(device.left(), reach.left(), reach.right()),
                                         tileOf(device.top(), reach.top(), reach.bottom())),
                                  QPoint(tileOf(device.right(), reach.left(), reach.right()),
                                         tileOf(device.bottom(), reach.top(), reach.bottom())))
                                .adjusted(-1, -1, 1, 1)
                            & reach;
        if (under.isEmpty())
            continue;
        // Stays -1 until a tile really meets the connection, so curve and look are stored once for
        // the whole batch, and not at all if no tile does.
        int at = -1;
        const auto add = [&](TileJob &job) {
            if (!entry.bounds.intersects(job.area))
                return;
            if (at < 0) {
                const Connection &c = *entry.connection;
                at = int(drawn->size());
                drawn->emplace_back(entry.curve, edgeLook(c, stateOf(c), m_zoom));
            }
            job.connections.push_back(at);
        };
        // Takes the shorter walk: for a box over 6 by 5 tiles and 20 jobs, the 20 jobs are checked
        // instead of 30 positions. The product is taken in 64 bits so that it cannot overflow.
        if (qint64(under.width()) * under.height() > qint64(jobs.size())) {
            for (TileJob &job : jobs) {
                if (under.contains(job.at))
                    add(job);
            }
            continue;
        }
        for (int j = under.top(); j <= under.bottom(); ++j) {
            for (int i = under.left(); i <= under.right(); ++i) {
                if (const auto found = index.constFind(QPoint(i, j)); found != index.cend())
                    add(jobs[*found]);
            }
        }
    }
    // Assigned only once the list is complete; from here on the jobs share it read-only across
    // threads.
    for (TileJob &job : jobs)
        job.drawn = drawn;
    return jobs;
}

// Runs on a pool thread and uses nothing but the job. A connection's box may meet the tile while
// its line does not, so a tile where nothing was painted also comes back as a null image.
QImage EdgeLayer::renderTile(const TileJob &job)
{
    if (job.connections.empty())
        return {}; // an empty tile costs nothing to keep or draw
    QImage image(TILE, TILE, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(QTransform(job.scale, 0, 0, job.scale, job.shift.x() - job.at.x() * TILE,
                              job.shift.y() - job.at.y() * TILE));
    bool any = false;
    for (const int at : job.connections) {
        const auto &[curve, look] = (*job.drawn)[size_t(at)];
        any |= paintConnection(p, curve, look, job.family, &job.area);
    }
    p.end();
    // Set only after painting, because the transform above already works in device pixels and the
    // ratio would scale it again.
    image.setDevicePixelRatio(job.dpr);
    return any ? image : QImage();
}

// Blocks the interface thread until every tile is drawn. That wait is also what allows the pool
// jobs to refer to local variables, so the function must not return before the semaphore has been
// acquired for each started job.
void EdgeLayer::renderTiles(const QList<QPoint> &tiles) const
{
    if (tiles.isEmpty())
        return;
    std::vector<TileJob> jobs = makeJobs(tiles);
    std::vector<QImage> images(jobs.size());
    // Drawn on the shared pool's threads even when only one is wanted: Qt 6.4 hands the spans
    // of every stroke drawn elsewhere to that pool in small parts, which costs more than the
    // drawing, but draws them in place on its own threads.
    QSemaphore done;
    int started = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].connections.empty())
            continue;
        ++started;
        QThreadPool::globalInstance()->start(
            [&jobs, &images, &done, i] {
                images[i] = renderTile(jobs[i]);
                done.release();
            },
            WAITED_PRIORITY);
    }
    done.acquire(started);
    g_tiles += jobs.size();
    for (size_t i = 0; i < jobs.size(); ++i) {
        // An earlier background job for the same tile loses its claim here, so its older picture
        // cannot replace this one.
        m_pending.remove(jobs[i].at);
        setTile(jobs[i].at, images[i]);
    }
}

// Starts background jobs without waiting for them. Tiles already pending are skipped, and those
// beyond the limit are simply not started; a later paint asks for them again.
void EdgeLayer::requestTiles(const QList<QPoint> &tiles, int limit, int priority) const
{
    if (m_inFlight >= limit)
        return;
    QList<QPoint> wanted;
    for (const QPoint &at : tiles) {
        if (!m_pending.contains(at))
            wanted.append(at);
    }
    for (TileJob &made : makeJobs(wanted)) {
        // Copied first, because the job is moved into shared ownership further down.
        const QPoint at = made.at;
        // Tiles with nothing to draw are done at once and count against no limit.
        if (made.connections.empty()) {
            setTile(at, QImage());
            const_cast<EdgeLayer *>(this)->update(tileArea(at));
            continue;
        }
        // Goes on instead of stopping, so that empty tiles later in the list are still settled.
        if (m_inFlight >= limit)
            continue;
        auto job = std::make_shared<TileJob>(std::move(made));
        m_pending.insert(at, job->serial);
        ++m_inFlight;
        QPointer<EdgeLayer> self(const_cast<EdgeLayer *>(this));
        QThreadPool::globalInstance()->start(
            [job, self] {
                QImage image = renderTile(*job);
                // Handed to the application object: the layer may be going, and only the interface
                // thread may look at it.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [job, self, image = std::move(image)] {
                        if (!self)
                            return;
                        // Lowered before the serial is checked, since the job has ended whether or
                        // not its picture is still wanted; otherwise dropped results would use up
                        // the limit for good.
                        --self->m_inFlight;
                        const auto pending = self->m_pending.constFind(job->at);
                        // Changed meanwhile: the tile is drawn afresh when it is needed.
                        if (pending == self->m_pending.cend() || *pending != job->serial)
                            return;
                        self->m_pending.erase(pending);
                        ++g_tiles;
                        self->setTile(job->at, image);
                        self->update(self->tileArea(job->at));
                    },
                    Qt::QueuedConnection);
            },
            priority);
    }
}

// Counts the connections whose boxes meet the tile, as an estimate of the drawing work; paint
// weighs it against SYNC_BUDGET.
int EdgeLayer::costOf(QPoint tile) const
{
    const QRectF area = tileArea(tile);
    int n = 0;
    for (const Entry &entry : m_entries) {
        if (entry.drawn && entry.bounds.intersects(area))
            ++n;
    }
    return n;
}

// Reverses the mapping device = board * scale + shift, so it needs a grid set by paint: at scale 2
// a tile covers TILE / 2 board units each way.
QRectF EdgeLayer::tileArea(QPoint at) const
{
    return QRectF((QPointF(at.x() * TILE, at.y() * TILE) - m_tileShift) / m_tileScale,
                  QSizeF(TILE, TILE) / m_tileScale);
}

// Drops tiles outside the kept range widened by TILE_KEEP, which includes the ring drawn ahead.
// The listener hears of a tile after it is gone and must not change the tiles itself, as the loop
// is still walking over them.
void EdgeLayer::trimTiles(const QRect &keep) const
{
    if (m_tiles.size() <= TILE_LIMIT)
        return;
    const QRect wide = keep.adjusted(-TILE_KEEP, -TILE_KEEP, TILE_KEEP, TILE_KEEP);
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (wide.contains(it.key())) {
            ++it;
            continue;
        }
        const QPoint at = it.key();
        it = m_tiles.erase(it);
        if (m_tileListener)
            m_tileListener(at);
    }
}

// Stores the tile as up to date before telling the listener, so that a listener asking for the
// image gets the new one.
void EdgeLayer::setTile(QPoint at, const QImage &image) const
{
    m_tiles.insert(at, Tile{image, false});
    if (m_tileListener)
        m_tileListener(at);
}

void EdgeLayer::setTileListener(TileListener listener)
{
    m_tileListener = std::move(listener);
    update();
}

// Draws the connections meeting the area straight through the painter, in plot order and without
// tiles. Stroke sizes still follow the zoom given to setZoom, not the painter's scale.
void EdgeLayer::paintDirect(QPainter &painter, const QRectF &area)
{
    ensureRouted();
    for (const Entry &entry : m_entries) {
        if (!entry.drawn || !entry.bounds.intersects(area))
            continue;
        const Connection &c = *entry.connection;
        paintConnection(painter, entry.curve, edgeLook(c, stateOf(c), m_zoom), m_family, &area);
    }
}

// Returns a null image both for a tile with nothing in it and for one not drawn yet; tileReady
// tells them apart. A stale tile still gives its former picture.
QImage EdgeLayer::tileImage(QPoint tile) const
{
    return m_tiles.value(tile).image;
}

bool EdgeLayer::tileReady(QPoint tile) const
{
    const auto found = m_tiles.constFind(tile);
    return found != m_tiles.cend() && !found->stale && !m_pending.contains(tile);
}

// Puts nothing on the painter itself: it updates routes, follows the view's grid and gets tiles
// drawn. Tiles it must have are finished before it returns; others arrive later and trigger
// another paint.
void EdgeLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    ensureRouted();
    const QTransform t = painter->worldTransform();
    // The card layer draws the connections: from these tiles, or directly (paintDirect) when
    // this is no view of the board. Here the tiles of the exposed area are made ready.
    if (!paintsTiles(t, widget))
        return;
    // Tiles are in device pixels, also on screens with more of them than logical ones.
    const TileGrid grid = tileGridOf(*painter, option->exposedRect, *widget);
    const qreal dpr = grid.dpr;
    const double scale = grid.scale;
    const QPointF shift = grid.shift;
    // Any of these changes gives the tile numbers other board areas or another pixel size, so no
    // tile can be carried over. The listener is told with no tile number, meaning all, while
    // m_tileScale still holds the former scale.
    if (scale != m_tileScale || shift != m_tileShift || dpr != m_tileDpr) {
        // After a zoom the card layer shows the tiles drawn before until these come.
        m_regridding = m_deferRegrid && m_tileScale > 0 && dpr == m_tileDpr;
        m_tiles.clear();
        m_pending.clear();
        if (m_tileListener)
            m_tileListener(std::nullopt);
        m_tileScale = scale;
        m_tileShift = shift;
        m_tileDpr = dpr;
    }
    if (grid.shown.isEmpty())
        return;
    const int i0 = grid.shown.left();
    const int i1 = grid.shown.right();
    const int j0 = grid.shown.top();
    const int j1 = grid.shown.bottom();
    // Missing tiles are drawn now; stale ones too while that stays cheap, the others are drawn
    // without waiting and shown as they were until then.
    QList<QPoint> now;
    QList<QPoint> later;
    int budget = SYNC_BUDGET;
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const QPoint at(i, j);
            const auto found = m_tiles.constFind(at);
            if (found == m_tiles.cend()) {
                if (!m_regridding)
                    now.append(at);
            } else if (found->stale && !m_pending.contains(at)) {
                // Spends the budget in reading order and skips what does not fit. With tiles
                // costing 900, 700 and 500, the first leaves 600, the second is put off, and the
                // third still fits.
                const int cost = costOf(at);
                if (cost <= budget) {
                    budget -= cost;
                    now.append(at);
                } else {
                    later.append(at);
                }
            }
        }
    }
    renderTiles(now);
    requestTiles(later, MAX_TILES_AHEAD);
    const QRect shown(QPoint(i0, j0), QPoint(i1, j1));
    if (m_regridding) {
        // Every tile of the view at once, whatever part of it is being painted.
        const QRect view
            = tileGridOf(*painter, t.inverted().mapRect(QRectF(widget->rect())), *widget).shown;
        QList<QPoint> missing;
        for (int j = view.top(); j <= view.bottom(); ++j) {
            for (int i = view.left(); i <= view.right(); ++i) {
                if (!m_tiles.contains(QPoint(i, j)))
                    missing.append(QPoint(i, j));
            }
        }
        requestTiles(missing, std::numeric_limits<int>::max(), REGRID_PRIORITY);
        // Cleared only by a paint that finds the whole view present. Until then missing tiles must
        // not be drawn while waiting, and each arriving tile asks for the next paint.
        if (missing.isEmpty())
            m_regridding = false;
    }
    trimTiles(shown);
    // The ring of tiles around the view, drawn ahead so that a pan finds them ready.
    QList<QPoint> ahead;
    // Around 4 by 3 tiles the ring has 18. At most MAX_TILES_AHEAD jobs run at once, so the rest
    // are left to later paints.
    const QRect ring = shown.adjusted(-1, -1, 1, 1);
    for (int j = ring.top(); j <= ring.bottom(); ++j) {
        for (int i = ring.left(); i <= ring.right(); ++i) {
            const QPoint at(i, j);
            if (shown.contains(at))
                continue;
            const auto found = m_tiles.constFind(at);
            if (found == m_tiles.cend() || found->stale)
                ahead.append(at);
        }
    }
    requestTiles(ahead, MAX_TILES_AHEAD);
}

bool EdgeLayer::contains(const QPointF &point) const
{
    return !connectionAt(point).isEmpty();
}

bool EdgeLayer::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode) const
{
    // Views ask about the pixel under the pointer as a tiny rectangle; larger areas meet the
    // layer where they meet a hit path's box.
    const QRectF area = path.boundingRect();
    if (area.width() <= EDGE_HIT_WIDTH && area.height() <= EDGE_HIT_WIDTH)
        return contains(area.center());
    // For larger areas only the boxes are compared, so the answer can be true where no line
    // actually runs.
    ensureRouted();
    const double reach = EDGE_HIT_WIDTH / 2;
    for (const Entry &entry : m_entries) {
        if (entry.drawn && entry.bounds.intersects(area.adjusted(-reach, -reach, reach, reach)))
            return true;
    }
    return false;
}

// Walks backwards so that the connection drawn on top wins. The box test comes first because
// measuring a curve is costly; it requires that half of EDGE_HIT_WIDTH stays within ENTRY_MARGIN,
// or hits near the line would be lost.
QString EdgeLayer::connectionAt(QPointF point) const
{
    ensureRouted();
    const double reach = EDGE_HIT_WIDTH / 2;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (!it->drawn || !it->bounds.contains(point))
            continue;
        if (distanceToCurve(point, it->curve) <= reach)
            return it->connection->id;
    }
    return {};
}

std::vector<EdgeLayer::Drawn> EdgeLayer::drawnConnections() const
{
    ensureRouted();
    std::vector<Drawn> drawn;
    for (const Entry &entry : m_entries) {
        if (entry.drawn)
            drawn.push_back({entry.connection, entry.curve,
                             edgeLook(*entry.connection, stateOf(*entry.connection), m_zoom)});
    }
    return drawn;
}

// Swaps the hovered connection and starts both fades. The outgoing fade begins at the value the
// incoming one had reached, so leaving at 0.4 runs from 0.4 to 0; hence m_hoverOut is set before
// m_hoverIn is reset.
void EdgeLayer::setHover(const QString &connId)
{
    if (connId == m_hoverId)
        return;
    // The connection that was still fading out loses its highlight at once, as only one can fade
    // at a time.
    dirtyConnection(m_fadingId);
    m_fadingId = std::exchange(m_hoverId, connId);
    m_hoverOut.jump(m_hoverIn.value());
    m_hoverIn.jump(0);
    // The ids are read when a step of the fade runs, not when it is set up, so each step redraws
    // the connection that holds the role at that moment.
    const auto redrawFading = [this] {
        dirtyConnection(m_fadingId);
    };
    const auto redrawHovered = [this] {
        dirtyConnection(m_hoverId);
    };
    m_hoverOut.setTarget(0, redrawFading);
    if (!m_hoverId.isEmpty())
        m_hoverIn.setTarget(1, redrawHovered);
    redrawFading();
    redrawHovered();
}

void EdgeLayer::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    setHover(connectionAt(event->pos()));
}

void EdgeLayer::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setHover(connectionAt(event->pos()));
}

void EdgeLayer::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHover({});
}

// Hidden until it is given a curve, and closed to clicks and hovering, so that the items beneath
// keep receiving them.
EdgePreviewItem::EdgePreviewItem(SheetsIn sheets)
    : m_sheets(std::move(sheets))
{
    setObjectName(u"edge-preview"_s);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setVisible(false);
}

void EdgePreviewItem::setCurve(const std::optional<RoutedCurve> &curve)
{
    if (curve == m_curve)
        return;
    // Must come before the curve is replaced, because boundingRect is derived from it.
    prepareGeometryChange();
    m_curve = curve;
    setVisible(bool(m_curve));
}

void EdgePreviewItem::setFamily(Family family)
{
    if (family == m_family)
        return;
    m_family = family;
    update();
}

// The margin is the full pen width, twice what the stroke reaches beyond the curve, which leaves
// room for smoothed edges.
QRectF EdgePreviewItem::boundingRect() const
{
    if (!m_curve)
        return {};
    return m_curve->controlBounds().adjusted(-PREVIEW_WIDTH, -PREVIEW_WIDTH, PREVIEW_WIDTH,
                                             PREVIEW_WIDTH);
}

void EdgePreviewItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_curve)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_sheets) {
        const QRectF box = boundingRect();
        const QPainterPath sheets = m_sheets(box);
        if (!sheets.isEmpty()) {
            // Clips the drawing to the box minus the sheets, so the line disappears where they
            // cover it. The clip is intersected with the painter's own and so never widens it.
            QPainterPath open;
            open.addRect(box);
            painter->setClipPath(open.subtracted(sheets), Qt::IntersectClip);
        }
    }
    QPen pen(tokenColor(ColorToken::StateSelected, m_family), PREVIEW_WIDTH);
    // Square caps would lengthen every dash by its width.
    pen.setCapStyle(Qt::FlatCap);
    // Dash lengths count in pen widths: 5 / 2 and 4 / 2 give dashes of 5 and gaps of 4 board
    // units.
    pen.setDashPattern({5 / PREVIEW_WIDTH, 4 / PREVIEW_WIDTH});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_curve->path());
    painter->restore();
}

} // namespace Kasumiba
