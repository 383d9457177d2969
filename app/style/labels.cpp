#include "app/style/labels.h"

#include "app/style/fonts.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace Kasumiba {

namespace {

// Breaks the text into lines of the given width, or one line when it does not wrap.
void layoutLines(QTextLayout &layout, qreal width, bool wrap)
{
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(wrap ? width : 1e6);
    layout.endLayout();
}

// The width the layout needs to keep the text on one line. It counts the ink of a last glyph
// that reaches past its advance ("4" does), which the font metrics' advance leaves out: a box
// of the advance's width would wrap that glyph onto a line of its own.
qreal unwrappedWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layoutLines(layout, 0, false);
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return width;
}

} // namespace

TextLabel::TextLabel(const QString &text, double pixelSize, int weight, ColorToken color,
                     double lineHeight, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_pixelSize(pixelSize)
    , m_lineHeight(lineHeight)
{
    setFont(uiFont(pixelSize, weight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

void TextLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void TextLabel::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

void TextLabel::setTopSpace(int pixels)
{
    m_topSpace = pixels;
    updateGeometry();
}

qreal TextLabel::lineStep() const
{
    return std::max(m_pixelSize * m_lineHeight, QFontMetricsF(font()).height());
}

int TextLabel::lineCount(qreal width) const
{
    QTextLayout layout(m_text, font());
    layoutLines(layout, width, m_wrap);
    return std::max(1, layout.lineCount());
}

QSize TextLabel::sizeHint() const
{
    const int width = int(std::ceil(unwrappedWidth(m_text, font())));
    return {width, m_topSpace + int(std::ceil(lineStep()))};
}

QSize TextLabel::minimumSizeHint() const
{
    return m_wrap ? QSize(0, sizeHint().height()) : sizeHint();
}

int TextLabel::heightForWidth(int width) const
{
    return m_topSpace + int(std::ceil(lineStep() * lineCount(width)));
}

void TextLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Style::color(this, m_color));
    QTextLayout layout(m_text, font());
    layoutLines(layout, width(), m_wrap);
    const QFontMetricsF fm(font());
    const qreal step = lineStep();
    // Each line box is step high with the glyphs centred in it, as a CSS line height does.
    qreal y = m_topSpace;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        line.setPosition(QPointF(0, y + (step - fm.height()) / 2));
        line.draw(&p, QPointF());
        y += step;
    }
}

FieldLabel::FieldLabel(const QString &text, QWidget *parent)
    : TextLabel(text, 12, 500, ColorToken::TextMuted, BASE_LINE_HEIGHT, parent)
{
    setObjectName(QStringLiteral("field-label"));
    setTopSpace(3);
}

Hint::Hint(const QString &text, QWidget *parent)
    : TextLabel(text, 12, 400, ColorToken::TextMuted, 1.5, parent)
{
    setObjectName(QStringLiteral("hint"));
    setWordWrap(true);
}

KeyCap::KeyCap(const QString &keys, QWidget *parent)
    : QWidget(parent)
    , m_keys(keys)
{
    setObjectName(QStringLiteral("kbd"));
    setFont(uiFont(11.5, 500));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_lines = {keys};
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

namespace {

// 6 pixels of side padding inside a 1-pixel border.
constexpr int KEY_CAP_SIDES = 2 * 6 + 2;

} // namespace

int KeyCap::textWidth(const QString &text) const
{
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
}

void KeyCap::setWrapWidth(int width)
{
    // Greedy: each line takes as many pieces as fit; a piece wider than the room stands alone.
    QStringList pieces;
    QString piece;
    for (const QChar c : m_keys) {
        if ((c == u'（' || c == u'(') && !piece.isEmpty())
            pieces << std::exchange(piece, QString());
        piece += c;
        if (c == u' ')
            pieces << std::exchange(piece, QString());
    }
    if (!piece.isEmpty())
        pieces << piece;
    const int room = width - KEY_CAP_SIDES;
    QStringList lines;
    for (const QString &next : pieces) {
        if (!lines.isEmpty() && textWidth(lines.back() + next) <= room)
            lines.back() += next;
        else
            lines << next;
    }
    for (QString &line : lines)
        line = line.trimmed();
    m_lines = lines.isEmpty() ? QStringList{m_keys} : lines;
    updateGeometry();
    update();
}

QSize KeyCap::sizeHint() const
{
    const QFontMetricsF fm(font());
    int widest = 0;
    for (const QString &line : m_lines)
        widest = std::max(widest, textWidth(line));
    // 1 pixel above and below, inside the border, on lines of 1.5 times the text size.
    const qreal lineHeight = std::max(11.5 * BASE_LINE_HEIGHT, fm.height());
    return {widest + KEY_CAP_SIDES, int(std::ceil(lineHeight * m_lines.size())) + 2 + 2};
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Style::color(this, ColorToken::BorderDefault), 1));
    p.setBrush(Style::color(this, ColorToken::BgHover));
    p.drawPath(roundedRect(box, 4.5));
    p.setPen(Style::color(this, ColorToken::TextSub));
    p.setFont(font());
    const QFontMetricsF fm(font());
    const qreal lineHeight = std::max(11.5 * BASE_LINE_HEIGHT, fm.height());
    const qreal top = (height() - lineHeight * m_lines.size()) / 2;
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        p.drawText(QRectF(0, top + i * lineHeight, width(), lineHeight), Qt::AlignCenter,
                   m_lines.at(i));
}

} // namespace Kasumiba
