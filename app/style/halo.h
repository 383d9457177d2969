#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace Kasumiba {

// Paints what belongs to a control but lies outside its rectangle (focus outlines, drop
// shadows): a sibling that follows the control, above or below it, and lets the pointer through.
class Halo : public QWidget
{
public:
    enum class Layer { Above, Below };
    // target is the control's rectangle in the halo's own coordinates.
    using PaintFn = std::function<void(QPainter &painter, const QRectF &target)>;

    // The halo lives in host, the target's parent unless given; a higher ancestor lets it reach
    // past a tight container.
    Halo(QWidget *target, int reach, Layer layer, PaintFn paint, QWidget *host = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void watchChain();

    QPointer<QWidget> m_target;
    int m_reach;
    Layer m_layer;
    PaintFn m_paint;
    bool m_active = false;
};

} // namespace Kasumiba
