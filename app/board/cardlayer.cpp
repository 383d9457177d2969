#include "app/board/cardlayer.h"

#include "app/board/boardscene.h"
#include "app/board/carditem.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kasumiba {

namespace {

// The ring drawn ahead reaches this share of the view beyond it on every side, and a frame
// spends at most this long on it.
constexpr double AHEAD_SHARE = 0.2;
constexpr qint64 AHEAD_BUDGET_NS = 1'000'000;

} // namespace

CardLayer::CardLayer(BoardScene &scene)
    : m_scene(scene)
{
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void CardLayer::setBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        return;
    prepareGeometryChange();
    m_bounds = bounds;
}

void CardLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QTransform t = painter->worldTransform();
    const QRectF exposed = option->exposedRect;
    const bool plain = t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() > 0;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const quint64 frame = m_scene.nextCardFrame();
    CardItem *selected = m_scene.selectedCardItem();
    painter->save();
    if (plain)
        painter->setWorldTransform(QTransform());
    const auto draw = [&](CardItem *item) {
        if (!item->isVisible() || !item->boardBounds().intersects(exposed))
            return;
        if (!plain) {
            // Not a view of the board (a print, a rotated grab): drawn directly.
            painter->save();
            painter->setWorldTransform(QTransform::fromTranslate(item->x(), item->y()) * t);
            item->paintContent(*painter);
            painter->restore();
            return;
        }
        // Placed on whole device pixels, as the image was drawn for.
        const QPointF at = t.map(item->pos()) * dpr;
        QPoint offset;
        const QImage &image = item->renderedAt(t.m11() * dpr, dpr, frame, offset);
        const QPoint corner = QPoint(qRound(at.x()), qRound(at.y())) + offset;
        painter->drawImage(QPointF(corner) / dpr, image);
    };
    // Testing every card's bounds costs less than asking the scene's index for them.
    for (CardItem *item : m_scene.cardsInOrder()) {
        if (item != selected)
            draw(item);
    }
    if (selected)
        draw(selected);
    painter->restore();
    if (plain)
        renderAhead(exposed, t.m11() * dpr, dpr, frame);
    m_scene.trimCardImages(frame);
}

void CardLayer::renderAhead(const QRectF &shown, double scale, qreal dpr, quint64 frame)
{
    // Cards just outside the view are drawn ahead, a little each frame, so that a pan does not
    // meet a whole row of them at once.
    QElapsedTimer clock;
    clock.start();
    const double mx = shown.width() * AHEAD_SHARE;
    const double my = shown.height() * AHEAD_SHARE;
    const QRectF ring = shown.adjusted(-mx, -my, mx, my);
    for (CardItem *item : m_scene.cardsInOrder()) {
        if (item->isRenderedAt(scale))
            continue;
        const QRectF bounds = item->boardBounds();
        if (!bounds.intersects(ring) || bounds.intersects(shown))
            continue;
        QPoint offset;
        // Rendered, not drawn: it counts as seen a frame ago, so that it goes first when
        // memory runs short.
        (void)item->renderedAt(scale, dpr, frame - 1, offset);
        if (clock.nsecsElapsed() > AHEAD_BUDGET_NS)
            break;
    }
}

} // namespace Kasumiba
