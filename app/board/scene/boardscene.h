#pragma once

#include "app/board/canvas/viewport.h"
#include "app/board/lanes/lanerules.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/cardmeasurer.h"
#include "app/board/scene/laneitem.h"
#include "app/render/cardlayout.h"
#include "app/render/connectiongeometry.h"
#include "app/store/subscription.h"
#include "app/style/tokens.h"
#include "app/ui/uistate.h"
#include "app/ui/veil.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace Kasumiba {

class BoardCompositor;
class BoardParts;
class CardLayer;
class EdgeLayer;
class EdgePreviewItem;
class GuideLayer;
class InlineEditor;
class LaneItem;
class PlaceholderItem;
class UiStore;
class WorkspaceStore;

// Stacking within the board's world, back to front.
inline constexpr double Z_LANES = 0;
inline constexpr double Z_EDGES = 1;
inline constexpr double Z_PLACEHOLDERS = 2;
inline constexpr double Z_CARD_LAYER = 2.5; // draws connections and cards, which are items above it
inline constexpr double Z_EDGE_PREVIEW = 2.7; // over the card layer, with the cards cut out
inline constexpr double Z_CARDS = 3;
inline constexpr double Z_CARD_SELECTED = 4; // above every other card
inline constexpr double Z_GUIDES = 5;
inline constexpr double Z_ANCHOR = 6;

// The active plot's board as items: one CardItem per card and one LaneItem per lane in hashes by
// id, one EdgeLayer for every connection, the add-event placeholders, the connect preview, the
// alignment guides, the connection anchor and the inline editor. On every
// store change it walks the document and refreshes only the records that are no longer the
// same object, and the items whose other inputs changed.
class BoardScene : public QGraphicsScene
{
    Q_OBJECT

public:
    BoardScene(WorkspaceStore &store, UiStore &ui, QObject *parent = nullptr);
    ~BoardScene() override;

    WorkspaceStore &store() const { return m_store; }
    UiStore &ui() const { return m_ui; }
    Tool effectiveTool() const { return m_tool; }
    CardDetail lod() const { return m_lod; }
    const DocRef &doc() const { return m_doc; }

    CardItem *cardItem(const QString &cardId) const { return m_items.value(cardId); }
    qsizetype cardCount() const { return m_items.size(); }
    EdgeLayer *edgeLayer() const { return m_edges; }
    LaneItem *laneItem(const QString &laneId) const { return m_laneItems.value(laneId); }
    const std::vector<LaneItem *> &lanesInOrder() const { return m_laneOrder; }
    const std::vector<PlaceholderItem *> &placeholders() const { return m_placeholders; }
    GuideLayer *guideLayer() const { return m_guides; }
    // For the compositor: the cards in plot order and the selected one.
    const std::vector<CardItem *> &cardsInOrder() const { return m_order; }
    CardItem *selectedCardItem() const { return m_items.value(m_selectedCard); }
    // What find and the tag filter leave out, drawn faintly; none while nothing is.
    const VeilRef &veil() const { return m_veil; }
    // The tile cache, told of every area of the board that must be drawn again.
    BoardCompositor &compositor() const { return *m_compositor; }
    EdgePreviewItem *edgePreview() const { return m_preview; }
    InlineEditor *inlineEditor() const { return m_editor; }
    QGraphicsObject *connAnchor() const { return m_anchor; }
    // The connection whose popover the anchor is shown for, or none.
    QString anchoredConnection() const;
    // The board's parts by what they are: popover anchors and what automation finds.
    BoardParts &parts() const { return *m_parts; }

    // The measured heights, and cardRect with them; nothing for a card not on the board.
    const CardHeights &heights() const { return m_heights; }
    std::optional<QRectF> cardRect(const QString &cardId) const;
    // Called by a card when it has been laid out.
    void reportHeight(const QString &cardId, double height);

    // The card under the pointer during a connect drag, drawn as selected.
    void setConnectTarget(const QString &cardId);
    // The dashed preview of a connection being drawn.
    void setPreview(const std::optional<RoutedCurve> &curve);

    // Lays out the cards that a frame over this scene rectangle will draw, before it draws.
    void prepareArea(const QRectF &area);
    // Lays out the cards that may lie under a scene point, before anything asks what does.
    void prepareAt(QPointF point);
    // After a frame: starts the work that waited for it (measuring every card).
    void frameDone();

Q_SIGNALS:
    void heightsChanged();
    void veilChanged();

private:
    void sync();
    void syncNow();
    // Answers the cards that came, went, moved or changed size.
    QSet<QString> syncCards(const RecordList<Card> &cards, bool newPlot);
    void syncLanes(const RecordList<Lane> &lanes, bool newPlot);
    void syncPlaceholders();
    LaneInputs laneInputsFor(const LaneRef &lane) const;
    void syncInline();
    void syncAnchor();
    void syncVeil();
    void growSceneRect(const QRectF &content);
    // Lays out the cards not laid out yet that may reach into this area.
    void layOutWithin(const QRectF &area);
    // Lays out every card of the plot in the background.
    void measureAll();
    void adoptMeasures(CardMeasurer::Measured run);
    // Takes the next slice of the measured heights, and asks for the one after.
    void adoptSlice();
    void stopAdopting();
    CardInputs inputsFor(const CardRef &card) const;
    void disposeEditor();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    Subscription m_storeSub;
    Subscription m_uiSub;

    // What the items were last given.
    DocRef m_doc;
    QString m_tabKey;
    RecordList<Card> m_cards;
    TagMapRef m_tags;
    CardDetail m_lod = CardDetail::Full;
    double m_zoom = 1;
    Family m_family = Family::Light;
    Tool m_tool = Tool::Select;
    QString m_selectedCard;
    QString m_selectedConn;
    QString m_connectTarget;
    QString m_menuCard;
    QString m_selectedLane;
    QString m_menuLane;
    std::optional<InlineEdit> m_inline;
    PopoverRequest m_popover;

    QHash<QString, CardItem *> m_items;
    std::vector<CardItem *> m_order; // in plot order
    quint64 m_stamp = 0;
    CardHeights m_heights;

    QHash<QString, LaneItem *> m_laneItems;
    std::vector<LaneItem *> m_laneOrder; // in plot order
    RecordList<Lane> m_lanes;
    // What every lane's drawing shares, as the lanes were last given it.
    struct LaneLook
    {
        QString selected;
        QString menu;
        Tool tool = Tool::Select;
        Family family = Family::Light;
        friend bool operator==(const LaneLook &, const LaneLook &) = default;
    };
    LaneLook m_laneLook;
    quint64 m_laneStamp = 0;
    std::vector<PlaceholderItem *> m_placeholders;
    PlaceholderPlacer m_placer;
    GuideLayer *m_guides = nullptr;

    std::unique_ptr<BoardCompositor> m_compositor;
    EdgeLayer *m_edges = nullptr;
    CardLayer *m_cardLayer = nullptr;
    bool m_allMeasured = false;
    EdgePreviewItem *m_preview = nullptr;
    QGraphicsObject *m_anchor = nullptr;
    InlineEditor *m_editor = nullptr;

    std::unique_ptr<CardMeasurer> m_measurer;
    bool m_measureWanted = false;
    // The measured heights being taken, a slice per turn of the event loop, and the next card.
    std::optional<CardMeasurer::Measured> m_adopting;
    size_t m_adoptAt = 0;
    QStringList m_adoptSkipped; // cards whose records changed since they were measured
    QTimer m_adoptTimer;
    std::unique_ptr<BoardParts> m_parts;
    // The veil and what it was made from.
    VeilRef m_veil;
    RecordList<Card> m_veilCards;
    QList<QString> m_veilMatches;
    bool m_veilFinding = false;
    TagFilter m_veilFilter;
    bool m_syncing = false;
    bool m_resync = false;
};

} // namespace Kasumiba
