/*
 * Routes the board's connections into curves, hands them to the compositor as tiles and finds the
 * connection under a point. Each record becomes an entry with its curve and padded box, and
 * changes of cards, selection, veil, zoom or hover only mark areas stale there. Drawing a tile has
 * two halves: tileJobs gathers all it needs from the layer, then renderTile works from that job
 * alone, so it can run on another thread. A change of all cards just sets a flag that ensureRouted
 * settles; tileJobs doesn't call it, so it must have run before. A second item shows a dashed
 * preview curve.
 */
#include "app/board/scene/edgelayer.h"

#include "app/board/canvas/canvascorners.h"
#include "app/board/canvas/viewport.h"
#include "app/board/scene/compositor.h"
#include "app/render/connectionpainter.h"
#include "app/style/style.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int TILE = BOARD_TILE;
// Room around a curve's box for casing, arrowheads, marks, handles and the hit path.
constexpr double ENTRY_MARGIN = 20;
// Beyond this many connections changing look at once, every connection's tile is drawn again.
constexpr size_t DIRTY_ONE_BY_ONE = 256;
constexpr double PREVIEW_WIDTH = 2;

// Not atomic, unlike the tile counter below, so routing has to stay on one thread.
quint64 g_routes = 0;
// Counted where the tiles are drawn, on the pool's threads.
std::atomic<quint64> g_tiles = 0;

// Projects p on the line through a and b and clamps the result to the segment. For a (0,0), b
// (10,0) and p (13,4), t is 1.3, clamped to 1, and the distance is that to b, 5. A segment of no
// length takes t as 0 and measures to a.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Measures to a chain of straight pieces along the curve, so the result is approximate. The number
// of pieces grows with the distance between the ends: 300 apart gives 66, and from 2304 on it
// stays at 400. The floor of 16 serves curves whose ends lie close together or meet.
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

} // namespace

// Hover is accepted but no button, so presses go on to the items beneath.
EdgeLayer::EdgeLayer(CardRects cardRects)
    : m_cardRects(std::move(cardRects))
{
    setObjectName(u"edge-layer"_s);
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptHoverEvents(true);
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

void EdgeLayer::setConnections(const RecordList<Connection> &connections)
{
    if (connections.isSameAs(m_connections))
        return;
    m_connections = connections;
    // The index holds positions in the new list. The loop below fills m_entries in that same
    // order, so the positions fit the entries only once it has finished.
    rebuildIndex();
    // Connections that stayed the same record keep their place and pixels.
    std::vector<Entry> previous = std::move(m_entries);
    // Keyed by the record's address, not its id: a connection that arrives as another object with
    // the same id counts as one gone and one new, and both areas are marked.
    QHash<const Connection *, qsizetype> old;
    old.reserve(qsizetype(previous.size()));
    for (size_t i = 0; i < previous.size(); ++i)
        old.insert(previous[i].connection.get(), qsizetype(i));
    m_entries.clear();
    m_entries.reserve(size_t(connections.size()));
    // While everything waits to be routed, new entries stay unrouted here, since ensureRouted will
    // go over the whole list.
    const bool routeNow = !m_allDirty;
    std::vector<bool> kept(previous.size(), false);
    for (const ConnectionRef &c : connections) {
        Entry entry;
        entry.connection = c;
        const auto found = old.constFind(c.get());
        // An old entry is taken over once; a record listed a second time is treated as new.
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
    qsizetype last = -1;
    for (const Entry &e : m_entries) {
        const auto found = old.constFind(e.connection.get());
        if (found == old.cend())
            continue;
        // Old positions must rise along the new list. From A, B, C to A, X, C they read 0, 2 and
        // pass, X being skipped as its own area is marked already; to C, A they read 2, 0, and
        // everything is drawn again.
        if (*found < last) {
            sameOrder = false;
            break;
        }
        last = *found;
    }
    if (!sameOrder)
        dirtyAll();
    if (m_allDirty)
        update();
}

void EdgeLayer::rebuildIndex()
{
    m_byCard.clear();
    m_byId.clear();
    int i = 0;
    for (const ConnectionRef &c : m_connections) {
        m_byCard[c->from].append(i);
        // A connection from a card to itself is listed once, so a change of that card routes it
        // once.
        if (c->to != c->from)
            m_byCard[c->to].append(i);
        // If an id occurs twice, the first connection keeps it.
        if (!m_byId.contains(c->id))
            m_byId.insert(c->id, i);
        ++i;
    }
}

// An end without a rectangle leaves the entry undrawn. Its curve and bounds then keep their
// earlier values, so readers must check drawn before using either.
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

// A connection with both ends in the set is routed twice; the second pass finds the same curve and
// marks nothing more.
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

void EdgeLayer::rerouteEntry(Entry &entry) const
{
    // Routing overwrites the entry in place, so the copy is what still knows the old area. Both
    // areas are needed: the old one to clear the curve from where it was, the new one to show it.
    const Entry before = entry;
    routeEntry(entry);
    if (entry.drawn == before.drawn && (!entry.drawn || entry.curve == before.curve))
        return;
    if (before.drawn)
        dirtyArea(before.bounds);
    if (entry.drawn)
        dirtyArea(entry.bounds);
}

// Nothing is routed or marked yet, so several calls before the next ensureRouted cost one routing.
void EdgeLayer::allCardsChanged()
{
    m_allDirty = true;
    update();
}

// Const because queries call it, yet it changes entries and marks tiles: the first hit test after
// allCardsChanged does the routing for all.
void EdgeLayer::ensureRouted() const
{
    if (!m_allDirty)
        return;
    m_allDirty = false;
    for (Entry &entry : m_entries)
        rerouteEntry(entry);
}

// Routes in a scratch entry from the cards' present rectangles, so the answer is current even
// while the stored entries wait for routing, and those stay untouched.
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
    const QString before = std::exchange(m_selectedConn, connId);
    dirtyConnection(before);
    dirtyConnection(connId);
}

// Compares how each drawn connection looks under the old and the new veil; no veil hides nothing.
// Areas are collected before any is marked, so that the 257th can still turn the whole change into
// one call of dirtyAll.
void EdgeLayer::setVeil(const VeilRef &veil)
{
    if (veil == m_veil)
        return;
    const VeilRef before = std::exchange(m_veil, veil);
    const auto veiled = [](const VeilRef &v, const Connection &c) {
        return v && !v->showsConnection(c);
    };
    // Only the connections that change look are drawn again, unless that is most of them.
    std::vector<QRectF> areas;
    for (const Entry &entry : m_entries) {
        if (entry.drawn && veiled(before, *entry.connection) != veiled(veil, *entry.connection)) {
            areas.push_back(entry.bounds);
            if (areas.size() > DIRTY_ONE_BY_ONE) {
                dirtyAll();
                return;
            }
        }
    }
    for (const QRectF &area : areas)
        dirtyArea(area);
    if (!areas.empty())
        update();
}

void EdgeLayer::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // The zoom goes into every connection's look, so the tiles are stale although the curves stay
    // the same.
    dirtyAll();
}

void EdgeLayer::setFamily(Family family)
{
    if (family == m_family)
        return;
    m_family = family;
    dirtyAll();
}

// The bounds are given from outside, not derived from the entries. They must cover the curves, as
// views don't ask an item about points beyond its bounding rectangle.
void EdgeLayer::setBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        return;
    // Must come before the new value is stored, as the scene still needs the old rectangle to keep
    // its index right.
    prepareGeometryChange();
    m_bounds = bounds;
}

QRectF EdgeLayer::boundingRect() const
{
    return m_bounds;
}

void EdgeLayer::dirtyArea(const QRectF &area) const
{
    if (m_compositor)
        m_compositor->invalidateConnections(area);
}

void EdgeLayer::dirtyAll()
{
    if (m_compositor)
        m_compositor->invalidateAllConnections();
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

// With card A selected, a connection from A to B touches it and one from B to C is dimmed; with no
// card selected neither holds. The fade values are read at this moment, so a look made from them
// is a snapshot.
EdgeState EdgeLayer::stateOf(const Connection &c) const
{
    EdgeState state;
    state.selected = !m_selectedConn.isEmpty() && c.id == m_selectedConn;
    state.touches
        = !m_selectedCard.isEmpty() && (c.from == m_selectedCard || c.to == m_selectedCard);
    state.dimmed = !m_selectedCard.isEmpty() && !state.touches;
    if (m_veil && !m_veil->showsConnection(c))
        state.veil = VEIL_OPACITY;
    if (!m_hoverId.isEmpty() && c.id == m_hoverId)
        state.hover = m_hoverIn.value();
    else if (!m_fadingId.isEmpty() && c.id == m_fadingId)
        state.hover = m_hoverOut.value();
    return state;
}

std::vector<EdgeLayer::TileJob> EdgeLayer::tileJobs(const QList<QPoint> &tiles, double scale,
                                                    QPointF shift, qreal dpr) const
{
    std::vector<TileJob> jobs;
    jobs.reserve(size_t(tiles.size()));
    QHash<QPoint, size_t> index;
    QRect reach;
    for (const QPoint &at : tiles) {
        TileJob job;
        job.at = at;
        job.scale = scale;
        job.shift = shift;
        job.dpr = dpr;
        job.family = m_family;
        // Takes board to tile pixels: at scale 2 and shift 10, board x 100 is device x 210, less
        // the left edge of the tile. The inverse gives the board area the tile shows.
        const QTransform toTile(scale, 0, 0, scale, shift.x() - at.x() * TILE,
                                shift.y() - at.y() * TILE);
        job.area = toTile.inverted().mapRect(QRectF(0, 0, TILE, TILE));
        index.insert(at, jobs.size());
        reach |= QRect(at, at);
        jobs.push_back(std::move(job));
    }
    if (jobs.empty())
        return jobs;
    // One list shared by all jobs, so a curve crossing several tiles is stored once. Jobs refer to
    // it by position, and it stays alive as long as one of them does. As they may be drawn on
    // other threads, it must not change once handed out.
    auto drawn = std::make_shared<std::vector<std::pair<RoutedCurve, EdgeLook>>>();
    // One walk over the connections sorts them into the tiles, in plot order. Tile numbers are
    // kept within the tiles asked for, so that far coordinates never overflow.
    const auto tileOf = [&](double device, int low, int high) {
        // Clamping happens before the conversion to int. The slack of 2 outlasts the growth by 1
        // below: with tiles 0 to 3 asked for, a box far to the left lands on -2, grows to -1 and
        // still falls outside.
        return int(std::clamp(std::floor(device / TILE), double(low - 2), double(high + 2)));
    };
    for (const Entry &entry : m_entries) {
        if (!entry.drawn)
            continue;
        const QRectF device(entry.bounds.topLeft() * scale + shift, entry.bounds.size() * scale);
        const QRect under = QRect(QPoint(tileOf(device.left(), reach.left(), reach.right()),
                                         tileOf(device.top(), reach.top(), reach.bottom())),
                                  QPoint(tileOf(device.right(), reach.left(), reach.right()),
                                         tileOf(device.bottom(), reach.top(), reach.bottom())))
                                .adjusted(-1, -1, 1, 1)
                            & reach;
        if (under.isEmpty())
            continue;
        // The look is worked out when a first tile takes the connection, and later tiles reuse its
        // position in the list.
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
        // Takes the shorter walk. With 6 jobs, a box over 4 by 3 tiles checks the 6 jobs instead
        // of 12 positions, while one over 2 by 2 makes 4 lookups. The product is 64-bit because
        // tiles asked for may lie far apart.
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
    for (TileJob &job : jobs)
        job.drawn = drawn;
    return jobs;
}

QImage EdgeLayer::renderTile(const TileJob &job)
{
    if (job.connections.empty())
        return {}; // an empty tile costs nothing to keep or draw
    ++g_tiles;
    QImage image(TILE, TILE, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(QTransform(job.scale, 0, 0, job.scale, job.shift.x() - job.at.x() * TILE,
                              job.shift.y() - job.at.y() * TILE));
    // A box can meet the tile while its curve misses it; if nothing was painted, the tile becomes
    // a null image like an empty one.
    bool any = false;
    for (const int at : job.connections) {
        const auto &[curve, look] = (*job.drawn)[size_t(at)];
        any |= paintConnection(p, curve, look, job.family, &job.area);
    }
    p.end();
    // Set after painting: on an image that already had a ratio of 2, the painter would scale
    // everything by 2 again.
    image.setDevicePixelRatio(job.dpr);
    return any ? image : QImage();
}

// Counts boxes, not curves, as they were last routed.
int EdgeLayer::connectionsIn(const QRectF &area) const
{
    int n = 0;
    for (const Entry &entry : m_entries) {
        if (entry.drawn && entry.bounds.intersects(area))
            ++n;
    }
    return n;
}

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

void EdgeLayer::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The compositor draws the connections, from the tiles this draws for it, or directly
    // (paintDirect) when a paint is no view of the board.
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
    ensureRouted();
    const double reach = EDGE_HIT_WIDTH / 2;
    for (const Entry &entry : m_entries) {
        // Compares boxes only, so a larger area can meet the layer without touching a curve.
        if (entry.drawn && entry.bounds.intersects(area.adjusted(-reach, -reach, reach, reach)))
            return true;
    }
    return false;
}

QString EdgeLayer::connectionAt(QPointF point) const
{
    ensureRouted();
    const double reach = EDGE_HIT_WIDTH / 2;
    // Later entries are painted over earlier ones, so walking backwards finds the topmost. The box
    // test spares most distance measuring, and relies on ENTRY_MARGIN being no less than reach.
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

void EdgeLayer::setHover(const QString &connId)
{
    if (connId == m_hoverId)
        return;
    // The connection still fading out loses its place to the one just left, so it is marked while
    // its id is known.
    dirtyConnection(m_fadingId);
    m_fadingId = std::exchange(m_hoverId, connId);
    // The fade out starts where the fade in had got to: a connection left at 0.4 goes from 0.4 to
    // 0 without a jump, while the new one starts at 0. The callbacks look up the ids when they
    // run.
    m_hoverOut.jump(m_hoverIn.value());
    m_hoverIn.jump(0);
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

// Takes neither presses nor hover, so the items beneath the preview still get them.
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

QRectF EdgePreviewItem::boundingRect() const
{
    if (!m_curve)
        return {};
    // A centred pen 2 wide reaches 1 past the curve, so this leaves 1 to spare for antialiasing.
    return m_curve->controlBounds().adjusted(-PREVIEW_WIDTH, -PREVIEW_WIDTH, PREVIEW_WIDTH,
                                             PREVIEW_WIDTH);
}

void EdgePreviewItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_curve)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Cuts the sheets out of the box and clips to what is left, so the dashes show only beside
    // them. The path must be in this item's coordinates, like the box it is asked for.
    if (m_sheets) {
        const QRectF box = boundingRect();
        const QPainterPath sheets = m_sheets(box);
        if (!sheets.isEmpty()) {
            QPainterPath open;
            open.addRect(box);
            painter->setClipPath(open.subtracted(sheets), Qt::IntersectClip);
        }
    }
    QPen pen(tokenColor(ColorToken::StateSelected, m_family), PREVIEW_WIDTH);
    // Square caps would lengthen every dash by its width.
    pen.setCapStyle(Qt::FlatCap);
    // Dash lengths count in pen widths: 2.5 and 2 at a width of 2 give dashes of 5 and gaps of 4.
    pen.setDashPattern({5 / PREVIEW_WIDTH, 4 / PREVIEW_WIDTH});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_curve->path());
    painter->restore();
}

} // namespace Kasumiba
