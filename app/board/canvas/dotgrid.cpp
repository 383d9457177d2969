#include "app/board/canvas/dotgrid.h"

#include "app/board/canvas/canvascorners.h"
#include "app/board/canvas/viewport.h"
#include "app/style/style.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace Kasumiba {

namespace {

// Each dot is centred this far right of and below its cell's corner, in pixels.
constexpr double DOT_OFFSET = 1;
constexpr double DOT_SOLID_RADIUS = 1.1;
constexpr double DOT_OUTER_RADIUS = 1.3;
// How far beyond the canvas the dots are drawn, in device pixels, for pans to shift them.
constexpr int PATTERN_MARGIN = 192;

} // namespace

// A dot's alpha over the pixels around it, for each sixteenth of a pixel by which its centre
// can sit off the pixel grid on either axis: the dots are stamped, not evaluated one by one.
struct DotSprites
{
    static constexpr int PHASES = 16;

    DotSprites(qreal dpr, double alpha)
        : outer(DOT_OUTER_RADIUS * dpr)
        , extent(int(std::ceil(2 * outer)) + 1)
        , alphas(size_t(PHASES * PHASES * extent * extent))
    {
        const double solid = DOT_SOLID_RADIUS * dpr;
        for (int qy = 0; qy < PHASES; ++qy) {
            for (int qx = 0; qx < PHASES; ++qx) {
                quint8 *sprite = at(qx, qy);
                for (int ky = 0; ky < extent; ++ky) {
                    const double dy = ky + 0.5 - outer - double(qy) / PHASES;
                    for (int kx = 0; kx < extent; ++kx) {
                        const double dx = kx + 0.5 - outer - double(qx) / PHASES;
                        const double d = std::sqrt(dx * dx + dy * dy);
                        const double t = d >= outer   ? 0.0
                                         : d <= solid ? 1.0
                                                      : (outer - d) / (outer - solid);
                        sprite[ky * extent + kx] = quint8(std::lround(255 * alpha * t));
                    }
                }
            }
        }
    }

    quint8 *at(int qx, int qy) { return &alphas[size_t((qy * PHASES + qx) * extent * extent)]; }

    // The first pixel a dot centred at `c` touches, and which sprite phase it takes.
    std::pair<int, int> place(double c) const
    {
        const double start = c - outer;
        int base = int(std::floor(start));
        int phase = int(std::lround((start - base) * PHASES));
        if (phase == PHASES) {
            ++base;
            phase = 0;
        }
        return {base, phase};
    }

    double outer;
    int extent;
    std::vector<quint8> alphas;
};

namespace {

// The dots over `image`, which already holds the canvas under them, for a view whose board
// origin falls `margin` device pixels inside the image's corner.
void paintDots(QImage &image, DotSprites &sprites, const ViewState &view, qreal dpr, int margin,
               const QColor &color)
{
    const double cell = GRID_SPACING * view.zoom * dpr;
    const double originX = (view.x + DOT_OFFSET) * dpr + margin;
    const double originY = (view.y + DOT_OFFSET) * dpr + margin;
    const int width = image.width();
    const int height = image.height();
    const double outer = sprites.outer;
    const int extent = sprites.extent;
    const int r = color.red(), g = color.green(), b = color.blue();

    if (!(cell > 0) || !std::isfinite(originX) || !std::isfinite(originY))
        return;
    // Only where the grid falls within a cell matters: far from the board origin the offsets
    // are too large to count dots by (past 2^53 adding one changes nothing), so the dots are
    // counted from the first one on the image, in whole numbers and never more than fit.
    const auto phaseOf = [cell](double origin) {
        const double phase = std::fmod(origin, cell); // exact, unlike a division and product
        return phase < 0 ? phase + cell : phase;
    };
    const double phaseX = phaseOf(originX);
    const double phaseY = phaseOf(originY);
    const double firstX = phaseX + std::ceil((-outer - phaseX) / cell) * cell;
    const double firstY = phaseY + std::ceil((-outer - phaseY) / cell) * cell;
    const int across = std::max(0, int(std::floor((width + outer - firstX) / cell)) + 1);
    const int down = std::max(0, int(std::floor((height + outer - firstY) / cell)) + 1);

    // Each column of dots shares its horizontal placement, each row its vertical one.
    std::vector<std::pair<int, int>> columns;
    columns.reserve(size_t(across));
    for (int i = 0; i < across; ++i)
        columns.push_back(sprites.place(firstX + i * cell));

    // Premultiplied dot colour at each opacity, for pixels with nothing under them yet.
    std::array<QRgb, 256> alone;
    for (int a = 0; a < 256; ++a)
        alone[size_t(a)] = qRgba(r * a / 255, g * a / 255, b * a / 255, a);

    // Rows of dots with the same vertical phase look alike away from the corners: each such
    // row is stamped once and then copied.
    std::array<std::vector<QRgb>, DotSprites::PHASES> rows;
    const size_t rowBytes = size_t(width) * sizeof(QRgb);

    for (int j = 0; j < down; ++j) {
        const auto [top, qy] = sprites.place(firstY + j * cell);
        const int ky0 = std::max(0, -top);
        const int ky1 = std::min(extent, height - top);
        const bool interior = top >= 0 && top + extent <= height;
        std::vector<QRgb> &stamped = rows[size_t(qy)];
        if (interior && !stamped.empty()) {
            for (int ky = 0; ky < extent; ++ky)
                std::memcpy(image.scanLine(top + ky), &stamped[size_t(ky) * size_t(width)],
                            rowBytes);
            continue;
        }
        for (const auto &[left, qx] : columns) {
            const quint8 *sprite = sprites.at(qx, qy);
            const int kx0 = std::max(0, -left);
            const int kx1 = std::min(extent, width - left);
            for (int ky = ky0; ky < ky1; ++ky) {
                const int py = top + ky;
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(py)) + left;
                const quint8 *alphas = sprite + ky * extent;
                for (int kx = kx0; kx < kx1; ++kx) {
                    const int a = alphas[kx];
                    if (a == 0)
                        continue;
                    QRgb &pixel = line[kx];
                    if (pixel == 0) {
                        pixel = alone[size_t(a)];
                        continue;
                    }
                    // Source over what is there, in premultiplied form.
                    const QRgb under = pixel;
                    const int keep = 255 - a;
                    pixel = qRgba(
                        (r * a + qRed(under) * keep) / 255, (g * a + qGreen(under) * keep) / 255,
                        (b * a + qBlue(under) * keep) / 255, a + qAlpha(under) * keep / 255);
                }
            }
        }
        if (interior) {
            stamped.resize(size_t(extent) * size_t(width));
            for (int ky = 0; ky < extent; ++ky)
                std::memcpy(&stamped[size_t(ky) * size_t(width)], image.constScanLine(top + ky),
                            rowBytes);
        }
    }
}

} // namespace

DotGrid::DotGrid() = default;
DotGrid::~DotGrid() = default;

void DotGrid::paint(QPainter &painter, const ViewState &view, QSize size, qreal dpr)
{
    const QColor color = Style::color(ColorToken::Grid);
    const QColor veil = Style::color(ColorToken::BgCanvasVeil);
    const QSize pixels = size * dpr;
    if (m_size != pixels || m_dpr != dpr) {
        m_size = pixels;
        m_dpr = dpr;
        m_pattern = QImage();
    }
    if (!m_sprites || m_color != color.rgba() || m_veil != veil.rgba()) {
        m_sprites = std::make_unique<DotSprites>(dpr, color.alphaF());
        m_color = color.rgba();
        m_veil = veil.rgba();
        m_pattern = QImage();
    }

    // The dots are drawn for a wider area than the canvas; a pan by whole pixels within it
    // shows them shifted instead of drawing them again.
    const double dx = (view.x - m_patternView.x) * dpr;
    const double dy = (view.y - m_patternView.y) * dpr;
    const bool shifts = !m_pattern.isNull() && view.zoom == m_patternView.zoom
                        && dx == std::round(dx) && dy == std::round(dy)
                        && std::abs(dx) <= PATTERN_MARGIN && std::abs(dy) <= PATTERN_MARGIN;
    if (!shifts) {
        m_pattern
            = QImage(pixels + QSize(2, 2) * PATTERN_MARGIN, QImage::Format_ARGB32_Premultiplied);
        m_pattern.fill(veil);
        paintDots(m_pattern, *m_sprites, view, dpr, PATTERN_MARGIN, color);
        m_pattern.setDevicePixelRatio(dpr);
        m_patternView = view;
    }
    const int sx = PATTERN_MARGIN - (shifts ? int(std::round(dx)) : 0);
    const int sy = PATTERN_MARGIN - (shifts ? int(std::round(dy)) : 0);
    // The rounded corners cut veil and dots alike, smoothly.
    CanvasCorners::of(size, dpr).draw(painter, QPoint(0, 0), m_pattern,
                                      QRect(sx, sy, pixels.width(), pixels.height()));
}

} // namespace Kasumiba
