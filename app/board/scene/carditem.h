#pragma once

#include "app/board/canvas/boarditemtypes.h"
#include "app/board/canvas/easedvalue.h"
#include "app/platform/lifetime.h"
#include "app/render/cardlayout.h"
#include "app/render/cardpainter.h"
#include "app/style/tokens.h"

#include <QGraphicsObject>

#include <optional>

namespace Kasumiba {

class BoardScene;

// What a card's drawing depends on; the card is drawn again only when one of these changes
// (or the pointer moves over one of its parts).
struct CardInputs
{
    CardRef card;
    TagMapRef tags;
    CardDetail lod = CardDetail::Full;
    bool selected = false;    // the selected card, or the target of a connect drag
    bool menuOpen = false;    // its card popover is open
    bool showHandles = false; // the effective tool is "select"
    std::optional<CardTextField> editing;
    Family family = Family::Light;
};

// One card of the active plot on the board: its sheet, texts, tags, controls and handles. The
// item draws nothing itself: the compositor puts its rendering at the view's scale into the
// board's tiles (the selected card over them), made again only when its inputs or the scale
// change.
class CardItem : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = int(BoardItemType::Card) };

    CardItem(BoardScene &scene, CardInputs inputs);
    ~CardItem() override;

    int type() const override { return Type; }
    const CardRef &card() const { return m_inputs.card; }
    const CardInputs &inputs() const { return m_inputs; }
    void setInputs(const CardInputs &inputs);

    // Lays the card out for its present inputs unless it is: the item takes the drawn height
    // and the board is told of it. Whatever reads the layout lays the card out first.
    void layOut();
    bool hasLayout() const { return m_layout.has_value(); }
    // The layout of a card that is laid out.
    const CardLayout &layout() const;
    // The height the card is drawn with: its layout's, or until then its least height.
    double drawnHeight() const;
    // Takes a height measured elsewhere for the card's present record in this mode, unless it
    // has a layout of its own; returns the drawn height. The caller reports it.
    double adoptHeight(double height, CardDetail lod);
    // The inline editor's content height, which the editing field takes.
    void setEditorHeight(double height);

    // Whether the card lies where the board can show it (within the reach); one that does not
    // is kept but neither drawn nor hit.
    bool isShown() const { return isVisible(); }

    // Which part lies at a scene point (and the chip's tag), for the board's press rules; the
    // card is laid out.
    CardPart partAt(QPointF scenePoint, QString *tagId = nullptr) const;
    // The rectangle of a part in scene units, for popover anchors and automation; the card is
    // laid out.
    QRectF partSceneRect(CardPart part, const QString &tagId = {}) const;
    bool isHovered() const { return m_hover.target() > 0; }

    // The card drawn at a device scale, kept until an input changes or the scale does; the
    // image's corner lies `offset` device pixels from the card's origin. Drawing the card lays
    // it out first.
    const QImage &renderedAt(double scale, qreal dpr, quint64 frame, QPoint &offset);
    void paintContent(QPainter &painter);
    bool isRenderedAt(double scale) const { return m_rendered.valid && m_rendered.scale == scale; }
    // An input changed since the card was last drawn: it is drawn again at once where it is
    // needed, not elsewhere.
    bool hasChanged() const { return !m_rendered.valid && !m_rendered.image.isNull(); }
    // Starts drawing the card at a device scale on the pool's threads, unless that is under way;
    // the scene is told when the rendering has arrived.
    void requestRendering(double scale, qreal dpr);
    // The rendering of the present inputs at whatever scale it was drawn, or null.
    const QImage *currentRendering(QPoint &offset, double &scale) const;
    qint64 renderedBytes() const;
    quint64 lastDrawn() const { return m_rendered.lastDrawn; }
    void dropRendering();

    // Drawn faintly while find or the tag filter leaves it out; its rendering stays the same.
    bool isVeiled() const { return m_veiled; }
    void setVeiled(bool veiled);

    // The bounds on the board, without asking the scene.
    QRectF boardBounds() const
    {
        return boundingRect().translated(m_inputs.card->x, m_inputs.card->y);
    }

    QRectF boundingRect() const override;
    void placeAt(double x, double y);
    QPainterPath shape() const override;
    // Its parts where it is laid out, else its sheet: hit testing lays nothing out.
    bool contains(const QPointF &point) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // How often cards were rendered on the interface thread, and on the pool's, for tests and
    // benchmarks.
    static quint64 renderCount();
    static quint64 pooledRenderCount();

    // The scene's bookkeeping: the last sync that saw the card, and its place in the plot.
    quint64 syncStamp = 0;
    qsizetype plotIndex = -1;
    // The compositor's bookkeeping: the cells of its card index that hold the card.
    QRect indexedCells;
    bool indexedWide = false;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void invalidateLayout();
    void setHoverPart(CardPart part, const QString &tagId);
    void updateCursorAndTip();
    void redraw();
    // The card's area on the board needs drawing again.
    void markArea();
    // Before the bounds change: the old area is drawn again, without the card.
    void geometryChanging();
    CardLook look() const;
    void adoptRendering(quint64 generation, double scale, QImage image, QPoint corner);

    struct Rendered
    {
        QImage image;
        QPoint corner;
        double scale = 0;
        bool valid = false;
        quint64 lastDrawn = 0;
    };

    BoardScene &m_scene;
    CardInputs m_inputs;
    Rendered m_rendered;
    // Counts the renderings' invalidations, so that one made elsewhere for inputs gone is not
    // taken; the rendering under way elsewhere, by generation and scale.
    quint64 m_generation = 0;
    quint64 m_pendingGeneration = 0;
    double m_pendingScale = 0;
    std::optional<CardLayout> m_layout;
    double m_height = 0;  // the height the item's geometry was last given
    bool m_drawn = false; // laid out at least once
    double m_editorHeight = 0;
    EasedValue m_hover{200};      // lift and raised shadow
    EasedValue m_handleFade{120}; // connect handle fading in
    EasedValue m_connectGrow{120};
    CardPart m_hoverPart = CardPart::None;
    QString m_hoverTag;
    bool m_veiled = false;
    Lifetime m_lifetime;
};

} // namespace Kasumiba
