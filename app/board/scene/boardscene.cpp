#include "app/board/scene/boardscene.h"

#include "app/board/lanes/lanerules.h"
#include "app/board/scene/boardparts.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/cardlayer.h"
#include "app/board/scene/compositor.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/scene/inlineeditor.h"
#include "app/board/scene/laneitem.h"
#include "app/board/scene/placeholderitem.h"
#include "app/board/snapping/guidelayer.h"
#include "app/store/workspacestore.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"

#include <QGraphicsTextItem>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// The scene rectangle reaches this far beyond the content, and grows by at least as much.
constexpr double SCENE_MARGIN = 4000;
// No card is taller than this, so a card whose top lies this far above an area may reach it.
constexpr double CARD_REACH = 1200;
// Cards stack in plot order below the selected one, and lanes in plot order.
constexpr double Z_CARD_STEP = 1e-7;
constexpr double Z_LANE_STEP = 1e-7;

// The invisible 1 × 1 point at which a connection's popover is placed.
class ConnAnchor : public QGraphicsObject
{
public:
    enum { Type = int(BoardItemType::ConnAnchor) };

    ConnAnchor()
    {
        setObjectName(u"conn-anchor"_s);
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setZValue(Z_ANCHOR);
        setVisible(false);
    }
    int type() const override { return Type; }
    QRectF boundingRect() const override { return QRectF(0, 0, 1, 1); }
    bool contains(const QPointF &) const override { return false; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

    QString connId;
};

QRectF contentBounds(const PlotDocument &doc)
{
    QRectF box;
    for (const CardRef &card : doc.cards)
        box |= storedCardRect(*card);
    for (const LaneRef &lane : doc.lanes)
        box |= QRectF(lane->x, lane->y, lane->w, lane->h);
    return box;
}

} // namespace

BoardScene::BoardScene(WorkspaceStore &store, UiStore &ui, QObject *parent)
    : QGraphicsScene(parent)
    , m_store(store)
    , m_ui(ui)
    , m_compositor(std::make_unique<BoardCompositor>(*this))
{
    setItemIndexMethod(BspTreeIndex);
    m_edges = new EdgeLayer([this](const QString &id) { return cardRect(id); });
    m_edges->setCompositor(m_compositor.get());
    m_edges->setZValue(Z_EDGES);
    addItem(m_edges);
    m_preview = new EdgePreviewItem([this](const QRectF &area) {
        QPainterPath sheets;
        for (const CardItem *item : m_order) {
            if (!item->isVisible() || !item->boardBounds().intersects(area))
                continue;
            if (const std::optional<QRectF> rect = cardRect(item->card()->id))
                sheets.addRoundedRect(*rect, R_CARD, R_CARD);
        }
        return sheets;
    });
    m_preview->setZValue(Z_EDGE_PREVIEW);
    addItem(m_preview);
    m_anchor = new ConnAnchor;
    addItem(m_anchor);
    m_cardLayer = new CardLayer(*this, *m_compositor);
    m_compositor->setLayers(m_cardLayer, m_edges);
    m_cardLayer->setZValue(Z_CARD_LAYER);
    addItem(m_cardLayer);
    m_guides = new GuideLayer;
    m_guides->setZValue(Z_GUIDES);
    addItem(m_guides);

    m_measurer = std::make_unique<CardMeasurer>();
    m_parts = std::make_unique<BoardParts>(*this);

    m_storeSub = m_store.subscribe([this] { sync(); });
    m_uiSub = m_ui.subscribe([this] { sync(); });
    connect(&Style::instance(), &Style::familyChanged, this, [this] { sync(); });
    sync();
}

BoardScene::~BoardScene()
{
    m_measurer->cancel();
    m_storeSub.reset();
    m_uiSub.reset();
    disposeEditor();
    // The items go while the scene's own members still stand.
    m_items.clear();
    m_order.clear();
    m_compositor->setLayers(nullptr, nullptr);
    m_edges->setCompositor(nullptr);
    m_laneItems.clear();
    m_laneOrder.clear();
    m_placeholders.clear();
    m_cardLayer = nullptr;
    clear();
}

std::optional<QRectF> BoardScene::cardRect(const QString &cardId) const
{
    const CardItem *item = m_items.value(cardId);
    if (!item || !item->isShown())
        return std::nullopt;
    return Kasumiba::cardRect(*item->card(), m_heights);
}

void BoardScene::reportHeight(const QString &cardId, double height)
{
    if (!m_heights.report(cardId, height))
        return;
    m_edges->cardsChanged({cardId});
    syncAnchor();
    Q_EMIT heightsChanged();
}

void BoardScene::setConnectTarget(const QString &cardId)
{
    if (cardId == m_connectTarget)
        return;
    const QString before = std::exchange(m_connectTarget, cardId);
    for (const QString &id : {before, cardId}) {
        if (CardItem *item = m_items.value(id))
            item->setInputs(inputsFor(item->card()));
    }
}

void BoardScene::setPreview(const std::optional<RoutedCurve> &curve)
{
    m_preview->setCurve(curve);
}

void BoardScene::sync()
{
    // A store change made while syncing (a commit of the editor's draft) is taken up once the
    // current pass is over.
    if (m_syncing) {
        m_resync = true;
        return;
    }
    m_syncing = true;
    do {
        m_resync = false;
        syncNow();
    } while (m_resync);
    m_syncing = false;
}

CardInputs BoardScene::inputsFor(const CardRef &card) const
{
    CardInputs in;
    in.card = card;
    in.tags = m_tags;
    in.lod = m_lod;
    in.selected = card->id == m_selectedCard || card->id == m_connectTarget;
    in.menuOpen = card->id == m_menuCard;
    in.showHandles = m_tool == Tool::Select;
    in.family = m_family;
    if (m_inline && m_inline->tabKey == m_tabKey && m_inline->cardId == card->id
        && (m_inline->field == CardTextField::Title || m_lod != CardDetail::Compact))
        in.editing = m_inline->field;
    return in;
}

void BoardScene::syncNow()
{
    const StateRef state = m_store.getState();
    const TabRef tab = state->active();
    const DocRef doc = tab->doc;
    const UiState &ui = m_ui.get();

    const bool newPlot = tab->key != m_tabKey || !m_doc;
    const DocRef before = m_doc;
    m_doc = doc;
    m_tabKey = tab->key;

    // Inputs every card shares.
    bool allCards = newPlot;
    bool remeasure = newPlot;
    if (newPlot || !doc->tags.isSameAs(before->tags)) {
        m_tags = makeTagMap(doc->tags);
        allCards = remeasure = true;
    }
    const double zoom = doc->view.zoom;
    const CardDetail lod = lodForZoom(zoom);
    if (lod != m_lod) {
        m_lod = lod;
        allCards = remeasure = true;
    }
    const Family family = Style::instance().family();
    if (family != m_family) {
        m_family = family;
        allCards = true;
    }
    const Tool tool = ui.effectiveTool();
    if (tool != m_tool) {
        m_tool = tool;
        allCards = true;
    }

    // Inputs of one card or two.
    QSet<QString> touched;
    const auto change = [&](QString &field, const QString &value) {
        if (field == value)
            return;
        touched << field << value;
        field = value;
    };
    const Selection &sel = state->selection;
    change(m_selectedCard, sel.kind == Selection::Kind::Card ? sel.id : QString());
    m_selectedLane = sel.kind == Selection::Kind::Lane ? sel.id : QString();
    m_menuLane = ui.popover.kind == PopoverRequest::Kind::Lane ? ui.popover.laneId : QString();
    m_popover = ui.popover;
    change(m_menuCard,
           ui.popover.kind == PopoverRequest::Kind::Card ? ui.popover.cardId : QString());
    if (ui.inlineEdit != m_inline) {
        if (m_inline)
            touched << m_inline->cardId;
        if (ui.inlineEdit)
            touched << ui.inlineEdit->cardId;
        m_inline = ui.inlineEdit;
    }
    const QString selectedConn = sel.kind == Selection::Kind::Conn ? sel.id : QString();

    if (newPlot) {
        m_heights = CardHeights();
        if (m_editor)
            disposeEditor();
    }
    const bool cardsChanged = newPlot || !doc->cards.isSameAs(m_cards);
    const bool lanesChanged = newPlot || !doc->lanes.isSameAs(m_lanes);
    QSet<QString> changedCards;
    if (cardsChanged)
        changedCards = syncCards(doc->cards, newPlot);
    syncLanes(doc->lanes, newPlot);
    if (newPlot)
        m_placer.reset(*doc);
    else if (lanesChanged)
        m_placer.setLanes(*doc);
    if (!newPlot && !changedCards.isEmpty())
        m_placer.cardsChanged(*doc, changedCards);
    if (cardsChanged || lanesChanged)
        syncPlaceholders();
    for (PlaceholderItem *item : m_placeholders)
        item->setFamily(family);
    m_guides->setFamily(family);

    if (allCards) {
        for (CardItem *item : m_order)
            item->setInputs(inputsFor(item->card()));
    } else {
        for (const QString &id : std::as_const(touched)) {
            if (CardItem *item = m_items.value(id))
                item->setInputs(inputsFor(item->card()));
        }
    }
    for (const QString &id : std::as_const(touched)) {
        if (id == m_selectedCard || !m_items.contains(id))
            continue;
        if (CardItem *item = m_items.value(id); item && item->zValue() == Z_CARD_SELECTED)
            item->setZValue(Z_CARDS + double(item->plotIndex) * Z_CARD_STEP);
    }
    if (CardItem *item = m_items.value(m_selectedCard))
        item->setZValue(Z_CARD_SELECTED);

    if (newPlot)
        m_edges->allCardsChanged();
    m_edges->setConnections(doc->connections);
    m_edges->setSelection(selectedConn, m_selectedCard);
    m_edges->setZoom(zoom);
    m_edges->setFamily(family);
    m_preview->setFamily(family);
    m_selectedConn = selectedConn;

    syncInline();
    syncAnchor();
    syncVeil();
    // Once the next frame is out: the frame comes first.
    if (remeasure) {
        m_measureWanted = true;
        m_allMeasured = false;
    }
}

void BoardScene::syncVeil()
{
    // Read again and held: the in-place edit above may have replaced the interface state.
    const UiStateRef held = m_ui.getState();
    const UiState &ui = *held;
    const bool finding = ui.find && !ui.find->matches.isEmpty();
    const QList<QString> matches = finding ? ui.find->matches : QList<QString>();
    const TagFilter filter = ui.filterOf(m_tabKey);
    if (finding == m_veilFinding && matches == m_veilMatches && filter == m_veilFilter
        && (!m_veil || m_doc->cards.isSameAs(m_veilCards)))
        return;
    VeilRef veil = veilFor(*m_doc, ui.find, filter);
    m_veilFinding = finding;
    m_veilMatches = matches;
    m_veilFilter = filter;
    m_veilCards = m_doc->cards;
    // The same cards left out keep the veil the minimap drew with.
    if (veil && m_veil && *veil == *m_veil)
        veil = m_veil;
    const bool lanesChange = bool(veil) != bool(m_veil);
    const bool changed = veil != m_veil;
    m_veil = std::move(veil);
    // Cards that came since are veiled too.
    for (CardItem *item : m_order)
        item->setVeiled(m_veil && !m_veil->shows(item->card()->id));
    if (lanesChange) {
        for (LaneItem *lane : m_laneOrder)
            m_compositor->invalidate(lane->sceneBoundingRect());
    }
    if (changed) {
        m_edges->setVeil(m_veil);
        Q_EMIT veilChanged();
    }
}

void BoardScene::frameDone()
{
    if (std::exchange(m_measureWanted, false))
        measureAll();
}

void BoardScene::measureAll()
{
    m_allMeasured = false;
    // Every card is laid out on the pool's threads and the heights of all of them arrive in
    // one go (the cards in view lay themselves out again when drawn, as quickly), so that
    // connections are routed with drawn heights, as they would be if every card were on screen, and
    // the heights map changes once rather than card by card.
    std::vector<CardRef> cards = m_cards.toVector();
    if (cards.empty()) {
        m_measurer->cancel();
        return;
    }
    m_measurer->measure(std::move(cards), m_tags, m_lod,
                        [this](const CardMeasurer::Measured &run) { adoptMeasures(run); });
}

void BoardScene::adoptMeasures(const CardMeasurer::Measured &run)
{
    // Measured for inputs the cards no longer have.
    if (run.lod != m_lod || run.tags != m_tags)
        return;
    m_allMeasured = true;
    QSet<QString> changed;
    for (size_t i = 0; i < run.cards.size(); ++i) {
        const CardRef &card = run.cards[i];
        CardItem *item = m_items.value(card->id);
        // A card changed meanwhile is measured when it is next drawn.
        if (!item || item->card() != card || run.heights[i] <= 0)
            continue;
        const double height = item->adoptHeight(run.heights[i], run.lod);
        if (m_heights.report(card->id, height))
            changed << card->id;
    }
    if (changed.isEmpty())
        return;
    if (changed.size() > m_items.size() / 4)
        m_edges->allCardsChanged();
    else
        m_edges->cardsChanged(changed);
    syncAnchor();
    Q_EMIT heightsChanged();
}

QSet<QString> BoardScene::syncCards(const RecordList<Card> &cards, bool newPlot)
{
    QSet<QString> changed;
    if (newPlot) {
        for (CardItem *item : m_order) {
            item->dropRendering();
            delete item;
        }
        m_order.clear();
        m_items.clear();
        m_compositor->invalidateAll();
        // Only what can be shown: a scene rectangle out to a far card leaves the near ones
        // undrawn.
        const QRectF content = clampedToReach(contentBounds(*m_doc));
        const QRectF rect
            = content.isNull()
                  ? QRectF(-SCENE_MARGIN, -SCENE_MARGIN, 2 * SCENE_MARGIN, 2 * SCENE_MARGIN)
                  : content.adjusted(-SCENE_MARGIN, -SCENE_MARGIN, SCENE_MARGIN, SCENE_MARGIN);
        setSceneRect(rect);
        m_edges->setBounds(rect);
        m_cardLayer->setBounds(rect);
    }
    ++m_stamp;
    std::vector<CardItem *> order;
    order.reserve(size_t(cards.size()));
    QRectF reach;
    qsizetype i = 0;
    for (const CardRef &card : cards) {
        // The same place usually holds the same record: a pointer check, no lookup.
        CardItem *item = nullptr;
        if (size_t(i) < m_order.size()) {
            CardItem *there = m_order[size_t(i)];
            if (there->card() == card || there->card()->id == card->id)
                item = there;
        }
        if (!item)
            item = m_items.value(card->id);
        if (item && item->syncStamp == m_stamp) {
            // A repeated identifier: only its first card is drawn.
            ++i;
            continue;
        }
        if (!item) {
            // A child of the card layer, which draws it: the view then walks one item for all
            // the cards, not one for each.
            item = new CardItem(*this, inputsFor(card));
            item->setParentItem(m_cardLayer);
            m_items.insert(card->id, item);
            // One card more: measured at once, as the rest already are.
            if (m_allMeasured && !newPlot)
                item->layOut();
            changed << card->id;
            reach |= storedCardRect(*card);
        } else if (item->card() != card) {
            const Card &old = *item->card();
            if (old.x != card->x || old.y != card->y || old.w != card->w || old.h != card->h)
                changed << card->id;
            item->setInputs(inputsFor(card));
            if (m_allMeasured)
                item->layOut();
            reach |= storedCardRect(*card);
        }
        item->syncStamp = m_stamp;
        if (item->plotIndex != i) {
            item->plotIndex = i;
            if (item->zValue() != Z_CARD_SELECTED)
                item->setZValue(Z_CARDS + double(i) * Z_CARD_STEP);
        }
        order.push_back(item);
        ++i;
    }
    for (CardItem *item : m_order) {
        if (item->syncStamp == m_stamp)
            continue;
        const QString id = item->card()->id;
        changed << id;
        if (m_editor && m_editor->parentItem() == item)
            disposeEditor();
        m_items.remove(id);
        m_compositor->invalidate(item->boardBounds(), item);
        item->dropRendering();
        delete item;
    }
    m_order = std::move(order);
    m_cards = cards;
    if (!reach.isNull())
        growSceneRect(reach);
    if (!newPlot && !changed.isEmpty())
        m_edges->cardsChanged(changed);
    return changed;
}

void BoardScene::growSceneRect(const QRectF &reached)
{
    // Nothing is drawn beyond the reach, so the index never covers more.
    const QRectF content = clampedToReach(reached);
    if (content.isEmpty())
        return;
    const QRectF now = sceneRect();
    const QRectF inner = now.adjusted(CARD_REACH, CARD_REACH, -CARD_REACH, -CARD_REACH);
    if (inner.contains(content))
        return;
    // Grown generously: every growth rebuilds the index.
    const QRectF grown
        = now.united(content.adjusted(-SCENE_MARGIN, -SCENE_MARGIN, SCENE_MARGIN, SCENE_MARGIN))
          & boardReach();
    setSceneRect(grown);
    m_edges->setBounds(grown);
    m_cardLayer->setBounds(grown);
}

LaneInputs BoardScene::laneInputsFor(const LaneRef &lane) const
{
    LaneInputs in;
    in.lane = lane;
    in.selected = lane->id == m_selectedLane;
    in.menuOpen = lane->id == m_menuLane;
    in.tool = m_tool;
    in.family = m_family;
    return in;
}

void BoardScene::syncLanes(const RecordList<Lane> &lanes, bool newPlot)
{
    // Most changes (a card dragged) touch no lane at all.
    const LaneLook look{m_selectedLane, m_menuLane, m_tool, m_family};
    if (!newPlot && lanes.isSameAs(m_lanes) && look == m_laneLook)
        return;
    m_laneLook = look;
    if (newPlot) {
        for (LaneItem *item : m_laneOrder)
            delete item;
        m_laneOrder.clear();
        m_laneItems.clear();
    }
    // A few dozen at most: every lane is given its inputs, which it compares itself.
    ++m_laneStamp;
    std::vector<LaneItem *> order;
    order.reserve(size_t(lanes.size()));
    qsizetype i = 0;
    for (const LaneRef &lane : lanes) {
        LaneItem *item = m_laneItems.value(lane->id);
        if (item && item->syncStamp == m_laneStamp)
            continue; // a repeated identifier: only its first lane is drawn
        if (!item) {
            item = new LaneItem(*this, laneInputsFor(lane));
            addItem(item);
            m_laneItems.insert(lane->id, item);
        } else {
            item->setInputs(laneInputsFor(lane));
        }
        item->syncStamp = m_laneStamp;
        if (item->plotIndex != i) {
            item->plotIndex = i;
            item->setZValue(Z_LANES + double(i) * Z_LANE_STEP);
        }
        order.push_back(item);
        ++i;
    }
    for (LaneItem *item : m_laneOrder) {
        if (item->syncStamp == m_laneStamp)
            continue;
        m_laneItems.remove(item->lane()->id);
        m_compositor->invalidate(item->sceneBoundingRect());
        // Hidden at once, deleted once the event that removed it (a click of its button that
        // deleted the lane) has been handled.
        item->hide();
        item->deleteLater();
    }
    m_laneOrder = std::move(order);
    if (!lanes.isSameAs(m_lanes)) {
        QRectF reach;
        for (const LaneRef &lane : lanes)
            reach |= laneRect(*lane);
        if (!reach.isNull())
            growSceneRect(reach);
    }
    m_lanes = lanes;
}

void BoardScene::syncPlaceholders()
{
    std::vector<QPointF> places = m_placer.positions();
    // Lanes beyond the reach are not shown, nor their placeholders.
    std::erase_if(places, [](QPointF at) {
        return !withinReach(QRectF(at, QSizeF(PLACEHOLDER_WIDTH, PLACEHOLDER_HEIGHT)));
    });
    for (size_t i = 0; i < places.size(); ++i) {
        if (i < m_placeholders.size()) {
            if (m_placeholders[i]->pos() != places[i]) {
                m_compositor->invalidate(m_placeholders[i]->sceneBoundingRect());
                m_placeholders[i]->setPos(places[i]);
                m_compositor->invalidate(m_placeholders[i]->sceneBoundingRect());
            }
            continue;
        }
        auto *item = new PlaceholderItem(*this, places[i]);
        item->setZValue(Z_PLACEHOLDERS);
        item->setFamily(m_family);
        addItem(item);
        m_compositor->invalidate(item->sceneBoundingRect());
        m_placeholders.push_back(item);
    }
    while (m_placeholders.size() > places.size()) {
        // A placeholder's own click may be what removed it: it goes once that is over.
        PlaceholderItem *item = m_placeholders.back();
        m_placeholders.pop_back();
        m_compositor->invalidate(item->sceneBoundingRect());
        item->hide();
        item->deleteLater();
    }
}

void BoardScene::syncInline()
{
    std::optional<CardTextField> wanted;
    CardItem *card = nullptr;
    if (m_inline && m_inline->tabKey == m_tabKey) {
        card = m_items.value(m_inline->cardId);
        if (card && (m_inline->field == CardTextField::Title || m_lod != CardDetail::Compact))
            wanted = m_inline->field;
    }
    if (m_editor
        && (!wanted || m_editor->isFinished() || m_editor->parentItem() != card
            || m_editor->field() != *wanted)) {
        disposeEditor();
        if (m_resync)
            return;
    }
    if (!wanted)
        return;
    card->layOut();
    if (!m_editor) {
        m_editor = new InlineEditor(*this, card, *wanted);
        m_editor->place(card->layout().editor);
        m_editor->start();
        return;
    }
    m_editor->place(card->layout().editor);
}

void BoardScene::disposeEditor()
{
    InlineEditor *editor = std::exchange(m_editor, nullptr);
    if (!editor)
        return;
    // Hidden at once, deleted once the event that removed it has been handled (or with its
    // card, if that goes first).
    editor->dispose();
    editor->hide();
    editor->deleteLater();
}

QString BoardScene::anchoredConnection() const
{
    return static_cast<const ConnAnchor *>(m_anchor)->connId;
}

void BoardScene::syncAnchor()
{
    auto *anchor = static_cast<ConnAnchor *>(m_anchor);
    std::optional<RoutedCurve> curve;
    if (m_popover.kind == PopoverRequest::Kind::Conn)
        curve = m_edges->route(m_popover.connId);
    if (!curve) {
        anchor->setVisible(false);
        anchor->connId.clear();
        return;
    }
    anchor->connId = m_popover.connId;
    anchor->setPos(curve->mid);
    anchor->setVisible(true);
}

void BoardScene::prepareArea(const QRectF &area)
{
    // Once every card is measured, their bounds are right before they are drawn.
    if (m_allMeasured)
        return;
    layOutWithin(area);
}

void BoardScene::prepareAt(QPointF point)
{
    layOutWithin(QRectF(point - QPointF(0.5, 0.5), QSizeF(1, 1)));
}

void BoardScene::layOutWithin(const QRectF &area)
{
    // Cards not yet laid out may be taller than they are thought to be: those a little above
    // the area count too.
    const QRectF reach = area.adjusted(0, -CARD_REACH, 0, 0);
    for (CardItem *item : m_order) {
        if (!item->hasLayout() && item->boardBounds().intersects(reach))
            item->layOut();
    }
}

} // namespace Kasumiba
