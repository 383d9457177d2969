#pragma once

#include "app/model/records.h"
#include "app/render/cardlayout.h"
#include "app/render/connectiongeometry.h"
#include "app/style/tokens.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace Kasumiba {

// Room around everything a picture of a plot shows, in board units.
inline constexpr double PICTURE_MARGIN = 48;
// A PNG's device pixels a board unit, and the longest side it may have.
inline constexpr double PNG_UNIT_PIXELS = 2;
inline constexpr int PNG_MAX_SIDE = 16384;

enum class PictureFormat { Png, Svg, Pdf };

// Every card, lane and connection of a plot placed as the board draws them with the cards in
// full detail: measured once, then drawn onto any painter, a part at a time or whole. Drawing
// may happen on several threads at once.
class PlotPicture
{
public:
    // Lays out the cards on up to `threads` threads (0: as many as the machine has).
    explicit PlotPicture(DocRef doc, int threads = 0);

    const PlotDocument &doc() const { return *m_doc; }
    // What is drawn, with the margin; in board units.
    QRectF bounds() const { return m_bounds; }
    // The rectangle of a card as drawn, or nothing for a card that is not drawn.
    std::optional<QRectF> cardRect(const QString &cardId) const;

    // Draws what lies in `area` (board units) on the plain background, the painter's transform
    // mapping board units to its device. `shadows` false leaves the cards' soft shadows out.
    void paint(QPainter &painter, const QRectF &area, Family family, bool shadows = true) const;

private:
    struct CardEntry
    {
        qsizetype index = 0; // in the plot's cards
        QRectF rect;
        QRectF box; // what its drawing covers
    };
    struct EdgeEntry
    {
        qsizetype index = 0; // in the plot's connections
        RoutedCurve curve;
        QRectF box;
    };

    DocRef m_doc;
    TagMapRef m_tags;
    std::vector<CardEntry> m_cards;
    std::vector<EdgeEntry> m_edges;
    std::vector<qsizetype> m_lanes; // the lanes drawn, in plot order
    QRectF m_bounds;
};

// The size in pixels of a PNG of a picture at `unitPixels` a unit, and the pixels a unit it
// takes once made to fit PNG_MAX_SIDE.
struct PngGeometry
{
    QSize size;
    double unitPixels = PNG_UNIT_PIXELS;
};
PngGeometry pngGeometry(const QRectF &bounds, double unitPixels);

// The part `area` of a picture at a scale, as an image of whole pixels (tests, the pixel match
// with the board).
QImage renderPictureArea(const PlotPicture &picture, const QRectF &area, double unitPixels,
                         Family family);

// A finished file's bytes, or why there are none.
struct PictureBytes
{
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The picture of a whole plot as a file. Runs on any thread; a PNG is drawn in bands on up to
// `threads` threads and encoded as it goes, so that a large one never lies whole in memory.
PictureBytes writePicture(const PlotPicture &picture, PictureFormat format, Family family,
                          double unitPixels = PNG_UNIT_PIXELS, int threads = 0);

} // namespace Kasumiba
