#pragma once

#include "app/model/records.h"

#include <QImage>

class QPainter;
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

    // Paints the canvas of `size` logical pixels at `dpr`, at the painter's origin.
    void paint(QPainter &painter, const ViewState &view, QSize size, qreal dpr);

private:
    QSize m_size;
    qreal m_dpr = 0;
    QRgb m_color = 0;
    QRgb m_veil = 0;
    QImage m_pattern;        // veil and dots beyond the canvas on every side
    ViewState m_patternView; // the view the pattern was drawn for
    std::unique_ptr<DotSprites> m_sprites;
};

} // namespace Kasumiba
