/*
 * Works out how painting the board maps onto device pixels and tiles, and cuts drawn images to the
 * canvas's rounded outline. A coverage mask rendered once per size and scale yields a list of
 * pixels the canvas does not fully cover. Drawing then scales just those pixels by their coverage
 * and copies the remaining area straight from the source image. Positions and parts handed to the
 * corner code are in device pixels, and are divided by the device pixel ratio on reaching the
 * painter.
 */
#include "app/board/canvas/canvascorners.h"

#include "app/style/tokens.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Kasumiba {

bool paintsTiles(const QTransform &t, const QWidget *widget)
{
    // Transform types are ordered by complexity, so this admits translation and scaling but no
    // rotation or shear; a positive m11 also rules out mirroring.
    return widget && t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() > 0;
}

TileGrid tileGridOf(const QPainter &painter, const QRectF &exposed, const QWidget &widget)
{
    const QTransform t = painter.worldTransform();
    TileGrid grid;
    grid.dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    grid.scale = t.m11() * grid.dpr;
    grid.origin = QPointF(t.dx() * grid.dpr, t.dy() * grid.dpr);
    // With a ratio of 1.5 and a translation of 100.5, the origin is 150.75, the base 150 and the
    // shift 0.75.
    grid.base = QPointF(std::floor(grid.origin.x()), std::floor(grid.origin.y()));
    grid.shift = grid.origin - grid.base;
    const QRectF logical = t.mapRect(exposed);
    QRectF device(logical.topLeft() * grid.dpr, logical.size() * grid.dpr);
    // Clipping to the widget keeps the tile range bounded however large the exposed area is.
    device &= QRectF(QPointF(0, 0), QSizeF(widget.size()) * grid.dpr);
    if (device.isEmpty())
        return grid;
    const auto tile = [](double at, double from) {
        // Rounding down, not towards zero, keeps tiles left of or above the base distinct: a pixel
        // 50 before it falls in tile -1, not 0.
        return int(std::floor((at - from) / BOARD_TILE));
    };
    grid.shown
        = QRect(QPoint(tile(device.left(), grid.base.x()), tile(device.top(), grid.base.y())),
                QPoint(tile(device.right(), grid.base.x()), tile(device.bottom(), grid.base.y())));
    return grid;
}

namespace {

constexpr int BAND_ROWS = 64;

} // namespace

void drawScaledInBands(QPainter &painter, const QRectF &target, const QImage &image,
                       const QRectF &part, qreal dpr)
{
    // Image pixels per unit of the target, whose width and height must not be zero.
    const double sx = image.width() / target.width();
    const double sy = image.height() / target.height();
    const double band = BAND_ROWS / dpr;
    for (double y = part.top(); y < part.bottom(); y += band) {
        // The last band is cut to what remains: a part 150 high at ratio 1 gives bands of 64, 64
        // and 22.
        const QRectF strip(part.left(), y, part.width(), std::min(band, part.bottom() - y));
        const QRectF source((strip.left() - target.left()) * sx, (strip.top() - target.top()) * sy,
                            strip.width() * sx, strip.height() * sy);
        painter.drawImage(strip, image, source);
    }
}

QList<QRectF> outsideCorners(const QRectF &rect, QSizeF canvas)
{
    const double c = R_TRAY + 1;
    const double w = canvas.width();
    const double h = canvas.height();
    QList<QRectF> parts;
    // The three bands do not overlap, so nothing translucent is blended twice; the middle one
    // spans the full width.
    for (const QRectF &band :
         {QRectF(c, 0, w - 2 * c, c), QRectF(0, c, w, h - 2 * c), QRectF(c, h - c, w - 2 * c, c)}) {
        const QRectF part = rect & band;
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts;
}

// The reference holds until a call with another size or ratio replaces the kept object, so use it
// at once instead of storing it.
const CanvasCorners &CanvasCorners::of(QSize size, qreal dpr)
{
    // The layers of one canvas ask for the same size every frame: one kept is enough.
    static std::unique_ptr<CanvasCorners> last;
    if (!last || last->m_pixels != size * dpr || last->m_dpr != dpr)
        last.reset(new CanvasCorners(size, dpr));
    return *last;
}

CanvasCorners::CanvasCorners(QSize size, qreal dpr)
    : m_pixels(size * dpr)
    , m_dpr(dpr)
{
    if (m_pixels.isEmpty())
        return;
    QImage coverage(m_pixels, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::black));
        p.scale(dpr, dpr);
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), R_TRAY, R_TRAY);
    }
    m_corner = int(std::ceil(R_TRAY * dpr)) + 2;
    for (int y = 0; y < m_pixels.height(); ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < m_pixels.width(); ++x) {
            if (line[x] == 255)
                continue;
            // Pixels wholly outside the outline are recorded too, with cover 0, which clears them
            // when drawn.
            m_edge.push_back({x, y, line[x]});
            const bool inCorner = (x < m_corner || x >= m_pixels.width() - m_corner)
                                  && (y < m_corner || y >= m_pixels.height() - m_corner);
            // A rounded size can leave partly covered pixels along a straight side: 101 logical
            // pixels at 1.5 make 151.5, stored as 152, so the last column is only half covered.
            m_inCorners = m_inCorners && inCorner;
        }
    }
}

void CanvasCorners::draw(QPainter &painter, QPoint at, const QImage &image, QRect source) const
{
    if (source.isNull())
        source = image.rect();
    const QRect target(at, source.size());
    // With partial pixels outside the corner squares, the whole image has to go through the cut.
    if (!m_inCorners) {
        drawCut(painter, at, image, source);
        return;
    }
    const int w = m_pixels.width();
    const int h = m_pixels.height();
    // Halving the canvas size as a limit stops the squares overlapping on a small canvas, where
    // shared pixels would be blended twice.
    const int c = std::min({m_corner, w / 2, h / 2});
    const QRect corners[] = {QRect(0, 0, c, c), QRect(w - c, 0, c, c), QRect(0, h - c, c, c),
                             QRect(w - c, h - c, c, c)};
    QRegion straight(target);
    bool touches = false;
    for (const QRect &corner : corners) {
        if (!corner.intersects(target))
            continue;
        touches = true;
        const QRect part = corner & target;
        // Subtracting `at` and adding the source corner turns a canvas pixel into an image pixel.
        drawCut(painter, part.topLeft(), image, part.translated(source.topLeft() - at));
        straight -= part;
    }
    const auto copy = [&](const QRect &part) {
        const QRect from = part.translated(source.topLeft() - at);
        painter.drawImage(QRectF(QPointF(part.topLeft()) / m_dpr, QSizeF(part.size()) / m_dpr),
                          image, from);
    };
    if (!touches) {
        copy(target);
        return;
    }
    for (const QRect &part : straight)
        copy(part);
}

void CanvasCorners::drawCut(QPainter &painter, QPoint at, const QImage &image, QRect source) const
{
    if (source.isEmpty())
        return;
    // The copy leaves the caller's image untouched, and the premultiplied format lets all four
    // channels be scaled by the same coverage: a red of 200 at cover 51 becomes 40.
    QImage part = image.copy(source).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect area(at, source.size());
    for (const EdgePixel &e : m_edge) {
        if (!area.contains(e.x, e.y))
            continue;
        QRgb &p = reinterpret_cast<QRgb *>(part.scanLine(e.y - at.y()))[e.x - at.x()];
        p = qRgba(qRed(p) * e.cover / 255, qGreen(p) * e.cover / 255, qBlue(p) * e.cover / 255,
                  qAlpha(p) * e.cover / 255);
    }
    // Makes one image pixel land on one device pixel under the painter's logical coordinates.
    part.setDevicePixelRatio(m_dpr);
    painter.drawImage(QPointF(at) / m_dpr, part);
}

} // namespace Kasumiba
