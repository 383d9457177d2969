/*
 * Works out where each part of a card lies, in board units with the card's top left corner at the
 * origin. layoutCard() stacks head, title, body and tag row downwards, using the sizes of the
 * detail level and layoutText() for wrapped and cut texts. The resulting rectangles and texts are
 * what CardText::draw() paints and CardLayout::partAt() tests, so drawing and hit testing agree.
 * Fonts come from cardFonts(), which gives each thread its own set, so cards can be laid out off
 * the interface thread.
 */
#include "app/render/cardlayout.h"

#include "app/style/fonts.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Filled by position in the constants below, so a field added or moved here has to change in each
// of them.
struct ModeSizes
{
    double padTop;
    double padSide;
    double padBottom;
    double titlePx;
    double eventPx;
    int bodyLines; // 0: no body
    int chips;     // -1: no tag row
};

constexpr ModeSizes FULL{13, 14, 13, 15.5, 12, 8, 4};
constexpr ModeSizes MEDIUM{13, 14, 13, 15.5, 12, 2, 2};
// The 0 and -1 make layoutCard() and estimatedCardHeight() leave out the body and the tag row with
// their gaps.
constexpr ModeSizes COMPACT{14, 16, 16, 24, 18, 0, -1};

constexpr int TITLE_LINES = 3;
constexpr double TITLE_LINE_HEIGHT = 1.45;
constexpr double BODY_PX = 13;
constexpr double BODY_LINE_HEIGHT = 1.65;
constexpr double CHIP_PX = 12;
constexpr double HEAD_MIN_HEIGHT = 24;
constexpr double HEAD_GAP = 2;   // below the accent, and between head and title
constexpr double BODY_GAP = 9;   // title to body
constexpr double TAG_GAP = 11;   // body to tag row
constexpr double ITEM_GAP = 5;   // between tag row items and rows
constexpr double MORE_REACH = 6; // how far the edit button reaches into the right padding
constexpr double BODY_PAD_X = 10;
constexpr double BODY_PAD_Y = 8;
constexpr double CHIP_PAD_X = 8;
constexpr double ADD_ICON = 13;

const ModeSizes &sizesFor(CardDetail lod)
{
    switch (lod) {
    case CardDetail::Full:
        return FULL;
    case CardDetail::Medium:
        return MEDIUM;
    case CardDetail::Compact:
        break;
    }
    return COMPACT;
}

// A text cut after `maxLines`, the last line shortened to make room for the ellipsis.
CardText layoutText(const QString &text, const QFont &font, double width, double lineHeight,
                    int maxLines, QPointF origin)
{
    CardText t;
    t.lineHeight = lineHeight;
    t.origin = origin;
    t.layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Design metrics do not depend on the resolution, in line with the unhinted fonts of fontAt().
    option.setUseDesignMetrics(true);
    t.layout->setTextOption(option);
    t.layout->setCacheEnabled(true);
    t.layout->beginLayout();
    int n = 0;
    for (QTextLine line = t.layout->createLine(); line.isValid(); line = t.layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, n * lineHeight + (lineHeight - line.height()) / 2));
        // Lines past the limit are laid out only to learn that the text goes on.
        if (++n > maxLines)
            break;
    }
    t.layout->endLayout();
    t.lines = std::min(n, maxLines);
    if (n > maxLines) {
        // Still the full layout's last visible line; `cutLine` takes its place when drawing.
        const QTextLine last = t.layout->lineAt(maxLines - 1);
        QString shown = text.mid(last.textStart(), last.textLength());
        // Trailing spaces and the forced break go first, so that the ellipsis follows the last
        // word directly.
        while (!shown.isEmpty() && (shown.back() == QChar::LineSeparator || shown.back() == u' '))
            shown.chop(1);
        const QFontMetricsF metrics(font);
        const QString ellipsis = QString(QChar(0x2026));
        // Shortened by one character at a time. In a very narrow width nothing but the ellipsis is
        // left, even if that is too wide.
        while (!shown.isEmpty() && metrics.horizontalAdvance(shown + ellipsis) > width)
            shown.chop(1);
        t.cutLine = std::make_shared<QTextLayout>(shown + ellipsis, font);
        QTextOption single;
        single.setWrapMode(QTextOption::NoWrap);
        single.setUseDesignMetrics(true);
        t.cutLine->setTextOption(single);
        t.cutLine->setCacheEnabled(true);
        t.cutLine->beginLayout();
        QTextLine line = t.cutLine->createLine();
        line.setLineWidth(width);
        // The same slot as the line it replaces, so that draw() can use one origin for both
        // layouts.
        line.setPosition(
            QPointF(0, (maxLines - 1) * lineHeight + (lineHeight - line.height()) / 2));
        t.cutLine->endLayout();
    }
    return t;
}

QFont fontAt(double px, int weight)
{
    QFont font = uiFont(px, weight);
    // Layouts are made once in board units and drawn at every zoom: hinting would make the
    // widths depend on the scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The same font with data of its own: a font caches its engines for one thread at a time,
// so threads that lay out cards each use their own copies.
QFont ownCopy(const QFont &font)
{
    // Assigning the font would share its data, so attributes are carried over one by one. One that
    // is not listed here is missing in the fonts of the other threads.
    QFont copy;
    copy.setFamilies(font.families());
    copy.setStyleHint(font.styleHint());
    copy.setWeight(font.weight());
    copy.setStyle(font.style());
    copy.setPointSizeF(font.pointSizeF());
    copy.setHintingPreference(font.hintingPreference());
    return copy;
}

struct CardFonts
{
    QFont title, compactTitle, emptyTitle, compactEmptyTitle, body, event, compactEvent, chip, add;

    static CardFonts made()
    {
        // The values follow the order in which the fields are declared, here and in copied(); a
        // swap would compile and give the wrong font.
        return {
            fontAt(FULL.titlePx, 700),    fontAt(COMPACT.titlePx, 700), fontAt(FULL.titlePx, 500),
            fontAt(COMPACT.titlePx, 500), fontAt(BODY_PX, 400),         fontAt(FULL.eventPx, 500),
            fontAt(COMPACT.eventPx, 500), fontAt(CHIP_PX, 500),         fontAt(CHIP_PX, 400)};
    }
    CardFonts copied() const
    {
        return {ownCopy(title),        ownCopy(compactTitle),
                ownCopy(emptyTitle),   ownCopy(compactEmptyTitle),
                ownCopy(body),         ownCopy(event),
                ownCopy(compactEvent), ownCopy(chip),
                ownCopy(add)};
    }
};

// Made first on the interface thread, which reads the screen's resolution for them.
const CardFonts &cardFonts()
{
    static const CardFonts main = CardFonts::made();
    // Needs the application object to exist already.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return main;
    // Copied once per thread. The returned reference is valid as long as that thread runs.
    thread_local const CardFonts own = main.copied();
    return own;
}

} // namespace

TagMapRef makeTagMap(const RecordList<Tag> &tags)
{
    auto map = std::make_shared<TagMap>();
    map->reserve(tags.size());
    for (const TagRef &tag : tags) {
        // With duplicate ids the first tag wins.
        if (!map->contains(tag->id))
            map->insert(tag->id, tag);
    }
    return map;
}

QString overflowTip(int count)
{
    return u"ほか "_s + QString::number(count) + u" 件のタグ"_s;
}

void CardText::draw(QPainter &painter) const
{
    if (!layout)
        return;
    // When the text is cut, the last counted line comes from `cutLine`: with 3 lines, 0 and 1 are
    // drawn from `layout`. A line that layoutText() laid out beyond the limit is not drawn.
    const int whole = cutLine ? lines - 1 : lines;
    for (int i = 0; i < whole; ++i)
        layout->lineAt(i).draw(&painter, origin);
    if (cutLine)
        cutLine->lineAt(0).draw(&painter, origin);
}

QString CardText::shownText() const
{
    // There is no layout where the inline editor stands in for the text.
    if (!layout)
        return {};
    QStringList parts;
    const QString text = layout->text();
    const int whole = cutLine ? lines - 1 : lines;
    for (int i = 0; i < whole; ++i) {
        const QTextLine line = layout->lineAt(i);
        parts << text.mid(line.textStart(), line.textLength());
    }
    if (cutLine)
        parts << cutLine->text();
    QString joined = parts.join(u'\n');
    // A line that ends in a forced break still carries its separator, and the join has already put
    // a newline there. Wrapped lines are separated by newlines as well.
    joined.replace(QChar::LineSeparator, u""_s);
    return joined;
}

QFont cardTitleFont(CardDetail lod)
{
    return lod == CardDetail::Compact ? cardFonts().compactTitle : cardFonts().title;
}

QFont cardBodyFont()
{
    return cardFonts().body;
}

double cardTitleLineHeight(CardDetail lod)
{
    // Gives 15.5 * 1.45 = 22.475 at full and medium detail, and 24 * 1.45 = 34.8 at compact.
    return sizesFor(lod).titlePx * TITLE_LINE_HEIGHT;
}

double cardBodyLineHeight()
{
    return BODY_PX * BODY_LINE_HEIGHT;
}

double cardMinHeight(const Card &card, CardDetail lod)
{
    // A height the board cannot show is drawn at the most it shows; the card keeps its value.
    const double h = std::min(card.h.value_or(0), CARD_DRAWN_HEIGHT_LIMIT);
    switch (lod) {
    case CardDetail::Full:
        return std::max(CARD_MIN_HEIGHT, h);
    case CardDetail::Medium:
        // A card height of 300 gives 210 here; 100 would give 70 and is raised to 120.
        return std::max(120.0, 0.7 * h);
    case CardDetail::Compact:
        break;
    }
    // At compact detail the content alone sets the height, whatever height the card has.
    return 0;
}

// Adds up the same stack as layoutCard() without laying out a text or using a font, assuming one
// title line, one body line and one row of chips. A change to the vertical spacing there has to be
// repeated here.
double estimatedCardHeight(const Card &card, CardDetail lod)
{
    const ModeSizes &m = sizesFor(lod);
    const bool compact = lod == CardDetail::Compact;
    double h = CARD_ACCENT_HEIGHT + HEAD_GAP
               + std::max({HEAD_MIN_HEIGHT, compact ? 0.0 : CARD_MORE_HEIGHT,
                           m.eventPx * BASE_LINE_HEIGHT})
               + HEAD_GAP + cardTitleLineHeight(lod) + m.padBottom;
    if (m.bodyLines > 0)
        h += BODY_GAP + cardBodyLineHeight() + 2 * BODY_PAD_Y;
    if (m.chips >= 0)
        h += TAG_GAP + CARD_CHIP_HEIGHT;
    return std::max(cardMinHeight(card, lod), h);
}

CardLayout layoutCard(const Card &card, const TagMap &tags, CardDetail lod,
                      std::optional<CardTextField> editing, double editorHeight)
{
    const CardFonts &fonts = cardFonts();
    const QFont &eventFont = fonts.event;
    const QFont &compactEventFont = fonts.compactEvent;
    const QFont &emptyTitleFont = fonts.emptyTitle;
    const QFont &compactEmptyTitleFont = fonts.compactEmptyTitle;
    const QFont &chipFont = fonts.chip;
    const QFont &addFont = fonts.add;

    const ModeSizes &m = sizesFor(lod);
    CardLayout l;
    l.lod = lod;
    l.width = card.w;
    const double left = m.padSide;
    // A card narrower than its two paddings gets width 0, not a negative one. At full detail a
    // width of 200 leaves 172.
    const double inner = std::max(0.0, card.w - 2 * m.padSide);

    // Head: the event number at the left, the edit button at the right.
    const bool compact = lod == CardDetail::Compact;
    l.eventFont = compact ? compactEventFont : eventFont;
    l.eventNo = card.eventNo;
    const double eventLine = m.eventPx * BASE_LINE_HEIGHT;
    const double headTop = CARD_ACCENT_HEIGHT + HEAD_GAP;
    // The tallest of the three sets the head's height; compact cards have no edit button, so it
    // does not count there.
    const double headHeight
        = std::max({HEAD_MIN_HEIGHT, compact ? 0.0 : CARD_MORE_HEIGHT, eventLine});
    l.head = QRectF(left, headTop, inner, headHeight);
    l.eventId = QRectF(left, headTop + (headHeight - eventLine) / 2, inner, eventLine);
    if (!compact) {
        // With a width of 240 the button ends at 240 - 14 + 6 = 232, past the column's right edge
        // at 226.
        const double right = card.w - m.padSide + MORE_REACH;
        l.more = QRectF(right - CARD_MORE_WIDTH, headTop + (headHeight - CARD_MORE_HEIGHT) / 2,
                        CARD_MORE_WIDTH, CARD_MORE_HEIGHT);
    }

    // Title, or the inline editor in its place.
    double y = l.head.bottom() + HEAD_GAP;
    const double titleLine = cardTitleLineHeight(lod);
    if (editing == CardTextField::Title) {
        const double box = editorHeight + 2 * INLINE_PAD_Y;
        l.editor = QRectF(left - INLINE_PAD_X, y + INLINE_PAD_Y, inner + 2 * INLINE_PAD_X, box);
        l.title = QRectF(left, y, inner, box);
        // `titleText` gets no layout while editing, so drawing it paints nothing under the editor.
        l.titleFont = cardTitleFont(lod);
    } else {
        l.titleEmpty = card.title.isEmpty();
        QString text = l.titleEmpty ? CARD_EMPTY_TITLE.toString() : card.title;
        // A title read from a file may hold line breaks; it is shown as one paragraph.
        text.replace(u'\n', u' ');
        l.titleFont = l.titleEmpty ? (compact ? compactEmptyTitleFont : emptyTitleFont)
                                   : cardTitleFont(lod);
        l.titleText = layoutText(text, l.titleFont, inner, titleLine, TITLE_LINES, {left, y});
        // The height follows the lines shown: two lines at full detail take 2 * 22.475 = 44.95.
        l.title = QRectF(left, y, inner, l.titleText.lines * titleLine);
    }
    y = l.title.bottom();

    // Body.
    if (m.bodyLines > 0) {
        y += BODY_GAP;
        l.bodyFont = cardBodyFont();
        const double textWidth = std::max(0.0, inner - 2 * BODY_PAD_X);
        const double bodyLine = cardBodyLineHeight();
        const QPointF textAt(left + BODY_PAD_X, y + BODY_PAD_Y);
        if (editing == CardTextField::Body) {
            l.body = CardLayout::Body::Editing;
            // The body's editor stops growing at a maximum height, unlike the title's.
            const double box = std::min(INLINE_BODY_MAX_HEIGHT, editorHeight + 2 * INLINE_PAD_Y);
            l.editor = QRectF(textAt.x() - INLINE_PAD_X, textAt.y() + INLINE_PAD_Y,
                              textWidth + 2 * INLINE_PAD_X, box);
            l.bodyBlock = QRectF(left, y, inner, box + 2 * BODY_PAD_Y);
        } else if (card.body.isEmpty()) {
            l.body = CardLayout::Body::Empty;
            // The dashed border adds a unit above and below.
            l.bodyText = layoutText(CARD_EMPTY_BODY.toString(), l.bodyFont, textWidth, bodyLine, 1,
                                    textAt + QPointF(0, 1));
            l.bodyBlock = QRectF(left, y, inner, bodyLine + 2 * BODY_PAD_Y + 2);
        } else {
            l.body = CardLayout::Body::Text;
            QString text = card.body;
            // QTextLayout handles one paragraph and breaks at a line separator, not at a newline.
            text.replace(u'\n', QChar::LineSeparator);
            l.bodyText = layoutText(text, l.bodyFont, textWidth, bodyLine, m.bodyLines, textAt);
            l.bodyBlock = QRectF(left, y, inner, l.bodyText.lines * bodyLine + 2 * BODY_PAD_Y);
        }
        y = l.bodyBlock.bottom();
    }

    // Tag row: chips, the overflow chip, the add-tag button, wrapping.
    if (m.chips >= 0) {
        l.hasTagRow = true;
        l.chipFont = chipFont;
        y += TAG_GAP;
        const QFontMetricsF chipMetrics(chipFont);
        double x = left;
        double rowTop = y;
        double bottom = y;
        // Puts the next item in the row and returns its rectangle. With left 14 and inner 172 the
        // row ends at 186: widths 80 and 70 start at 14 and 99, and a third of 50 would reach 224,
        // so it opens a new row. The first item of a row never wraps, and a wider item is cut to
        // the row's width.
        const auto place = [&](double width) {
            width = std::min(width, inner);
            if (x > left && x + width > left + inner) {
                x = left;
                rowTop += CARD_CHIP_HEIGHT + ITEM_GAP;
            }
            const QRectF r(x, rowTop, width, CARD_CHIP_HEIGHT);
            x += width + ITEM_GAP;
            bottom = r.bottom();
            return r;
        };
        int resolved = 0;
        for (const QString &id : card.tagIds) {
            // Ids without a tag in the map are passed over and do not count towards the overflow.
            const auto found = tags.constFind(id);
            if (found == tags.cend())
                continue;
            // Counting goes on past the limit: six known tags at full detail give four chips and
            // "+2".
            if (++resolved > m.chips)
                continue;
            const Tag &tag = **found;
            const double w = chipMetrics.horizontalAdvance(tag.name) + 2 * CHIP_PAD_X;
            l.chips.push_back({place(w), tag.id, tag.name, tag.color});
        }
        l.overflowCount = std::max(0, resolved - m.chips);
        if (l.overflowCount > 0) {
            const QString text = u"+"_s + QString::number(l.overflowCount);
            l.overflow = place(chipMetrics.horizontalAdvance(text) + 2 * CHIP_PAD_X);
        }
        // Ids that match no tag count as no tags here. At medium detail the row then stays empty
        // with height 0, but its gap above remains.
        if (resolved == 0 && lod == CardDetail::Full) {
            const QFontMetricsF addMetrics(addFont);
            const double w = 2 + 2 * CHIP_PAD_X + ADD_ICON + addMetrics.horizontalAdvance(u' ')
                             + addMetrics.horizontalAdvance(CARD_ADD_TAG.toString());
            l.addTag = place(w);
        }
        l.tagRow = QRectF(left, y, inner, bottom - y);
        y = bottom;
    }

    // The content can make the card taller than its own height, but never shorter than the minimum
    // for this level.
    l.height = std::max(cardMinHeight(card, lod), y + m.padBottom);
    l.resize = QRectF(card.w - CARD_RESIZE_SIZE, l.height - CARD_RESIZE_SIZE, CARD_RESIZE_SIZE,
                      CARD_RESIZE_SIZE);
    // Centred on the right edge, so part of the connect handle lies outside the sheet.
    l.connectCentre = QPointF(card.w - 0.5, l.height / 2);
    return l;
}

CardPart CardLayout::partAt(QPointF p, bool handles, QString *tagId) const
{
    // Handles come before the sheet test because the connect handle reaches beyond the sheet, and
    // they win over the parts beneath them.
    if (handles) {
        const QPointF d = p - connectCentre;
        if (std::hypot(d.x(), d.y()) <= CARD_CONNECT_DIAMETER / 2)
            return CardPart::Connect;
        if (resize.contains(p))
            return CardPart::Resize;
    }
    if (!sheet().contains(p))
        return CardPart::None;
    // Parts that the layout left out have null rectangles, which contain no point.
    if (more.contains(p))
        return CardPart::More;
    for (const CardChip &chip : chips) {
        if (chip.rect.contains(p)) {
            // `tagId` is written only when a chip is hit; otherwise the caller's value stays.
            if (tagId)
                *tagId = chip.tagId;
            return CardPart::Chip;
        }
    }
    if (overflow.contains(p))
        return CardPart::Overflow;
    if (addTag.contains(p))
        return CardPart::AddTag;
    if (title.contains(p))
        return CardPart::Title;
    if (body != Body::None && bodyBlock.contains(p))
        return CardPart::Body;
    // What remains is the head beside the edit button, the paddings and the gaps, including those
    // between chips.
    return CardPart::Sheet;
}

} // namespace Kasumiba
