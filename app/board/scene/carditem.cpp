/*
 * Keeps one card's layout, height and rendered image in step with its inputs, and tells the
 * compositor which area to draw again. setInputs sorts a change into moved, redrawn or laid out
 * anew and does only the work that needs. An image is made at once by renderedAt or on the pool by
 * requestRendering, and a generation number, raised at each invalidation, tells a late pool result
 * from a current one. The bounds follow the card's width and m_height, so geometryChanging has to
 * run before either of them changes.
 */
#include "app/board/scene/carditem.h"

#include "app/board/scene/boardscene.h"
#include "app/board/scene/compositor.h"
#include "app/platform/poolwork.h"
#include "app/store/workspacestore.h"
#include "app/style/style.h"
#include "app/ui/tooltable.h"
#include "app/ui/uistate.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <memory>

namespace Kasumiba {

namespace {

quint64 g_renders = 0;
// Atomic because it is raised on the pool's threads, while g_renders is raised in renderedAt on
// the interface thread.
std::atomic<quint64> g_pooledRenders{0};
// On the board's pool, behind the connection tiles the view waits for.
constexpr int RENDER_PRIORITY = -1;

// Draws a card at a device scale into an image of the card's box at that scale; answers the
// image's corner in device pixels from the card's origin.
template<typename Paint>
QPoint renderInto(QImage &image, const QRectF &box, double scale, qreal dpr, Paint paint)
{
    // The corner is rounded down with a pixel to spare, and the size makes up for both. At scale 1
    // a box from -10.5 to 89.5 gets corner -12 and 103 pixels, so it reaches to 91 and no edge is
    // cut off.
    const QPoint corner(int(std::floor(box.left() * scale)) - 1,
                        int(std::floor(box.top() * scale)) - 1);
    const QSize size(int(std::ceil(box.width() * scale)) + 3,
                     int(std::ceil(box.height() * scale)) + 3);
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // The painter must work in plain device pixels, since the scale passed in is already the
    // device scale. The real ratio is set once the painter has ended.
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // A card point p lands at p * scale - corner, so the card's origin is at pixel 12 when the
        // corner is -12.
        painter.setTransform(QTransform(scale, 0, 0, scale, -corner.x(), -corner.y()));
        paint(painter);
    }
    image.setDevicePixelRatio(dpr);
    return corner;
}

// What a card's drawing needs, taken on the interface thread, so that it can be drawn anywhere.
struct RenderJob
{
    CardRef card;
    TagMapRef tags;
    CardDetail lod = CardDetail::Full;
    std::optional<CardTextField> editing;
    double editorHeight = 0;
    CardLook look;
    QRectF box;
    double scale = 1;
    qreal dpr = 1;
    quint64 generation = 0;
};

} // namespace

CardItem::CardItem(BoardScene &scene, CardInputs inputs)
    : m_scene(scene)
    , m_inputs(std::move(inputs))
{
    // The card layer draws the card from its rendering; the item is there for the pointer.
    setFlag(ItemHasNoContents);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    // The height comes before placeAt, which hands the card to the compositor with bounds that
    // depend on it.
    m_height = estimatedCardHeight(*m_inputs.card, m_inputs.lod);
    placeAt(m_inputs.card->x, m_inputs.card->y);
    updateCursorAndTip();
}

// The finishing step of a pool rendering captures this item, so the lifetime it watches is ended
// first. The scene's compositor must still exist when a card is destroyed.
CardItem::~CardItem()
{
    m_lifetime.end();
    m_scene.compositor().forgetCard(this);
}

quint64 CardItem::renderCount()
{
    return g_renders;
}

quint64 CardItem::pooledRenderCount()
{
    return g_pooledRenders;
}

// The comparisons are all made before m_inputs is replaced, because now, a and b refer to the old
// inputs. A card dragged from x 100 to 140 is only moved: its layout and image stay, and just the
// old and the new area are marked.
void CardItem::setInputs(const CardInputs &next)
{
    const CardInputs &now = m_inputs;
    const bool sameCard = next.card == now.card;
    const Card &a = *now.card;
    const Card &b = *next.card;
    // Only what is laid out makes a new layout; a card moved is the same picture elsewhere.
    const bool textChanged = !sameCard
                             && (a.title != b.title || a.body != b.body || a.eventNo != b.eventNo
                                 || a.tagIds != b.tagIds || a.w != b.w || a.h != b.h);
    const bool relayout = textChanged || next.tags != now.tags || next.lod != now.lod
                          || next.editing != now.editing;
    // A change of the handles alters the picture only on a card that is hovered or selected; the
    // cursor is brought up to date on any card.
    const bool redrawn = relayout || a.color != b.color || next.selected != now.selected
                         || next.menuOpen != now.menuOpen || next.family != now.family
                         || (next.showHandles != now.showHandles
                             && (isHovered() || now.selected || next.selected));
    const bool moved = !sameCard && (a.x != b.x || a.y != b.y);
    const bool handles = next.showHandles != now.showHandles;
    // The bounds follow the width at once; the height follows the next layout.
    if (!sameCard && a.w != b.w)
        geometryChanging();
    // The old editor's height means nothing to another field, so a new one has to arrive through
    // setEditorHeight after this call.
    if (next.editing != now.editing)
        m_editorHeight = 0;
    // Marks the area the card leaves, while its position and record are still the old ones; the
    // call after placeAt marks the area it enters.
    if (moved)
        markArea();
    m_inputs = next;
    if (moved) {
        placeAt(next.card->x, next.card->y);
        markArea();
    }
    if (relayout)
        invalidateLayout();
    if (redrawn)
        redraw();
    if (handles)
        updateCursorAndTip();
}

void CardItem::setEditorHeight(double height)
{
    if (height == m_editorHeight)
        return;
    m_editorHeight = height;
    // Without a field being edited the height is only stored, and the layout stays.
    if (m_inputs.editing) {
        invalidateLayout();
        redraw();
    }
}

void CardItem::invalidateLayout()
{
    // Laid out again when next needed, which for a card in view is before the next frame.
    // Until then a card that was drawn keeps its height; one that never was takes the
    // estimate of its new mode.
    const bool wasDrawn = m_layout.has_value() || m_drawn;
    m_drawn = wasDrawn;
    m_layout.reset();
    if (!wasDrawn) {
        const double estimate = estimatedCardHeight(*m_inputs.card, m_inputs.lod);
        if (estimate != m_height) {
            geometryChanging();
            m_height = estimate;
            markArea();
        }
    }
}

// Does nothing while a layout exists; each new layout is reported to the scene, even when the
// height comes out the same.
void CardItem::layOut()
{
    if (m_layout)
        return;
    const auto tags = m_inputs.tags ? m_inputs.tags : std::make_shared<const TagMap>();
    m_layout = layoutCard(*m_inputs.card, *tags, m_inputs.lod, m_inputs.editing, m_editorHeight);
    m_drawn = true;
    if (m_layout->height != m_height) {
        geometryChanging();
        m_height = m_layout->height;
        markArea();
    }
    m_scene.reportHeight(m_inputs.card->id, m_layout->height);
}

double CardItem::adoptHeight(double height, CardDetail lod)
{
    // A layout of the card's own is newer than a measurement, an edited field follows its editor,
    // and a height for another mode does not apply. In these cases the caller gets the height
    // already in use.
    if (m_layout || m_inputs.editing || lod != m_inputs.lod)
        return drawnHeight();
    // Counts as drawn, so that a later invalidateLayout keeps this height instead of going back to
    // the estimate. No layout is made here, and hasLayout stays false.
    m_drawn = true;
    if (height != m_height) {
        geometryChanging();
        m_height = height;
        markArea();
    }
    return m_height;
}

const CardLayout &CardItem::layout() const
{
    // Debug builds stop here; in others the caller gets a shared empty layout.
    Q_ASSERT_X(m_layout, "CardItem::layout", "the card is laid out first");
    if (!m_layout) {
        static const CardLayout none;
        return none;
    }
    return *m_layout;
}

double CardItem::drawnHeight() const
{
    return m_layout ? m_layout->height : m_height;
}

void CardItem::redraw()
{
    // The old image is kept, not freed: hasChanged tells by it that the card was drawn before and
    // is now out of date.
    m_rendered.valid = false;
    ++m_generation;
    markArea();
}

void CardItem::setVeiled(bool veiled)
{
    if (veiled == m_veiled)
        return;
    m_veiled = veiled;
    markArea();
}

void CardItem::markArea()
{
    // Called once more whenever the bounds have changed, so the index follows them here.
    m_scene.compositor().placeCard(this);
    m_scene.compositor().invalidate(sceneBoundingRect(), this);
}

// Call it while boundingRect still gives the old bounds, and mark the area again after the change.
// The image is dropped from use as well, since its size and corner were made for the old box.
void CardItem::geometryChanging()
{
    markArea();
    prepareGeometryChange();
    m_rendered.valid = false;
    ++m_generation;
}

const QImage &CardItem::renderedAt(double scale, qreal dpr, quint64 frame, QPoint &offset)
{
    // Set even when the kept image is reused, so that it records use and not the making of the
    // image.
    m_rendered.lastDrawn = frame;
    if (!m_rendered.valid || m_rendered.scale != scale || m_rendered.image.isNull()) {
        ++g_renders;
        // The old size is taken off before the new one is added, because renderInto may replace
        // the image.
        m_scene.compositor().cardImageBytes(-m_rendered.image.sizeInBytes());
        m_rendered.corner = renderInto(m_rendered.image, boundingRect(), scale, dpr,
                                       [this](QPainter &painter) { paintContent(painter); });
        m_scene.compositor().cardImageBytes(m_rendered.image.sizeInBytes());
        m_rendered.scale = scale;
        m_rendered.valid = true;
    }
    offset = m_rendered.corner;
    return m_rendered.image;
}

const QImage *CardItem::currentRendering(QPoint &offset, double &scale) const
{
    // On null, offset and scale are left untouched. The scale may differ from the view's, and the
    // caller has to allow for it.
    if (!m_rendered.valid || m_rendered.image.isNull())
        return nullptr;
    offset = m_rendered.corner;
    scale = m_rendered.scale;
    return &m_rendered.image;
}

void CardItem::requestRendering(double scale, qreal dpr)
{
    if (isRenderedAt(scale) && !m_rendered.image.isNull())
        return;
    // The same picture is already on its way. A request for another scale or a newer generation
    // replaces the pending pair, and the earlier result is then refused on arrival.
    if (m_pendingScale == scale && m_pendingGeneration == m_generation)
        return;
    m_pendingScale = scale;
    m_pendingGeneration = m_generation;
    // The job holds all that the drawing reads, so the pool does not touch the item. The layout
    // made there is used for that image alone and leaves m_layout and m_height as they are.
    auto job = std::make_shared<RenderJob>();
    job->card = m_inputs.card;
    job->tags = m_inputs.tags ? m_inputs.tags : std::make_shared<const TagMap>();
    job->lod = m_inputs.lod;
    job->editing = m_inputs.editing;
    job->editorHeight = m_editorHeight;
    job->look = look();
    job->box = boundingRect();
    job->scale = scale;
    job->dpr = dpr;
    job->generation = m_generation;
    struct Made
    {
        QImage image;
        QPoint corner;
    };
    runOnPool(
        boardPool(), m_lifetime.watch(),
        [job] {
            // The layout is made here as well: a layout's text belongs to the thread that made
            // it.
            const CardLayout layout
                = layoutCard(*job->card, *job->tags, job->lod, job->editing, job->editorHeight);
            Made made;
            made.corner
                = renderInto(made.image, job->box, job->scale, job->dpr, [&](QPainter &painter) {
                      paintCard(painter, layout, *job->card, job->look);
                  });
            ++g_pooledRenders;
            return made;
        },
        [this, job](Made made) {
            adoptRendering(job->generation, job->scale, std::move(made.image), made.corner);
        },
        RENDER_PRIORITY);
}

void CardItem::adoptRendering(quint64 generation, double scale, QImage image, QPoint corner)
{
    // A request for another scale came since, or the inputs changed: this one is of no use.
    if (scale != m_pendingScale || generation != m_pendingGeneration)
        return;
    // Cleared before the next test, so that a refused result does not block a new request. Say
    // scale 2 was asked for at generation 5 and a redraw made it 6: the result passes the first
    // test, is refused here, and the next request can start.
    m_pendingScale = 0;
    if (generation != m_generation)
        return;
    // Only the difference is reported: an image of 960000 bytes in place of one of 240000 adds
    // 720000.
    m_scene.compositor().cardImageBytes(image.sizeInBytes() - m_rendered.image.sizeInBytes());
    m_rendered.image = std::move(image);
    m_rendered.corner = corner;
    m_rendered.scale = scale;
    m_rendered.valid = true;
    // As new as what the last frame drew, so that it is not the first to go when memory runs
    // short.
    m_rendered.lastDrawn = m_scene.compositor().cardFrame();
    m_scene.compositor().cardRendered(this);
}

qint64 CardItem::renderedBytes() const
{
    return m_rendered.image.sizeInBytes();
}

// Forgets the image altogether, so hasChanged is false afterwards. The generation stays, and a
// rendering still under way can be taken when it arrives.
void CardItem::dropRendering()
{
    m_scene.compositor().cardImageBytes(-m_rendered.image.sizeInBytes());
    m_rendered = Rendered();
}

void CardItem::placeAt(double x, double y)
{
    // Visibility is read from the record and not from x and y, so setInputs stores the new record
    // before it calls this.
    setVisible(cardInReach(*m_inputs.card));
    setPos(x, y);
    m_scene.compositor().placeCard(this);
}

QRectF CardItem::boundingRect() const
{
    return QRectF(0, 0, m_inputs.card->w, m_height) + CARD_PAINT_MARGINS;
}

QPainterPath CardItem::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, m_inputs.card->w, m_height), R_CARD, R_CARD);
    // The handle's centre is known only from a layout, so without one the shape is the sheet
    // alone.
    if (m_inputs.showHandles && m_layout) {
        const double r = CARD_CONNECT_DIAMETER / 2;
        path.addEllipse(m_layout->connectCentre, r, r);
    }
    return path;
}

bool CardItem::contains(const QPointF &point) const
{
    if (!m_layout)
        return shape().contains(point);
    return m_layout->partAt(point, m_inputs.showHandles) != CardPart::None;
}

QRectF CardItem::partSceneRect(CardPart part, const QString &tagId) const
{
    const CardLayout &l = layout();
    QRectF r;
    switch (part) {
    case CardPart::More:
        r = l.more;
        break;
    case CardPart::Chip:
        // A tag that has no chip in the layout leaves the rectangle null.
        for (const CardChip &chip : l.chips) {
            if (chip.tagId == tagId)
                r = chip.rect;
        }
        break;
    case CardPart::Overflow:
        r = l.overflow;
        break;
    case CardPart::AddTag:
        r = l.addTag;
        break;
    case CardPart::Title:
        r = l.title;
        break;
    case CardPart::Body:
        r = l.bodyBlock;
        break;
    case CardPart::Resize:
        r = l.resize;
        break;
    case CardPart::Connect: {
        const double d = CARD_CONNECT_DIAMETER;
        r = QRectF(l.connectCentre - QPointF(d / 2, d / 2), QSizeF(d, d));
        break;
    }
    case CardPart::Sheet:
        r = l.sheet();
        break;
    case CardPart::None:
        return {};
    }
    // A null rectangle is answered as such, since mapping it would give a place on the board for a
    // part that is not there.
    return r.isNull() ? QRectF() : mapRectToScene(r);
}

void CardItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintContent(*painter);
}

void CardItem::paintContent(QPainter &painter)
{
    layOut();
    paintCard(painter, *m_layout, *m_inputs.card, look());
}

CardLook CardItem::look() const
{
    CardLook look;
    look.family = m_inputs.family;
    look.selected = m_inputs.selected;
    look.menuOpen = m_inputs.menuOpen;
    look.hover = m_hover.value();
    // With reduced motion the card keeps its hover look but does not lift.
    look.lift = Style::motionReduced() ? 0.0 : m_hover.value();
    // The resize handle comes and goes at once, while the connect handle fades: halfway through,
    // an unselected hovered card has the first in full and the second at 0.5. On a selected card
    // both are shown in full.
    const bool handlesShown = m_inputs.showHandles && (m_inputs.selected || isHovered());
    look.resizeHandle = handlesShown;
    look.connectHandle
        = m_inputs.showHandles ? (m_inputs.selected ? 1.0 : m_handleFade.value()) : 0.0;
    look.connectGrow = m_connectGrow.value();
    look.hoverPart = m_hoverPart;
    look.hoverTag = m_hoverTag;
    return look;
}

void CardItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_hover.setTarget(1, [this] { redraw(); });
    m_handleFade.setTarget(1, [this] { redraw(); });
    // Finds the part under the pointer at once, without waiting for the first move.
    hoverMoveEvent(event);
}

void CardItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // An input may have changed since the last move and dropped the layout that layout() needs.
    layOut();
    QString tagId;
    const CardPart part = layout().partAt(event->pos(), m_inputs.showHandles, &tagId);
    setHoverPart(part, tagId);
}

void CardItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hover.setTarget(0, [this] { redraw(); });
    m_handleFade.setTarget(0, [this] { redraw(); });
    setHoverPart(CardPart::None, {});
}

void CardItem::setHoverPart(CardPart part, const QString &tagId)
{
    // The tag is compared too, because two neighbouring chips are the same part.
    if (part == m_hoverPart && tagId == m_hoverTag)
        return;
    // Passing from title to body, say, changes only the cursor and the tip, so the image is kept.
    const bool lookChanged = isCardControl(part) || isCardControl(m_hoverPart)
                             || part == CardPart::Connect || m_hoverPart == CardPart::Connect;
    m_hoverPart = part;
    m_hoverTag = tagId;
    m_connectGrow.setTarget(part == CardPart::Connect ? 1 : 0, [this] { redraw(); });
    updateCursorAndTip();
    if (lookChanged)
        redraw();
}

void CardItem::updateCursorAndTip()
{
    switch (m_hoverPart) {
    case CardPart::Resize:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case CardPart::Connect:
        setCursor(Qt::CrossCursor);
        break;
    default:
        // With a panning tool the card sets no cursor of its own. The tool is read from the scene,
        // which must already hold the new one when setInputs passes changed handles.
        if (const ToolInfo &tool = toolInfo(m_scene.effectiveTool()); tool.pans)
            unsetCursor();
        else
            setCursor(tool.cursor);
    }
    QString tip;
    // May be null, as the layout can be dropped while the pointer rests on the card; the body and
    // overflow tips are then left empty.
    const CardLayout *l = m_layout ? &*m_layout : nullptr;
    switch (m_hoverPart) {
    case CardPart::More:
        tip = CARD_EDIT_TIP.toString();
        break;
    case CardPart::Title:
        tip = CARD_TEXT_TIP.toString();
        break;
    case CardPart::Body:
        if (l && l->body == CardLayout::Body::Empty)
            tip = CARD_EMPTY_BODY_TIP.toString();
        else if (l && l->body == CardLayout::Body::Text)
            tip = CARD_TEXT_TIP.toString();
        break;
    case CardPart::Overflow:
        if (l)
            tip = overflowTip(l->overflowCount);
        break;
    case CardPart::Resize:
        tip = CARD_RESIZE_TIP.toString();
        break;
    case CardPart::Connect:
        tip = CARD_CONNECT_TIP.toString();
        break;
    default:
        break;
    }
    if (tip != toolTip())
        setToolTip(tip);
}

CardPart CardItem::partAt(QPointF scenePoint, QString *tagId) const
{
    return layout().partAt(mapFromScene(scenePoint), m_inputs.showHandles, tagId);
}

} // namespace Kasumiba
