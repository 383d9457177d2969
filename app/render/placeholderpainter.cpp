#include "app/render/placeholderpainter.h"

#include "app/style/fonts.h"
#include "app/style/lineicon.h"
#include "app/style/painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>

namespace Kasumiba {

namespace {

constexpr double BORDER_WIDTH = 1.5;
constexpr double ICON_SIZE = 22;
constexpr double CONTENT_GAP = 6;
constexpr double TEXT_PX = 13;
// Below this text height on screen, in pixels, only the sheet is drawn.
constexpr double LEGIBLE_PX = 3;

QColor withAlpha(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

void paintPlaceholder(QPainter &p, const QRectF &box, Family f, bool hovered)
{
    const double scale = p.worldTransform().m11();
    const QColor card = tokenColor(ColorToken::BgCard, f);
    if (TEXT_PX * scale < LEGIBLE_PX) {
        // Zoomed far out the dashes and the text are too small to see: a flat sheet shows the
        // same for far less, with every lane's placeholder in view.
        p.fillRect(box, withAlpha(card, hovered ? 0.7 : 0.35));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = BORDER_WIDTH / 2;
    const QColor brand = tokenColor(ColorToken::BrandPrimary, f);
    QPen border(hovered ? withAlpha(brand, 0.55) : tokenColor(ColorToken::BorderStrong, f),
                BORDER_WIDTH);
    border.setStyle(Qt::DashLine);
    p.setPen(border);
    p.setBrush(withAlpha(card, hovered ? 0.7 : 0.35));
    p.drawPath(roundedRect(box.adjusted(inset, inset, -inset, -inset), R_CARD - inset));

    const QColor text = hovered ? brand : tokenColor(ColorToken::TextMuted, f);
    const QFont font = uiFont(TEXT_PX, 500);
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();
    const double top = box.top() + (box.height() - ICON_SIZE - CONTENT_GAP - textHeight) / 2;
    LineIcon::paint(p,
                    QRectF(box.left() + (box.width() - ICON_SIZE) / 2, top, ICON_SIZE, ICON_SIZE),
                    Icon::Plus, text, int(ICON_SIZE));
    // Made on the thread that draws it: a prepared text belongs to the thread that made it.
    thread_local const QStaticText label = [&] {
        QStaticText t(PLACEHOLDER_TEXT.toString());
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), font);
        return t;
    }();
    p.setFont(font);
    p.setPen(text);
    p.drawStaticText(
        QPointF(box.left() + (box.width() - label.size().width()) / 2,
                top + ICON_SIZE + CONTENT_GAP + (textHeight - label.size().height()) / 2),
        label);
}

} // namespace Kasumiba
