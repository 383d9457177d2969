/*
 * Draws the logo as vector shapes and offers it as widgets that follow the light or dark style.
 * paintBrandLogo does all the drawing in the logo's own fixed coordinates and lets one transform
 * fit them to the target. BrandPicture paints one fixed family; BrandLogo holds a picture of each
 * and shows the one that matches the current style, switching on familyChanged.
 */
#include "app/chrome/topbar/brandlogo.h"

#include "app/style/fonts.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

struct LogoColors
{
    QColor emblemTop;
    QColor emblemBottom;
    QColor mark;
};

// Every family other than Dark gets the light colors, as in BrandLogo::picture and syncFamily.
LogoColors logoColors(Family family)
{
    if (family == Family::Dark)
        return {QColor(u"#9cc0ff"_s), QColor(u"#4f88ec"_s), QColor(u"#a9c7ff"_s)};
    return {QColor(u"#3b82f0"_s), QColor(u"#1246a8"_s), QColor(u"#1758c8"_s)};
}

// The word-mark's outline, made once from the interface font's bold face and scaled into the
// space right of the emblem.
const QPainterPath &wordMark()
{
    // Built on the first call and kept, so a later change of the interface font does not reach it.
    static const QPainterPath mark = [] {
        QFont font = uiFont(100, 700);
        QPainterPath text;
        text.addText(0, 0, font, u"Kasumiba"_s);
        const QRectF ink = text.boundingRect();
        const QRectF room(204, 40, 392, 101);
        // The smaller ratio keeps the proportions and lets the text fit both ways. An outline 490
        // wide and 100 high gets min(0.8, 1.01) = 0.8 and becomes 392 by 80.
        const qreal scale = std::min(room.width() / ink.width(), room.height() / ink.height());
        QTransform place;
        // The steps act on the outline from last to first: its left edge and vertical middle move
        // to the origin, it is scaled there, and then it goes to x = 204 and y = 90.5. That y is
        // also the middle of the emblem tile, 8 + 165 / 2.
        place.translate(room.left(), room.center().y());
        place.scale(scale, scale);
        place.translate(-ink.left(), -ink.center().y());
        return place.map(text);
    }();
    return mark;
}

} // namespace

// Fits the logo into the target without distortion and centres it, leaving free space on two sides
// if the proportions differ. The painter's state is saved and restored, so the caller's transform,
// pen and brush survive.
void paintBrandLogo(QPainter &painter, const QRectF &target, Family family)
{
    const qreal scale
        = std::min(target.width() / BRAND_LOGO_WIDTH, target.height() / BRAND_LOGO_HEIGHT);
    const QSizeF drawn(BRAND_LOGO_WIDTH * scale, BRAND_LOGO_HEIGHT * scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.center() - QPointF(drawn.width() / 2, drawn.height() / 2));
    painter.scale(scale, scale);

    const LogoColors colors = logoColors(family);
    // The emblem: a tile of morning haze, three drifting bands under a small light.
    const QRectF tile(8, 8, 165, 165);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, colors.emblemTop);
    fill.setColorAt(1, colors.emblemBottom);
    painter.fillPath(roundedRect(tile, 42), fill);

    // Three drifting bands of mist, each a gentle wave, fainter further down.
    const QColor haze = family == Family::Dark ? QColor(u"#10162a"_s) : QColor(Qt::white);
    const struct
    {
        qreal left, right, y, swell, opacity;
    } bands[] = {
        {38, 122, 76, 7, 0.96},
        {58, 144, 104, -6, 0.72},
        {34, 112, 132, 5, 0.5},
    };
    // The waves are open curves; a brush left on the painter by the caller would fill them.
    painter.setBrush(Qt::NoBrush);
    for (const auto &band : bands) {
        QColor c = haze;
        c.setAlphaF(float(band.opacity));
        // The control points sit at one and two thirds of the band, one above and one below its
        // line. The first band runs from 38 to 122, so a third is 28 and the points are (66, 69)
        // and (94, 83). A negative swell, as in the second band, turns the wave over.
        const qreal third = (band.right - band.left) / 3;
        QPainterPath wave(QPointF(band.left, band.y));
        wave.cubicTo(QPointF(band.left + third, band.y - band.swell),
                     QPointF(band.right - third, band.y + band.swell), QPointF(band.right, band.y));
        painter.setPen(QPen(c, 14, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(wave);
    }
    QColor light = haze;
    light.setAlphaF(0.96f);
    // Without this the pen of the last band, 14 wide, would outline the small circle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawEllipse(QPointF(136, 44), 11, 11);

    painter.fillPath(wordMark(), colors.mark);
    painter.restore();
}

// The family is fixed for the widget's lifetime; switching is done by showing another picture, not
// by repainting this one.
BrandPicture::BrandPicture(Family family, QWidget *parent)
    : QWidget(parent)
    , m_family(family)
{
    setObjectName(family == Family::Dark ? u"brand-logo-dark"_s : u"brand-logo-light"_s);
    setAccessibleName(u"Kasumiba"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrandPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBrandLogo(p, QRectF(rect()), m_family);
}

BrandLogo::BrandLogo(QWidget *parent)
    : QWidget(parent)
    , m_light(new BrandPicture(Family::Light, this))
    , m_dark(new BrandPicture(Family::Dark, this))
{
    setObjectName(u"brand-logo"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_light);
    layout->addWidget(m_dark);
    // Both pictures need their size before the logo is shown, and syncFamily then hides one of
    // them.
    setPictureHeight(24);
    connect(&Style::instance(), &Style::familyChanged, this, &BrandLogo::syncFamily);
    syncFamily();
}

// The width follows from the logo's proportions, rounded to whole pixels. The logo itself gets the
// size of a single picture, because the layout gives the hidden one no space.
void BrandLogo::setPictureHeight(int height)
{
    const QSize size(int(std::lround(height * double(BRAND_LOGO_WIDTH) / BRAND_LOGO_HEIGHT)),
                     height);
    m_light->setFixedSize(size);
    m_dark->setFixedSize(size);
    setFixedSize(size);
}

BrandPicture *BrandLogo::picture(Family family) const
{
    return family == Family::Dark ? m_dark : m_light;
}

void BrandLogo::syncFamily()
{
    const bool dark = Style::instance().family() == Family::Dark;
    m_light->setVisible(!dark);
    m_dark->setVisible(dark);
}

} // namespace Kasumiba
