#pragma once

#include "app/model/records.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

namespace Kasumiba {

struct DotSprites;

// The board canvas's background: the rounded veil and its grid of dots, one per 24 board units,
// aligned to the board origin and the same size at every zoom. The dots are drawn beyond the
// canvas, so that a pan only copies them shifted.
class DotGrid
{
public:
    DotGrid();
    ~DotGrid();
    DotGrid(const DotGrid &) = delete;
    DotGrid &operator=(const DotGrid &) = delete;

    // The canvas of `size` logical pixels at `dpr`, for the view.
    const QImage &image(const ViewState &view, QSize size, qreal dpr);

private:
    struct GridKey
    {
        ViewState view;
        QSize size;
        qreal dpr = 0;
        QRgb color = 0;
        QRgb veil = 0;
        friend bool operator==(const GridKey &, const GridKey &) = default;
    };

    struct EdgePixel
    {
        int x;
        int y;
        int cover; // of 255
    };

    std::vector<EdgePixel> m_edge; // the pixels the rounded canvas covers only in part
    QImage m_pattern;              // veil and dots beyond the canvas on every side
    ViewState m_patternView;       // the view the pattern was drawn for
    QImage m_grid;                 // canvas and dots, as painted
    std::unique_ptr<DotSprites> m_sprites;
    std::optional<GridKey> m_gridKey;
};

} // namespace Kasumiba
