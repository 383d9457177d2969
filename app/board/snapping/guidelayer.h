/*
 * Keeps the current guides together with the bounds computed from them. setGuides replaces both at
 * once, so the rectangle the scene asks for always covers what paint draws.
 */
#pragma once

#include "app/board/canvas/boarditemtypes.h"
#include "app/board/snapping/snapping.h"
#include "app/style/tokens.h"

#include <QGraphicsObject>

#include <vector>

namespace Kasumiba {

// The dashed alignment guides of a card being moved, above the cards; never hit.
class GuideLayer : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = int(BoardItemType::GuideLayer) };

    GuideLayer();

    int type() const override { return Type; }

    void setGuides(std::vector<Guide> guides);
    const std::vector<Guide> &guides() const { return m_guides; }
    void setFamily(Family family);

    QRectF boundingRect() const override;
    bool contains(const QPointF &) const override { return false; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    std::vector<Guide> m_guides;
    // Union of the guide lines, each padded by 5 board units; a null rectangle while there are no
    // guides.
    QRectF m_bounds;
    Family m_family = Family::Light;
};

} // namespace Kasumiba
