/*
 * Shows the active plot in miniature and moves the view when pressed or dragged. Store changes are
 * gathered until the event loop comes round, then become content bounds and a mapping; mapping()
 * takes a waiting change early for callers that need the current one. Painting compares a key of
 * everything the plot's drawing depends on with the key of the last image, and renders inline for
 * small plots or on a pool thread for large ones. The renderer reads nothing but its key, which is
 * what allows it to run off the GUI thread. The visible region is drawn on top at each paint.
 */
#include "app/board/minimap/minimap.h"

#include "app/board/canvas/viewport.h"
#include "app/platform/poolwork.h"
#include "app/style/accessibility.h"
#include "app/style/painting.h"
#include "app/style/palette.h"
#include "app/style/style.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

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

} // namespace

// Uses the same reach tests and clamping as renderMinimapContent, so the box covers what gets
// drawn. A record far outside the reach therefore cannot shrink the scale for the rest.
std::optional<QRectF> minimapContentBounds(const PlotDocument &doc)
{
    std::optional<QRectF> box;
    const auto add = [&](const QRectF &r) {
        box = box ? unite(*box, r) : r;
    };
    // What the board shows, as it shows it.
    for (const CardRef &card : doc.cards) {
        if (cardInReach(*card))
            add(clampedToReach(storedCardRect(*card)));
    }
    for (const LaneRef &lane : doc.lanes) {
        const QRectF shown = clampedToReach(QRectF(lane->x, lane->y, lane->w, lane->h));
        // A lane with no width or height left after clamping is not drawn either, so it must not
        // widen the box.
        if (!shown.isEmpty())
            add(shown);
    }
    return box;
}

QRectF MinimapMapping::toMinimap(const QRectF &board) const
{
    return {toMinimap(board.topLeft()), board.size() * scale};
}

// Fits content and visible region together, plus the margin, into the inner 200 × 120 pixels. With
// no content and a visible region of 1920 × 1120 at the origin, the margined size is 2000 × 1200,
// the scale 0.1 and both offsets 4 + 4 = 8. The board's origin then lands on (8, 8) and the far
// corner on (200, 120).
MinimapMapping minimapMapping(const std::optional<QRectF> &content, const ViewState &view,
                              QSizeF canvas)
{
    MinimapMapping m;
    // A view far beyond everything the board shows is taken as the board draws it, just
    // outside the reach, so that the mapping stays finite.
    const ViewState v = drawnView(view);
    m.visible
        = QRectF(-v.x / v.zoom, -v.y / v.zoom, canvas.width() / v.zoom, canvas.height() / v.zoom);
    m.content = content;
    m.mapped = content ? unite(*content, m.visible) : m.visible;
    const double w = m.mapped.width() + 2 * MINIMAP_MARGIN;
    const double h = m.mapped.height() + 2 * MINIMAP_MARGIN;
    // The smaller ratio wins, so the longer axis fills its inner size and the other has room to
    // spare.
    m.scale = std::min(INNER_WIDTH / w, INNER_HEIGHT / h);
    m.ox = (MINIMAP_WIDTH - w * m.scale) / 2 - (m.mapped.x() - MINIMAP_MARGIN) * m.scale;
    m.oy = (MINIMAP_HEIGHT - h * m.scale) / 2 - (m.mapped.y() - MINIMAP_MARGIN) * m.scale;
    return m;
}

// Clamped before mapping, so a huge card stays finite in the drawing. The minimum size is applied
// in pixels afterwards and extends right and down from the mapped corner.
QRectF minimapCardRect(const Card &card, const MinimapMapping &mapping)
{
    const QRectF stored = clampedToReach(storedCardRect(card));
    return {mapping.toMinimap(stored.topLeft()),
            QSizeF(std::max(MIN_CARD_PIXELS, stored.width() * mapping.scale),
                   std::max(MIN_CARD_PIXELS, stored.height() * mapping.scale))};
}

// Works on the stored positions without clamping; the renderer checks that both cards are in reach
// before calling it.
QLineF minimapEdgeLine(const Card &from, const Card &to, const MinimapMapping &mapping)
{
    const auto drop = [&](const Card &card) {
        return mapping.toMinimap(QPointF(card.x + card.w / 2, card.y + MINIMAP_EDGE_DROP));
    };
    return {drop(from), drop(to)};
}

// Chooses the pan that puts the board point at the canvas centre, with the zoom unchanged. Canvas
// 1000 × 600, zoom 2 and board point (300, 200) give (500 - 600, 300 - 400) = (-100, -100).
ViewState minimapNavigation(const MinimapMapping &mapping, QPointF minimapPoint,
                            const ViewState &view, QSizeF canvas)
{
    const QPointF board = mapping.toBoard(minimapPoint);
    return {canvas.width() / 2 - board.x() * view.zoom, canvas.height() / 2 - board.y() * view.zoom,
            view.zoom};
}

const QString Minimap::ACCESSIBLE_NAME = u"ミニマップ"_s;

Minimap::Minimap(WorkspaceStore &store, CanvasSize canvasSize, QWidget *parent)
    : FloatingPanel(PANEL_RADIUS, FloatingPanel::Content::Painted, parent)
    , m_store(store)
    , m_canvasSize(std::move(canvasSize))
    , m_inputs(
          store,
          [](const WorkspaceState &s) {
              const TabRef tab = s.active();
              if (!tab || !tab->doc)
                  return Inputs{};
              const PlotDocument &doc = *tab->doc;
              return Inputs{doc.cards, doc.lanes, doc.connections, doc.view};
          },
          [this](const Inputs &) { inputsChangeLater(); })
{
    readWidgetsAs("Kasumiba::Minimap", QAccessible::Graphic);
    setObjectName(u"minimap"_s);
    setAccessibleName(ACCESSIBLE_NAME);
    setFixedSize(MINIMAP_WIDTH, MINIMAP_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    // Called directly rather than queued, so a mapping exists before the first paint.
    inputsChanged();
}

// Takes a waiting change at once, so a paint or a press does not work with the mapping from before
// it. Clearing the flag first turns the call still in the queue into a no-op.
const MinimapMapping &Minimap::mapping()
{
    if (m_inputsPending) {
        m_inputsPending = false;
        inputsChanged();
    }
    return m_mapping;
}

void Minimap::inputsChangeLater()
{
    // Several changes within one turn of the event loop (the steps of a drag, an edit and its
    // selection) are taken once, after the board has had them.
    if (m_inputsPending)
        return;
    m_inputsPending = true;
    // The queued call has this widget as its context, so Qt drops it if the widget is destroyed
    // first. The flag is tested again inside because mapping() may have taken the change in the
    // meantime.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_inputsPending) {
                m_inputsPending = false;
                inputsChanged();
            }
        },
        Qt::QueuedConnection);
}

void Minimap::refresh()
{
    inputsChanged();
}

// The veil affects neither bounds nor mapping, so a repaint is enough: it is part of the content
// key, and the next paint finds the key changed.
void Minimap::setVeil(const VeilRef &veil)
{
    if (veil == m_veil)
        return;
    m_veil = veil;
    update();
}

void Minimap::inputsChanged()
{
    const Inputs &in = m_inputs.value();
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
    // Stored and repainted without comparing; paintContent decides by the content key whether the
    // plot itself has to be rendered again.
    m_mapping = mapping;
    update();
}

// Snapshot of what the drawing should show now. It reads m_mapping directly, so a pending change
// has to be taken through mapping() beforehand, as paintContent does.
Minimap::ContentKey Minimap::wantedContent() const
{
    const Inputs &in = m_inputs.value();
    return {in.cards,
            in.lanes,
            in.connections,
            m_mapping.scale,
            m_mapping.ox,
            m_mapping.oy,
            int(Style::instance().family()),
            devicePixelRatioF(),
            m_veil};
}

bool Minimap::ContentKey::isSameAs(const ContentKey &o) const
{
    return cards.isSameAs(o.cards) && lanes.isSameAs(o.lanes) && connections.isSameAs(o.connections)
           && scale == o.scale && ox == o.ox && oy == o.oy && family == o.family && ratio == o.ratio
           && veil == o.veil;
}

// Counts records of the three lists together. 1500 cards, 400 connections and 100 lanes make 2000
// and are still drawn inline; one more goes to the worker.
bool Minimap::isLarge() const
{
    const Inputs &in = m_inputs.value();
    return in.cards.size() + in.connections.size() + in.lanes.size() > MINIMAP_INLINE_LIMIT;
}

void Minimap::startRender()
{
    // One drawing at a time; the state of the moment is drawn once it is back.
    if (m_rendering)
        return;
    m_rendering = true;
    // The key is copied into both callbacks: the worker draws this state whatever changes
    // meanwhile, and the image is later stored with the state it really shows.
    const ContentKey key = wantedContent();
    runOnPool(
        *QThreadPool::globalInstance(), m_lifetime.watch(),
        [key] { return renderMinimapContent(key); },
        [this, key](QImage image) {
            m_rendering = false;
            m_content = {key, std::move(image)};
            ++m_contentDraws;
            // The next paint starts the drawing of a state that changed meanwhile.
            update();
        });
}

// Draws into a QImage because a QPixmap belongs to the GUI thread, and takes colours by the key's
// family instead of asking the Style instance.
QImage renderMinimapContent(const Minimap::ContentKey &key)
{
    // Sized in device pixels: a ratio of 2 gives 416 × 256, still addressed as 208 × 128 once the
    // ratio is set.
    QImage image(QSize(MINIMAP_WIDTH, MINIMAP_HEIGHT) * key.ratio,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(key.ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Only scale and offsets are filled in, as toMinimap needs no more; the visible region is not
    // part of this image.
    MinimapMapping m;
    m.scale = key.scale;
    m.ox = key.ox;
    m.oy = key.oy;
    const Family family = Family(key.family);
    // Without a veil everything is drawn at full opacity. With one, lanes are faint throughout,
    // while connections and cards are decided singly.
    const Veil *veil = key.veil.get();

    // mm-lane
    p.setOpacity(veil ? VEIL_OPACITY : 1.0);
    p.setPen(QPen(tokenColor(ColorToken::BorderDefault, family), 0.5));
    p.setBrush(tokenColor(ColorToken::BgLaneHead, family));
    for (const LaneRef &lane : key.lanes) {
        const QRectF shown = clampedToReach(QRectF(lane->x, lane->y, lane->w, lane->h));
        if (!shown.isEmpty())
            p.drawRoundedRect(m.toMinimap(shown), LANE_RADIUS, LANE_RADIUS);
    }

    // mm-edge: straight, from card to card, whatever sides the board routes them by. The
    // cards are looked up in a table of this drawing's own: the list's index is not for two
    // threads.
    if (!key.connections.isEmpty()) {
        // The string views point into the ids of the cards held by the key, which outlives the
        // table. An id without a card yields a null pointer, and its connection is skipped.
        QHash<QStringView, const Card *> cards;
        cards.reserve(key.cards.size());
        for (const CardRef &card : key.cards)
            cards.insert(card->id, card.get());
        std::vector<QLineF> edges;
        // Opacity applies to a whole drawLines call, so faint and full lines are collected apart.
        // The faint ones are drawn first and lie beneath the others.
        std::vector<QLineF> veiledEdges;
        edges.reserve(size_t(key.connections.size()));
        for (const ConnectionRef &conn : key.connections) {
            const Card *from = cards.value(conn->from);
            const Card *to = cards.value(conn->to);
            if (from && to && cardInReach(*from) && cardInReach(*to)) {
                const bool veiled = veil && !veil->showsConnection(*conn);
                (veiled ? veiledEdges : edges).push_back(minimapEdgeLine(*from, *to, m));
            }
        }
        QColor edgeColor = tokenColor(ColorToken::TextMuted, family);
        edgeColor.setAlphaF(edgeColor.alphaF() * 0.6f);
        p.setPen(QPen(edgeColor, 0.6));
        p.setBrush(Qt::NoBrush);
        if (!veiledEdges.empty()) {
            p.setOpacity(VEIL_OPACITY);
            p.drawLines(veiledEdges.data(), int(veiledEdges.size()));
        }
        p.setOpacity(1);
        if (!edges.empty())
            p.drawLines(edges.data(), int(edges.size()));
    }

    // mm-card, in plot order; each at least 2 × 2 pixels.
    p.setBrush(tokenColor(ColorToken::BgCard, family));
    QString lastColor;
    for (const CardRef &card : key.cards) {
        if (!cardInReach(*card))
            continue;
        // Set for each drawn card, since the previous one may have left the other opacity.
        p.setOpacity(veil && !veil->shows(card->id) ? VEIL_OPACITY : 1.0);
        // Saves pen changes across runs of one colour. The null test makes sure the first card
        // sets a pen even when its colour is empty, which equals the null start value.
        if (card->color != lastColor || lastColor.isNull()) {
            lastColor = card->color;
            p.setPen(QPen(paletteEntry(CARD_COLORS, card->color).color(family), 1));
        }
        p.drawRoundedRect(minimapCardRect(*card, m), CARD_RADIUS, CARD_RADIUS);
    }
    return image;
}

void Minimap::paintContent(QPainter &p)
{
    (void)mapping();
    // Everything drawn lies 4 pixels or more inside the edges, clear of the rounded corners.
    const ContentKey wanted = wantedContent();
    // A small plot is rendered here and is current at once. For a large one startRender returns
    // immediately, and does nothing while a drawing is under way, so this paint goes on with the
    // last image if there is one.
    if (m_content.image.isNull() || !m_content.key.isSameAs(wanted)) {
        if (!isLarge()) {
            m_content = {wanted, renderMinimapContent(wanted)};
            ++m_contentDraws;
        } else {
            startRender();
        }
    }
    if (!m_content.image.isNull()) {
        const ContentKey &drawn = m_content.key;
        // The mapping still fits although the records may differ, so the image needs no transform.
        if (drawn.scale == wanted.scale && drawn.ox == wanted.ox && drawn.oy == wanted.oy) {
            p.drawImage(0, 0, m_content.image);
        } else {
            // A large plot is drawn on a worker; until the drawing for this mapping is back,
            // the last one is moved and scaled onto it.
            p.save();
            p.setClipPath(roundedRect(QRectF(rect()), PANEL_RADIUS));
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Undoes the old offsets, rescales and applies the new ones. Board x 100 drawn at
            // scale 0.1 and offset 8 sits at 18; for scale 0.05 and offset 20 it moves to (18 - 8)
            // * 0.5 + 20 = 25, which is 100 * 0.05 + 20. The clip set before holds an enlarged
            // image inside the rounded panel.
            const double k = wanted.scale / drawn.scale;
            p.translate(wanted.ox, wanted.oy);
            p.scale(k, k);
            p.translate(-drawn.ox, -drawn.oy);
            p.drawImage(0, 0, m_content.image);
            p.restore();
        }
    }
    // mm-view
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Style::color(ColorToken::BrandPrimary);
    fill.setAlphaF(0.08f);
    p.setPen(QPen(Style::color(ColorToken::BrandPrimary), 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(m_mapping.toMinimap(m_mapping.visible), VIEW_RADIUS, VIEW_RADIUS);
}

void Minimap::navigateTo(QPointF point)
{
    const TabRef tab = m_store.active();
    if (!tab || !tab->doc)
        return;
    const QSizeF canvas = m_canvasSize ? m_canvasSize() : QSizeF(size());
    // Goes through mapping() so that the steps of a quick drag are read against the latest view,
    // even before the queued update has run.
    m_store.setView(minimapNavigation(mapping(), point, tab->doc->view, canvas));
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
    if (event->buttons() & Qt::LeftButton)
        navigateTo(event->position());
}

} // namespace Kasumiba
