#pragma once

#include "app/model/records.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

namespace Kasumiba {

struct DotSprites;

// The board canvas's background: the rounded veil and its grid of dots, one per 24 board units,
// aligned to the board origin and the same size at every zoom. The image is kept and only its
// dots are painted again when the view moves.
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

    QImage m_canvas;   // the rounded veil the dots lie on
    QImage m_coverage; // how much of each pixel the rounded canvas covers
    QImage m_grid;     // canvas and dots, as painted
    std::unique_ptr<DotSprites> m_sprites;
    std::optional<GridKey> m_gridKey;
};

} // namespace Kasumiba
