/*
 * Paints one card from a finished CardLayout: positions, fonts and cut text come from the layout,
 * while CardLook supplies the colour family, selection and pointer state. paintCard is the entry
 * point and works from back to front: shadows, selection outline, sheet and border, texts, chips,
 * and the handles last. The small helpers before it each draw one element, and those that change
 * the painter's clip or opacity put it back. The one state kept between calls is a cache of icon
 * renderers, held separately for each thread, so drawing needs no lock. An application object must
 * exist before an icon is drawn, because its thread decides which cache is used.
 */
#include "app/render/cardpainter.h"

#include "app/style/lineicon.h"
#include "app/style/painting.h"
#include "app/style/palette.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// With this share the sheet is 4% accent and 96% card background; the border takes 28% accent in
// the same way.
constexpr double SHEET_ACCENT_MIX = 0.04;
constexpr double BORDER_ACCENT_MIX = 0.28;
constexpr double OUTLINE_WIDTH = 2;
constexpr double OUTLINE_GAP = 2;
constexpr double LIFT = 2;
constexpr double MORE_ICON = 18;
constexpr double MORE_RADIUS = 8;
constexpr double ADD_ICON = 13;
constexpr double CHIP_PAD_X = 8;
constexpr double CHIP_HOVER_BRIGHTNESS = 0.97;
constexpr double EVENT_LETTER_SPACING = 0.03;
constexpr double CONNECT_GROWN = 1.2;
constexpr double HANDLE_RING = 2;
constexpr double RESIZE_MARK = 6;
constexpr double RESIZE_INSET = 5;
constexpr double RESIZE_STROKE = 2;
constexpr double RESIZE_ROUND = 2;

QColor token(ColorToken t, Family f)
{
    return tokenColor(t, f);
}

using RendererCache = QHash<quint64, std::shared_ptr<QSvgRenderer>>;

void dropRenderers();

// The reference belongs to the calling thread's cache and must not be handed to another thread.
// The pool threads' caches are thread_local and go away with their threads, so only the
// application thread's cache needs the exit hook.
RendererCache &renderers()
{
    // Cards are drawn on the pool's threads too, each with renderers of its own.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        thread_local RendererCache own;
        return own;
    }
    static RendererCache cache;
    // The renderers must not outlive the application object.
    static const bool hooked = (qAddPostRoutine(dropRenderers), true);
    Q_UNUSED(hooked);
    return cache;
}

// Runs as a post routine while the application object is being destroyed. It reaches the cache
// through renderers(), which still compares threads at that point and so picks the application
// thread's cache.
void dropRenderers()
{
    renderers().clear();
}

// Icons are drawn as vectors, so that they stay sharp at every zoom.
QSvgRenderer &iconRenderer(Icon icon, const QColor &color)
{
    RendererCache &cache = renderers();
    // The icon fills the upper 32 bits and the ARGB value the lower 32, so two pairs cannot share
    // a key: icon 3 in opaque black gives 0x3FF000000.
    const quint64 key = (quint64(icon) << 32) | color.rgba();
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Bounds the cache: it may grow to 65 entries, and the next miss then empties it before
        // inserting. A reference returned earlier dies with that clear, so a caller must finish
        // with one renderer before asking for another.
        if (cache.size() > 64)
            cache.clear();
        found = cache.insert(key, std::make_shared<QSvgRenderer>(LineIcon::svg(icon, color)));
    }
    return **found;
}

// The colour's alpha moves into the painter's opacity and the renderer is asked for the opaque
// colour. One cached renderer thus serves every alpha of a colour. Opacity is multiplied rather
// than replaced, so an icon also follows a fade already set on the painter.
void paintIcon(QPainter &p, Icon icon, const QColor &color, QPointF centre, double size)
{
    p.save();
    p.setOpacity(p.opacity() * color.alphaF());
    QColor opaque = color;
    opaque.setAlphaF(1);
    iconRenderer(icon, opaque)
        .render(&p, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size));
    p.restore();
}

// Draws the number character by character, giving each digit a cell as wide as the font's widest
// digit, so that numbers line up even in a font with proportional digits. Other characters keep
// their own advance.
void paintEventNo(QPainter &p, const CardLayout &l, const QColor &color)
{
    const QFontMetricsF metrics(l.eventFont);
    // Only the letter spacing depends on this size: 0.54 units in compact mode and 0.36 otherwise.
    // The glyphs take their size from eventFont.
    const double px = l.lod == CardDetail::Compact ? 18 : 12;
    double digit = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QChar(c)));
    const double spacing = EVENT_LETTER_SPACING * px;
    // Centres ascent plus descent in the box. With a height of 20, an ascent of 11 and a descent
    // of 3, there are 3 units above the text and the baseline lies 14 below the top.
    const double baseline = l.eventId.y()
                            + (l.eventId.height() - metrics.ascent() - metrics.descent()) / 2
                            + metrics.ascent();
    p.save();
    // A long number is clipped at the "more" button, or at the head's right edge in compact mode,
    // where that button is empty.
    const double right = l.more.isNull() ? l.head.right() : l.more.left();
    p.setClipRect(QRectF(l.eventId.x(), l.head.y(), right - l.eventId.x(), l.head.height()),
                  Qt::IntersectClip);
    p.setFont(l.eventFont);
    p.setPen(color);
    double x = l.eventId.x();
    const QString &text = l.eventNo;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each character on its own: the digits take equal widths, as tabular figures do.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        // Skips the second half of a surrogate pair; the loop's own increment accounts for the
        // first unit.
        i += n - 1;
        const double advance = metrics.horizontalAdvance(ch);
        const bool isDigit = n == 1 && ch.at(0) >= u'0' && ch.at(0) <= u'9';
        const double cell = isDigit ? digit : advance;
        // A narrow digit is centred in its cell: with a cell of 8 and an advance of 6 it starts 1
        // unit in, and the next character still starts 8 units plus the spacing further on.
        p.drawText(QPointF(x + (cell - advance) / 2, baseline), ch);
        x += cell + spacing;
    }
    p.restore();
}

void paintText(QPainter &p, const CardText &text, const QColor &color)
{
    p.setPen(color);
    text.draw(p);
}

// Used for tag chips and the overflow chip. The text starts 8 units from the left edge and the
// clip takes 8 off both sides, so a chip 60 wide shows at most 44 units of text.
void paintChipText(QPainter &p, const QRectF &chip, const QString &text, const QFont &font,
                   const QColor &color)
{
    const QFontMetricsF metrics(font);
    p.save();
    // A name longer than the card is cut off at the chip's edge.
    p.setClipRect(chip.adjusted(CHIP_PAD_X, 0, -CHIP_PAD_X, 0), Qt::IntersectClip);
    p.setFont(font);
    p.setPen(color);
    const double baseline
        = chip.y() + (chip.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    p.drawText(QPointF(chip.x() + CHIP_PAD_X, baseline), text);
    p.restore();
}

// Works on the centre line of the stroke, hence the half stroke width in r and b. On a 200 by 100
// card the path runs from (194, 89) down to (194, 93), bends to (193, 94) and ends at (189, 94),
// so the painted edge stays 5 units inside the sheet.
void paintResizeMark(QPainter &p, const CardLayout &l, const QColor &color)
{
    // The bottom and right strokes of a 6-unit box with a rounded corner.
    const double r = l.width - RESIZE_INSET - RESIZE_STROKE / 2;
    const double b = l.height - RESIZE_INSET - RESIZE_STROKE / 2;
    const double top = l.height - RESIZE_INSET - RESIZE_MARK;
    const double left = l.width - RESIZE_INSET - RESIZE_MARK;
    // The centre line's radius is 1, which makes the outer edge of the 2-unit stroke turn with a
    // radius of about 2.
    const double round = RESIZE_ROUND - RESIZE_STROKE / 2;
    QPainterPath mark(QPointF(r, top));
    mark.lineTo(r, b - round);
    mark.quadTo(QPointF(r, b), QPointF(r - round, b));
    mark.lineTo(left, b);
    QPen pen(color, RESIZE_STROKE);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(mark, pen);
}

// The ring is a card-coloured disc laid over a brand-coloured one. Both radii and the ring width
// use the same scale, so the shape keeps its proportions: the outer radius goes from 7.5 to 9 and
// the inner one from 5.5 to 6.6 as connectGrow goes from 0 to 1.
void paintConnectHandle(QPainter &p, const CardLayout &l, const CardLook &look)
{
    const double scale = 1 + (CONNECT_GROWN - 1) * look.connectGrow;
    const double r = CARD_CONNECT_DIAMETER / 2 * scale;
    p.save();
    p.setOpacity(p.opacity() * look.connectHandle);
    p.setPen(Qt::NoPen);
    p.setBrush(token(ColorToken::BrandPrimary, look.family));
    p.drawEllipse(l.connectCentre, r, r);
    p.setBrush(token(ColorToken::BgCard, look.family));
    const double inner = r - HANDLE_RING * scale;
    p.drawEllipse(l.connectCentre, inner, inner);
    p.restore();
}

} // namespace

// Each colour's weight is its alpha times its share, and dividing by the total alpha turns the sum
// back into a plain colour. Half-transparent `a` with share 0.25 over opaque `b` gives weights
// 0.125 and 0.75, so the result has alpha 0.875 and `a` makes up a seventh of its hue.
QColor mixColors(const QColor &a, double share, const QColor &b)
{
    // Interpolated with premultiplied alpha, as CSS mixes colours.
    const double wa = a.alphaF() * share;
    const double wb = b.alphaF() * (1 - share);
    const double alpha = wa + wb;
    // With no alpha on either side there is no colour to recover, and the divisions below would be
    // by zero.
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    QColor c;
    c.setRgbF(float((a.redF() * wa + b.redF() * wb) / alpha),
              float((a.greenF() * wa + b.greenF() * wb) / alpha),
              float((a.blueF() * wa + b.blueF() * wb) / alpha), float(alpha));
    return c;
}

// Sheet and border are derived from the accent within the same family, so a change to a palette
// entry carries through to all three.
CardColors cardColors(QStringView colorKey, Family family)
{
    CardColors c;
    c.accent = paletteEntry(CARD_COLORS, colorKey).color(family);
    c.sheet = mixColors(c.accent, SHEET_ACCENT_MIX, token(ColorToken::BgCard, family));
    c.border = mixColors(c.accent, BORDER_ACCENT_MIX, token(ColorToken::BorderDefault, family));
    return c;
}

// The caller's painter state is saved first and restored at the end. In between, the opacity is
// set outright rather than multiplied, so an opacity set by the caller does not carry into the
// drawing.
void paintCard(QPainter &p, const CardLayout &l, const Card &card, const CardLook &look)
{
    const Family f = look.family;
    const CardColors colors = cardColors(card.color, f);
    const QRectF sheet = l.sheet();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Negative y is up. The translation comes before any drawing, so the shadow, the sheet and the
    // handles rise together.
    p.translate(0, -LIFT * look.lift);

    // Shadow: the resting one gives way to the raised one under the pointer or when selected.
    const double raised = look.selected ? 1.0 : look.hover;
    // The two shadows cross-fade: a hover of 0.25 draws the resting one at 0.75 and the raised one
    // at 0.25. Selection counts as fully raised, which skips the resting one.
    if (raised < 1 && look.shadow) {
        p.setOpacity(1 - raised);
        paintShadow(p, sheet, R_CARD, shadowLayers(ShadowToken::Card, f));
    }
    if (raised > 0 && look.shadow) {
        p.setOpacity(raised);
        paintShadow(p, sheet, R_CARD, shadowLayers(ShadowToken::CardRaised, f));
    }
    // Ends the shadow's fade; without this the sheet and its texts would be drawn at the shadow's
    // opacity.
    p.setOpacity(1);

    if (look.selected) {
        // Distance from the sheet to the centre of the outline's stroke, 2 + 1 = 3, so the line
        // covers 2 to 4 units outside the sheet. The corner radius grows by the same 3 to stay
        // concentric.
        const double out = OUTLINE_GAP + OUTLINE_WIDTH / 2;
        p.setPen(QPen(token(ColorToken::StateSelected, f), OUTLINE_WIDTH));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedRect(sheet.adjusted(-out, -out, out, out), R_CARD + out));
    }

    // Sheet, border, and the accent band over the border's top.
    const QPainterPath sheetPath = roundedRect(sheet, R_CARD);
    p.fillPath(sheetPath, colors.sheet);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so that the 1-unit border lies inside the sheet instead of
    // straddling its edge.
    p.drawPath(roundedRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5), R_CARD - 0.5));
    QPainterPath band;
    band.addRect(QRectF(0, 0, l.width, CARD_ACCENT_HEIGHT));
    // Intersecting with the sheet's path gives the band the sheet's rounded top corners. It is
    // filled after the border so that it covers the border's top.
    p.fillPath(sheetPath.intersected(band), colors.accent);

    const QColor muted = token(ColorToken::TextMuted, f);
    const QColor mainText = token(ColorToken::TextMain, f);
    const QColor sub = token(ColorToken::TextSub, f);

    paintEventNo(p, l, muted);

    if (!l.more.isNull()) {
        const bool hovered = look.hoverPart == CardPart::More;
        if (look.menuOpen || hovered) {
            p.setPen(Qt::NoPen);
            // An open menu outranks hovering: the button stays pressed even when the pointer has
            // moved elsewhere.
            p.setBrush(token(look.menuOpen ? ColorToken::BgPressed : ColorToken::BgHover, f));
            p.drawRoundedRect(l.more, MORE_RADIUS, MORE_RADIUS);
        }
        paintIcon(p, Icon::More, look.menuOpen || hovered ? mainText : muted, l.more.center(),
                  MORE_ICON);
    }

    // While the title is edited in place it has no text here: the editor is drawn over it.
    paintText(p, l.titleText, l.titleEmpty ? muted : mainText);

    switch (l.body) {
    case CardLayout::Body::None:
        break;
    case CardLayout::Body::Text:
    case CardLayout::Body::Editing:
        p.setPen(Qt::NoPen);
        p.setBrush(token(ColorToken::BgCardInner, f));
        p.drawRoundedRect(l.bodyBlock, R_INNER, R_INNER);
        // While editing, only the block behind the text is drawn; the text itself is left to the
        // editor.
        if (l.body == CardLayout::Body::Text)
            paintText(p, l.bodyText, sub);
        break;
    case CardLayout::Body::Empty: {
        QPen dashed(token(ColorToken::BorderDefault, f), 1);
        // QPen counts dashes in pen widths; at a width of 1 that is 4 units drawn and 3 left out.
        dashed.setDashPattern({4, 3});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(l.bodyBlock.adjusted(0.5, 0.5, -0.5, -0.5), R_INNER - 0.5, R_INNER - 0.5);
        paintText(p, l.bodyText, muted);
        break;
    }
    }

    for (const CardChip &chip : l.chips) {
        const TagColors tc = tagColors(chip.colorKey, f);
        // Both the part and the tag id must match, otherwise hovering one chip would highlight all
        // of them.
        const bool hovered = look.hoverPart == CardPart::Chip && look.hoverTag == chip.tagId;
        p.setPen(Qt::NoPen);
        p.setBrush(hovered ? brightness(tc.background, CHIP_HOVER_BRIGHTNESS) : tc.background);
        p.drawRoundedRect(chip.rect, R_CHIP, R_CHIP);
        // Hover darkens the whole chip, its ring and text as well.
        if (hovered) {
            const QColor ring
                = brightness(token(ColorToken::BorderStrong, f), CHIP_HOVER_BRIGHTNESS);
            p.setPen(QPen(ring, 1));
            p.setBrush(Qt::NoBrush);
            // Moved out by half the pen width, so the ring runs around the chip and leaves its
            // fill uncovered.
            p.drawRoundedRect(chip.rect.adjusted(-0.5, -0.5, 0.5, 0.5), R_CHIP + 0.5, R_CHIP + 0.5);
        }
        paintChipText(p, chip.rect, chip.name, l.chipFont,
                      hovered ? brightness(tc.text, CHIP_HOVER_BRIGHTNESS) : tc.text);
    }
    if (!l.overflow.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(token(ColorToken::BgHover, f));
        p.drawRoundedRect(l.overflow, R_CHIP, R_CHIP);
        paintChipText(p, l.overflow, u"+"_s + QString::number(l.overflowCount), l.chipFont, sub);
    }
    if (!l.addTag.isNull()) {
        const bool hovered = look.hoverPart == CardPart::AddTag;
        QPen dashed(token(hovered ? ColorToken::TextMuted : ColorToken::BorderStrong, f), 1);
        dashed.setDashPattern({4, 3});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(l.addTag.adjusted(0.5, 0.5, -0.5, -0.5), R_CHIP - 0.5, R_CHIP - 0.5);
        const QColor text = hovered ? mainText : muted;
        // One unit for the dashed border, then the usual padding. The label follows the 13-unit
        // icon, 22 units from the left edge, and its leading space makes the gap.
        const double iconX = l.addTag.x() + 1 + CHIP_PAD_X;
        paintIcon(p, Icon::Plus, text, QPointF(iconX + ADD_ICON / 2, l.addTag.center().y()),
                  ADD_ICON);
        // A copy, so that the lighter weight stays with this label; the metrics must come from the
        // copy because they place its baseline.
        QFont font = l.chipFont;
        font.setWeight(QFont::Normal);
        const QFontMetricsF metrics(font);
        p.setFont(font);
        p.setPen(text);
        const double baseline = l.addTag.y()
                                + (l.addTag.height() - metrics.ascent() - metrics.descent()) / 2
                                + metrics.ascent();
        p.drawText(QPointF(iconX + ADD_ICON, baseline), u" "_s + CARD_ADD_TAG.toString());
    }

    // The handles come last so that they lie over everything else on the card.
    if (look.resizeHandle)
        paintResizeMark(p, l, muted);
    if (look.connectHandle > 0)
        paintConnectHandle(p, l, look);
    p.restore();
}

} // namespace Kasumiba
