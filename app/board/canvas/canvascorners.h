#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <vector>

class QPainter;
class QTransform;
class QWidget;

namespace Kasumiba {

// The canvas's rounded corners, for the layers that draw into it from device-pixel images:
// what falls where the rounding covers a pixel only in part is scaled by that coverage, so
// that every layer is cut as smoothly as the canvas itself.
class CanvasCorners
{
public:
    // The corners of a canvas of `size` logical pixels at `dpr`, made once per size.
    static const CanvasCorners &of(QSize size, qreal dpr);

    qreal dpr() const { return m_dpr; }

    // Draws the `source` part of an image with its corner at `at` in device pixels, the
    // painter's world transform being the canvas's logical pixels.
    void draw(QPainter &painter, QPoint at, const QImage &image, QRect source = {}) const;

private:
    CanvasCorners(QSize size, qreal dpr);
    void drawCut(QPainter &painter, QPoint at, const QImage &image, QRect source) const;

    struct EdgePixel
    {
        int x;
        int y;
        int cover; // of 255
    };

    QSize m_pixels;
    qreal m_dpr = 1;
    int m_corner = 0; // the squares the rounding lies in, in device pixels
    bool m_inCorners = true;
    std::vector<EdgePixel> m_edge; // the pixels the canvas covers only in part
};

// Whether a paint of the board onto `widget` with world transform `t` goes through the layers'
// device tiles: a canvas seen at an unrotated, uniform scale. Prints and rotated grabs draw
// every item directly instead.
bool paintsTiles(const QTransform &t, const QWidget *widget);

// The device tiles of a paint of the board. They are numbered from the device pixel where the
// board's origin falls, so that a pan by whole pixels keeps every tile.
inline constexpr int BOARD_TILE = 256;
struct TileGrid
{
    qreal dpr = 1;
    double scale = 0; // device pixels per board unit
    QPointF origin;   // the board's origin in device pixels
    QPointF base;     // the origin rounded down to a whole pixel, where tile (0, 0) starts
    QPointF shift;    // origin - base
    QRect shown;      // the tiles the exposed area of the board touches; empty when none
};
TileGrid tileGridOf(const QPainter &painter, const QRectF &exposed, const QWidget &widget);

// Draws the `part` of `target` that an image scaled onto all of `target` covers. Qt 6.4 hands the
// rows of a scaled drawing of more than about 96 rows to the shared pool and waits for them,
// which behind the renderings being made there holds up the frame: the part is drawn in bands
// that it draws in place.
void drawScaledInBands(QPainter &painter, const QRectF &target, const QImage &image,
                       const QRectF &part, qreal dpr);

// The parts of a rectangle of the canvas that lie outside the squares of its rounded corners,
// which a scaled stand-in leaves out rather than clipping them round: a clip path would hand the
// rows to the shared pool as well.
QList<QRectF> outsideCorners(const QRectF &rect, QSizeF canvas);

} // namespace Kasumiba
