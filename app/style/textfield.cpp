/*
 * Provides the one-line and multi-line text fields and the focus look they share. Both fields pass
 * their focus events to a FieldFocus, whose progress between 0 and 1 drives the border colour and
 * the ring, and both paint its frame before Qt draws the text on top. The multi-line field also
 * follows its text: a document change first gives new paragraphs the line height and then fits the
 * widget's height to the result. That order matters, because the line height decides how tall the
 * document is.
 */
#include "app/style/textfield.h"

#include "app/style/fonts.h"
#include "app/style/halo.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVariantAnimation>

#include <cmath>

namespace Kasumiba {

namespace {

constexpr qreal FIELD_RADIUS = 8;
constexpr int FOCUS_MS = 100;
// Counts the whole field, with padding and border, not the text alone.
constexpr int BODY_MIN_HEIGHT = 80;
constexpr qreal BODY_LINE_HEIGHT = 1.65;
constexpr qreal BODY_FONT_PX = 13.5;

// Blends each channel, opacity included: t = 0 gives a, t = 1 gives b. With t between 0 and 1 the
// results stay in the range setRgbF() accepts.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto lerp = [t](float x, float y) {
        return x + (y - x) * float(t);
    };
    QColor c;
    c.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
              lerp(a.alphaF(), b.alphaF()));
    return c;
}

QPalette fieldPalette(const QPalette &base)
{
    QPalette p = base;
    // The field's frame is painted first and has to show through behind the text.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Style::color(ColorToken::TextMain));
    p.setColor(QPalette::PlaceholderText, Style::color(ColorToken::TextMuted));
    p.setColor(QPalette::HighlightedText, Style::color(ColorToken::TextMain));
    QColor selection = Style::color(ColorToken::BrandPrimary);
    // The selection is a light tint, so the selected text can keep the main text colour.
    selection.setAlphaF(0.25f);
    p.setColor(QPalette::Highlight, selection);
    return p;
}

} // namespace

// The field becomes the QObject parent, so this object and its animation are deleted with it and
// m_field needs no check.
FieldFocus::FieldFocus(QWidget *field, qreal radius)
    : QObject(field)
    , m_field(field)
    , m_radius(radius)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(FOCUS_MS);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        m_field->update();
        if (m_ring)
            m_ring->update();
    });
}

void FieldFocus::setFocused(bool focused)
{
    // Made at a focus change and not in the constructor, since a field may be created before it
    // has a parent. Without a parent the step is skipped and tried again next time. The QPointer
    // turns null if the ring is destroyed, and then a new one is made.
    if (!m_ring && m_field->parentWidget()) {
        m_ring = new Halo(m_field, 2, Halo::Layer::Above, [this](QPainter &p, const QRectF &box) {
            QColor ring = Style::color(ColorToken::StateFocus);
            ring.setAlphaF(float(0.25 * m_progress));
            p.setPen(QPen(ring, 2));
            p.setBrush(Qt::NoBrush);
            // A pen 2 pixels wide on a path 1 pixel outside the box covers the band from 0 to 2
            // pixels around it. The radius grows by the same pixel to keep the corners parallel.
            p.drawPath(roundedRect(box.adjusted(-1, -1, 1, 1), m_radius + 1));
        });
    }
    const qreal target = focused ? 1 : 0;
    m_animation->stop();
    if (Style::motionReduced()) {
        // No animation runs here, so its valueChanged handler does not store the value or repaint
        // the field.
        m_progress = target;
        m_field->update();
    } else {
        // Starting from the present value avoids a jump when focus changes midway: a field that
        // loses focus at 0.4 fades from 0.4 back to 0.
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    if (m_ring) {
        // After focus is lost the ring stays active while there is progress left, so that its
        // fading can be seen.
        m_ring->setActive(focused || m_progress > 0);
        m_ring->update();
    }
}

void FieldFocus::paintFrame(QPainter &p, const QRectF &box) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Focused fields stand out on the overlay colour; the background itself does not fade.
    p.fillPath(roundedRect(box, m_radius),
               Style::color(m_field->hasFocus() ? ColorToken::BgOverlay : ColorToken::BgCardInner));
    p.setPen(QPen(mix(Style::color(ColorToken::BorderDefault), Style::color(ColorToken::StateFocus),
                      m_progress),
                  1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards, the 1-pixel pen fills exactly the outermost pixels of the box and is
    // not cut off at the widget's edge. The radius shrinks by the same half.
    p.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
    p.restore();
}

namespace {

// Ctrl+Y and Ctrl+Shift+Z both redo in a field, whatever the platform binds by default.
bool isRedoKey(const QKeyEvent *event)
{
    // The keypad flag says only where the key sits, so it is ignored. Any other extra modifier,
    // such as Alt, makes the comparison fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Y && mods == Qt::ControlModifier)
           || (event->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

} // namespace

TextField::TextField(Variant variant, QWidget *parent)
    : QLineEdit(parent)
    , m_variant(variant)
    , m_focus(new FieldFocus(this, FIELD_RADIUS))
{
    setObjectName(QStringLiteral("input"));
    // FieldFocus::paintFrame() draws the border instead.
    setFrame(false);
    // QLineEdit keeps 2 pixels of its own at each side; with the border this gives the padding.
    switch (variant) {
    case Variant::Normal:
        setFont(uiFont(14, 400));
        // 9 + 2 - 1 for the border leaves 10 pixels of padding; the small variant's 5 leave 6.
        setTextMargins(9, 0, 9, 0);
        break;
    case Variant::Title:
    case Variant::TagName:
        setFont(uiFont(15, 700));
        setTextMargins(9, 0, 9, 0);
        break;
    case Variant::Mini:
        setFont(uiFont(12, 400));
        setTextMargins(5, 0, 5, 0);
        setAlignment(Qt::AlignCenter);
        break;
    }
    // The small variant is fixed in both directions, the others only in height. sizeHint() repeats
    // these numbers, so change them together.
    if (variant == Variant::Mini) {
        setFixedSize(76, 26);
    } else {
        setFixedHeight(variant == Variant::TagName ? 36 : 34);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    applyPalette();
    connect(&Style::instance(), &Style::familyChanged, this, &TextField::applyPalette);
}

QSize TextField::sizeHint() const
{
    if (m_variant == Variant::Mini)
        return {76, 26};
    return {200, m_variant == Variant::TagName ? 36 : 34};
}

QSize TextField::minimumSizeHint() const
{
    return m_variant == Variant::Mini ? sizeHint() : QSize(40, sizeHint().height());
}

// The palette holds copies of the colours, so it must be filled again after a family change; the
// frame reads its colours at each paint. Starting from the current palette keeps the roles that
// fieldPalette() does not set.
void TextField::applyPalette()
{
    setPalette(fieldPalette(palette()));
    update();
}

void TextField::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before QLineEdit opens its own, as a widget can have
        // only one active painter at a time.
        QPainter p(this);
        m_focus->paintFrame(p, QRectF(rect()));
    }
    QLineEdit::paintEvent(event);
}

bool TextField::event(QEvent *event)
{
    // Qt asks with ShortcutOverride before it triggers a shortcut. Accepting it makes the key
    // arrive in keyPressEvent() instead of setting off a window shortcut with the same keys.
    if (event->type() == QEvent::ShortcutOverride && isRedoKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    // A read-only field swallows the key too, without changing its text.
    if (isRedoKey(event)) {
        if (!isReadOnly())
            redo();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    // hasFocus() is already true at this point, so the repaint started here gets the focused
    // background.
    m_focus->setFocused(true);
    QLineEdit::focusInEvent(event);
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    m_focus->setFocused(false);
    QLineEdit::focusOutEvent(event);
}

TextArea::TextArea(QWidget *parent)
    : QTextEdit(parent)
    , m_focus(new FieldFocus(this, FIELD_RADIUS))
{
    setObjectName(QStringLiteral("input-body"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setFont(uiFont(BODY_FONT_PX, 400));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The viewport margins below make up the padding; a document margin would add to it and to the
    // height.
    document()->setDocumentMargin(0);
    // 10 pixels at the sides and 8 above and below, inside the 1-pixel border.
    setViewportMargins(11, 9, 11, 9);
    // The frame is painted on the field itself, beneath the viewport, and a filled viewport would
    // hide it.
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyPalette();
    // Runs before contentsChanged is connected, so this first formatting does not call the
    // handler.
    applyLineHeight();
    connect(&Style::instance(), &Style::familyChanged, this, &TextArea::applyPalette);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        applyLineHeight();
        updateGeometry();
        fitHeight();
    });
    fitHeight();
}

void TextArea::setMaximumAutoHeight(int height)
{
    m_maxHeight = height;
    fitHeight();
}

// With a maximum of 200, text that needs 240 gets a height of 200 and a scroll bar; text that
// needs 150 gets 150 and none. The scroll bar is kept off below the maximum, as the field then
// shows everything.
void TextArea::fitHeight()
{
    const int wanted = contentHeight();
    const bool capped = m_maxHeight > 0 && wanted > m_maxHeight;
    setVerticalScrollBarPolicy(capped ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(capped ? m_maxHeight : wanted);
}

void TextArea::applyPalette()
{
    setPalette(fieldPalette(palette()));
    update();
}

void TextArea::applyLineHeight()
{
    // Setting a block format changes the document, whose contentsChanged calls this method again.
    // The flag stops that inner call.
    if (m_formatting)
        return;
    m_formatting = true;
    QTextDocument *doc = document();
    // Text set from outside starts a history of its own: its formatting is not a step.
    const bool fresh = !doc->isUndoAvailable() && !doc->isRedoAvailable();
    QTextCursor cursor(doc);
    bool editing = false;
    // Pasted and new paragraphs come without the line height; give it to every block.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // The fixed height type marks a block as done, so ordinary typing finds nothing to change
        // and opens no edit block.
        if (block.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight)
            continue;
        if (!editing) {
            // Part of the edit that brought the paragraph, so that the field's undo and redo
            // take both at once; a step of its own would empty the field's redo list.
            if (doc->isUndoAvailable())
                cursor.joinPreviousEditBlock();
            else
                cursor.beginEditBlock();
            // One edit block spans all blocks changed in this pass and is opened only once one
            // needs it, so endEditBlock() below has its partner.
            editing = true;
        }
        cursor.setPosition(block.position());
        QTextBlockFormat format = block.blockFormat();
        // A proportional height would scale the font's own line spacing, not its size.
        format.setLineHeight(BODY_FONT_PX * BODY_LINE_HEIGHT, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(format);
    }
    if (editing) {
        cursor.endEditBlock();
        if (fresh)
            doc->clearUndoRedoStacks();
    }
    // Reset only after endEditBlock(), since the document reports the grouped changes when the
    // block ends.
    m_formatting = false;
}

// The 18 are the viewport margins, 9 above and 9 below. Lines are 13.5 * 1.65, about 22.3 pixels
// high: two need 45 + 18 = 63 and get the minimum of 80, three need 67 + 18 = 85.
int TextArea::contentHeight() const
{
    const qreal text = document()->documentLayout()->documentSize().height();
    return std::max(BODY_MIN_HEIGHT, int(std::ceil(text)) + 18);
}

QSize TextArea::sizeHint() const
{
    const int h = contentHeight();
    // The same limit as in fitHeight(), so that the hint agrees with the fixed height.
    return {240, m_maxHeight > 0 ? std::min(h, m_maxHeight) : h};
}

QSize TextArea::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Qt answers in the viewport's pixels, but the input method takes them as the field's:
    // the candidate list would cover the line being composed.
    if (query == Qt::ImCursorRectangle)
        return QRectF(cursorRect()).translated(viewport()->pos());
    if (query == Qt::ImAnchorRectangle) {
        QTextCursor anchor = textCursor();
        // Moves a copy of the cursor to the other end of the selection; the field's own cursor
        // stays where it is.
        anchor.setPosition(anchor.anchor());
        return QRectF(cursorRect(anchor)).translated(viewport()->pos());
    }
    return QTextEdit::inputMethodQuery(query);
}

bool TextArea::event(QEvent *event)
{
    // The scroll area's own paint is its frame: draw the field there, under the viewport.
    if (event->type() == QEvent::Paint) {
        QPainter p(this);
        m_focus->paintFrame(p, QRectF(rect()));
        // The text is still drawn, because the viewport's paint events reach QTextEdit by way of
        // viewportEvent().
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride && isRedoKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::Resize) {
        // Qt goes first, so that the viewport has its new width. The text is then wrapped to that
        // width, and only after that is its height right for fitHeight().
        const bool handled = QTextEdit::event(event);
        document()->setTextWidth(viewport()->width());
        fitHeight();
        return handled;
    }
    return QTextEdit::event(event);
}

void TextArea::keyPressEvent(QKeyEvent *event)
{
    // Qt's own Enter in an empty paragraph with a block format of its own (the line height)
    // only resets that format, so every second Enter in a row would be lost.
    if (isRedoKey(event)) {
        if (!isReadOnly())
            redo();
        event->accept();
        return;
    }
    const int key = event->key();
    // Only Enter without modifiers is taken over, on the main keys or the keypad; Shift+Enter and
    // the like go on to Qt.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !isReadOnly()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QTextCursor cursor = textCursor();
        // Replaces a selection, if there is one, and gives the new paragraph the format of the
        // current one, line height included.
        cursor.insertBlock();
        // textCursor() returned a copy, so the caret moves only when it is handed back.
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TextArea::focusInEvent(QFocusEvent *event)
{
    m_focus->setFocused(true);
    QTextEdit::focusInEvent(event);
}

void TextArea::focusOutEvent(QFocusEvent *event)
{
    // Starts the fade back; the background changes at once, as paintFrame() picks it by
    // hasFocus().
    m_focus->setFocused(false);
    QTextEdit::focusOutEvent(event);
}

} // namespace Kasumiba
