/*
 * Draws a short line sample for a connection type, taking colour, width and dash lengths from a
 * small table. The shape is laid out in fixed units and scaled to the caller's box, and the
 * painter's state is put back afterwards.
 */
#include "app/chrome/editors/conntypesample.h"

#include "app/style/style.h"

#include <QPainter>
#include <QPainterPath>

namespace Kasumiba {

namespace {

struct SampleLook
{
    ColorToken color;
    qreal width;
    QList<qreal> dashes; // in units; empty for a solid line
};

SampleLook lookOf(ConnectionType type)
{
    switch (type) {
    case ConnectionType::Main:
        return {ColorToken::ConnMain, 2, {}};
    case ConnectionType::Branch:
        return {ColorToken::ConnBranch, 2, {}};
    case ConnectionType::If:
        return {ColorToken::ConnIf, 1.6, {5, 3.5}};
    case ConnectionType::Reference:
        return {ColorToken::ConnReference, 1.3, {6, 3, 1.2, 3}};
    }
    // A value outside the four cases is drawn like Main.
    return {ColorToken::ConnMain, 2, {}};
}

} // namespace

void paintConnTypeSample(QPainter &p, const QRectF &box, ConnectionType type)
{
    const SampleLook look = lookOf(type);
    const QColor color = Style::color(look.color);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // A box of 68 × 24 doubles every unit, the pen width included.
    p.scale(box.width() / CONN_TYPE_SAMPLE_SIZE.width(),
            box.height() / CONN_TYPE_SAMPLE_SIZE.height());

    QPen pen(color, look.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (!look.dashes.isEmpty()) {
        // Qt counts dashes in pen widths.
        QList<qreal> pattern;
        // For If, the dash of 5 units at width 1.6 becomes 5 / 1.6 = 3.125 pen widths.
        for (const qreal d : look.dashes)
            pattern << d / look.width;
        pen.setDashPattern(pattern);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 6), QPointF(28, 6));

    // The painter holds a copy of the pen, so the solid one must be set again.
    pen.setStyle(Qt::SolidLine);
    p.setPen(pen);
    QPainterPath head;
    head.moveTo(24, 2.5);
    head.lineTo(29, 6);
    head.lineTo(24, 9.5);
    p.drawPath(head);

    if (type == ConnectionType::Branch) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(4, 6), 2.6, 2.6);
    }
    p.restore();
}

} // namespace Kasumiba
