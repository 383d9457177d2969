/*
 * Keeps the graphics items of the board in step with the active plot and the interface state.
 * Store, interface and style changes lead to `sync`, which runs `syncNow` until no further change
 * is waiting; a pass updates the shared inputs first, then cards, lanes, placeholders,
 * connections, the inline editor and the popover anchor, each step using what the earlier ones
 * left in the members. Card heights come from layouts, either as cards are drawn or from a
 * measuring run on the thread pool that `frameDone` starts, and changed heights lead to
 * connections being routed again. `anchorRect` and `findParts` look up places by name.
 */
#include "app/board/boardscene.h"

#include "app/board/carditem.h"
#include "app/board/cardlayer.h"
#include "app/board/edgelayer.h"
#include "app/board/guidelayer.h"
#include "app/board/inlineeditor.h"
#include "app/board/laneitem.h"
#include "app/board/lanerules.h"
#include "app/board/placeholderitem.h"
#include "app/store/workspacestore.h"
#include "app/style/style.h"

#include <QCoreApplication>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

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
// Small enough that plot order hardly moves the base value: the 10,000th lane lies only about
// 0.001 above the first.
constexpr double Z_LANE_STEP = 1e-7;
// The pool starts waiting tasks of higher priority first and 0 is its default, so measuring waits
// behind ordinary tasks.
constexpr int MEASURE_PRIORITY = -1;
// What the cards' renderings may hold together.
constexpr qint64 CARD_IMAGE_BYTES = qint64(64) << 20;

// The invisible 1 × 1 point at which a connection's popover is placed.
class ConnAnchor : public QGraphicsObject
{
public:
    ConnAnchor()
    {
        setObjectName(u"conn-anchor"_s);
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setZValue(Z_ANCHOR);
        setVisible(false);
    }
    QRectF boundingRect() const override { return QRectF(0, 0, 1, 1); }
    // Never containing a point keeps the anchor out of hit tests by shape, so it cannot take a
    // press from what lies beneath it.
    bool contains(const QPointF &) const override { return false; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

    // The connection the anchor stands for now; empty while the anchor is hidden.
    QString connId;
};

// Uses the stored card rectangles, since a new plot has no measured heights yet. A plot without
// cards and lanes gives a null rectangle, for which syncCards has a default.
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
{
    setItemIndexMethod(BspTreeIndex);
    // The edge layer gets card rectangles through this callback, so it sees the heights known at
    // the moment it asks. The layer has to exist before the card layer, which takes it in its
    // constructor.
    m_edges = new EdgeLayer([this](const QString &id) { return cardRect(id); });
    m_edges->setZValue(Z_EDGES);
    addItem(m_edges);
    // Collects the sheets of the visible cards that touch the area as rounded rectangles, from the
    // current item order and heights at each call.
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
    m_cardLayer = new CardLayer(*this, m_edges);
    m_cardLayer->setZValue(Z_CARD_LAYER);
    addItem(m_cardLayer);
    m_guides = new GuideLayer;
    m_guides->setZValue(Z_GUIDES);
    addItem(m_guides);

    m_storeSub = m_store.subscribe([this] { sync(); });
    m_uiSub = m_ui.subscribe([this] { sync(); });
    connect(&Style::instance(), &Style::familyChanged, this, [this] { sync(); });
    Automation::instance().addItemFinder(this,
                                         [this](const QString &name) { return findParts(name); });
    // Subscribing does not fill the scene, so the first pass is made here, after the layers it
    // works on have been created.
    sync();
}

BoardScene::~BoardScene()
{
    // Tasks on the pool may still be running. The flag lets them stop between cards; they own
    // their run jointly, so its data outlives the scene.
    if (m_measuring)
        m_measuring->cancelled = true;
    // The subscriptions go before the editor is disposed of: that can commit a draft to the store,
    // and the change must not start a sync in a scene being taken down.
    m_storeSub.reset();
    m_uiSub.reset();
    disposeEditor();
    // The items go while the scene's own members still stand.
    m_items.clear();
    // The lists only refer to items, so emptying them deletes nothing; `clear` at the end deletes
    // the items. Lookups made meanwhile, such as cardRect, then find no card instead of a dying
    // one.
    m_order.clear();
    m_edges->setTileListener({});
    m_laneItems.clear();
    m_laneOrder.clear();
    m_placeholders.clear();
    // The card layer is about to be deleted; with the pointer null, underlayArea, cardArea and
    // cardRendered do nothing when called during `clear`.
    m_cardLayer = nullptr;
    clear();
}

// None for an unknown card and for one that is not shown, so callers must be ready to leave out a
// connection's end.
std::optional<QRectF> BoardScene::cardRect(const QString &cardId) const
{
    const CardItem *item = m_items.value(cardId);
    if (!item || !item->isShown())
        return std::nullopt;
    // Qualified, because the member of the same name hides the free function.
    return Kasumiba::cardRect(*item->card(), m_heights);
}

// Goes on only when the height map reports a change. The connections of the card are told first,
// because syncAnchor then reads the new route.
void BoardScene::reportHeight(const QString &cardId, double height)
{
    if (!m_heights.report(cardId, height))
        return;
    m_edges->cardsChanged({cardId});
    syncAnchor();
    Q_EMIT heightsChanged();
}

void BoardScene::underlayArea(const QRectF &area)
{
    if (m_cardLayer)
        m_cardLayer->cardArea(nullptr, area);
}

void BoardScene::cardArea(const CardItem *card, const QRectF &area)
{
    if (m_cardLayer)
        m_cardLayer->cardArea(card, area);
}

void BoardScene::cardRendered(const CardItem *card)
{
    if (m_cardLayer)
        m_cardLayer->cardRendered(card);
}

// Starts above 64 MiB and drops renderings until 48 MiB or less are left, so that a small addition
// in the next frame does not start it again. If the cards of this frame alone hold more, the total
// stays higher.
void BoardScene::trimCardImages(quint64 frame)
{
    if (m_cardImageBytes <= CARD_IMAGE_BYTES)
        return;
    // A running total of its own, lowered by each item's size; the size has to be read before
    // dropRendering.
    qint64 bytes = m_cardImageBytes;
    // The longest undrawn go first; those of this frame stay.
    std::vector<CardItem *> kept;
    for (CardItem *item : m_order) {
        if (item->renderedBytes() > 0 && item->lastDrawn() != frame)
            kept.push_back(item);
    }
    std::sort(kept.begin(), kept.end(),
              [](const CardItem *a, const CardItem *b) { return a->lastDrawn() < b->lastDrawn(); });
    for (CardItem *item : kept) {
        if (bytes <= CARD_IMAGE_BYTES * 3 / 4)
            break;
        bytes -= item->renderedBytes();
        item->dropRendering();
    }
}

void BoardScene::setConnectTarget(const QString &cardId)
{
    if (cardId == m_connectTarget)
        return;
    // The member is replaced before the inputs are built, because inputsFor reads it: the old
    // target loses its selected look and the new one gains it. An id without an item is skipped.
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
        // Cleared before the pass, so a change arriving during it sets the flag again and causes
        // one more pass. Several changes within a pass are taken up together.
        m_resync = false;
        syncNow();
    } while (m_resync);
    m_syncing = false;
}

// Reads the members that syncNow has just updated, so it gives stale inputs if called before them.
// A connect target is shown as selected although the selection itself is untouched.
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
    // Editing shows only in the tab where it began, and compact cards can edit only their title.
    // syncInline uses the same conditions; they must agree, or a card would leave room for an
    // editor that is not there.
    if (m_inline && m_inline->tabKey == m_tabKey && m_inline->cardId == card->id
        && (m_inline->field == CardTextField::Title || m_lod != CardDetail::Compact))
        in.editing = m_inline->field;
    return in;
}

void BoardScene::syncNow()
{
    // The state is read once, so that the whole pass works on one document even when the store
    // changes meanwhile.
    const StateRef state = m_store.getState();
    const TabRef tab = state->active();
    const DocRef doc = tab->doc;
    const UiState &ui = m_ui.get();

    // True for another tab and for the very first pass. In that first pass `before` is null, and
    // testing newPlot first keeps the tag comparison below from using it.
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
    // Family and tool change how cards look, so they need new inputs, but no measuring is asked
    // for; tags and level of detail ask for both.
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
    // Notes the old and the new id: when the selection moves from card A to card B, both are
    // touched and both get new inputs. The empty id is noted too, and the lookups below skip ids
    // without an item.
    const auto change = [&](QString &field, const QString &value) {
        if (field == value)
            return;
        touched << field << value;
        field = value;
    };
    const Selection &sel = state->selection;
    change(m_selectedCard, sel.kind == Selection::Kind::Card ? sel.id : QString());
    // Lane state does not go through `change`; syncLanes notices it by comparing its LaneLook.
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

    // Heights belong to the old plot, whose ids may occur again in the new one. The editor goes
    // before syncCards deletes the card it is a child of.
    if (newPlot) {
        m_heights = CardHeights();
        if (m_editor)
            disposeEditor();
    }
    // Worked out before syncCards and syncLanes, which replace m_cards and m_lanes with the new
    // lists.
    const bool cardsChanged = newPlot || !doc->cards.isSameAs(m_cards);
    const bool lanesChanged = newPlot || !doc->lanes.isSameAs(m_lanes);
    QSet<QString> changedCards;
    if (cardsChanged)
        changedCards = syncCards(doc->cards, newPlot);
    // Called even when the lanes are the same, because selection, menu, tool or family may have
    // changed.
    syncLanes(doc->lanes, newPlot);
    // A new plot resets the placer from the whole document. Otherwise it is told only of the lanes
    // or of the cards that were added, removed or moved, so an edit of a card's text does not
    // reach it.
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

    // Cards whose record changed already got their inputs in syncCards; this covers changes around
    // the record. With a shared change every card is refreshed, otherwise only the touched ones.
    if (allCards) {
        for (CardItem *item : m_order)
            item->setInputs(inputsFor(item->card()));
    } else {
        for (const QString &id : std::as_const(touched)) {
            if (CardItem *item = m_items.value(id))
                item->setInputs(inputsFor(item->card()));
        }
    }
    // A card that lost the selection goes back to its place in plot order before the selected one
    // is raised, so only one card lies on top.
    for (const QString &id : std::as_const(touched)) {
        if (id == m_selectedCard || !m_items.contains(id))
            continue;
        if (CardItem *item = m_items.value(id); item && item->zValue() == Z_CARD_SELECTED)
            item->setZValue(Z_CARDS + double(item->plotIndex) * Z_CARD_STEP);
    }
    if (CardItem *item = m_items.value(m_selectedCard))
        item->setZValue(Z_CARD_SELECTED);

    // The edge layer comes after the cards because it asks cardRect for their places, which needs
    // the new items.
    if (newPlot)
        m_edges->allCardsChanged();
    m_edges->setConnections(doc->connections);
    m_edges->setSelection(selectedConn, m_selectedCard);
    m_edges->setZoom(zoom);
    m_edges->setFamily(family);
    m_preview->setFamily(family);
    m_selectedConn = selectedConn;

    // Both steps depend on those before: the editor is placed by a card layout that needs the new
    // inputs, and the anchor by a route that needs the new connections.
    syncInline();
    syncAnchor();
    // Once the next frame is out: the frame comes first.
    if (remeasure) {
        m_measureWanted = true;
        m_allMeasured = false;
    }
}

// The exchange clears the request, so however many passes asked for it, the next frame starts one
// run.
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
    auto run = std::make_shared<MeasureRun>();
    // Replacing the pointer also makes an earlier run stale: adoptMeasures compares run and
    // pointer and ignores the old result.
    m_measuring = run;
    run->lod = m_lod;
    run->tags = m_tags ? m_tags : std::make_shared<const TagMap>();
    run->cards = m_cards.toVector();
    run->heights.assign(run->cards.size(), 0);
    // An empty plot starts no task, since there would be no last chunk to report back;
    // m_allMeasured stays false.
    if (run->cards.empty())
        return;
    // The fonts are made here first: their first use reads the screen.
    (void)cardTitleFont(run->lod);
    static constexpr size_t chunk = 256;
    // Rounds up: 600 cards give (600 + 255) / 256 = 3 chunks, covering 0 to 255, 256 to 511 and
    // 512 to 599.
    const size_t chunks = (run->cards.size() + chunk - 1) / chunk;
    // Set before the first task starts, because a task may finish while the loop is still starting
    // others.
    run->left = int(chunks);
    QPointer<BoardScene> self(this);
    for (size_t c = 0; c < chunks; ++c) {
        // Behind anything the view waits for, such as connection tiles.
        QThreadPool::globalInstance()->start(
            [run, self, c] {
                const size_t end = std::min(run->cards.size(), (c + 1) * chunk);
                for (size_t i = c * chunk; i < end; ++i) {
                    // Cards skipped by cancelling keep the height 0, which adoptMeasures passes
                    // over. The chunk still counts itself off below.
                    if (run->cancelled)
                        break;
                    // Only the height comes back: a layout's text belongs to the thread that made
                    // it.
                    run->heights[i] = layoutCard(*run->cards[i], *run->tags, run->lod).height;
                }
                // Each chunk writes only its own slots of `heights`. The one that brings the count
                // to zero hands over the result, so it is delivered once and complete.
                if (--run->left > 0)
                    return;
                // Handed to the application object: the scene may be going, and only the
                // interface thread may look at it.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [run, self] {
                        if (self)
                            self->adoptMeasures(*run);
                    },
                    Qt::QueuedConnection);
            },
            MEASURE_PRIORITY);
    }
}

void BoardScene::adoptMeasures(const MeasureRun &run)
{
    // Heights hold only for the detail and tags they were measured with, so a run that was
    // replaced or overtaken by a change of either is dropped whole.
    if (m_measuring.get() != &run || run.lod != m_lod || run.tags != m_tags)
        return;
    m_measuring.reset();
    m_allMeasured = true;
    QSet<QString> changed;
    for (size_t i = 0; i < run.cards.size(); ++i) {
        const CardRef &card = run.cards[i];
        CardItem *item = m_items.value(card->id);
        // A card changed meanwhile is measured when it is next drawn.
        if (!item || item->card() != card || run.heights[i] <= 0)
            continue;
        const double height = item->adoptHeight(run.heights[i], run.lod);
        // Cards whose reported height changes nothing stay out of `changed`, so their connections
        // are not routed again.
        if (m_heights.report(card->id, height))
            changed << card->id;
    }
    if (changed.isEmpty())
        return;
    // Above a quarter of the cards, everything is routed again instead of going card by card: with
    // 400 cards, 100 changed ones are named singly and 101 count as all.
    if (changed.size() > m_items.size() / 4)
        m_edges->allCardsChanged();
    else
        m_edges->cardsChanged(changed);
    syncAnchor();
    Q_EMIT heightsChanged();
}

// Brings the card items in line with the list and returns the ids that were added, removed, moved
// or resized. Items are reused by id, so a reordered plot keeps its items and their layouts. For a
// new plot the old items go first and the scene rectangle is set afresh.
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
        m_cardLayer->allCards();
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
    // Items met in this pass get the new stamp. One that has it already is a repeated id, and one
    // still without it at the end has left the plot, so no set of seen ids is needed.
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
        // Reached when cards were inserted, removed or reordered and the places no longer match;
        // the item is then found by its id.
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
                item->layout();
            changed << card->id;
            reach |= storedCardRect(*card);
        } else if (item->card() != card) {
            // The old record is compared before setInputs replaces it. Only place and size count
            // as changed here; a new title or body gives the item new inputs but leaves its id out
            // of the result.
            const Card &old = *item->card();
            if (old.x != card->x || old.y != card->y || old.w != card->w || old.h != card->h)
                changed << card->id;
            item->setInputs(inputsFor(card));
            if (m_allMeasured)
                item->layout();
            reach |= storedCardRect(*card);
        }
        item->syncStamp = m_stamp;
        if (item->plotIndex != i) {
            item->plotIndex = i;
            // The selected card stays raised. Its plotIndex is still updated, and syncNow uses
            // that to put it back once it is no longer selected.
            if (item->zValue() != Z_CARD_SELECTED)
                item->setZValue(Z_CARDS + double(i) * Z_CARD_STEP);
        }
        order.push_back(item);
        ++i;
    }
    // Runs over the previous order, so it must come before m_order is replaced. What has no
    // current stamp is no longer in the plot.
    for (CardItem *item : m_order) {
        if (item->syncStamp == m_stamp)
            continue;
        const QString id = item->card()->id;
        changed << id;
        // The editor is a child of the card item and would be deleted with it, leaving m_editor
        // pointing at nothing.
        if (m_editor && m_editor->parentItem() == item)
            disposeEditor();
        m_items.remove(id);
        // The area has to be reported while the item still exists and knows its bounds.
        cardArea(item, item->boardBounds());
        item->dropRendering();
        delete item;
    }
    m_order = std::move(order);
    m_cards = cards;
    // Holds only new and changed cards, so a pass that touches one card does not measure the
    // extent of the whole plot.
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
    // Growth starts when content comes within 1200 of the edge. With the right edge at 5000, a
    // card reaching 3800 changes nothing, while one reaching 3900 moves the edge to 7900, unless
    // boardReach ends sooner.
    const QRectF inner = now.adjusted(CARD_REACH, CARD_REACH, -CARD_REACH, -CARD_REACH);
    if (inner.contains(content))
        return;
    // Grown generously: every growth rebuilds the index.
    const QRectF grown
        = now.united(content.adjusted(-SCENE_MARGIN, -SCENE_MARGIN, SCENE_MARGIN, SCENE_MARGIN))
          & boardReach();
    // The layers keep bounds of their own, so the three are changed together here as in syncCards.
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
    // The remembered look stands for the inputs that lanes share beside their records; a new field
    // in laneInputsFor that can change alone must join it, or lanes would keep an old look.
    if (!newPlot && lanes.isSameAs(m_lanes) && look == m_laneLook)
        return;
    m_laneLook = look;
    // The items of the old plot are deleted at once here, whereas a lane that leaves the same plot
    // is only hidden first.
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
        // Unlike in syncCards, a repeated id does not advance the index, so plotIndex counts the
        // lanes drawn.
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
        // The area is reported before the item is hidden, so the cards' layer learns what has to
        // be drawn again beneath it.
        underlayArea(item->sceneBoundingRect());
        // Hidden at once, deleted once the event that removed it (a click of its button that
        // deleted the lane) has been handled.
        item->hide();
        item->deleteLater();
    }
    m_laneOrder = std::move(order);
    // Compared with the old list, so m_lanes may be replaced only afterwards. A change of look
    // alone does not touch the scene rectangle.
    if (!lanes.isSameAs(m_lanes)) {
        QRectF reach;
        for (const LaneRef &lane : lanes)
            reach |= laneRect(*lane);
        if (!reach.isNull())
            growSceneRect(reach);
    }
    m_lanes = lanes;
}

// Items are reused by position in the list, not by lane: with five items and three places, the
// first three are moved where needed and the last two removed.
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
                // Reported on both sides of the move, because both the place it leaves and the
                // place it reaches have to be drawn again.
                underlayArea(m_placeholders[i]->sceneBoundingRect());
                m_placeholders[i]->setPos(places[i]);
                underlayArea(m_placeholders[i]->sceneBoundingRect());
            }
            continue;
        }
        auto *item = new PlaceholderItem(*this, places[i]);
        item->setZValue(Z_PLACEHOLDERS);
        item->setFamily(m_family);
        addItem(item);
        underlayArea(item->sceneBoundingRect());
        m_placeholders.push_back(item);
    }
    while (m_placeholders.size() > places.size()) {
        // A placeholder's own click may be what removed it: it goes once that is over.
        PlaceholderItem *item = m_placeholders.back();
        m_placeholders.pop_back();
        underlayArea(item->sceneBoundingRect());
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
    // An editor is kept only while it is unfinished and belongs to the same card and field; any
    // difference means a fresh one.
    if (m_editor
        && (!wanted || m_editor->isFinished() || m_editor->parentItem() != card
            || m_editor->field() != *wanted)) {
        disposeEditor();
        // Disposing can commit the draft and so change the store. The card and field found above
        // may then be out of date, and the coming pass makes the new editor from the new state.
        if (m_resync)
            return;
    }
    if (!wanted)
        return;
    if (!m_editor) {
        m_editor = new InlineEditor(*this, card, *wanted);
        m_editor->place(card->layout().editor);
        m_editor->start();
        return;
    }
    // The card may have been laid out anew since the last pass, so a kept editor is moved to its
    // current box.
    m_editor->place(card->layout().editor);
}

void BoardScene::disposeEditor()
{
    // The member is cleared before dispose is called, so anything that runs during a commit no
    // longer finds the old editor, and a second call does nothing.
    InlineEditor *editor = std::exchange(m_editor, nullptr);
    if (!editor)
        return;
    // Hidden at once, deleted once the event that removed it has been handled (or with its
    // card, if that goes first).
    editor->dispose();
    editor->hide();
    editor->deleteLater();
}

// Puts the anchor at the middle of the open popover's connection. Without such a popover, or when
// the connection has no route, it is hidden and its id cleared, which makes anchorRect answer
// none.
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
    // Cards not yet measured may be taller than they are thought to be: those a little above
    // the area count too.
    const QRectF reach = area.adjusted(0, -CARD_REACH, 0, 0);
    for (CardItem *item : m_order) {
        if (!item->hasLayout() && item->boardBounds().intersects(reach))
            item->layout();
    }
}

// The prefix chooses the kind and the rest is the id. None means that there is nothing to open
// beside, as for a removed card or a connection whose anchor is hidden.
std::optional<QRectF> BoardScene::anchorRect(QStringView name) const
{
    if (name.startsWith(u"card-")) {
        const CardItem *item = m_items.value(name.mid(5).toString());
        if (!item)
            return std::nullopt;
        // Compact cards have no edit button; their editor opens beside the sheet.
        if (item->layout().more.isNull())
            return item->partSceneRect(CardPart::Sheet);
        return item->partSceneRect(CardPart::More);
    }
    if (name.startsWith(u"lane-")) {
        const LaneItem *item = m_laneItems.value(name.mid(5).toString());
        if (!item)
            return std::nullopt;
        return item->partSceneRect(LanePart::More);
    }
    if (name.startsWith(u"conn-")) {
        const auto *anchor = static_cast<const ConnAnchor *>(m_anchor);
        if (!anchor->isVisible() || anchor->connId != name.mid(5))
            return std::nullopt;
        return anchor->sceneBoundingRect();
    }
    if (name.startsWith(u"tag-")) {
        // "tag-<card>-<tag>": identifiers may hold "-" themselves, so every split is tried.
        const QStringView rest = name.mid(4);
        // For "tag-a-b-c" it tries card "a" with tag "b-c", then card "a-b" with tag "c". The
        // first split that gives both a card and a chip rectangle wins.
        for (qsizetype at = rest.indexOf(u'-'); at >= 0; at = rest.indexOf(u'-', at + 1)) {
            const CardItem *item = m_items.value(rest.left(at).toString());
            if (!item)
                continue;
            const QString tagId = rest.mid(at + 1).toString();
            const QRectF r = item->partSceneRect(CardPart::Chip, tagId);
            if (!r.isNull())
                return r;
        }
    }
    return std::nullopt;
}

// Lists the parts that answer to a name, which may be an object name, a tooltip or an accessible
// name. Until m_toGlobal is set there are no global rectangles to give, so nothing is found.
QList<AutomationItem> BoardScene::findParts(const QString &name) const
{
    QList<AutomationItem> found;
    if (!m_toGlobal)
        return found;
    const auto add = [&](const QString &objectName, const QRectF &sceneRect, const QString &itemId,
                         const QString &text = {}, const QString &toolTip = {},
                         const QString &accessibleName = {}) {
        // The filter sits here, so the code below can offer every part it comes across and only
        // the matching ones are kept.
        if (name != objectName && name != toolTip && name != accessibleName)
            return;
        AutomationItem item;
        item.objectName = objectName;
        item.accessibleName = accessibleName;
        item.toolTip = toolTip;
        item.text = text;
        item.globalRect = m_toGlobal(sceneRect);
        item.itemId = itemId;
        found.append(item);
    };

    // Saves laying out the cards for a name none of their parts has. A part added below must have
    // its object name and tips listed here too, or it cannot be found.
    static const QSet<QString> cardNames = {u"card"_s,
                                            u"card-accent"_s,
                                            u"card-head"_s,
                                            u"event-id"_s,
                                            u"card-more"_s,
                                            u"card-title"_s,
                                            u"card-body"_s,
                                            u"card-body-text"_s,
                                            u"tag-row"_s,
                                            u"tag-chip"_s,
                                            u"tag-more"_s,
                                            u"tag-add"_s,
                                            u"card-resize"_s,
                                            u"card-connect"_s,
                                            CARD_EDIT_TIP.toString(),
                                            CARD_TEXT_TIP.toString(),
                                            CARD_EMPTY_BODY_TIP.toString(),
                                            CARD_RESIZE_TIP.toString(),
                                            CARD_CONNECT_TIP.toString()};
    // This tip holds the number of hidden tags and so cannot be in the fixed set; its beginning is
    // tested instead, and `add` then compares the whole text.
    const bool overflowTipName = name.startsWith(u"ほか ");
    if (cardNames.contains(name) || overflowTipName) {
        for (const CardItem *item : m_order) {
            const CardLayout &l = item->layout();
            const QString id = item->card()->id;
            const auto at = [&](const QRectF &r) {
                return item->mapRectToScene(r);
            };
            add(u"card"_s, at(l.sheet()), id, item->card()->title);
            add(u"card-accent"_s, at(QRectF(0, 0, l.width, CARD_ACCENT_HEIGHT)), id);
            add(u"card-head"_s, at(l.head), id);
            add(u"event-id"_s, at(l.eventId), id, l.eventNo);
            if (!l.more.isNull())
                add(u"card-more"_s, at(l.more), id, {}, CARD_EDIT_TIP.toString(),
                    CARD_EDIT_TIP.toString());
            // While the title is being edited the card shows no title of its own; the editor is
            // listed as inline-edit further down.
            if (!item->inputs().editing || *item->inputs().editing != CardTextField::Title)
                add(u"card-title"_s, at(l.title), id,
                    l.titleEmpty ? CARD_EMPTY_TITLE.toString() : item->card()->title,
                    CARD_TEXT_TIP.toString());
            switch (l.body) {
            case CardLayout::Body::Text:
                add(u"card-body"_s, at(l.bodyBlock), id, item->card()->body,
                    CARD_TEXT_TIP.toString());
                add(u"card-body-text"_s, at(l.bodyBlock.adjusted(10, 8, -10, -8)), id,
                    l.bodyText.shownText());
                break;
            case CardLayout::Body::Empty:
                add(u"card-body"_s, at(l.bodyBlock), id, CARD_EMPTY_BODY.toString(),
                    CARD_EMPTY_BODY_TIP.toString());
                break;
            case CardLayout::Body::Editing:
                add(u"card-body"_s, at(l.bodyBlock), id);
                break;
            case CardLayout::Body::None:
                break;
            }
            if (l.hasTagRow)
                add(u"tag-row"_s, at(l.tagRow), id);
            for (const CardChip &chip : l.chips)
                add(u"tag-chip"_s, at(chip.rect), id, chip.name);
            if (!l.overflow.isNull())
                add(u"tag-more"_s, at(l.overflow), id, u"+"_s + QString::number(l.overflowCount),
                    overflowTip(l.overflowCount));
            if (!l.addTag.isNull())
                add(u"tag-add"_s, at(l.addTag), id, CARD_ADD_TAG.toString());
            // The handles exist only with the select tool, so with other tools they are not found.
            if (item->inputs().showHandles) {
                add(u"card-resize"_s, item->partSceneRect(CardPart::Resize), id, {},
                    CARD_RESIZE_TIP.toString());
                add(u"card-connect"_s, item->partSceneRect(CardPart::Connect), id, {},
                    CARD_CONNECT_TIP.toString());
            }
        }
    }
    if (m_editor && !m_editor->isFinished()) {
        add(u"inline-edit"_s, m_editor->mapRectToScene(m_editor->box()), m_editor->cardId(),
            m_editor->text(), {}, m_editor->accessibleName());
    }

    static const QSet<QString> laneNames = {u"lane"_s,
                                            u"lane-head"_s,
                                            u"lane-title"_s,
                                            u"lane-more"_s,
                                            u"lane-resize"_s,
                                            LANE_HEAD_TIP.toString(),
                                            LANE_EDIT_LABEL.toString(),
                                            LANE_RESIZE_TIP.toString()};
    if (laneNames.contains(name)) {
        for (const LaneItem *item : m_laneOrder) {
            const LaneLayout &l = item->layout();
            const QString id = item->lane()->id;
            add(u"lane"_s, item->partSceneRect(LanePart::None), id, item->lane()->title);
            add(u"lane-head"_s, item->partSceneRect(LanePart::Head), id, {},
                LANE_HEAD_TIP.toString());
            add(u"lane-title"_s, item->mapRectToScene(l.title), id, l.shownTitle);
            add(u"lane-more"_s, item->partSceneRect(LanePart::More), id, {}, {},
                LANE_EDIT_LABEL.toString());
            add(u"lane-resize"_s, item->partSceneRect(LanePart::Resize), id, {},
                LANE_RESIZE_TIP.toString());
        }
    }
    if (name == u"add-card"_s || name == PLACEHOLDER_TEXT) {
        // Placeholders belong to no card or lane, so their item id stays empty and they differ
        // only by rectangle.
        for (const PlaceholderItem *item : m_placeholders) {
            if (item->isVisible())
                add(u"add-card"_s, item->sceneBoundingRect(), {}, PLACEHOLDER_TEXT.toString(), {},
                    PLACEHOLDER_TEXT.toString());
        }
    }
    if (name == u"guide-layer"_s && !m_guides->guides().empty())
        add(u"guide-layer"_s, m_guides->sceneBoundingRect(), {});

    static const QSet<QString> edgeNames
        = {u"edge"_s,        u"edge-hit"_s,   u"edge-casing"_s,  u"edge-line"_s,
           u"edge-handle"_s, u"edge-layer"_s, u"edge-preview"_s, u"conn-anchor"_s};
    if (edgeNames.contains(name)) {
        add(u"edge-layer"_s, sceneRect(), {});
        for (const EdgeLayer::Drawn &d : m_edges->drawnConnections()) {
            const QString &id = d.connection->id;
            const QRectF box = d.curve.path().boundingRect();
            // The path's box is that of a line without width, so half the width is added on each
            // side to cover what is hit or drawn.
            const double hit = EDGE_HIT_WIDTH / 2;
            add(u"edge"_s, box, id);
            add(u"edge-hit"_s, box.adjusted(-hit, -hit, hit, hit), id);
            const double c = d.look.casingWidth / 2;
            add(u"edge-casing"_s, box.adjusted(-c, -c, c, c), id);
            const double w = d.look.width / 2;
            add(u"edge-line"_s, box.adjusted(-w, -w, w, w), id);
            if (d.look.handles) {
                // The outline is centred on the circle's edge, so half of its width lies outside
                // the radius.
                const double r = EDGE_HANDLE_RADIUS + EDGE_HANDLE_WIDTH / 2;
                for (const QPointF &p : {d.curve.start, d.curve.end})
                    add(u"edge-handle"_s, QRectF(p - QPointF(r, r), QSizeF(2 * r, 2 * r)), id);
            }
        }
        if (const auto &curve = m_preview->curve())
            add(u"edge-preview"_s, curve->path().boundingRect(), {});
        const auto *anchor = static_cast<const ConnAnchor *>(m_anchor);
        if (anchor->isVisible())
            add(u"conn-anchor"_s, anchor->sceneBoundingRect(), anchor->connId);
    }
    return found;
}

} // namespace Kasumiba
