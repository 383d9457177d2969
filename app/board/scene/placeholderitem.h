#pragma once

#include "app/board/canvas/boarditemtypes.h"
#include "app/board/canvas/easedvalue.h"
#include "app/render/placeholderpainter.h"
#include "app/style/tokens.h"

#include <QGraphicsObject>

namespace Kasumiba {

class BoardScene;

// The dashed "add an event" button the board offers in a lane and on an empty plot: a click
// adds a card at its corner and opens the card's editor.
class PlaceholderItem : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = int(BoardItemType::Placeholder) };

    PlaceholderItem(BoardScene &scene, QPointF at);

    int type() const override { return Type; }
    void setFamily(Family family);
    bool isHovered() const { return m_hovered; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    // Its area must be drawn again.
    void markArea();

    BoardScene &m_scene;
    Family m_family = Family::Light;
    bool m_hovered = false;
};

} // namespace Kasumiba
