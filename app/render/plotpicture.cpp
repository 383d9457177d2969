/*
 * Turns a plot document into a picture: PNG, SVG or PDF bytes, or an image of one area. The
 * constructor measures the cards in parallel, then records what is within reach, with the boxes
 * used for skipping, and fixes the bounds. After that, paint only reads this state, so several PNG
 * bands can call it at once. Each writer sets a transform that moves the top-left corner of the
 * bounds to the origin and then calls paint. PNG is drawn in bands that are appended in order,
 * while SVG and PDF are painted in one go without shadows.
 */
#include "app/render/plotpicture.h"

#include "app/render/cardpainter.h"
#include "app/render/connectionpainter.h"
#include "app/render/drawlimits.h"
#include "app/render/lanepainter.h"
#include "app/render/pngstream.h"
#include "app/style/fonts.h"

#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QSvgGenerator>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Room around a curve's box for casing, arrowheads, marks and handles.
constexpr double EDGE_MARGIN = 20;
// Rows of a PNG drawn at a time by one thread.
constexpr int BAND_ROWS = 256;
// The largest page that PDF readers agree to show, in points (200 inches).
constexpr double PDF_MAX_SIDE = 14400;

// A positive request is taken as it is. Otherwise the hardware decides, within 1 to 8: 16 reported
// threads give 8, and 0, which means unknown, gives 1.
int threadCount(int wanted)
{
    if (wanted > 0)
        return wanted;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Runs work(i) for i in [0, n) on up to `threads` threads, this one among them. The others are
// the shared pool's: Qt's raster helpers, which split large fills over that pool, then run
// inline instead of queueing behind the work that waits for them.
template<typename Work>
void inParallel(qsizetype n, int threads, const Work &work)
{
    // The shared counter hands each index to exactly one thread, so uneven items balance
    // themselves out.
    std::atomic<qsizetype> next = 0;
    const auto drain = [&] {
        for (qsizetype i = next++; i < n; i = next++)
            work(i);
    };
    // This thread takes a share too: 3 items with 8 threads need 2 helpers. With no items the
    // result is -1, so the loop below does not run and the wait must be held at 0.
    const int helpers = int(std::min<qsizetype>(threads, n)) - 1;
    QSemaphore finished;
    for (int h = 0; h < helpers; ++h) {
        // The jobs refer to locals of this call, so it may not return before each has released the
        // semaphore. A helper that starts late finds no index left and just releases.
        QThreadPool::globalInstance()->start([&] {
            drain();
            finished.release();
        });
    }
    drain();
    finished.acquire(std::max(helpers, 0));
}

} // namespace

PlotPicture::PlotPicture(DocRef doc, int threads)
    : m_doc(std::move(doc))
    , m_tags(makeTagMap(m_doc->tags))
{
    // The faces must be known before the threads below measure text with them.
    registerEmbeddedFonts();
    const PlotDocument &d = *m_doc;
    // One slot for each card, made beforehand, so the threads write to different elements and need
    // no lock.
    std::vector<double> heights(size_t(d.cards.size()), 0);
    // A layout's text belongs to the thread that made it: only the heights are kept.
    inParallel(d.cards.size(), threadCount(threads), [&](qsizetype i) {
        const Card &card = *d.cards[i];
        // A card out of reach keeps height 0, which is never used: the loop below skips it by the
        // same test.
        if (cardInReach(card))
            heights[size_t(i)] = layoutCard(card, *m_tags, CardDetail::Full).height;
    });
    QRectF content;
    QHash<QString, QRectF> rects;
    rects.reserve(d.cards.size());
    // Done in one thread and in document order, which m_cards keeps and paint later uses as the
    // stacking order.
    for (qsizetype i = 0; i < d.cards.size(); ++i) {
        const Card &card = *d.cards[i];
        if (!cardInReach(card))
            continue;
        const QRectF rect(card.x, card.y, card.w, heights[size_t(i)]);
        m_cards.push_back({i, rect, rect + CARD_PAINT_MARGINS});
        // When cards share an id, all of them are drawn but connections attach to the first.
        // cardRect finds the same one.
        if (!rects.contains(card.id))
            rects.insert(card.id, rect);
        content |= rect;
    }
    for (qsizetype i = 0; i < d.lanes.size(); ++i) {
        const Lane &lane = *d.lanes[i];
        // Only the corner with the minimum size must be within reach. A lane given an enormous
        // size is still kept, with its size capped below as layoutLane caps it.
        if (!withinReach(QRectF(lane.x, lane.y, LANE_MIN_WIDTH, LANE_MIN_HEIGHT)))
            continue;
        m_lanes.push_back(i);
        content |= QRectF(lane.x, lane.y, std::min(lane.w, 2 * BOARD_REACH),
                          std::min(lane.h, 2 * BOARD_REACH));
    }
    for (qsizetype i = 0; i < d.connections.size(); ++i) {
        const Connection &c = *d.connections[i];
        const auto from = rects.constFind(c.from);
        const auto to = rects.constFind(c.to);
        // A connection is left out when either of its cards is absent or out of reach, as there is
        // no rectangle to route it to.
        if (from == rects.cend() || to == rects.cend())
            continue;
        const RoutedCurve curve = routeConnection(c, *from, *to);
        const QRectF box
            = curve.controlBounds().adjusted(-EDGE_MARGIN, -EDGE_MARGIN, EDGE_MARGIN, EDGE_MARGIN);
        m_edges.push_back({i, curve, box});
    }
    // Cards and lanes alone decide the bounds; curves do not widen them. With neither, only the
    // margin around the origin remains.
    m_bounds = content.adjusted(-PICTURE_MARGIN, -PICTURE_MARGIN, PICTURE_MARGIN, PICTURE_MARGIN);
}

// Searches the recorded cards in order, so an id whose card is out of reach gives nullopt just as
// an unknown one does.
std::optional<QRectF> PlotPicture::cardRect(const QString &cardId) const
{
    for (const CardEntry &entry : m_cards) {
        if (m_doc->cards[entry.index]->id == cardId)
            return entry.rect;
    }
    return std::nullopt;
}

void PlotPicture::paint(QPainter &p, const QRectF &area, Family family, bool shadows) const
{
    const PlotDocument &d = *m_doc;
    // Every lane and card builds its transform from this copy, not from the one before it, so
    // shifts do not add up. The shift applies first: at a scale of 2, a card at x = 10 starts 20
    // pixels from the board's origin.
    const QTransform board = p.worldTransform();
    p.save();
    p.fillRect(area, tokenColor(ColorToken::BgApp, family));
    // Back to front, as the board composes its tiles: lanes, connections, cards.
    for (const qsizetype i : m_lanes) {
        const Lane &lane = *d.lanes[i];
        // Laid out before the test below because the box needs the capped tray size.
        const LaneLayout layout = layoutLane(lane);
        const QRectF box = layout.tray.translated(lane.x, lane.y)
                               .adjusted(-LANE_PAINT_MARGIN, -LANE_PAINT_MARGIN, LANE_PAINT_MARGIN,
                                         LANE_PAINT_MARGIN);
        if (!box.intersects(area))
            continue;
        p.setWorldTransform(QTransform::fromTranslate(lane.x, lane.y) * board);
        paintLane(p, layout, {family});
    }
    // Curves are stored in board units, so the last lane's shift has to go first.
    p.setWorldTransform(board);
    for (const EdgeEntry &edge : m_edges) {
        if (!edge.box.intersects(area))
            continue;
        const Connection &c = *d.connections[edge.index];
        // A default state and zoom 1: nothing is selected, hovered or dimmed, and the look does
        // not depend on the picture's scale.
        paintConnection(p, edge.curve, edgeLook(c, EdgeState{}, 1), family, &area);
    }
    CardLook look;
    look.family = family;
    look.shadow = shadows;
    for (const CardEntry &entry : m_cards) {
        if (!entry.box.intersects(area))
            continue;
        const Card &card = *d.cards[entry.index];
        const CardLayout layout = layoutCard(card, *m_tags, CardDetail::Full);
        p.setWorldTransform(QTransform::fromTranslate(card.x, card.y) * board);
        paintCard(p, layout, card, look);
    }
    p.restore();
}

PngGeometry pngGeometry(const QRectF &bounds, double unitPixels)
{
    PngGeometry g;
    g.unitPixels = unitPixels;
    const double longest = std::max(bounds.width(), bounds.height());
    // The longer side sets the scale for both, so a picture that is too large shrinks without
    // being distorted.
    if (longest * unitPixels > PNG_MAX_SIDE)
        g.unitPixels = PNG_MAX_SIDE / longest;
    // Taking off 1e-6 keeps rounding noise from adding a pixel: 2000.0000001 stays 2000 instead of
    // becoming 2001. The clamp gives even a very thin picture one pixel.
    g.size
        = QSize(std::clamp(int(std::ceil(bounds.width() * g.unitPixels - 1e-6)), 1, PNG_MAX_SIDE),
                std::clamp(int(std::ceil(bounds.height() * g.unitPixels - 1e-6)), 1, PNG_MAX_SIDE));
    return g;
}

QImage renderPictureArea(const PlotPicture &picture, const QRectF &area, double unitPixels,
                         Family family)
{
    const QSize size(int(std::ceil(area.width() * unitPixels - 1e-6)),
                     int(std::ceil(area.height() * unitPixels - 1e-6)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The size is rounded up, so the last row and column may be only partly covered by the area;
    // the background colour keeps them from staying transparent.
    image.fill(tokenColor(ColorToken::BgApp, family));
    QPainter p(&image);
    p.setTransform(QTransform(unitPixels, 0, 0, unitPixels, -area.left() * unitPixels,
                              -area.top() * unitPixels));
    picture.paint(p, area, family);
    return image;
}

namespace {

PictureBytes writePng(const PlotPicture &picture, Family family, double unitPixels, int threads)
{
    const QRectF bounds = picture.bounds();
    const PngGeometry g = pngGeometry(bounds, unitPixels);
    // Rounds up: 600 rows make 3 bands, of 256, 256 and 88 rows.
    const int bands = (g.size.height() + BAND_ROWS - 1) / BAND_ROWS;
    PngStream png(g.size, bands);
    const int workers = threadCount(threads);
    // Bands are drawn and packed in parallel, a few at a time, and handed on in order.
    const int inFlight = workers * 2;
    // Each round waits for its bands before the next begins, which limits how much is held at a
    // time. With 4 workers, 20 bands go in rounds of 8, 8 and 4.
    for (int first = 0; first < bands; first += inFlight) {
        const int last = std::min(bands, first + inFlight);
        // Each band has its own slot, so the order of appending does not depend on which thread
        // finishes first.
        std::vector<PngStream::Packed> packed(size_t(last - first));
        inParallel(last - first, workers, [&](qsizetype k) {
            const int band = first + int(k);
            const int top = band * BAND_ROWS;
            const int rows = std::min(BAND_ROWS, g.size.height() - top);
            QImage image(g.size.width(), rows, QImage::Format_RGB32);
            image.fill(tokenColor(ColorToken::BgApp, family));
            {
                QPainter p(&image);
                // The band's top is already in pixels, so it is taken off after scaling: pixel row
                // 256 of the whole picture becomes row 0 of band 1.
                const QTransform t(g.unitPixels, 0, 0, g.unitPixels, -bounds.left() * g.unitPixels,
                                   -bounds.top() * g.unitPixels - top);
                p.setTransform(t);
                // The inverse gives exactly the stretch of board these pixels cover, including the
                // part of a pixel gained by rounding up.
                picture.paint(p, t.inverted().mapRect(QRectF(image.rect())), family);
            }
            // The block above has ended the painter before the image is read. Whether the band is
            // the last is judged over the whole picture, not the round.
            packed[size_t(k)] = png.pack(image, band == bands - 1);
        });
        for (auto &part : packed)
            png.append(std::move(part));
    }
    return {png.finish(), {}};
}

// One page the size of what is drawn, one point a board unit unless that is too large to show.
PictureBytes writePdf(const PlotPicture &picture, Family family)
{
    const QRectF bounds = picture.bounds();
    const double longest = std::max(bounds.width(), bounds.height());
    // A longest side of 28800 units gives 0.5, so the page comes out at 14400 points.
    const double k = longest > PDF_MAX_SIDE ? PDF_MAX_SIDE / longest : 1.0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots an inch one painter unit is one point, which leaves `k` as the only scale
        // between board and page.
        writer.setResolution(72);
        writer.setTitle(picture.doc().title);
        writer.setCreator(u"Kasumiba"_s);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(
            QPageSize(bounds.size() * k, QPageSize::Point, QString(), QPageSize::ExactMatch));
        QPainter p;
        if (!p.begin(&writer))
            return {{}, u"PDF を作れませんでした"_s};
        p.setTransform(QTransform(k, 0, 0, k, -bounds.left() * k, -bounds.top() * k));
        picture.paint(p, bounds, family, false);
        p.end();
    }
    return {bytes, {}};
}

PictureBytes writeSvg(const PlotPicture &picture, Family family)
{
    const QRectF bounds = picture.bounds();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setTitle(picture.doc().title);
    // The size is in whole pixels while the view box keeps the exact one: a width of 100.4 gives
    // 100 and 100.4, so coordinates inside remain plain board units.
    svg.setSize(bounds.size().toSize());
    svg.setViewBox(QRectF(QPointF(0, 0), bounds.size()));
    svg.setResolution(96);
    QPainter p;
    if (!p.begin(&svg))
        return {{}, u"SVG を作れませんでした"_s};
    p.setTransform(QTransform::fromTranslate(-bounds.left(), -bounds.top()));
    picture.paint(p, bounds, family, false);
    // The generator writes the document out when painting ends, so `bytes` must not be read before
    // this.
    p.end();
    return {bytes, {}};
}

} // namespace

// The scale and the thread count matter only for PNG. A result holds the bytes, or no bytes and a
// message when painting could not begin.
PictureBytes writePicture(const PlotPicture &picture, PictureFormat format, Family family,
                          double unitPixels, int threads)
{
    switch (format) {
    case PictureFormat::Png:
        return writePng(picture, family, unitPixels, threads);
    case PictureFormat::Svg:
        return writeSvg(picture, family);
    case PictureFormat::Pdf:
        return writePdf(picture, family);
    }
    return {};
}

} // namespace Kasumiba
