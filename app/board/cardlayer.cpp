#include "app/board/cardlayer.h"

#include "app/board/boardscene.h"
#include "app/board/canvascorners.h"
#include "app/board/carditem.h"
#include "app/board/edgelayer.h"
#include "app/board/laneitem.h"
#include "app/board/placeholderitem.h"
#include "app/style/tokens.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace Kasumiba {

namespace {

constexpr int TILE = BOARD_TILE;
// Tiles beyond the view are kept up to this many, the farthest dropped first.
constexpr int TILE_LIMIT = 96;
// A frame composes the ring of tiles around the view for at most this long.
constexpr qint64 AHEAD_BUDGET_NS = 1'000'000;
// After a zoom, a frame composes the view's new tiles whose cards have arrived for at most this
// long; the tiles drawn before stand in for the others.
constexpr qint64 REFINE_BUDGET_NS = 6'000'000;
// A card's rendering reaches this far past its bounds (its corner one pixel out, two more
// pixels of size), in device pixels.
constexpr double RENDER_SLACK = 3;

// A card larger than this in device pixels on either axis is drawn straight into each tile
// it covers instead of being rendered whole first.
constexpr double RENDER_LIMIT_PX = 4096;
// In a tile with more cards than this, a card on the very same rectangle as one above it is
// left out: the one above hides it, and cards stacked by the thousand (a file without
// positions) would otherwise each be rendered for every tile.
constexpr size_t CROWDED_TILE = 24;
// And however they lie, a tile shows at most this many cards, the topmost ones.
constexpr size_t CARDS_PER_TILE = 256;

quint64 g_tiles = 0;

// Draws the `part` of `target` that an image scaled onto all of `target` covers. Qt 6.4 hands the
// rows of a scaled drawing of more than about 96 rows to the shared pool and waits for them,
// which behind the renderings being made there holds up the frame: the part is drawn in bands
// that it draws in place.
constexpr int BAND_ROWS = 64;

void drawScaled(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &part,
                qreal dpr)
{
    const double sx = image.width() / target.width();
    const double sy = image.height() / target.height();
    const double band = BAND_ROWS / dpr;
    for (double y = part.top(); y < part.bottom(); y += band) {
        const QRectF strip(part.left(), y, part.width(), std::min(band, part.bottom() - y));
        const QRectF source((strip.left() - target.left()) * sx, (strip.top() - target.top()) * sy,
                            strip.width() * sx, strip.height() * sy);
        painter.drawImage(strip, image, source);
    }
}

// The parts of a rectangle of the canvas that lie outside the squares of its rounded corners,
// which a stand-in leaves out rather than clipping them round: a clip path would hand the rows
// to the shared pool as well.
QList<QRectF> outsideCorners(const QRectF &rect, QSizeF canvas)
{
    const double c = R_TRAY + 1;
    const double w = canvas.width();
    const double h = canvas.height();
    QList<QRectF> parts;
    for (const QRectF &band :
         {QRectF(c, 0, w - 2 * c, c), QRectF(0, c, w, h - 2 * c), QRectF(c, h - c, w - 2 * c, c)}) {
        const QRectF part = rect & band;
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts;
}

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

bool rendersWhole(const CardItem &item, double scale)
{
    const QRectF box = item.boundingRect();
    return box.width() * scale <= RENDER_LIMIT_PX && box.height() * scale <= RENDER_LIMIT_PX;
}

} // namespace

CardLayer::CardLayer(BoardScene &scene, EdgeLayer *edges)
    : m_scene(scene)
    , m_edges(edges)
{
    if (m_edges) {
        m_edges->setTileListener([this](std::optional<QPoint> tile) {
            if (!tile)
                keepStandIn();
            else
                m_tiles.remove(*tile);
        });
    }
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

quint64 CardLayer::tileCount()
{
    return g_tiles;
}

void CardLayer::setBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        return;
    prepareGeometryChange();
    m_bounds = bounds;
}

void CardLayer::cardArea(const CardItem *card, const QRectF &area)
{
    if (!card || card->card()->id != m_untiled)
        dropTiles(area);
    update(area);
}

void CardLayer::allCards()
{
    m_tiles.clear();
    m_standIn.reset();
    m_fresh = true;
    if (m_edges)
        m_edges->setDeferredRegrid(false);
    update();
}

void CardLayer::cardRendered(const CardItem *card)
{
    // The tiles waiting for it are composed, or the selected card is drawn, in the next frame.
    update(card->boardBounds());
}

void CardLayer::keepStandIn()
{
    // The first stand-in stays while the view's tiles of later grids are still being composed:
    // it is the last whole picture.
    if (!m_standIn && !m_fresh && m_tileScale > 0 && !m_tiles.isEmpty())
        m_standIn = StandIn{std::move(m_tiles), m_tileScale, m_tileShift};
    m_tiles.clear();
}

void CardLayer::paintStandIn(QPainter &painter, const QList<QRectF> &holes, double scale,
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
                drawScaled(painter, target, *it, part, m_tileDpr);
        }
    }
    painter.restore();
}

QRect CardLayer::tilesUnder(const QRectF &area) const
{
    // Nothing is drawn beyond the reach, and tile numbers past it would overflow.
    const QRectF board = clampedToReach(area);
    if (board.isEmpty())
        return {};
    const QRectF device(board.topLeft() * m_tileScale + m_tileShift, board.size() * m_tileScale);
    const QRectF wide = device.adjusted(-RENDER_SLACK, -RENDER_SLACK, RENDER_SLACK, RENDER_SLACK);
    return QRect(
        QPoint(int(std::floor(wide.left() / TILE)), int(std::floor(wide.top() / TILE))),
        QPoint(int(std::floor(wide.right() / TILE)), int(std::floor(wide.bottom() / TILE))));
}

void CardLayer::dropTiles(const QRectF &board)
{
    if (m_tileScale <= 0 || m_tiles.isEmpty() || board.isEmpty())
        return;
    const QRect under = tilesUnder(board);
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

bool CardLayer::composeTiles(const QList<QPoint> &tiles, quint64 frame, const Deadline &deadline,
                             bool whenReady)
{
    if (tiles.isEmpty())
        return false;
    const QSet<QPoint> wanted(tiles.cbegin(), tiles.cend());
    QSet<QPoint> waiting;
    if (whenReady && m_edges) {
        for (const QPoint &at : tiles) {
            if (!m_edges->tileReady(at))
                waiting.insert(at);
        }
    }
    QHash<QPoint, std::vector<CardItem *>> cards;
    QRect reach(tiles.first(), tiles.first());
    for (const QPoint &at : tiles)
        reach |= QRect(at, at);
    // One walk over the cards sorts them into the tiles, in plot order.
    for (CardItem *item : m_scene.cardsInOrder()) {
        if (!item->isVisible() || item->card()->id == m_untiled)
            continue;
        const QRect under = tilesUnder(item->boardBounds()) & reach;
        if (under.isEmpty())
            continue;
        for (int j = under.top(); j <= under.bottom(); ++j) {
            for (int i = under.left(); i <= under.right(); ++i) {
                if (wanted.contains(QPoint(i, j)))
                    cards[QPoint(i, j)].push_back(item);
            }
        }
    }
    // Only the cards a tile shows are rendered. A card that changed is drawn here and now, and
    // one too large to render whole is painted into the tile; the others are drawn elsewhere.
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        it.value() = uncovered(it.value());
        if (!whenReady)
            continue;
        for (CardItem *item : it.value()) {
            if (item->isRenderedAt(m_tileScale) || item->hasChanged()
                || !rendersWhole(*item, m_tileScale))
                continue;
            waiting.insert(it.key());
            item->requestRendering(m_tileScale, m_tileDpr);
        }
    }
    const QStyleOptionGraphicsItem option;
    for (const QPoint &at : tiles) {
        if (waiting.contains(at))
            continue;
        if (deadline && deadline())
            return true;
        ++g_tiles;
        const QPoint origin(at.x() * TILE, at.y() * TILE);
        const QTransform toTile(m_tileScale, 0, 0, m_tileScale, m_tileShift.x() - origin.x(),
                                m_tileShift.y() - origin.y());
        const QRectF area = toTile.inverted().mapRect(QRectF(0, 0, TILE, TILE));
        std::vector<QGraphicsItem *> lanes;
        for (LaneItem *lane : m_scene.lanesInOrder()) {
            if (lane->isVisible() && lane->sceneBoundingRect().intersects(area))
                lanes.push_back(lane);
        }
        std::vector<QGraphicsItem *> placeholders;
        for (PlaceholderItem *placeholder : m_scene.placeholders()) {
            if (placeholder->isVisible() && placeholder->sceneBoundingRect().intersects(area))
                placeholders.push_back(placeholder);
        }
        const auto found = cards.constFind(at);
        const QImage edges = m_edges ? m_edges->tileImage(at) : QImage();
        if (found == cards.cend() && lanes.empty() && placeholders.empty()) {
            // The connections' tile alone, shared as it is.
            m_tiles.insert(at, edges);
            continue;
        }
        QImage image(TILE, TILE, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            // Back to front: lanes, connections, placeholders, cards.
            const auto paintItems = [&](const std::vector<QGraphicsItem *> &items) {
                for (QGraphicsItem *item : items) {
                    p.save();
                    p.setTransform(QTransform::fromTranslate(item->x(), item->y()) * toTile);
                    item->paint(&p, &option, nullptr);
                    p.restore();
                }
            };
            paintItems(lanes);
            if (!edges.isNull())
                p.drawImage(QRect(0, 0, TILE, TILE), edges, edges.rect());
            paintItems(placeholders);
            if (found == cards.cend()) {
                p.end();
                image.setDevicePixelRatio(m_tileDpr);
                m_tiles.insert(at, std::move(image));
                continue;
            }
            for (CardItem *item : *found) {
                if (!rendersWhole(*item, m_tileScale)) {
                    p.save();
                    p.setTransform(QTransform::fromTranslate(item->x(), item->y()) * toTile);
                    item->paintContent(p);
                    p.restore();
                    continue;
                }
                QPoint offset;
                const QImage &card = item->renderedAt(m_tileScale, m_tileDpr, frame, offset);
                // Placed on whole device pixels, as the rendering was drawn for.
                const QPointF device = item->pos() * m_tileScale + m_tileShift;
                const QPoint corner
                    = QPoint(qRound(device.x()), qRound(device.y())) + offset - origin;
                p.drawImage(QRect(corner, card.size()), card, card.rect());
            }
        }
        image.setDevicePixelRatio(m_tileDpr);
        m_tiles.insert(at, std::move(image));
    }
    return false;
}

void CardLayer::paintDirect(QPainter *painter, const QRectF &exposed)
{
    // Not a view of the board (a print, a rotated grab): lanes, connections, placeholders and
    // cards drawn as they are, in that order.
    const QTransform t = painter->worldTransform();
    const QStyleOptionGraphicsItem option;
    const auto paintItem = [&](QGraphicsItem *item) {
        if (!item->isVisible() || !item->sceneBoundingRect().intersects(exposed))
            return;
        painter->save();
        painter->setWorldTransform(QTransform::fromTranslate(item->x(), item->y()) * t);
        item->paint(painter, &option, nullptr);
        painter->restore();
    };
    for (LaneItem *lane : m_scene.lanesInOrder())
        paintItem(lane);
    if (m_edges)
        m_edges->paintDirect(*painter, exposed);
    for (PlaceholderItem *placeholder : m_scene.placeholders())
        paintItem(placeholder);
    CardItem *selected = m_scene.selectedCardItem();
    const auto draw = [&](CardItem *item) {
        if (!item->isVisible() || !item->boardBounds().intersects(exposed))
            return;
        painter->save();
        painter->setWorldTransform(QTransform::fromTranslate(item->x(), item->y()) * t);
        item->paintContent(*painter);
        painter->restore();
    };
    for (CardItem *item : m_scene.cardsInOrder()) {
        if (item != selected)
            draw(item);
    }
    if (selected)
        draw(selected);
}

void CardLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const QTransform t = painter->worldTransform();
    if (!paintsTiles(t, widget)) {
        paintDirect(painter, option->exposedRect);
        return;
    }
    const TileGrid grid = tileGridOf(*painter, option->exposedRect, *widget);
    const quint64 frame = m_scene.nextCardFrame();
    const qreal dpr = grid.dpr;
    const double scale = grid.scale;
    const QPointF origin = grid.origin;
    const QPointF base = grid.base;
    const QPointF shift = grid.shift;
    if (scale != m_tileScale || shift != m_tileShift || dpr != m_tileDpr) {
        if (dpr != m_tileDpr)
            m_standIn.reset();
        else
            keepStandIn();
        m_tiles.clear();
        m_tileScale = scale;
        m_tileShift = shift;
        m_tileDpr = dpr;
    }
    m_fresh = false;
    if (m_edges)
        m_edges->setDeferredRegrid(true);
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

    if (grid.shown.isEmpty())
        return;
    const int i0 = grid.shown.left();
    const int i1 = grid.shown.right();
    const int j0 = grid.shown.top();
    const int j1 = grid.shown.bottom();
    // While a stand-in shows, the whole view's tiles are composed as they become ready, also
    // those outside the area being painted.
    const QRect shown(QPoint(i0, j0), QPoint(i1, j1));
    const QRect work
        = m_standIn
              ? tileGridOf(*painter, t.inverted().mapRect(QRectF(widget->rect())), *widget).shown
              : shown;
    QList<QPoint> missing;
    for (int j = work.top(); j <= work.bottom(); ++j) {
        for (int i = work.left(); i <= work.right(); ++i) {
            if (!m_tiles.contains(QPoint(i, j)))
                missing.append(QPoint(i, j));
        }
    }
    const auto isMissing = [this](int i, int j) {
        return !m_tiles.contains(QPoint(i, j));
    };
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
            if (isMissing(at.x(), at.y()))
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
    painter->save();
    painter->setWorldTransform(QTransform());
    if (m_standIn) {
        QList<QRectF> holes;
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                if (isMissing(i, j)) {
                    const QRectF device(base + QPointF(i * TILE, j * TILE), QSizeF(TILE, TILE));
                    holes += outsideCorners(QRectF(device.topLeft() / dpr, device.size() / dpr),
                                            widget->size());
                }
            }
        }
        if (!holes.isEmpty())
            paintStandIn(*painter, holes, scale, origin);
    }
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const auto found = m_tiles.constFind(QPoint(i, j));
            if (found == m_tiles.cend())
                continue;
            const QImage &image = *found;
            if (!image.isNull())
                corners.draw(*painter, QPoint(int(base.x()) + i * TILE, int(base.y()) + j * TILE),
                             image);
        }
    }
    if (selected && selected->isVisible() && selected->boardBounds().intersects(option->exposedRect)
        && !rendersWhole(*selected, scale)) {
        painter->setWorldTransform(QTransform::fromTranslate(selected->x(), selected->y()) * t);
        selected->paintContent(*painter);
    } else if (selected && selected->isVisible()
               && selected->boardBounds().intersects(option->exposedRect)) {
        QPoint offset;
        double drawnAt = 0;
        const QPointF at = selected->pos() * scale + origin;
        const QPoint corner(qRound(at.x()), qRound(at.y()));
        const QImage *standIn = selected->isRenderedAt(scale) || selected->hasChanged()
                                    ? nullptr
                                    : selected->currentRendering(offset, drawnAt);
        if (standIn) {
            // Its rendering at the new scale is being made; until then the last one, scaled.
            selected->requestRendering(scale, dpr);
            const double k = scale / drawnAt;
            const QRectF target(QPointF(corner) + QPointF(offset) * k, QSizeF(standIn->size()) * k);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF logical(target.topLeft() / dpr, target.size() / dpr);
            for (const QRectF &part : outsideCorners(logical, widget->size()))
                drawScaled(*painter, logical, *standIn, part, dpr);
            painter->restore();
        } else {
            const QImage &image = selected->renderedAt(scale, dpr, frame, offset);
            corners.draw(*painter, corner + offset, image);
        }
    }
    painter->restore();
    if (again)
        update();

    // The ring of tiles around the view is composed ahead within a budget, so that a pan does
    // not meet a whole row of new cards at once; after a zoom, once the view is whole again.
    const QRect ring = shown.adjusted(-1, -1, 1, 1);
    QList<QPoint> ahead;
    for (int j = ring.top(); j <= ring.bottom(); ++j) {
        for (int i = ring.left(); i <= ring.right(); ++i) {
            const QPoint at(i, j);
            // Composed once its connections are there, not twice.
            if (!shown.contains(at) && !m_tiles.contains(at)
                && (!m_edges || m_edges->tileReady(at)))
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
    if (m_tiles.size() > TILE_LIMIT) {
        const QRect keep = ring.adjusted(-1, -1, 1, 1);
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (!keep.contains(it.key()))
                it = m_tiles.erase(it);
            else
                ++it;
        }
    }
    m_scene.trimCardImages(frame);
}

} // namespace Kasumiba
