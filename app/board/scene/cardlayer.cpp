/*
 * Draws the board in three ways: into square tile images, as a single selected card over finished
 * tiles, or straight onto a painter. Qt calls paint(), which hands over to the compositor, and the
 * compositor calls back: requestRenderings() tells it which tiles can be composed, composeTile()
 * makes them, and paintSelected() runs once they are on the device. For a target that is not a
 * tiled view it calls paintDirect() instead. The layer stores nothing but its bounds; finished
 * tiles are kept by the compositor.
 */
#include "app/board/scene/cardlayer.h"

#include "app/board/canvas/canvascorners.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/compositor.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/scene/laneitem.h"
#include "app/board/scene/placeholderitem.h"
#include "app/ui/veil.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

namespace Kasumiba {

namespace {

constexpr int TILE = BOARD_TILE;
// A card larger than this in device pixels on either axis is drawn straight into each tile
// it covers instead of being rendered whole first.
constexpr double RENDER_LIMIT_PX = 4096;

// Asked alike when renderings are requested, tiles composed and the selected card painted; were
// the answers to differ, a tile could wait for a rendering that is never used. A card of 300 by
// 2000 at scale 2 is 600 by 4000 pixels and rendered whole; at scale 2.1 its height is 4200, so it
// is painted directly.
bool rendersWhole(const CardItem &item, double scale)
{
    const QRectF box = item.boundingRect();
    return box.width() * scale <= RENDER_LIMIT_PX && box.height() * scale <= RENDER_LIMIT_PX;
}

} // namespace

CardLayer::CardLayer(BoardScene &scene, BoardCompositor &compositor)
    : m_scene(scene)
    , m_compositor(compositor)
{
    // Without this flag Qt sets exposedRect to the whole bounding rectangle, and the compositor
    // picks the tiles to show from exposedRect.
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void CardLayer::setBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        return;
    // Has to come before the assignment: the scene still needs the old bounds to find and repaint
    // the area being left.
    prepareGeometryChange();
    m_bounds = bounds;
}

void CardLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    m_compositor.paint(*painter, *option, widget);
}

bool CardLayer::requestRenderings(const std::vector<CardItem *> &cards, double scale,
                                  qreal dpr) const
{
    // A card that changed is drawn here and now, and one too large to render whole is painted
    // into the tile; the others are drawn elsewhere.
    bool ready = true;
    // Goes on after the first missing card, so that one call asks for all of them. An empty list
    // counts as ready.
    for (CardItem *item : cards) {
        if (item->isRenderedAt(scale) || item->hasChanged() || !rendersWhole(*item, scale))
            continue;
        ready = false;
        item->requestRendering(scale, dpr);
    }
    return ready;
}

// `at` counts tiles, not pixels. A null `cards` means that no card touches the tile, and null
// `edges` that no connection does.
QImage CardLayer::composeTile(QPoint at, const Grid &grid, const std::vector<CardItem *> *cards,
                              const QImage &edges, quint64 frame) const
{
    const QStyleOptionGraphicsItem option;
    const QPoint origin(at.x() * TILE, at.y() * TILE);
    // Board to grid pixels, then less the tile's origin: at scale 2 with shift (10, 0), board
    // point (100, 50) falls on grid pixel (210, 100), and from there the origin is taken off.
    const QTransform toTile(grid.scale, 0, 0, grid.scale, grid.shift.x() - origin.x(),
                            grid.shift.y() - origin.y());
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
    // The connections' tile alone, shared as it is.
    if (!cards && lanes.empty() && placeholders.empty())
        return edges;
    QImage image(TILE, TILE, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Back to front: lanes, connections, placeholders, cards.
        const auto paintItems = [&](const std::vector<QGraphicsItem *> &items) {
            for (QGraphicsItem *item : items) {
                p.save();
                // Qt applies the left factor first: the item's own coordinates move to its place
                // on the board, then into the tile.
                p.setTransform(QTransform::fromTranslate(item->x(), item->y()) * toTile);
                item->paint(&p, &option, nullptr);
                p.restore();
            }
        };
        if (m_scene.veil() && !lanes.empty()) {
            // Veiled as one layer, so that a lane's parts do not show through each other.
            QImage layer(TILE, TILE, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter l(&layer);
                for (QGraphicsItem *item : lanes) {
                    l.save();
                    l.setTransform(QTransform::fromTranslate(item->x(), item->y()) * toTile);
                    item->paint(&l, &option, nullptr);
                    l.restore();
                }
            }
            p.setOpacity(VEIL_OPACITY);
            p.drawImage(0, 0, layer);
            // This opacity is set outside any save and restore, so left alone it would veil the
            // connections and placeholders too.
            p.setOpacity(1);
        } else {
            paintItems(lanes);
        }
        if (!edges.isNull())
            p.drawImage(QRect(0, 0, TILE, TILE), edges, edges.rect());
        paintItems(placeholders);
        if (cards) {
            for (CardItem *item : *cards) {
                p.setOpacity(item->isVeiled() ? VEIL_OPACITY : 1.0);
                // Painted afresh in each tile it crosses, the tile's edges cutting off the rest.
                if (!rendersWhole(*item, grid.scale)) {
                    p.save();
                    p.setTransform(QTransform::fromTranslate(item->x(), item->y()) * toTile);
                    item->paintContent(p);
                    p.restore();
                    continue;
                }
                QPoint offset;
                const QImage &card = item->renderedAt(grid.scale, grid.dpr, frame, offset);
                // Placed on whole device pixels, as the rendering was drawn for.
                const QPointF device = item->pos() * grid.scale + grid.shift;
                // Rounded before the tile's origin is taken off, so that all tiles a card crosses
                // agree on its pixel and no seam shows. Position 100.3 at scale 1.5 with shift 20
                // gives 170.45, so 170; an offset of -1 makes it 169.
                const QPoint corner
                    = QPoint(qRound(device.x()), qRound(device.y())) + offset - origin;
                p.drawImage(QRect(corner, card.size()), card, card.rect());
            }
        }
    }
    // Set last: with the ratio already in place, QPainter would scale the coordinates above, which
    // are device pixels as they are.
    image.setDevicePixelRatio(grid.dpr);
    return image;
}

// Leaves the painter's opacity and transform changed; the compositor saves and restores around the
// call. The card is not in the tiles beneath, as the compositor keeps it out of them.
void CardLayer::paintSelected(QPainter &painter, CardItem &selected, const QTransform &board,
                              const TileGrid &grid, const CanvasCorners &corners,
                              const QWidget &widget, quint64 frame) const
{
    const double scale = grid.scale;
    const qreal dpr = grid.dpr;
    painter.setOpacity(selected.isVeiled() ? VEIL_OPACITY : 1.0);
    if (!rendersWhole(selected, scale)) {
        painter.setWorldTransform(QTransform::fromTranslate(selected.x(), selected.y()) * board);
        selected.paintContent(painter);
        return;
    }
    QPoint offset;
    double drawnAt = 0;
    // Uses grid.origin, where the board's zero point lies on the device; composeTile() uses
    // grid.shift, its place in the tile grid.
    const QPointF at = selected.pos() * scale + grid.origin;
    const QPoint corner(qRound(at.x()), qRound(at.y()));
    const QImage *standIn = selected.isRenderedAt(scale) || selected.hasChanged()
                                ? nullptr
                                : selected.currentRendering(offset, drawnAt);
    if (standIn) {
        // Its rendering at the new scale is being made; until then the last one, scaled.
        selected.requestRendering(scale, dpr);
        // An image of 200 by 120 drawn at scale 1 and shown at 1.5 gives k = 1.5 and a target of
        // 300 by 180; its offset grows by the same factor.
        const double k = scale / drawnAt;
        const QRectF target(QPointF(corner) + QPointF(offset) * k, QSizeF(standIn->size()) * k);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The painter takes logical pixels here, so at a ratio of 2 a target 300 device pixels
        // wide becomes 150.
        const QRectF logical(target.topLeft() / dpr, target.size() / dpr);
        for (const QRectF &part : outsideCorners(logical, widget.size()))
            drawScaledInBands(painter, logical, *standIn, part, dpr);
        painter.restore();
    } else {
        const QImage &image = selected.renderedAt(scale, dpr, frame, offset);
        corners.draw(painter, corner + offset, image);
    }
}

void CardLayer::paintDirect(QPainter &painter, const QRectF &exposed) const
{
    // Kept because setWorldTransform() replaces the transform instead of adding to it, so each
    // item has to be combined with the caller's own.
    const QTransform t = painter.worldTransform();
    const QStyleOptionGraphicsItem option;
    const auto paintItem = [&](QGraphicsItem *item) {
        if (!item->isVisible() || !item->sceneBoundingRect().intersects(exposed))
            return;
        painter.save();
        if (m_scene.veil() && item->type() == LaneItem::Type)
            painter.setOpacity(VEIL_OPACITY);
        painter.setWorldTransform(QTransform::fromTranslate(item->x(), item->y()) * t);
        item->paint(&painter, &option, nullptr);
        painter.restore();
    };
    for (LaneItem *lane : m_scene.lanesInOrder())
        paintItem(lane);
    if (EdgeLayer *edges = m_scene.edgeLayer())
        edges->paintDirect(painter, exposed);
    for (PlaceholderItem *placeholder : m_scene.placeholders())
        paintItem(placeholder);
    // Held back and drawn after the others, so that it lies on top here just as it does over the
    // tiles.
    CardItem *selected = m_scene.selectedCardItem();
    const auto draw = [&](CardItem *item) {
        if (!item->isVisible() || !item->boardBounds().intersects(exposed))
            return;
        painter.save();
        if (item->isVeiled())
            painter.setOpacity(VEIL_OPACITY);
        painter.setWorldTransform(QTransform::fromTranslate(item->x(), item->y()) * t);
        item->paintContent(painter);
        painter.restore();
    };
    for (CardItem *item : m_scene.cardsInOrder()) {
        if (item != selected)
            draw(item);
    }
    if (selected)
        draw(selected);
}

} // namespace Kasumiba
