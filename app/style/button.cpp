/*
 * Paints a text button and a square icon button from style colours and their hover, down, on and
 * enabled states. The setters store a value and ask for a repaint, and paintEvent() works out
 * colours and positions afresh each time. The primary look's drop shadow lies outside the button,
 * so a separate Halo paints it: syncShadow() creates it and switches it, and event() has it
 * repainted when the button's state changes.
 */
#include "app/style/button.h"

#include "app/style/fonts.h"

#include <QPainter>
#include <QPainterPath>

namespace Kasumiba {

namespace {

constexpr int SIDE_PADDING = 12;
constexpr int ICON_GAP = 6;
constexpr double DISABLED_OPACITY = 0.45;
// The primary button's drop shadow: 0 1 2 of dark blue at 25%.
constexpr ShadowLayer PRIMARY_SHADOW{0, 1, 2, 0, {0x0a, 0x1e, 0x50, 0.25}};
constexpr ShadowLayer PRIMARY_HIGHLIGHT{0, 1, 0, 0, {255, 255, 255, 0.22}, true};

} // namespace

Button::Button(const QString &text, Look look, QWidget *parent)
    : StyledControl(parent)
    , m_look(look)
{
    setText(text);
    setFont(uiFont(14, 500));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    syncShadow();
}

Button::~Button()
{
    // The halo's paint function captures this, so the halo must not outlive the button.
    delete m_shadow.data();
}

void Button::setLook(Look look)
{
    m_look = look;
    syncShadow();
    update();
}

void Button::setLineIcon(std::optional<Icon> icon)
{
    m_icon = icon;
    // The icon counts in sizeHint(), so the layout has to ask again; a repaint alone would keep
    // the old width.
    updateGeometry();
    update();
}

void Button::setIconPixelSize(int size)
{
    m_iconSize = size;
    updateGeometry();
    update();
}

void Button::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QSize Button::sizeHint() const
{
    const QFontMetrics fm(font());
    // Text 40 wide with an icon of 16 gives 24 + 40 + 16 + 6 = 86; the icon alone gives 24 + 16 =
    // 40, without the gap.
    int width = 2 * SIDE_PADDING + fm.horizontalAdvance(text());
    if (m_icon)
        width += m_iconSize + (text().isEmpty() ? 0 : ICON_GAP);
    return {width, BUTTON_HEIGHT};
}

QColor Button::textColor() const
{
    switch (m_look) {
    case Look::Primary:
        return Style::color(this, ColorToken::TextOnBrand);
    case Look::Danger:
        return Style::color(this, ColorToken::SemanticDanger);
    case Look::Ghost:
        break;
    }
    // Only the ghost look gets here; the other two keep their text colour in every state.
    return (isHovered() || m_on) ? Style::color(this, ColorToken::TextMain)
                                 : Style::color(this, ColorToken::TextSub);
}

QColor Button::backgroundColor() const
{
    const bool hover = isHovered();
    switch (m_look) {
    case Look::Primary: {
        const QColor brand = Style::color(this, ColorToken::BrandPrimary);
        // Down is tested before hover, since both usually hold while the mouse presses the button.
        if (isEnabled() && isDown())
            return brightness(brand, 0.96);
        return hover ? brightness(brand, 1.06) : brand;
    }
    case Look::Danger:
        // Being on wins over hover, here and for the ghost look below.
        if (m_on)
            return Style::color(this, ColorToken::BgPressed);
        if (hover) {
            QColor c = Style::color(this, ColorToken::SemanticDanger);
            c.setAlphaF(0.1f);
            return c;
        }
        return Qt::transparent;
    case Look::Ghost:
        break;
    }
    if (m_on)
        return Style::color(this, ColorToken::BgPressed);
    return hover ? Style::color(this, ColorToken::BgHover) : QColor(Qt::transparent);
}

bool Button::event(QEvent *event)
{
    // The base class goes first, so that the down and hover states are already the new ones when
    // the halo repaints.
    const bool handled = StyledControl::event(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::EnabledChange:
        if (m_shadow)
            m_shadow->update();
        break;
    default:
        break;
    }
    return handled;
}

void Button::syncShadow()
{
    // A halo made earlier is only switched off, ready for a return to the primary look.
    if (m_look != Look::Primary) {
        if (m_shadow)
            m_shadow->setActive(false);
        return;
    }
    // Without a parent no halo is made yet; paintEvent() tries again.
    if (!m_shadow && parentWidget()) {
        m_shadow = new Halo(this, 4, Halo::Layer::Below, [this](QPainter &p, const QRectF &box) {
            p.setOpacity(isEnabled() ? 1.0 : DISABLED_OPACITY);
            // The same half pixel as the pressed box in paintEvent(), so that button and shadow
            // move together.
            const qreal drop = (isEnabled() && isDown()) ? 0.5 : 0;
            paintShadow(p, box.translated(0, drop), R_CTL, std::span(&PRIMARY_SHADOW, 1));
        });
    }
    if (m_shadow)
        m_shadow->setActive(true);
}

void Button::paintEvent(QPaintEvent *)
{
    if (m_look == Look::Primary && !m_shadow)
        syncShadow(); // the button may have been given its parent after construction
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(DISABLED_OPACITY);
    QRectF box(rect());
    if (m_look == Look::Primary && isEnabled() && isDown())
        box.translate(0, 0.5);
    p.fillPath(roundedRect(box, R_CTL), backgroundColor());
    if (m_look == Look::Primary)
        paintInsetShadow(p, box, R_CTL, std::span(&PRIMARY_HIGHLIGHT, 1));

    const QColor fg = textColor();
    const QFontMetricsF fm(font());
    const qreal textWidth = fm.horizontalAdvance(text());
    const qreal iconWidth = m_icon ? m_iconSize : 0;
    const qreal gap = (m_icon && !text().isEmpty()) ? ICON_GAP : 0;
    // Centres icon, gap and text as one group. In a box 86 wide with 16 + 6 + 40 = 62 of content,
    // x starts at 43 - 31 = 12, the side padding, and the text follows at 34.
    qreal x = box.center().x() - (iconWidth + gap + textWidth) / 2;
    if (m_icon) {
        LineIcon::paint(p, QRectF(x, box.center().y() - iconWidth / 2, iconWidth, iconWidth),
                        *m_icon, fg);
        x += iconWidth + gap;
    }
    p.setPen(fg);
    p.setFont(font());
    // The extra pixel leaves some slack beyond the measured width, so that the end of the text is
    // not cut off.
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

IconButton::IconButton(Icon icon, const QString &accessibleName, const QString &toolTip,
                       QWidget *parent)
    : StyledControl(parent)
    , m_icon(icon)
{
    // The button shows no text, so this name is what a screen reader has to announce.
    setAccessibleName(accessibleName);
    if (!toolTip.isEmpty())
        setToolTip(toolTip);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(ICON_BUTTON_SIZE, ICON_BUTTON_SIZE);
}

void IconButton::setLineIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void IconButton::setIconPixelSize(int size)
{
    m_iconSize = size;
    // No updateGeometry() as in Button: the constructor fixed the widget's size, and only the
    // drawn icon changes.
    update();
}

void IconButton::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QColor IconButton::iconColor() const
{
    const bool active = isHovered() || m_on || (isEnabled() && isDown());
    return Style::color(this, active ? ColorToken::TextMain : ColorToken::TextSub);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(DISABLED_OPACITY);
    const QRectF box(rect());
    // On and down come before hover; with none of the three no background is painted and what lies
    // behind shows through.
    if (m_on || (isEnabled() && isDown()))
        p.fillPath(roundedRect(box, 8), Style::color(this, ColorToken::BgPressed));
    else if (isHovered())
        p.fillPath(roundedRect(box, 8), Style::color(this, ColorToken::BgHover));
    LineIcon::paint(p, box, m_icon, iconColor(), m_iconSize);
}

} // namespace Kasumiba
