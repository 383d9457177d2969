/*
 * Draws a small map of the active plot and turns presses and drags on it into view changes. A
 * selector supplies the active tab's cards, lanes, connections and view; inputsChanged turns them
 * into content bounds and then into a mapping from board units to minimap pixels. Painting copies
 * a cached pixmap of the plot and draws the visible region over it, so a pan that leaves scale and
 * offsets alone redraws no cards. Navigation runs the mapping backwards and writes the new view to
 * the store the selector reads from.
 */
#include "app/board/minimap.h"

#include "app/board/viewport.h"
#include "app/style/accessibility.h"
#include "app/style/painting.h"
#include "app/style/palette.h"
#include "app/style/style.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// The drawing less 8 pixels on each axis holds the margined region.
constexpr double INNER_WIDTH = MINIMAP_WIDTH - 8;
constexpr double INNER_HEIGHT = MINIMAP_HEIGHT - 8;
constexpr qreal PANEL_RADIUS = 12;
constexpr qreal LANE_RADIUS = 2;
constexpr qreal CARD_RADIUS = 1.5;
constexpr qreal VIEW_RADIUS = 3;
// Lower bound for a card's drawn width and height, so that a small scale does not make cards
// vanish.
constexpr double MIN_CARD_PIXELS = 2;

QRectF boxOf(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Both boxes together; unlike QRectF::united, a box without area still counts.
QRectF unite(const QRectF &a, const QRectF &b)
{
    return boxOf(std::min(a.left(), b.left()), std::min(a.top(), b.top()),
                 std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

// The plot is drawn the same as long as these stay; the visible region is drawn on top.
bool sameScaleAndOffsets(const MinimapMapping &a, const MinimapMapping &b)
{
    // Compared exactly: toMinimap reads these three values and nothing else of the mapping, so
    // equal values put the plot on the same pixels.
    return a.scale == b.scale && a.ox == b.ox && a.oy == b.oy;
}

} // namespace

// The box starts out absent rather than empty at the origin, so a plot far from the origin does
// not have the origin pulled into its bounds.
std::optional<QRectF> minimapContentBounds(const PlotDocument &doc)
{
    std::optional<QRectF> box;
    const auto add = [&](const QRectF &r) {
        box = box ? unite(*box, r) : r;
    };
    for (const CardRef &card : doc.cards)
        add(storedCardRect(*card));
    for (const LaneRef &lane : doc.lanes)
        add(QRectF(lane->x, lane->y, lane->w, lane->h));
    return box;
}

QRectF MinimapMapping::toMinimap(const QRectF &board) const
{
    return {toMinimap(board.topLeft()), board.size() * scale};
}

MinimapMapping minimapMapping(const std::optional<QRectF> &content, const ViewState &view,
                              QSizeF canvas)
{
    MinimapMapping m;
    // Inverts canvas = board * zoom + pan at the canvas corners. With pan x -100 and zoom 2, the
    // left edge shows board x 50. The zoom must not be zero.
    m.visible = QRectF(-view.x / view.zoom, -view.y / view.zoom, canvas.width() / view.zoom,
                       canvas.height() / view.zoom);
    m.content = content;
    m.mapped = content ? unite(*content, m.visible) : m.visible;
    const double w = m.mapped.width() + 2 * MINIMAP_MARGIN;
    const double h = m.mapped.height() + 2 * MINIMAP_MARGIN;
    // The tighter axis sets the one scale, so the margined region fits on both axes and keeps its
    // proportions.
    m.scale = std::min(INNER_WIDTH / w, INNER_HEIGHT / h);
    // The first term centres the scaled region in the minimap; the second shifts the region's
    // margined left edge to that place. The slack of the axis that did not set the scale is split
    // evenly.
    m.ox = (MINIMAP_WIDTH - w * m.scale) / 2 - (m.mapped.x() - MINIMAP_MARGIN) * m.scale;
    m.oy = (MINIMAP_HEIGHT - h * m.scale) / 2 - (m.mapped.y() - MINIMAP_MARGIN) * m.scale;
    return m;
}

// The minimum size extends the rectangle to the right and down; the top left corner stays where
// the mapping puts it.
QRectF minimapCardRect(const Card &card, const MinimapMapping &mapping)
{
    const QRectF stored = storedCardRect(card);
    return {mapping.toMinimap(stored.topLeft()),
            QSizeF(std::max(MIN_CARD_PIXELS, stored.width() * mapping.scale),
                   std::max(MIN_CARD_PIXELS, stored.height() * mapping.scale))};
}

QLineF minimapEdgeLine(const Card &from, const Card &to, const MinimapMapping &mapping)
{
    const auto drop = [&](const Card &card) {
        return mapping.toMinimap(QPointF(card.x + card.w / 2, card.y + MINIMAP_EDGE_DROP));
    };
    return {drop(from), drop(to)};
}

// Solves canvas centre = board * zoom + pan for the pan and keeps the zoom. For a canvas 1000
// wide, zoom 2 and board x 300, the pan is 500 - 600 = -100.
ViewState minimapNavigation(const MinimapMapping &mapping, QPointF minimapPoint,
                            const ViewState &view, QSizeF canvas)
{
    const QPointF board = mapping.toBoard(minimapPoint);
    return {canvas.width() / 2 - board.x() * view.zoom, canvas.height() / 2 - board.y() * view.zoom,
            view.zoom};
}

const QString Minimap::ACCESSIBLE_NAME = u"ミニマップ"_s;

Minimap::Minimap(WorkspaceStore &store, CanvasSize canvasSize, QWidget *parent)
    : FloatingPanel(PANEL_RADIUS, parent)
    , m_store(store)
    , m_canvasSize(std::move(canvasSize))
    , m_inputs(
          store,
          [](const WorkspaceState &s) {
              // Without an active tab or a loaded document the inputs are empty lists and a
              // default view, so the minimap shows no plot.
              const TabRef tab = s.active();
              if (!tab || !tab->doc)
                  return Inputs{};
              const PlotDocument &doc = *tab->doc;
              return Inputs{doc.cards, doc.lanes, doc.connections, doc.view};
          },
          [this](const Inputs &) { inputsChanged(); })
{
    readWidgetsAs("Kasumiba::Minimap", QAccessible::Graphic);
    setObjectName(u"minimap"_s);
    setAccessibleName(ACCESSIBLE_NAME);
    setFixedSize(MINIMAP_WIDTH, MINIMAP_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    inputsChanged();
}

// The canvas size is not among the selector's inputs, so a resize has to be announced here. The
// content bounds are reused if the lists are unchanged.
void Minimap::refresh()
{
    inputsChanged();
}

void Minimap::inputsChanged()
{
    const Inputs &in = m_inputs.value();
    // Walking the cards and lanes is the costly part, so the bounds are kept with the lists they
    // came from. A pan changes the view alone and skips this.
    if (!m_boundsValid || !in.cards.isSameAs(m_boundsCards) || !in.lanes.isSameAs(m_boundsLanes)) {
        PlotDocument shape;
        shape.cards = in.cards;
        shape.lanes = in.lanes;
        m_bounds = minimapContentBounds(shape);
        m_boundsCards = in.cards;
        m_boundsLanes = in.lanes;
        m_boundsValid = true;
    }
    const QSizeF canvas = m_canvasSize ? m_canvasSize() : QSizeF(size());
    const MinimapMapping mapping = minimapMapping(m_bounds, in.view, canvas);
    // Skips the repaint when neither the mapping nor the drawn lists changed. The mapping includes
    // the visible region, so a pan does get past this test.
    if (mapping == m_mapping && m_content.cards.isSameAs(in.cards)
        && m_content.lanes.isSameAs(in.lanes) && m_content.connections.isSameAs(in.connections)
        && !m_content.pixmap.isNull())
        return;
    m_mapping = mapping;
    update();
}

// Returns the cached drawing if lists, scale, offsets, colour family and pixel ratio all match,
// and otherwise records the new state and draws again. The visible region is left out of the
// comparison because paintContent draws it separately.
const QPixmap &Minimap::contentPixmap(qreal ratio)
{
    const Inputs &in = m_inputs.value();
    const int family = int(Style::instance().family());
    if (!m_content.pixmap.isNull() && m_content.ratio == ratio && m_content.family == family
        && sameScaleAndOffsets(m_content.mapping, m_mapping) && m_content.cards.isSameAs(in.cards)
        && m_content.lanes.isSameAs(in.lanes) && m_content.connections.isSameAs(in.connections))
        return m_content.pixmap;
    m_content.cards = in.cards;
    m_content.lanes = in.lanes;
    m_content.connections = in.connections;
    m_content.mapping = m_mapping;
    m_content.family = family;
    m_content.ratio = ratio;
    // Allocated in device pixels; the ratio set on it next lets drawContent work in minimap units.
    // It must be set before the painter opens, and the fill is needed because a new pixmap's
    // contents are undefined.
    m_content.pixmap = QPixmap(QSize(MINIMAP_WIDTH, MINIMAP_HEIGHT) * ratio);
    m_content.pixmap.setDevicePixelRatio(ratio);
    m_content.pixmap.fill(Qt::transparent);
    QPainter p(&m_content.pixmap);
    drawContent(p);
    ++m_contentDraws;
    return m_content.pixmap;
}

// Paints back to front: lanes, then connections, then cards, so a line's ends are covered by the
// cards it joins.
void Minimap::drawContent(QPainter &p) const
{
    const Inputs &in = m_inputs.value();
    const MinimapMapping &m = m_mapping;
    const Family family = Style::instance().family();
    p.setRenderHint(QPainter::Antialiasing);

    // mm-lane
    p.setPen(QPen(Style::color(ColorToken::BorderDefault), 0.5));
    p.setBrush(Style::color(ColorToken::BgLaneHead));
    for (const LaneRef &lane : in.lanes)
        p.drawRoundedRect(m.toMinimap(QRectF(lane->x, lane->y, lane->w, lane->h)), LANE_RADIUS,
                          LANE_RADIUS);

    // mm-edge: straight, from card to card, whatever sides the board routes them by.
    std::vector<QLineF> edges;
    edges.reserve(size_t(in.connections.size()));
    for (const ConnectionRef &conn : in.connections) {
        // A connection whose card is not in the list gives a negative index and is skipped, which
        // keeps at() within range.
        const qsizetype from = in.cards.indexOf(conn->from);
        const qsizetype to = in.cards.indexOf(conn->to);
        if (from < 0 || to < 0)
            continue;
        edges.push_back(minimapEdgeLine(*in.cards.at(from), *in.cards.at(to), m));
    }
    QColor edgeColor = Style::color(ColorToken::TextMuted);
    edgeColor.setAlphaF(edgeColor.alphaF() * 0.6f);
    p.setPen(QPen(edgeColor, 0.6));
    p.setBrush(Qt::NoBrush);
    if (!edges.empty())
        p.drawLines(edges.data(), int(edges.size()));

    // mm-card, in plot order; each at least 2 × 2 pixels.
    p.setBrush(Style::color(ColorToken::BgCard));
    QString lastColor;
    for (const CardRef &card : in.cards) {
        // The pen is changed only when the colour differs from the previous card's. The null test
        // covers a first card with an empty colour, which compares equal to the null start value
        // and would otherwise keep the edge pen.
        if (card->color != lastColor || lastColor.isNull()) {
            lastColor = card->color;
            p.setPen(QPen(paletteEntry(CARD_COLORS, card->color).color(family), 1));
        }
        p.drawRoundedRect(minimapCardRect(*card, m), CARD_RADIUS, CARD_RADIUS);
    }
}

void Minimap::paintContent(QPainter &p)
{
    p.drawPixmap(0, 0, contentPixmap(devicePixelRatioF()));
    // mm-view
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Style::color(ColorToken::BrandPrimary);
    fill.setAlphaF(0.08f);
    p.setPen(QPen(Style::color(ColorToken::BrandPrimary), 1.5));
    p.setBrush(fill);
    // Drawn afresh from the current mapping at each paint, over the cached plot.
    p.drawRoundedRect(m_mapping.toMinimap(m_mapping.visible), VIEW_RADIUS, VIEW_RADIUS);
}

void Minimap::navigateTo(QPointF point)
{
    const TabRef tab = m_store.active();
    if (!tab || !tab->doc)
        return;
    const QSizeF canvas = m_canvasSize ? m_canvasSize() : QSizeF(size());
    m_store.setView(minimapNavigation(m_mapping, point, tab->doc->view, canvas));
}

void Minimap::mousePressEvent(QMouseEvent *event)
{
    // Any button navigates; the press also holds the pointer for the drag that may follow.
    event->accept();
    navigateTo(event->position());
}

void Minimap::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // Move events carry the held buttons in buttons(), not in button(). Other buttons navigate on
    // the press but do not drag.
    if (event->buttons() & Qt::LeftButton)
        navigateTo(event->position());
}

} // namespace Kasumiba
