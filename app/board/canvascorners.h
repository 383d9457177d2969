#pragma once

#include <QImage>
#include <QRect>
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

    QSize devicePixels() const { return m_pixels; }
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

} // namespace Kasumiba
