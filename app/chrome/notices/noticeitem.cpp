/*
 * Shows one notice as a rounded box with a tone icon, wrapped text and a close button, and fades
 * it in and out. A single presence value from 0 to 1 drives the opacity, the shadow and the rise
 * offset, and presenceChanged tells the owner to apply that offset. The close button merely emits
 * closeRequested; the exit starts with leave() and ends with left(), after which removing the item
 * is up to the owner. The shadow is a separate halo that exists once setShadowHost has been
 * called.
 */
#include "app/chrome/notices/noticeitem.h"

#include "app/style/accessibility.h"
#include "app/style/button.h"
#include "app/style/fonts.h"
#include "app/style/halo.h"
#include "app/style/labels.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int PAD_TOP = 8;
constexpr int PAD_RIGHT = 8;
constexpr int PAD_BOTTOM = 8;
constexpr int PAD_LEFT = 12;
constexpr int GAP = 8;
constexpr int CLOSE_ICON_SIZE = 14;
constexpr int ENTER_MS = 180;
constexpr int LEAVE_MS = 140;
constexpr qreal RISE = 8;

// The notice's text; its own class so that assistive technology reads it as static text.
class NoticeText : public TextLabel
{
    Q_OBJECT

public:
    NoticeText(const QString &text, QWidget *parent)
        : TextLabel(text, NOTICE_FONT_PX, 400, ColorToken::TextMain, BASE_LINE_HEIGHT, parent)
    {
        setWordWrap(true);
        setAccessibleName(text);
    }
};

// The farthest the shadow reaches beyond the box in either family, so that a change of family
// needs no new halo.
int shadowReach()
{
    qreal reach = 0;
    for (const Family family : {Family::Light, Family::Dark}) {
        const QMarginsF m = shadowMargins(shadowLayers(ShadowToken::Pop, family));
        reach = std::max({reach, m.left(), m.top(), m.right(), m.bottom()});
    }
    // Rounded up so that a fractional reach, say 20.25, gets 21 pixels and the shadow's rim is not
    // cut off.
    return int(std::ceil(reach));
}

} // namespace

const QString NoticeItem::CLOSE_NAME = u"閉じる"_s;

void installNoticeAccessibility()
{
    // Classes are named by string, so renaming one or moving it to another namespace means
    // changing its entry here too. Each NoticeItem constructor calls this, so repeating a
    // registration must stay harmless.
    readWidgetsAs("Kasumiba::NoticeStack", QAccessible::StatusBar);
    readWidgetsAs("Kasumiba::NoticeItem", QAccessible::Grouping);
    readWidgetsAs("Kasumiba::NoticeText", QAccessible::StaticText);
}

NoticeItem::NoticeItem(const Notice &notice, QWidget *parent)
    : QWidget(parent)
    , m_id(notice.id)
    , m_tone(notice.tone)
    , m_text(new NoticeText(notice.text, this))
    , m_close(new IconButton(Icon::Close, CLOSE_NAME, {}, this))
{
    installNoticeAccessibility();
    setObjectName(u"notice"_s);
    setProperty("toneClass", toneClass(m_tone));
    setAttribute(Qt::WA_NoSystemBackground);
    m_close->setObjectName(u"icon-btn"_s);
    m_close->setIconPixelSize(CLOSE_ICON_SIZE);
    // Reached by Tab only: a click must leave the focus where it was, or the next Space or
    // Enter, meant for the board, would dismiss the notice that took it.
    m_close->setFocusPolicy(Qt::TabFocus);
    connect(m_close, &QAbstractButton::clicked, this, [this] { Q_EMIT closeRequested(m_id); });
    connect(&Style::instance(), &Style::familyChanged, this, [this] {
        update();
        if (m_shadow)
            m_shadow->update();
    });
}

NoticeItem::~NoticeItem()
{
    // The halo is given to the host, not to this item, and its paint callback captures this item,
    // so it must not outlive it. Without a host the pointer is null and the delete does nothing.
    delete m_shadow.data();
}

QString NoticeItem::text() const
{
    return m_text->text();
}

Icon NoticeItem::toneIcon(NoticeTone tone)
{
    // There is no default case, so compilers that check enum switches can point out a tone added
    // later; until handled, it would get the dot.
    switch (tone) {
    case NoticeTone::Danger:
        return Icon::Warning;
    case NoticeTone::Success:
        return Icon::Check;
    case NoticeTone::Info:
        break;
    }
    return Icon::Dot;
}

int NoticeItem::toneIconSize(NoticeTone tone)
{
    // Layout depends on this too: the text starts at 12 + 10 + 8 = 30 pixels for Info and at 12 +
    // 16 + 8 = 36 for the other tones.
    return tone == NoticeTone::Info ? 10 : 16;
}

ColorToken NoticeItem::toneColor(NoticeTone tone)
{
    switch (tone) {
    case NoticeTone::Danger:
        return ColorToken::SemanticDanger;
    case NoticeTone::Success:
        return ColorToken::SemanticSuccess;
    case NoticeTone::Info:
        break;
    }
    return ColorToken::SemanticInfo;
}

QString NoticeItem::toneClass(NoticeTone tone)
{
    return u"tone-"_s + noticeToneName(tone);
}

int NoticeItem::textWidthFor(int width) const
{
    // The exact inverse of the sum in naturalWidth(), so a notice at its natural width gives the
    // text its full hint; change both together. The floor of 1 keeps the width positive in a very
    // narrow box.
    return std::max(1, width - PAD_LEFT - toneIconSize(m_tone) - 2 * GAP - ICON_BUTTON_SIZE
                           - PAD_RIGHT);
}

int NoticeItem::naturalWidth() const
{
    return PAD_LEFT + toneIconSize(m_tone) + 2 * GAP + m_text->sizeHint().width() + ICON_BUTTON_SIZE
           + PAD_RIGHT;
}

int NoticeItem::heightForWidth(int width) const
{
    const int content = std::max(
        {ICON_BUTTON_SIZE, toneIconSize(m_tone), m_text->heightForWidth(textWidthFor(width))});
    return PAD_TOP + content + PAD_BOTTOM;
}

QSize NoticeItem::sizeHint() const
{
    const int width = naturalWidth();
    return {width, heightForWidth(width)};
}

qreal NoticeItem::riseOffset() const
{
    // Falls from 8 pixels at presence 0 to 0 at presence 1; at 0.25 it is 6. Nothing here moves
    // the item by it.
    return (1 - m_presence) * RISE;
}

void NoticeItem::setShadowHost(QWidget *host)
{
    delete m_shadow.data();
    m_shadow = new Halo(
        this, shadowReach(), Halo::Layer::Below,
        [this](QPainter &p, const QRectF &target) {
            // The item's opacity effect does not cover the halo, so the shadow has to fade by
            // itself.
            p.setOpacity(m_presence);
            paintShadow(p, target, NOTICE_RADIUS, Style::shadow(ShadowToken::Pop));
        },
        host);
    m_shadow->setActive(true);
}

void NoticeItem::enter()
{
    if (Style::motionReduced()) {
        setPresence(1);
        return;
    }
    setPresence(0);
    animateTo(1, ENTER_MS);
}

void NoticeItem::leave()
{
    if (m_leaving)
        return;
    // Never reset, so leaving is final and a second call cannot restart the fade. Under reduced
    // motion left() fires before leave() returns, so listeners must be connected beforehand.
    m_leaving = true;
    // A notice on its way out takes no more presses.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (Style::motionReduced()) {
        Q_EMIT left();
        return;
    }
    animateTo(0, LEAVE_MS);
}

void NoticeItem::animateTo(qreal target, int durationMs)
{
    if (!m_motion) {
        m_motion = new QVariantAnimation(this);
        connect(m_motion, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setPresence(value.toReal()); });
        connect(m_motion, &QAbstractAnimation::finished, this, [this] {
            if (m_leaving)
                Q_EMIT left();
        });
    }
    // Stopping midway does not emit finished, which matters because leave() has already set
    // m_leaving. The new run starts from the current presence: a notice dismissed at 0.6 fades
    // from 0.6 to 0 without a jump.
    m_motion->stop();
    m_motion->setStartValue(m_presence);
    m_motion->setEndValue(target);
    m_motion->setDuration(durationMs);
    m_motion->setEasingCurve(target > m_presence ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_motion->start();
}

void NoticeItem::setPresence(qreal presence)
{
    m_presence = std::clamp(presence, 0.0, 1.0);
    // The opacity effect renders the item offscreen, so it is kept only while the item fades.
    if (m_presence < 1) {
        if (!m_fade) {
            m_fade = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_fade);
        }
        m_fade->setOpacity(m_presence);
    } else if (m_fade) {
        // Removing the effect also deletes it, so the pointer must be cleared for the next fade to
        // create a new one.
        setGraphicsEffect(nullptr);
        m_fade = nullptr;
    }
    if (m_shadow)
        m_shadow->update();
    // Emitted last, so listeners that read riseOffset() see the new value.
    Q_EMIT presenceChanged();
}

void NoticeItem::resizeEvent(QResizeEvent *event)
{
    placeChildren();
    QWidget::resizeEvent(event);
}

void NoticeItem::placeChildren()
{
    const int content = height() - PAD_TOP - PAD_BOTTOM;
    const int textWidth = textWidthFor(width());
    const int textHeight = m_text->heightForWidth(textWidth);
    // Centres the text in the padded height: in a box 56 high, content is 40 and a 20-pixel text
    // lands at y = 8 + 10 = 18. The icon is no child widget; paintEvent() repeats this arithmetic
    // for it.
    m_text->setGeometry(PAD_LEFT + toneIconSize(m_tone) + GAP, PAD_TOP + (content - textHeight) / 2,
                        textWidth, textHeight);
    m_close->move(width() - PAD_RIGHT - ICON_BUTTON_SIZE,
                  PAD_TOP + (content - ICON_BUTTON_SIZE) / 2);
}

void NoticeItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.fillPath(roundedRect(box, NOTICE_RADIUS), Style::color(ColorToken::BgOverlay));
    const ShadowLayer highlight{
        0, 1, 0, 0, tokenRgba(ColorToken::ChromeEdge, Style::instance().family()), true};
    // Goes over the fill and under the border, so the order of these three steps matters.
    paintInsetShadow(p, box, NOTICE_RADIUS, std::span(&highlight, 1));
    QColor border = Style::color(ColorToken::BorderDefault);
    if (m_tone == NoticeTone::Danger) {
        border = Style::color(ColorToken::SemanticDanger);
        border.setAlphaF(0.45f);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen straddles its path, so insetting by half a pixel keeps the whole stroke inside
    // the widget; the radius shrinks equally to follow the fill's corners.
    p.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), NOTICE_RADIUS - 0.5));

    const int size = toneIconSize(m_tone);
    const qreal content = height() - PAD_TOP - PAD_BOTTOM;
    const QRectF iconBox(PAD_LEFT, PAD_TOP + (content - size) / 2, size, size);
    LineIcon::paint(p, iconBox, toneIcon(m_tone), Style::color(toneColor(m_tone)), size);
}

} // namespace Kasumiba

#include "noticeitem.moc"
