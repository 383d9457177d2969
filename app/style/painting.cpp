/*
 * Paints the soft and sharp shadows, panel body and focus rings that widgets share. An outer
 * shadow is made as an alpha mask, blurred by three box passes, coloured and cached; painting then
 * clips the box itself out and draws the image, stretching its middle for large boxes. Cache
 * lookups and inserts are guarded by a mutex, which is let go while an image is rendered. The
 * painting functions save and restore the painter, so clips, pens and brushes do not leak to the
 * caller.
 */
#include "app/style/painting.h"

#include "app/style/style.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <vector>

namespace Kasumiba {

namespace {

// Three box blurs approximate the Gaussian of a CSS blur, whose deviation is half the blur.
std::array<int, 3> boxSizes(double sigma)
{
    // A box of width w has variance (w * w - 1) / 12, so three of them match sigma when w is the
    // square root of 4 * sigma * sigma + 1.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    // Only odd widths have a centre pixel; an even one would shift the result.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // The number of passes that take the lower width. With sigma 4 the ideal is 8.06, lower 7 and
    // upper 9, and m is 1.5 rounded to 2, giving 7, 7 and 9.
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0)
                                / (-4.0 * lower - 4.0));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// Averages one row or column with a sliding sum, so the cost per sample does not grow with the
// radius. The strides let the same code step along either direction. in and out must be separate
// buffers, as samples behind the current one are still read when they leave the window.
void boxBlurLine(const uchar *in, int inStride, uchar *out, int outStride, int count, int radius)
{
    if (radius <= 0) {
        for (int i = 0; i < count; ++i)
            out[i * outStride] = in[i * inStride];
        return;
    }
    const int window = 2 * radius + 1;
    int sum = 0;
    // Samples beyond the ends count as zero, so the shape needs clear space around it to fade
    // into.
    for (int i = -radius; i <= radius; ++i) {
        if (i >= 0 && i < count)
            sum += in[i * inStride];
    }
    for (int i = 0; i < count; ++i) {
        // Half the window is added to round to nearest: 1020 over 7 gives 146, not 145.
        out[i * outStride] = uchar((sum + window / 2) / window);
        const int add = i + radius + 1;
        const int drop = i - radius;
        if (add < count)
            sum += in[add * inStride];
        if (drop >= 0)
            sum -= in[drop * inStride];
    }
}

void blurAlpha(QImage &image, double sigma)
{
    if (sigma <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // Rows go from the image to tmp and columns from tmp back, so each pass leaves its result in
    // the image. tmp is packed, while image rows are bytesPerLine apart, which may exceed the
    // width.
    std::vector<uchar> tmp(size_t(w) * h);
    uchar *data = image.bits();
    const int bpl = int(image.bytesPerLine());
    for (const int box : boxSizes(sigma)) {
        const int radius = (box - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxBlurLine(data + y * bpl, 1, tmp.data() + size_t(y) * w, 1, w, radius);
        for (int x = 0; x < w; ++x)
            boxBlurLine(tmp.data() + x, w, data + x, bpl, h, radius);
    }
}

// The layer's offset is left out, because it only moves the finished image. Radius, blur and
// spread are in hundredths of a pixel.
struct ShadowKey
{
    int w, h, radius100, blur100, spread100;
    QRgb rgba;
    friend bool operator==(const ShadowKey &, const ShadowKey &) = default;
};

size_t qHash(const ShadowKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.h, k.radius100, k.blur100, k.spread100, k.rgba);
}

void dropShadowCache();

QHash<ShadowKey, QImage> &shadowCache()
{
    static QHash<ShadowKey, QImage> images;
    static const bool hooked = (qAddPostRoutine(dropShadowCache), true);
    Q_UNUSED(hooked);
    return images;
}

void dropShadowCache()
{
    shadowCache().clear();
}

// The blurred shape of one layer, its box placed at (pad, pad) where pad = blur + |spread|.
QImage shadowImage(QSizeF size, qreal radius, const ShadowLayer &layer)
{
    const QColor color = layer.color.toColor();
    const ShadowKey key{qRound(size.width()),     qRound(size.height()),      qRound(radius * 100),
                        qRound(layer.blur * 100), qRound(layer.spread * 100), color.rgba()};
    // Shadows are painted on the pool's threads as well.
    static QMutex lock;
    {
        // Held for the lookup only, so other threads need not wait for a rendering. Two threads
        // may then render the same shadow, and the later insert replaces an equal image.
        const QMutexLocker locked(&lock);
        QHash<ShadowKey, QImage> &cache = shadowCache();
        if (const auto found = cache.constFind(key); found != cache.cend())
            return *found;
    }

    // paintShadow computes the same pad to place the image; the two must stay alike. Blur 24 with
    // spread -4 gives 28.
    const int pad = int(std::ceil(layer.blur + std::abs(layer.spread)));
    QImage alpha(key.w + 2 * pad, key.h + 2 * pad, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QRectF shape
            = QRectF(pad, pad, key.w, key.h)
                  .adjusted(-layer.spread, -layer.spread, layer.spread, layer.spread);
        if (shape.width() > 0 && shape.height() > 0)
            p.drawPath(roundedRect(shape, std::max(0.0, radius + layer.spread)));
    }
    blurAlpha(alpha, layer.blur / 2.0);

    QImage coloured(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    coloured.fill(Qt::transparent);
    {
        QPainter p(&coloured);
        p.drawImage(0, 0, alpha);
        // SourceIn keeps the fill only where the mask has alpha, in proportion to it.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(coloured.rect(), color);
    }
    const QMutexLocker locked(&lock);
    QHash<ShadowKey, QImage> &cache = shadowCache();
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, coloured);
    return coloured;
}

} // namespace

// The radius is held to half the shorter side, so 16 on a 100 by 20 box becomes 10.
QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintShadow(QPainter &painter, const QRectF &box, qreal radius,
                 std::span<const ShadowLayer> layers)
{
    painter.save();
    QPainterPath outside;
    outside.addRect(box.adjusted(-200, -200, 200, 200));
    painter.setClipPath(outside.subtracted(roundedRect(box, radius)), Qt::IntersectClip);
    // Along a long side the blurred shape is the same at every point away from the corners:
    // a box longer than this is drawn from the shadow of a shorter one, its middle row or
    // column stretched, so that the image stays small however large the box.
    constexpr qreal SLICED = 512;
    const QSizeF sized(std::min(box.width(), SLICED), std::min(box.height(), SLICED));
    const bool sliced = sized != box.size();
    for (const ShadowLayer &layer : layers) {
        if (layer.inset)
            continue;
        const QImage image = shadowImage(sized, radius, layer);
        const int pad = int(std::ceil(layer.blur + std::abs(layer.spread)));
        const QPointF corner(box.x() + layer.x - pad, box.y() + layer.y - pad);
        if (!sliced) {
            painter.drawImage(corner, image);
            continue;
        }
        // Three spans a side: the near part, the middle pixel stretched, the far part.
        const auto spans = [](int source, qreal target) {
            // For a box 1000 wide and a pad of 28 the image is 568 wide and the target 1056: mid
            // is 284 and far 283, so the pixel at 284 is stretched over 284 to 773. A side that
            // was not shortened keeps its scale.
            const int mid = source / 2;
            const qreal far = source - mid - 1;
            return std::array<std::pair<QPointF, QPointF>, 3>{
                std::pair{QPointF(0, mid), QPointF(0, mid)},
                std::pair{QPointF(mid, mid + 1), QPointF(mid, target - far)},
                std::pair{QPointF(mid + 1, source), QPointF(target - far, target)}};
        };
        const auto xs = spans(image.width(), box.width() + 2 * pad);
        const auto ys = spans(image.height(), box.height() + 2 * pad);
        for (const auto &[sy, ty] : ys) {
            for (const auto &[sx, tx] : xs) {
                const QRectF source(QPointF(sx.x(), sy.x()), QPointF(sx.y(), sy.y()));
                const QRectF target(corner + QPointF(tx.x(), ty.x()),
                                    corner + QPointF(tx.y(), ty.y()));
                if (!source.isEmpty() && !target.isEmpty())
                    painter.drawImage(target, image, source);
            }
        }
    }
    painter.restore();
}

void paintInsetShadow(QPainter &painter, const QRectF &box, qreal radius,
                      std::span<const ShadowLayer> layers)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath inside = roundedRect(box, radius);
    painter.setClipPath(inside, Qt::IntersectClip);
    for (const ShadowLayer &layer : layers) {
        if (!layer.inset)
            continue;
        // Only sharp inset layers occur: the box less its copy moved by the offset.
        const QRectF moved
            = box.translated(layer.x, layer.y)
                  .adjusted(layer.spread, layer.spread, -layer.spread, -layer.spread);
        // What the moved copy leaves bare is filled: an offset of 1 downwards gives a 1-pixel line
        // along the top edge.
        painter.fillPath(inside.subtracted(roundedRect(moved, radius)), layer.color.toColor());
    }
    painter.restore();
}

QMarginsF shadowMargins(std::span<const ShadowLayer> layers)
{
    QMarginsF m;
    for (const ShadowLayer &layer : layers) {
        if (layer.inset)
            continue;
        // The margins start at zero and take the widest layer. Blur 24, no spread and y 8 give 16
        // above, 32 below and 24 at the sides.
        const qreal reach = layer.blur + layer.spread;
        m.setLeft(std::max(m.left(), reach - layer.x));
        m.setRight(std::max(m.right(), reach + layer.x));
        m.setTop(std::max(m.top(), reach - layer.y));
        m.setBottom(std::max(m.bottom(), reach + layer.y));
    }
    return m;
}

void paintPanel(QPainter &painter, const QRectF &box, qreal radius, PanelLook look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, box, radius, Style::shadow(ShadowToken::Pop));
    const QPainterPath body = roundedRect(box, radius);
    painter.fillPath(body, Style::color(look == PanelLook::Notice ? ColorToken::BgOverlay
                                                                  : ColorToken::BgPanel));
    const ShadowLayer highlight{
        0, 1, 0, 0, tokenRgba(ColorToken::ChromeEdge, Style::instance().family()), true};
    paintInsetShadow(painter, box, radius, std::span(&highlight, 1));
    painter.setPen(QPen(Style::color(ColorToken::BorderDefault), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the 1-pixel pen wholly inside the box, on its outermost pixels.
    painter.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    painter.restore();
}

void paintFocusOutline(QPainter &painter, const QRectF &element, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Style::color(ColorToken::StateFocusGap), 2));
    // A 2-pixel pen centred 1 pixel out covers 0 to 2, and the next, centred 3 out, covers 2 to 4.
    // The radii grow by the same amounts to keep the corners concentric.
    painter.drawPath(roundedRect(element.adjusted(-1, -1, 1, 1), radius + 1));
    painter.setPen(QPen(Style::color(ColorToken::StateFocus), 2));
    painter.drawPath(roundedRect(element.adjusted(-3, -3, 3, 3), radius + 3));
    painter.restore();
}

QColor brightness(const QColor &color, qreal factor)
{
    const auto scale = [factor](int v) {
        // Each channel is clamped alone: 230 times 1.2 is 276 and becomes 255.
        return std::clamp(qRound(v * factor), 0, 255);
    };
    QColor c(scale(color.red()), scale(color.green()), scale(color.blue()));
    c.setAlphaF(color.alphaF());
    return c;
}

} // namespace Kasumiba
