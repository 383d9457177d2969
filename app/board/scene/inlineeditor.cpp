#include "app/board/scene/inlineeditor.h"

#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/render/cardlayout.h"
#include "app/store/workspacestore.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr double EDITOR_RADIUS = 6;
constexpr double EDITOR_OUTLINE = 2;
constexpr double WHEEL_LINE = 16;

} // namespace

// The text item itself: it hands keys, input-method events and focus changes to its editor
// before (or instead of) editing.
class InlineEditor::Text : public QGraphicsTextItem
{
public:
    Text(InlineEditor *editor)
        : QGraphicsTextItem(editor)
        , m_editor(editor)
    {}

    void inputMethodDirect(QInputMethodEvent *event) { QGraphicsTextItem::inputMethodEvent(event); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        // Without the dashed focus frame the text item draws round itself: the editor's box
        // and outline show the focus.
        QStyleOptionGraphicsItem plain(*option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QGraphicsTextItem::paint(painter, &plain, widget);
    }

protected:
    bool sceneEvent(QEvent *event) override
    {
        // The text item would take Tab as a character before any key handler sees it.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && m_editor->keyPress(key))
                return true;
        }
        return QGraphicsTextItem::sceneEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_editor->keyPress(event))
            QGraphicsTextItem::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent *event) override
    {
        QGraphicsTextItem::inputMethodEvent(event);
        m_editor->inputMethod(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QGraphicsTextItem::focusOutEvent(event);
        m_editor->focusLost();
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override
    {
        // Selects a word and goes no further.
        QGraphicsTextItem::mouseDoubleClickEvent(event);
        event->accept();
    }
    void dropEvent(QGraphicsSceneDragDropEvent *event) override
    {
        // Dropped text comes in plain, like pasted text.
        if (event->mimeData()->hasText()) {
            QTextCursor cursor = textCursor();
            cursor.insertText(event->mimeData()->text());
            event->acceptProposedAction();
            return;
        }
        QGraphicsTextItem::dropEvent(event);
    }

private:
    InlineEditor *m_editor;
};

InlineEditor::InlineEditor(BoardScene &scene, CardItem *card, CardTextField field)
    : QGraphicsObject(card)
    , m_scene(scene)
    , m_cardId(card->card()->id)
    , m_field(field)
{
    setObjectName(u"inline-edit"_s);
    setFlag(ItemClipsChildrenToShape);
    setCursor(Qt::IBeamCursor);
    m_text = new Text(this);
    m_text->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_text->setCursor(Qt::IBeamCursor);
    m_text->document()->setDocumentMargin(0);
    m_text->setDefaultTextColor(Style::color(ColorToken::TextMain));
    const CardDetail lod = card->inputs().lod;
    const QFont font = field == CardTextField::Title ? cardTitleFont(lod) : cardBodyFont();
    m_text->setFont(font);
    m_text->document()->setDefaultFont(font);
    const double lineHeight
        = field == CardTextField::Title ? cardTitleLineHeight(lod) : cardBodyLineHeight();
    const QFontMetricsF metrics(font);
    // Lines of a fixed height put their text at the top; CSS centres it in the line.
    m_halfLeading = (lineHeight - metrics.ascent() - metrics.descent()) / 2;
    QTextOption option = m_text->document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_text->document()->setDefaultTextOption(option);

    QObject::connect(m_text->document(), &QTextDocument::contentsChanged, this,
                     [this] { textChanged(); });
    QObject::connect(m_text->document(), &QTextDocument::cursorPositionChanged, this,
                     [this] { keepCaretInView(); });
    QObject::connect(&Style::instance(), &Style::familyChanged, this, [this] {
        m_text->setDefaultTextColor(Style::color(ColorToken::TextMain));
        update();
    });
    m_lineHeight = lineHeight;
}

InlineEditor::~InlineEditor() = default;

QGraphicsTextItem *InlineEditor::textItem() const
{
    return m_text;
}

QString InlineEditor::text() const
{
    // The raw text keeps no-break spaces, which the plain text turns into spaces; only the
    // paragraph and line separators become line breaks.
    QString text = m_text->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

QString InlineEditor::accessibleName() const
{
    return (m_field == CardTextField::Title ? INLINE_TITLE_LABEL : INLINE_BODY_LABEL).toString();
}

void InlineEditor::start()
{
    m_draft = m_scene.store().beginDraft(m_cardId, m_field);
    m_filling = true;
    m_text->setPlainText(m_draft ? m_draft->value : QString());
    // Every line exactly as high as the card shows it.
    QTextCursor all(m_text->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_lineHeight, QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(format);
    m_filling = false;
    textChanged();
    takeFocus();
    // The press or click that opened the editor may still move the focus: take it back.
    QTimer::singleShot(0, this, [this] {
        if (!m_finished && !m_text->hasFocus())
            takeFocus();
    });
}

void InlineEditor::takeFocus()
{
    if (QGraphicsScene *s = scene()) {
        for (QGraphicsView *view : s->views()) {
            if (!view->hasFocus())
                view->setFocus(Qt::OtherFocusReason);
        }
    }
    m_text->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    m_text->setTextCursor(cursor);
    // Setting the cursor moves no view: a long body would open at its top, away from the caret.
    keepCaretInView();
}

double InlineEditor::contentHeight() const
{
    return std::max(m_lineHeight, m_text->document()->size().height());
}

bool InlineEditor::scrollsText() const
{
    return contentHeight() + 2 * INLINE_PAD_Y > m_box.height() + 0.5;
}

void InlineEditor::textChanged()
{
    if (m_filling)
        return;
    if (!m_finished)
        m_scene.store().updateDraft(m_draft, text());
    if (auto *card = static_cast<CardItem *>(parentItem())) {
        card->setEditorHeight(contentHeight());
        card->layOut();
        place(card->layout().editor);
    }
    keepCaretInView();
    update();
}

void InlineEditor::place(const QRectF &box)
{
    if (box.isNull())
        return;
    if (box != m_box) {
        prepareGeometryChange();
        m_box = box;
    }
    m_text->setTextWidth(std::max(1.0, box.width() - 2 * INLINE_PAD_X));
    setScroll(m_scroll);
}

void InlineEditor::setScroll(double offset)
{
    const double visible = m_box.height() - 2 * INLINE_PAD_Y;
    m_scroll = std::clamp(offset, 0.0, std::max(0.0, contentHeight() - visible));
    m_text->setPos(m_box.x() + INLINE_PAD_X, m_box.y() + INLINE_PAD_Y + m_halfLeading - m_scroll);
}

void InlineEditor::keepCaretInView()
{
    if (!scrollsText())
        return setScroll(0);
    const QTextCursor cursor = m_text->textCursor();
    const QTextBlock block = cursor.block();
    const QTextLayout *layout = block.layout();
    if (!layout)
        return;
    const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
    if (!line.isValid())
        return;
    const double top
        = m_text->document()->documentLayout()->blockBoundingRect(block).top() + line.y();
    const double bottom = top + line.height();
    const double visible = m_box.height() - 2 * INLINE_PAD_Y;
    if (top < m_scroll)
        setScroll(top);
    else if (bottom > m_scroll + visible)
        setScroll(bottom - visible);
}

QRectF InlineEditor::boundingRect() const
{
    const double o = EDITOR_OUTLINE;
    return m_box.adjusted(-o, -o, o, o);
}

QPainterPath InlineEditor::shape() const
{
    QPainterPath path;
    path.addRoundedRect(m_box, EDITOR_RADIUS, EDITOR_RADIUS);
    return path;
}

void InlineEditor::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Style::color(ColorToken::BgPanelSolid));
    painter->drawRoundedRect(m_box, EDITOR_RADIUS, EDITOR_RADIUS);
    // The outline lies just outside the box, with no gap.
    const double half = EDITOR_OUTLINE / 2;
    painter->setPen(QPen(Style::color(ColorToken::StateSelected), EDITOR_OUTLINE));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_box.adjusted(-half, -half, half, half), EDITOR_RADIUS + half,
                             EDITOR_RADIUS + half);
    if (m_text->document()->isEmpty() && !m_composing) {
        painter->setFont(m_text->font());
        painter->setPen(Style::color(ColorToken::TextMuted));
        const QFontMetricsF metrics(m_text->font());
        const QPointF at = m_text->pos() + QPointF(0, metrics.ascent());
        painter->drawText(at, accessibleName());
    }
    painter->restore();
}

void InlineEditor::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (!scrollsText() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        event->ignore();
        return;
    }
    const double lines = event->delta() / 120.0 * 3;
    setScroll(m_scroll - lines * WHEEL_LINE);
    event->accept();
}

void InlineEditor::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The padding around the text belongs to the editor too.
    takeFocus();
    event->accept();
}

bool InlineEditor::keyPress(QKeyEvent *event)
{
    event->accept();
    // Keys after the end, and keys while the input method composes, are not the editor's.
    if (m_finished || m_composing)
        return true;
    const bool title = m_field == CardTextField::Title;
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Escape:
        finish(false, std::nullopt);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (title || command) {
            finish(true, std::nullopt);
            return true;
        }
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            // Qt's own Enter in an empty paragraph that has a line height of its own only
            // resets that height, so every second Enter in a row would be lost.
            QTextCursor cursor = m_text->textCursor();
            cursor.insertBlock();
            m_text->setTextCursor(cursor);
            return true;
        }
        return false;
    case Qt::Key_Tab:
        finish(true, title ? std::optional(CardTextField::Body) : std::nullopt);
        return true;
    case Qt::Key_Backtab:
        finish(true, std::nullopt);
        return true;
    default:
        break;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Pasted as plain text, never with the formatting of where it came from.
        m_text->textCursor().insertText(QGuiApplication::clipboard()->text());
        return true;
    }
    return false;
}

void InlineEditor::inputMethod(const QInputMethodEvent *event)
{
    const bool composing = !event->preeditString().isEmpty();
    if (composing != m_composing) {
        m_composing = composing;
        update();
    }
}

void InlineEditor::commitComposition()
{
    if (!m_composing)
        return;
    // The text still being composed counts as typed: it would otherwise be lost with the
    // editor, or arrive a second time after it.
    const QTextLayout *layout = m_text->textCursor().block().layout();
    const QString pending = layout ? layout->preeditAreaText() : QString();
    QInputMethodEvent commit;
    commit.setCommitString(pending);
    m_composing = false;
    m_text->inputMethodDirect(&commit);
}

void InlineEditor::focusLost()
{
    if (!m_finished)
        finish(true, std::nullopt);
}

void InlineEditor::finish(bool commit, std::optional<CardTextField> next)
{
    if (m_finished)
        return;
    commitComposition();
    m_finished = true;
    WorkspaceStore &store = m_scene.store();
    const QString tabKey = m_draft ? m_draft->tabKey : store.active()->key;
    const QString cardId = m_cardId;
    UiStore &ui = m_scene.ui();
    // This editor may be gone once the store has been told: nothing of it is used after.
    if (commit) {
        if (store.isDraft(m_draft))
            store.commitPendingEdits();
    } else {
        store.cancelDraft(m_draft);
    }
    ui.setInlineEdit(next ? std::optional(InlineEdit{tabKey, cardId, *next}) : std::nullopt);
}

void InlineEditor::dispose()
{
    if (m_finished)
        return;
    commitComposition();
    m_finished = true;
    if (m_scene.store().isDraft(m_draft))
        m_scene.store().commitPendingEdits();
}

} // namespace Kasumiba
