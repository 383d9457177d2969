#include "app/chrome/dialogs/modal.h"

#include "app/style/accessibility.h"
#include "app/style/fonts.h"
#include "app/style/labels.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// #0a101e at 32%.
const QColor SCRIM_COLOR(0x0a, 0x10, 0x1e, 0x52);
constexpr double HEADING_PX = 16;

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isPlainKey(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool canTakeFocus(const QWidget *widget, const QWidget *window)
{
    return widget && widget->window() == window && widget->isVisible() && widget->isEnabled()
           && widget->focusPolicy() != Qt::NoFocus;
}

} // namespace

void readAsModalAlert(const char *className)
{
    // Qt has no alert-dialog role; the alert message is the closest.
    readWidgetsAs(className, QAccessible::AlertMessage, true);
}

ModalPanel::ModalPanel(QWidget *parent)
    : QWidget(parent)
    , m_heading(new TextLabel({}, HEADING_PX, 700, ColorToken::TextMain, BASE_LINE_HEIGHT, this))
    , m_actions(new QWidget(this))
{
    readAsModalAlert(staticMetaObject.className());
    setObjectName(u"modal"_s);
    // A click on the panel's empty parts keeps the focus inside the dialog.
    setFocusPolicy(Qt::ClickFocus);
    m_heading->setWordWrap(true);
    m_blocks.append({m_heading, 0, MODAL_HEADING_BELOW});

    m_actions->setObjectName(u"modal-actions"_s);
    auto *row = new QHBoxLayout(m_actions);
    // The row reaches past its buttons by the focus outline's width, so that neither the
    // outline nor the primary button's shadow is cut off.
    row->setContentsMargins(FOCUS_OUTLINE_REACH, FOCUS_OUTLINE_REACH, FOCUS_OUTLINE_REACH,
                            FOCUS_OUTLINE_REACH);
    row->setSpacing(MODAL_ACTION_GAP);
    row->addStretch(1);

    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

QString ModalPanel::heading() const
{
    return m_heading->text();
}

void ModalPanel::setHeading(const QString &text)
{
    m_heading->setText(text);
    setAccessibleName(text);
    place(width(), true);
    Q_EMIT contentChanged();
}

TextLabel *ModalPanel::addParagraph(const QString &text)
{
    auto *paragraph
        = new TextLabel(text, BASE_FONT_PX, 400, ColorToken::TextSub, BASE_LINE_HEIGHT, this);
    paragraph->setWordWrap(true);
    addBlock(paragraph, 0, MODAL_PARAGRAPH_BELOW);
    return paragraph;
}

void ModalPanel::addBlock(QWidget *widget, int spaceAbove, int spaceBelow)
{
    widget->setParent(this);
    widget->show();
    m_blocks.append({widget, spaceAbove, spaceBelow});
    place(width(), true);
    Q_EMIT contentChanged();
}

Button *ModalPanel::addAction(const QString &text, Button::Look look)
{
    auto *button = new Button(text, look, m_actions);
    // Named as it reads, for assistive technology and for the automation's find.
    button->setAccessibleName(text);
    static_cast<QHBoxLayout *>(m_actions->layout())->addWidget(button);
    return button;
}

int ModalPanel::place(int width, bool apply) const
{
    const int inner = std::max(0, width - 2 * MODAL_PAD_SIDE);
    int y = MODAL_PAD_TOP;
    int below = 0;
    bool first = true;
    for (const Block &block : m_blocks) {
        QWidget *widget = block.widget;
        if (!widget || widget->isHidden())
            continue;
        // Margins between neighbours collapse into the larger one, as in a page.
        y += first ? block.above : std::max(below, block.above);
        first = false;
        const int h = widget->hasHeightForWidth() ? widget->heightForWidth(inner)
                                                  : widget->sizeHint().height();
        if (apply)
            widget->setGeometry(MODAL_PAD_SIDE, y, inner, h);
        y += h;
        below = block.below;
    }
    y += std::max(below, MODAL_ACTIONS_ABOVE);
    if (apply) {
        m_actions->setGeometry(MODAL_PAD_SIDE - FOCUS_OUTLINE_REACH, y - FOCUS_OUTLINE_REACH,
                               inner + 2 * FOCUS_OUTLINE_REACH,
                               BUTTON_HEIGHT + 2 * FOCUS_OUTLINE_REACH);
    }
    return y + BUTTON_HEIGHT + MODAL_PAD_BOTTOM;
}

int ModalPanel::heightForWidth(int width) const
{
    return place(width, false);
}

QSize ModalPanel::sizeHint() const
{
    return {MODAL_WIDTH, heightForWidth(MODAL_WIDTH)};
}

bool ModalPanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Escape and Enter inside the dialog are the dialog's, whatever shortcut has them.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Escape || isEnterKey(key->key())) && isPlainKey(key)) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::LayoutRequest:
        // A block's size hint changed (new text, more items).
        place(width(), true);
        Q_EMIT contentChanged();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

bool ModalPanel::focusNextPrevChild(bool next)
{
    // The dialog is modal: the board and bars beneath the scrim are no focus stops. The stops
    // go in reading order: block by block, and inside a block by place, measured in the block
    // so that a scrolled list keeps its order.
    QList<QWidget *> stops;
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->isVisibleTo(this) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<QScrollBar *>(widget))
            stops.append(widget);
    }
    const auto blockOf = [this](QWidget *widget) {
        while (widget->parentWidget() != this)
            widget = widget->parentWidget();
        return widget;
    };
    const auto place = [&](QWidget *widget) {
        QWidget *block = blockOf(widget);
        const QPoint at = widget->mapTo(block, QPoint(0, 0));
        return std::tuple(block->y(), at.y(), at.x());
    };
    std::stable_sort(stops.begin(), stops.end(),
                     [&](QWidget *a, QWidget *b) { return place(a) < place(b); });
    if (stops.isEmpty())
        return true; // all disabled while busy: the focus stays where it is
    const qsizetype count = stops.size();
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalPanel::keyPressEvent(QKeyEvent *event)
{
    if (!isPlainKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Taken even when the dialog ignores it, so that it never reaches the board.
        event->accept();
        Q_EMIT escapePressed();
        return;
    }
    if (isEnterKey(event->key())) {
        event->accept();
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button && isAncestorOf(button) && button->isEnabled() && !event->isAutoRepeat())
            button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalPanel::paintEvent(QPaintEvent *)
{
    // The shadow lies outside the panel; the scrim paints it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.fillPath(roundedRect(box, MODAL_RADIUS), Style::color(this, ColorToken::BgOverlay));
    p.setPen(QPen(Style::color(this, ColorToken::BorderDefault), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), MODAL_RADIUS - 0.5));
}

void ModalPanel::resizeEvent(QResizeEvent *event)
{
    place(width(), true);
    QWidget::resizeEvent(event);
}

Modal::Modal(QWidget *parent)
    : QWidget(parent)
    , m_panel(new ModalPanel(this))
{
    setObjectName(u"modal-scrim"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_NoMousePropagation);
    // Nothing under the scrim shows its pointer shape through it.
    setCursor(Qt::ArrowCursor);
    if (parent)
        parent->installEventFilter(this);
    connect(m_panel, &ModalPanel::escapePressed, this, &Modal::escapePressed);
    connect(m_panel, &ModalPanel::contentChanged, this, &Modal::relayout);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
    hide();
    relayout();
}

void Modal::setVisible(bool visible)
{
    QWidget *focus = QApplication::focusWidget();
    const bool focusInside = focus && isAncestorOf(focus);
    if (visible && isHidden() && !focusInside) {
        m_returnFocus = focus;
    } else if (!visible && !isHidden() && focusInside) {
        // Before hiding: Qt would pass the focus on along the tab chain, as if Tab had been
        // pressed, to whatever comes next there (a notice's close button, showing its ring).
        QWidget *target = m_returnFocus;
        if (!canTakeFocus(target, window()))
            target = m_focusFallback ? m_focusFallback.data() : parentWidget();
        if (canTakeFocus(target, window()))
            target->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
    }
    if (!visible)
        m_returnFocus = nullptr;
    QWidget::setVisible(visible);
}

void Modal::setPanelWidth(int width)
{
    m_panelWidth = width;
    relayout();
}

void Modal::setHeading(const QString &text)
{
    m_panel->setHeading(text);
}

QString Modal::heading() const
{
    return m_panel->heading();
}

void Modal::relayout()
{
    if (parentWidget() && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    const int w = std::max(0, std::min(m_panelWidth, width() - 2 * MODAL_WINDOW_MARGIN));
    const int h = m_panel->heightForWidth(w);
    const QRect place((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
    if (m_panel->geometry() != place) {
        m_panel->setGeometry(place);
        update();
    } else {
        m_panel->placeContent();
    }
}

bool Modal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void Modal::showEvent(QShowEvent *event)
{
    relayout();
    QWidget::showEvent(event);
}

void Modal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), SCRIM_COLOR);
    paintShadow(p, QRectF(m_panel->geometry()), MODAL_RADIUS, Style::shadow(ShadowToken::Pop));
}

// Presses, releases, moves and wheel turns on the scrim (or the panel's empty parts, whose
// events come up to it) end here and reach nothing beneath.
void Modal::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void Modal::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void Modal::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void Modal::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void Modal::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void Modal::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

} // namespace Kasumiba
