#pragma once

#include <QGraphicsItem>

namespace Kasumiba {

class BoardScene;

// Draws every card of the board, each from the rendering it keeps at the view's scale, in
// plot order with the selected card on top. The cards themselves stay items of their own for
// the pointer; drawing them here, one image copy each, costs a fraction of what the view
// spends on an item, which is what lets thousands of cards in view still pan smoothly.
class CardLayer : public QGraphicsItem
{
public:
    explicit CardLayer(BoardScene &scene);

    void setBounds(const QRectF &bounds);
    QRectF boundingRect() const override { return m_bounds; }
    bool contains(const QPointF &) const override { return false; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void renderAhead(const QRectF &shown, double scale, qreal dpr, quint64 frame);

    BoardScene &m_scene;
    QRectF m_bounds;
};

} // namespace Kasumiba
