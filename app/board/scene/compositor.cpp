#include "app/board/scene/compositor.h"

#include "app/board/canvas/viewport.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/cardlayer.h"
#include "app/board/scene/edgelayer.h"
#include "app/platform/poolwork.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QSemaphore>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace Kasumiba {

namespace {

constexpr int TILE = BOARD_TILE;
// Connection tiles kept beyond those in view, so that panning back and forth does not draw
// them again, this many rings of them.
constexpr int EDGE_TILE_KEEP = 2;
constexpr int MAX_TILES_AHEAD = 8;
// Connection tiles the view waits for go before any other work of the board's pool.
constexpr int WAITED_PRIORITY = 10;
// Connection tiles of a new grid after a zoom, which the view does not wait for, go last.
constexpr int REGRID_PRIORITY = -1;
// How many connections a frame may draw again in stale tiles before it stops waiting for them.
constexpr int SYNC_BUDGET = 1500;
// A frame composes the ring of tiles around the view for at most this long.
constexpr qint64 AHEAD_BUDGET_NS = 1'000'000;
// After a zoom, a frame composes the view's new tiles whose cards have arrived for at most this
// long; the tiles drawn before stand in for the others.
constexpr qint64 REFINE_BUDGET_NS = 6'000'000;
// A card's rendering reaches this far past its bounds (its corner one pixel out, two more
// pixels of size), in device pixels.
constexpr double RENDER_SLACK = 3;
// In a tile with more cards than this, a card on the very same rectangle as one above it is
// left out: the one above hides it, and cards stacked by the thousand (a file without
// positions) would otherwise each be rendered for every tile.
constexpr size_t CROWDED_TILE = 24;
// And however they lie, a tile shows at most this many cards, the topmost ones.
constexpr size_t CARDS_PER_TILE = 256;
// What the cards' renderings may hold together: this many views' pixels, and at least the floor.
constexpr qint64 CARD_IMAGE_VIEWS = 3;
constexpr qint64 CARD_IMAGE_FLOOR = qint64(16) << 20;

// The cards of a tile that can show, in plot order.
std::vector<CardItem *> uncovered(const std::vector<CardItem *> &cards)
{
    if (cards.size() <= CROWDED_TILE)
        return cards;
    std::vector<CardItem *> kept;
    std::set<std::array<double, 4>> taken;
    for (auto it = cards.rbegin(); it != cards.rend() && kept.size() < CARDS_PER_TILE; ++it) {
        const QRectF r = (*it)->boardBounds();
        if (taken.insert({r.x(), r.y(), r.width(), r.height()}).second)
            kept.push_back(*it);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace

QThreadPool &boardPool()
{
    static QThreadPool pool;
    static const bool added = (addWorkerPool(&pool), true);
    Q_UNUSED(added);
    return pool;
}

BoardCompositor::BoardCompositor(BoardScene &scene)
    : m_scene(scene)
{}

BoardCompositor::~BoardCompositor()
{
    m_lifetime.end();
}

void BoardCompositor::setLayers(CardLayer *cards, EdgeLayer *edges)
{
    m_cards = cards;
    m_edges = edges;
}

QRect BoardCompositor::tilesUnder(const QRectF &area, double scale, QPointF shift)
{
    // Nothing is drawn beyond the reach, and tile numbers past it would overflow.
    const QRectF board = clampedToReach(area);
    if (board.isEmpty())
        return {};
    const QRectF device(board.topLeft() * scale + shift, board.size() * scale);
    const QRectF wide = device.adjusted(-RENDER_SLACK, -RENDER_SLACK, RENDER_SLACK, RENDER_SLACK);
    return QRect(
        QPoint(int(std::floor(wide.left() / TILE)), int(std::floor(wide.top() / TILE))),
        QPoint(int(std::floor(wide.right() / TILE)), int(std::floor(wide.bottom() / TILE))));
}

BoardCompositor::CacheLimits BoardCompositor::limitsFor(const QRect &viewTiles, QSize deviceSize)
{
    CacheLimits limits;
    // The view, the ring composed ahead and one more kept for a pan back.
    const qsizetype around = qsizetype(viewTiles.width() + 4) * (viewTiles.height() + 4);
    limits.tiles = around;
    limits.edgeTiles = qsizetype(viewTiles.width() + 2 * EDGE_TILE_KEEP)
                       * (viewTiles.height() + 2 * EDGE_TILE_KEEP);
    limits.cardImageBytes = std::max(CARD_IMAGE_FLOOR, CARD_IMAGE_VIEWS * 4 * deviceSize.width()
                                                           * deviceSize.height());
    return limits;
}

void BoardCompositor::invalidate(const QRectF &board, const CardItem *card)
{
    if (!card || card->card()->id != m_untiled)
        dropTiles(board);
    if (m_cards)
        m_cards->update(board);
}

void BoardCompositor::invalidateAll()
{
    m_tiles.clear();
    m_standIn.reset();
    m_fresh = true;
    if (m_cards)
        m_cards->update();
}

void BoardCompositor::invalidateConnections(const QRectF &area)
{
    // Nothing is drawn beyond the reach, and tile numbers past it would overflow.
    const QRectF board = clampedToReach(area);
    if (board.isEmpty())
        return;
    if (m_tileScale > 0 && (!m_edgeTiles.isEmpty() || !m_pending.isEmpty())) {
        const QRectF device(board.topLeft() * m_tileScale + m_tileShift,
                            board.size() * m_tileScale);
        const QRect range(
            QPoint(int(std::floor(device.left() / TILE)), int(std::floor(device.top() / TILE))),
            QPoint(int(std::floor(device.right() / TILE)),
                   int(std::floor(device.bottom() / TILE))));
        // Tiles keep showing what they showed until they are drawn again; a tile being drawn
        // with what was there before is not wanted any more.
        for (auto it = m_edgeTiles.begin(); it != m_edgeTiles.end(); ++it) {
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
    redrawConnections(board);
}

void BoardCompositor::invalidateAllConnections()
{
    for (EdgeTile &tile : m_edgeTiles)
        tile.stale = true;
    m_pending.clear();
}

void BoardCompositor::cardRendered(const CardItem *card)
{
    // The tiles waiting for it are composed, or the selected card is drawn, in the next frame.
    if (m_cards)
        m_cards->update(card->boardBounds());
}

void BoardCompositor::trimCardImages(quint64 frame)
{
    const qint64 limit = m_limits.cardImageBytes;
    if (m_cardImageBytes <= limit)
        return;
    qint64 bytes = m_cardImageBytes;
    // The longest undrawn go first; those of this frame stay.
    std::vector<CardItem *> kept;
    for (CardItem *item : m_scene.cardsInOrder()) {
        if (item->renderedBytes() > 0 && item->lastDrawn() != frame)
            kept.push_back(item);
    }
    std::sort(kept.begin(), kept.end(),
              [](const CardItem *a, const CardItem *b) { return a->lastDrawn() < b->lastDrawn(); });
    for (CardItem *item : kept) {
        if (bytes <= limit * 3 / 4)
            break;
        bytes -= item->renderedBytes();
        item->dropRendering();
    }
}

void BoardCompositor::keepStandIn()
{
    // The first stand-in stays while the view's tiles of later grids are still being composed:
    // it is the last whole picture.
    if (!m_standIn && !m_fresh && m_tileScale > 0 && !m_tiles.isEmpty())
        m_standIn = StandIn{std::move(m_tiles), m_tileScale, m_tileShift};
    m_tiles.clear();
}

void BoardCompositor::setGrid(const TileGrid &grid)
{
    if (grid.scale == m_tileScale && grid.shift == m_tileShift && grid.dpr == m_tileDpr)
        return;
    const bool sameRatio = grid.dpr == m_tileDpr;
    // After a zoom what was composed before stands in until the view's new tiles come; the
    // connections' tiles of the new grid are then drawn without the view waiting for them.
    m_regridding = !m_fresh && m_tileScale > 0 && sameRatio;
    if (sameRatio)
        keepStandIn();
    else
        m_standIn.reset();
    m_tiles.clear();
    m_edgeTiles.clear();
    m_pending.clear();
    m_tileScale = grid.scale;
    m_tileShift = grid.shift;
    m_tileDpr = grid.dpr;
}

void BoardCompositor::paintStandIn(QPainter &painter, const QList<QRectF> &holes, double scale,
                                   QPointF origin) const
{
    const StandIn &old = *m_standIn;
    const double k = scale / old.scale;
    painter.save();
    // Drawn without antialiasing: its soft edges would make three spans of every row.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (auto it = old.tiles.cbegin(); it != old.tiles.cend(); ++it) {
        if (it->isNull())
            continue;
        const QPointF corner = origin + (QPointF(it.key() * TILE) - old.shift) * k;
        const QRectF target(corner / m_tileDpr, QSizeF(TILE, TILE) * k / m_tileDpr);
        for (const QRectF &hole : holes) {
            const QRectF part = target & hole;
            if (!part.isEmpty())
                drawScaledInBands(painter, target, *it, part, m_tileDpr);
        }
    }
    painter.restore();
}

void BoardCompositor::dropTiles(const QRectF &board)
{
    if (m_tileScale <= 0 || m_tiles.isEmpty() || board.isEmpty())
        return;
    const QRect under = tilesUnder(board, m_tileScale, m_tileShift);
    if (qint64(under.width()) * under.height() > m_tiles.size()) {
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (under.contains(it.key()))
                it = m_tiles.erase(it);
            else
                ++it;
        }
        return;
    }
    for (int j = under.top(); j <= under.bottom(); ++j) {
        for (int i = under.left(); i <= under.right(); ++i)
            m_tiles.remove(QPoint(i, j));
    }
}

bool BoardCompositor::composeTiles(const QList<QPoint> &tiles, quint64 frame,
                                   const Deadline &deadline, bool whenReady)
{
    if (tiles.isEmpty())
        return false;
    const QSet<QPoint> wanted(tiles.cbegin(), tiles.cend());
    QSet<QPoint> waiting;
    if (whenReady && m_edges) {
        for (const QPoint &at : tiles) {
            if (!connectionsReady(at))
                waiting.insert(at);
        }
    }
    QHash<QPoint, std::vector<CardItem *>> cards;
    QRect reach(tiles.first(), tiles.first());
    for (const QPoint &at : tiles)
        reach |= QRect(at, at);
    // The cards near the tiles are sorted into them, in plot order; when the tiles hold much
    // of the plot, a walk over every card is cheaper.
    const double slack = (RENDER_SLACK + 1) / m_tileScale;
    const QRectF area = QRectF((QPointF(reach.topLeft() * TILE) - m_tileShift) / m_tileScale,
                               QSizeF(reach.size() * TILE) / m_tileScale)
                            .adjusted(-slack, -slack, slack, slack);
    const std::optional<std::vector<CardItem *>> near
        = m_index.cardsIn(area, qsizetype(m_scene.cardsInOrder().size()));
    for (CardItem *item : near ? *near : m_scene.cardsInOrder()) {
        if (!item->isVisible() || item->card()->id == m_untiled)
            continue;
        const QRect under = tilesUnder(item->boardBounds(), m_tileScale, m_tileShift) & reach;
        if (under.isEmpty())
            continue;
        for (int j = under.top(); j <= under.bottom(); ++j) {
            for (int i = under.left(); i <= under.right(); ++i) {
                if (wanted.contains(QPoint(i, j)))
                    cards[QPoint(i, j)].push_back(item);
            }
        }
    }
    // Only the cards a tile shows are rendered; a tile whose renderings are being made
    // elsewhere waits for them.
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        it.value() = uncovered(it.value());
        if (whenReady && !m_cards->requestRenderings(it.value(), m_tileScale, m_tileDpr))
            waiting.insert(it.key());
    }
    const CardLayer::Grid grid{m_tileScale, m_tileShift, m_tileDpr};
    for (const QPoint &at : tiles) {
        if (waiting.contains(at))
            continue;
        if (deadline && deadline())
            return true;
        const auto found = cards.constFind(at);
        m_tiles.insert(at, m_cards->composeTile(at, grid, found == cards.cend() ? nullptr : &*found,
                                                connectionTile(at), frame));
    }
    return false;
}

void BoardCompositor::paint(QPainter &painter, const QStyleOptionGraphicsItem &option,
                            QWidget *widget)
{
    if (!m_cards)
        return;
    if (m_edges)
        m_edges->prepare();
    const QTransform t = painter.worldTransform();
    if (!paintsTiles(t, widget)) {
        // Not a view of the board (a print, a rotated grab): every layer drawn as it is.
        m_cards->paintDirect(painter, option.exposedRect);
        return;
    }
    const TileGrid grid = tileGridOf(painter, option.exposedRect, *widget);
    const qreal dpr = grid.dpr;
    const double scale = grid.scale;
    const QPointF origin = grid.origin;
    const QPointF base = grid.base;
    setGrid(grid);
    const QRect shown = grid.shown;
    // While a stand-in shows, the whole view's tiles are composed as they become ready, also
    // those outside the area being painted.
    const QRect view
        = shown.isEmpty()
              ? QRect()
              : tileGridOf(painter, t.inverted().mapRect(QRectF(widget->rect())), *widget).shown;
    if (!view.isEmpty())
        m_limits = limitsFor(view, widget->size() * dpr);
    if (m_edges && !shown.isEmpty())
        prepareConnections(grid, view);
    const quint64 frame = nextCardFrame();
    m_fresh = false;
    // The selected card leaves the tiles and the one before it comes back.
    CardItem *selected = m_scene.selectedCardItem();
    const QString selectedId = selected ? selected->card()->id : QString();
    if (selectedId != m_untiled) {
        if (CardItem *before = m_scene.cardItem(m_untiled))
            dropTiles(before->boardBounds());
        if (selected)
            dropTiles(selected->boardBounds());
        m_untiled = selectedId;
    }
    if (shown.isEmpty())
        return;

    const QRect work = m_standIn ? view : shown;
    QList<QPoint> missing;
    for (int j = work.top(); j <= work.bottom(); ++j) {
        for (int i = work.left(); i <= work.right(); ++i) {
            if (!m_tiles.contains(QPoint(i, j)))
                missing.append(QPoint(i, j));
        }
    }
    bool again = false;
    if (m_standIn) {
        const qsizetype before = m_tiles.size();
        QElapsedTimer clock;
        clock.start();
        again = composeTiles(
            missing, frame, [&clock] { return clock.nsecsElapsed() > REFINE_BUDGET_NS; }, true);
        bool whole = true;
        bool outside = false;
        for (const QPoint &at : std::as_const(missing)) {
            if (!m_tiles.contains(at))
                whole = false;
            else if (!shown.contains(at))
                outside = true;
        }
        // Tiles composed beyond the painted area are shown by another frame.
        again = again || (outside && m_tiles.size() > before);
        if (whole)
            m_standIn.reset();
    } else {
        composeTiles(missing, frame);
    }

    const CanvasCorners &corners = CanvasCorners::of(widget->size(), dpr);
    painter.save();
    painter.setWorldTransform(QTransform());
    if (m_standIn) {
        QList<QRectF> holes;
        for (int j = shown.top(); j <= shown.bottom(); ++j) {
            for (int i = shown.left(); i <= shown.right(); ++i) {
                if (!m_tiles.contains(QPoint(i, j))) {
                    const QRectF device(base + QPointF(i * TILE, j * TILE), QSizeF(TILE, TILE));
                    holes += outsideCorners(QRectF(device.topLeft() / dpr, device.size() / dpr),
                                            widget->size());
                }
            }
        }
        if (!holes.isEmpty())
            paintStandIn(painter, holes, scale, origin);
    }
    for (int j = shown.top(); j <= shown.bottom(); ++j) {
        for (int i = shown.left(); i <= shown.right(); ++i) {
            const auto found = m_tiles.constFind(QPoint(i, j));
            if (found == m_tiles.cend())
                continue;
            const QImage &image = *found;
            if (!image.isNull())
                corners.draw(painter, QPoint(int(base.x()) + i * TILE, int(base.y()) + j * TILE),
                             image);
        }
    }
    if (selected && selected->isVisible() && selected->boardBounds().intersects(option.exposedRect))
        m_cards->paintSelected(painter, *selected, t, grid, corners, *widget, frame);
    painter.restore();
    if (again)
        m_cards->update();

    // The ring of tiles around the view is composed ahead within a budget, so that a pan does
    // not meet a whole row of new cards at once; after a zoom, once the view is whole again.
    const QRect ring = shown.adjusted(-1, -1, 1, 1);
    QList<QPoint> ahead;
    for (int j = ring.top(); j <= ring.bottom(); ++j) {
        for (int i = ring.left(); i <= ring.right(); ++i) {
            const QPoint at(i, j);
            // Composed once its connections are there, not twice.
            if (!shown.contains(at) && !m_tiles.contains(at) && (!m_edges || connectionsReady(at)))
                ahead.append(at);
        }
    }
    if (!ahead.isEmpty() && !m_standIn) {
        QElapsedTimer clock;
        clock.start();
        // Rendered, not drawn: the cards count as seen a frame ago, so that they go first when
        // memory runs short.
        composeTiles(ahead, frame - 1, [&clock] { return clock.nsecsElapsed() > AHEAD_BUDGET_NS; });
    }
    if (m_tiles.size() > m_limits.tiles) {
        const QRect keep = ring.adjusted(-1, -1, 1, 1);
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (!keep.contains(it.key()))
                it = m_tiles.erase(it);
            else
                ++it;
        }
    }
    trimCardImages(frame);
}

void BoardCompositor::prepareConnections(const TileGrid &grid, const QRect &view)
{
    const QRect shown = grid.shown;
    // Missing tiles are drawn now; stale ones too while that stays cheap, the others are drawn
    // without waiting and shown as they were until then.
    QList<QPoint> now;
    QList<QPoint> later;
    int budget = SYNC_BUDGET;
    for (int j = shown.top(); j <= shown.bottom(); ++j) {
        for (int i = shown.left(); i <= shown.right(); ++i) {
            const QPoint at(i, j);
            const auto found = m_edgeTiles.constFind(at);
            if (found == m_edgeTiles.cend()) {
                if (!m_regridding)
                    now.append(at);
            } else if (found->stale && !m_pending.contains(at)) {
                const int cost = m_edges->connectionsIn(tileArea(at));
                if (cost <= budget) {
                    budget -= cost;
                    now.append(at);
                } else {
                    later.append(at);
                }
            }
        }
    }
    renderConnections(now);
    requestConnections(later, MAX_TILES_AHEAD);
    if (m_regridding) {
        // Every tile of the view at once, whatever part of it is being painted.
        QList<QPoint> missing;
        for (int j = view.top(); j <= view.bottom(); ++j) {
            for (int i = view.left(); i <= view.right(); ++i) {
                if (!m_edgeTiles.contains(QPoint(i, j)))
                    missing.append(QPoint(i, j));
            }
        }
        requestConnections(missing, std::numeric_limits<int>::max(), REGRID_PRIORITY);
        if (missing.isEmpty())
            m_regridding = false;
    }
    m_edgeKeep = shown;
    trimConnections(shown);
    // The ring of tiles around the view, drawn ahead so that a pan finds them ready.
    QList<QPoint> ahead;
    const QRect ring = shown.adjusted(-1, -1, 1, 1);
    for (int j = ring.top(); j <= ring.bottom(); ++j) {
        for (int i = ring.left(); i <= ring.right(); ++i) {
            const QPoint at(i, j);
            if (shown.contains(at))
                continue;
            const auto found = m_edgeTiles.constFind(at);
            if (found == m_edgeTiles.cend() || found->stale)
                ahead.append(at);
        }
    }
    requestConnections(ahead, MAX_TILES_AHEAD);
}

bool BoardCompositor::connectionsReady(QPoint tile) const
{
    const auto found = m_edgeTiles.constFind(tile);
    return found != m_edgeTiles.cend() && !found->stale && !m_pending.contains(tile);
}

void BoardCompositor::renderConnections(const QList<QPoint> &tiles)
{
    if (tiles.isEmpty())
        return;
    std::vector<EdgeLayer::TileJob> jobs
        = m_edges->tileJobs(tiles, m_tileScale, m_tileShift, m_tileDpr);
    std::vector<QImage> images(jobs.size());
    // Drawn on the pool's threads even when only one is wanted, where the connections are
    // drawn without the interface thread's other work.
    QSemaphore done;
    int started = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].connections.empty())
            continue;
        ++started;
        boardPool().start(
            [&jobs, &images, &done, i] {
                images[i] = EdgeLayer::renderTile(jobs[i]);
                done.release();
            },
            WAITED_PRIORITY);
    }
    done.acquire(started);
    for (size_t i = 0; i < jobs.size(); ++i) {
        m_pending.remove(jobs[i].at);
        setConnectionTile(jobs[i].at, images[i]);
    }
}

void BoardCompositor::requestConnections(const QList<QPoint> &tiles, int limit, int priority)
{
    if (m_inFlight >= limit)
        return;
    QList<QPoint> wanted;
    for (const QPoint &at : tiles) {
        if (!m_pending.contains(at))
            wanted.append(at);
    }
    for (EdgeLayer::TileJob &made :
         m_edges->tileJobs(wanted, m_tileScale, m_tileShift, m_tileDpr)) {
        const QPoint at = made.at;
        // Tiles with nothing to draw are done at once and count against no limit.
        if (made.connections.empty()) {
            setConnectionTile(at, QImage());
            redrawConnections(tileArea(at));
            continue;
        }
        if (m_inFlight >= limit)
            continue;
        auto job = std::make_shared<const EdgeLayer::TileJob>(std::move(made));
        const quint64 serial = ++m_jobs;
        m_pending.insert(at, serial);
        ++m_inFlight;
        runOnPool(
            boardPool(), m_lifetime.watch(), [job] { return EdgeLayer::renderTile(*job); },
            [this, at, serial](QImage image) {
                --m_inFlight;
                const auto pending = m_pending.constFind(at);
                // Changed meanwhile: the tile is drawn afresh when it is needed.
                if (pending == m_pending.cend() || *pending != serial)
                    return;
                m_pending.erase(pending);
                setConnectionTile(at, image);
                redrawConnections(tileArea(at));
            },
            priority);
    }
}

void BoardCompositor::setConnectionTile(QPoint at, const QImage &image)
{
    m_edgeTiles.insert(at, EdgeTile{image, false});
    // The composed tile there shows the connections as they were.
    m_tiles.remove(at);
    // Tiles drawn ahead arrive between frames: the limit holds then as well.
    if (!m_edgeKeep.isEmpty())
        trimConnections(m_edgeKeep);
}

void BoardCompositor::trimConnections(const QRect &keep)
{
    if (m_edgeTiles.size() <= m_limits.edgeTiles)
        return;
    const QRect wide
        = keep.adjusted(-EDGE_TILE_KEEP, -EDGE_TILE_KEEP, EDGE_TILE_KEEP, EDGE_TILE_KEEP);
    for (auto it = m_edgeTiles.begin(); it != m_edgeTiles.end();) {
        if (wide.contains(it.key())) {
            ++it;
            continue;
        }
        m_tiles.remove(it.key());
        it = m_edgeTiles.erase(it);
    }
}

void BoardCompositor::redrawConnections(const QRectF &board)
{
    // Through the edge layer: an update of the card layer costs a look at each of its thousands
    // of children, and a plot's connections ask for one each.
    if (m_edges)
        m_edges->update(board);
    else if (m_cards)
        m_cards->update(board);
}

QRectF BoardCompositor::tileArea(QPoint at) const
{
    return QRectF((QPointF(at.x() * TILE, at.y() * TILE) - m_tileShift) / m_tileScale,
                  QSizeF(TILE, TILE) / m_tileScale);
}

} // namespace Kasumiba
