/*
 * Draws one tab of the top bar and lets the user activate, rename and close it. A tab widget holds
 * a title button, a close button and, only during a rename, a text field in the title's place.
 * State flows in through the tab's setTab, which compares what is shown with the last look and
 * updates the children only on a change. Input flows out by tab key: to the store for activation,
 * to the bar for arrow keys and renames, and to requestCloseTab for closing.
 */
#include "app/chrome/topbar/tabitem.h"

#include "app/chrome/dialogs/closetabdialog.h"
#include "app/chrome/topbar/topbar.h"
#include "app/model/constants.h"
#include "app/style/fonts.h"
#include "app/style/lineicon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

const QString DIRTY_TIP = u"未保存の変更があります"_s;
const QString DIRTY_NAME = u"未保存"_s;
const QString RENAME_HINT = u"ダブルクリックで名前を変更"_s;
const QString RENAME_HINT_AFTER_PATH = u"（ダブルクリックで名前を変更）"_s;
const QString CLOSE_SUFFIX = u"を閉じる"_s;
const QString RENAME_NAME = u"プロット名"_s;

constexpr int PAD_LEFT = 12;
// Room for the close button over the title button's right end: its 22 pixels and 5 of margin take
// 27 of these 30.
constexpr int PAD_RIGHT = 30;
constexpr int DOT_SIZE = 7;
constexpr int DOT_GAP = 7;
constexpr qreal TAB_RADIUS = 9;
constexpr int RENAME_WIDTH = 180;
constexpr int RENAME_HEIGHT = 30;
constexpr int RENAME_INSET = 2;
constexpr int CLOSE_SIZE = 22;
constexpr int CLOSE_RIGHT = 5;
constexpr int UNDERLINE_INSET = 12;

QString shownTitleOf(const Tab &tab)
{
    return tab.doc && !tab.doc->title.isEmpty() ? tab.doc->title : DEFAULT_PLOT_TITLE.toString();
}

} // namespace

TabDirtyDot::TabDirtyDot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"tab-dirty"_s);
    setToolTip(DIRTY_TIP);
    setAccessibleName(DIRTY_NAME);
    setFixedSize(DOT_SIZE, DOT_SIZE);
}

void TabDirtyDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Style::color(this, ColorToken::BrandPrimary));
    p.drawEllipse(QRectF(rect()));
}

TabButton::TabButton(TopBar &bar, const QString &tabKey, QWidget *parent)
    : StyledControl(parent)
    , m_bar(bar)
    , m_key(tabKey)
    , m_dot(new TabDirtyDot(this))
{
    setObjectName(u"tab-btn"_s);
    setFont(uiFont(14, 500));
    setCheckable(true);
    // Tab reaches it; a press does not move the focus.
    setFocusPolicy(Qt::TabFocus);
    m_dot->hide();
    connect(this, &QAbstractButton::clicked, this, [this] { m_bar.store().activate(m_key); });
}

void TabButton::setTab(const Tab &tab, bool active)
{
    const QString title = shownTitleOf(tab);
    setText(title);
    setAccessibleName(title);
    setChecked(active);
    setToolTip(tab.filePath ? *tab.filePath + RENAME_HINT_AFTER_PATH : RENAME_HINT);
    // The dot is switched before it is placed: its visibility decides how much room shownTitle
    // leaves for the title, and the dot follows the end of that title.
    m_dot->setVisible(isDirty(tab));
    placeDot();
    updateGeometry();
    update();
}

bool TabButton::isDirtyShown() const
{
    // isHidden asks about the dot's own flag. isVisible would also be false while an ancestor is
    // hidden, and the width would then lose the dot's share.
    return !m_dot->isHidden();
}

int TabButton::naturalWidth() const
{
    // Whole pixels that hold the title's fractional width, so it is never cut at its own width.
    const int title = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    // A title 60.2 wide becomes 62, so the button wants 12 + 62 + 30 = 104, or 118 with the dot
    // and its gap.
    return PAD_LEFT + title + (isDirtyShown() ? DOT_GAP + DOT_SIZE : 0) + PAD_RIGHT;
}

QSize TabButton::sizeHint() const
{
    return {naturalWidth(), TAB_HEIGHT};
}

// Subtracts the same paddings as naturalWidth, so a tab at its natural width shows the whole title
// and a narrower one ends it in an ellipsis. The room is held at 0 for very narrow tabs.
QString TabButton::shownTitle() const
{
    const int room = width() - PAD_LEFT - PAD_RIGHT - (isDirtyShown() ? DOT_GAP + DOT_SIZE : 0);
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, qreal(std::max(0, room)));
}

QWidget *TabButton::focusHost() const
{
    // The tab hugs its button: the outline goes into the row of tabs.
    QWidget *tab = parentWidget();
    return tab && tab->parentWidget() ? tab->parentWidget() : tab;
}

void TabButton::placeDot()
{
    const QFontMetricsF fm(font());
    const int title = int(std::ceil(fm.horizontalAdvance(shownTitle())));
    m_dot->move(PAD_LEFT + title + DOT_GAP, (height() - DOT_SIZE) / 2);
}

void TabButton::resizeEvent(QResizeEvent *event)
{
    StyledControl::resizeEvent(event);
    placeDot();
}

void TabButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        event->accept();
        m_bar.cycleFrom(m_key, event->key() == Qt::Key_Right ? 1 : -1);
        return;
    }
    StyledControl::keyPressEvent(event);
}

void TabButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        StyledControl::mouseDoubleClickEvent(event);
        return;
    }
    // The base class would treat this as another press; without it the second release produces no
    // further click.
    event->accept();
    m_bar.store().activate(m_key);
    m_bar.startRename(m_key);
}

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Style::color(this, isChecked() ? ColorToken::TextMain : ColorToken::TextSub));
    p.setFont(font());
    p.drawText(QRect(PAD_LEFT, 0, width() - PAD_LEFT, height()), Qt::AlignLeft | Qt::AlignVCenter,
               shownTitle());
}

RenameField::RenameField(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(u"tab-rename"_s);
    setAccessibleName(RENAME_NAME);
    setFont(uiFont(14, 500));
    setFrame(false);
    setFixedSize(RENAME_WIDTH, RENAME_HEIGHT);
    // The field's right edge is 2 pixels inside the tab and the close button starts 27 from the
    // tab's edge, so 27 - 2 = 25 pixels keep the text from running under it.
    setTextMargins(8, 0, CLOSE_SIZE + CLOSE_RIGHT - RENAME_INSET, 0);
    setContextMenuPolicy(Qt::NoContextMenu);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

RenameField::~RenameField()
{
    watchPresses(false);
}

// Starts an edit that reports its end at most once, by committed or cancelled. m_done holds that
// rule, so it is reset before the field takes the focus.
void RenameField::begin(const QString &title)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Style::color(this, ColorToken::TextMain));
    setPalette(palette);
    setText(title);
    selectAll();
    m_done = false;
    setFocus(Qt::OtherFocusReason);
    watchPresses(true);
}

// The filter sits on the application and so sees the events of other widgets too; it is there only
// while an edit is open. m_watching keeps installing and removing in pairs.
void RenameField::watchPresses(bool on)
{
    if (on == m_watching)
        return;
    m_watching = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool RenameField::eventFilter(QObject *watched, QEvent *event)
{
    // A press elsewhere leaves the field before it does anything else, even on a control
    // that takes no focus (a tab, the bar itself).
    const QEvent::Type type = event->type();
    // The application also delivers presses to window objects that are not widgets; isWidgetType
    // leaves those out and makes the cast valid. clearFocus commits through focusOutEvent, and
    // returning false lets the press go on to its target.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !m_done
        && watched->isWidgetType() && watched != this
        && !isAncestorOf(static_cast<QWidget *>(watched)))
        clearFocus();
    return false;
}

// Commits whatever the reason for losing the focus, so Enter, a press elsewhere and a switch to
// another window all end here.
void RenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_done)
        return;
    m_done = true;
    watchPresses(false);
    Q_EMIT committed(text());
}

void RenameField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        clearFocus();
        return;
    case Qt::Key_Escape:
        event->accept();
        if (!m_done) {
            // Set before the signal, since the field still has the focus: when the tab then
            // removes it, focusOutEvent finds the edit finished and does not commit the text.
            m_done = true;
            watchPresses(false);
            Q_EMIT cancelled();
        }
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void RenameField::paintEvent(QPaintEvent *event)
{
    {
        // This painter must be gone before QLineEdit opens its own, since a widget takes one
        // active painter at a time; hence the inner block.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Style::color(this, ColorToken::StateFocus), 1));
        p.setBrush(Style::color(this, ColorToken::BgPanelSolid));
        p.drawPath(roundedRect(box, 8));
    }
    QLineEdit::paintEvent(event);
}

TabCloseButton::TabCloseButton(QWidget *parent)
    : StyledControl(parent)
{
    setObjectName(u"tab-close"_s);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(CLOSE_SIZE, CLOSE_SIZE);
}

QWidget *TabCloseButton::focusHost() const
{
    QWidget *tab = parentWidget();
    return tab && tab->parentWidget() ? tab->parentWidget() : tab;
}

void TabCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hot = isHovered();
    if (hot)
        p.fillPath(roundedRect(QRectF(rect()), 6), Style::color(this, ColorToken::BgPressed));
    else
        p.setOpacity(0.6);
    LineIcon::paint(p, QRectF(rect()), Icon::Close, Style::color(this, ColorToken::TextMuted), 13);
}

TabItem::TabItem(TopBar &bar, const QString &tabKey, QWidget *parent)
    : QWidget(parent)
    , m_bar(bar)
    , m_key(tabKey)
    , m_button(new TabButton(bar, tabKey, this))
    , m_close(new TabCloseButton(this))
{
    setObjectName(u"tab"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_close, &QAbstractButton::clicked, this,
            [this] { requestCloseTab(m_bar.store(), m_bar.ui(), m_key); });
}

void TabItem::setTab(const TabRef &tab, bool active, bool renaming, int maxWidth)
{
    // Most changes of a tab (every step of a drag) change nothing it shows.
    const Look look{shownTitleOf(*tab), tab->filePath, isDirty(*tab), active, renaming, maxWidth};
    // Kept current even when the look is unchanged and the rest is skipped. Look must contain
    // whatever is shown from here, or a change of it would not appear.
    m_tab = tab;
    if (look == m_look)
        return;
    m_look = look;
    m_active = active;
    m_maxWidth = maxWidth;
    m_button->setTab(*tab, active);
    m_close->setAccessibleName(shownTitleOf(*tab) + CLOSE_SUFFIX);

    if (renaming != m_renaming) {
        m_renaming = renaming;
        if (renaming) {
            m_rename = new RenameField(this);
            connect(m_rename, &RenameField::committed, this,
                    [this](const QString &text) { m_bar.commitRename(m_key, text); });
            connect(m_rename, &RenameField::cancelled, this, [this] { m_bar.cancelRename(); });
            m_button->hide();
            m_rename->show();
            // Created later, the field would lie over the close button, whose place it overlaps.
            m_close->raise();
            // The stored title, not the shown one: an untitled plot opens with an empty field
            // rather than the default title.
            m_rename->begin(tab->doc ? tab->doc->title : QString());
        } else if (m_rename) {
            RenameField *field = m_rename;
            // Cleared before the focus goes: if the edit is still open, clearFocus commits it and
            // calls into the bar from here.
            m_rename = nullptr;
            // A focused field that goes leaves the focus nowhere rather than on the next tab.
            if (field->hasFocus())
                field->clearFocus();
            field->hide();
            // The call may come from a signal of this very field, so deletion waits until control
            // is back in the event loop.
            field->deleteLater();
            m_button->show();
        }
    }
    place();
    updateGeometry();
    update();
}

// The extra pixel below TAB_HEIGHT takes the lower half of the active tab's underline, which is 2
// high and starts at TAB_HEIGHT - 1. While renaming, the width is 180 + 2 * 2 = 184 and m_maxWidth
// is not applied.
QSize TabItem::sizeHint() const
{
    if (m_renaming)
        return {RENAME_WIDTH + 2 * RENAME_INSET, TAB_HEIGHT + 1};
    return {std::min(m_maxWidth, m_button->naturalWidth()), TAB_HEIGHT + 1};
}

void TabItem::place()
{
    m_button->setGeometry(0, 0, width(), TAB_HEIGHT);
    if (m_rename)
        m_rename->move(RENAME_INSET, (TAB_HEIGHT - RENAME_HEIGHT) / 2);
    m_close->move(width() - CLOSE_RIGHT - CLOSE_SIZE, (TAB_HEIGHT - CLOSE_SIZE) / 2);
}

void TabItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void TabItem::enterEvent(QEnterEvent *event)
{
    // Moving onto a child sends no leave event to the tab, so the highlight stays while the
    // pointer is over the close button.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TabItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TabItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), TAB_HEIGHT);
    if (m_active) {
        p.fillPath(roundedRect(box, TAB_RADIUS), Style::color(this, ColorToken::BgChromeOn));
        // The inner highlight along the top, then the outline.
        p.save();
        p.setClipPath(roundedRect(box, TAB_RADIUS));
        p.fillRect(QRectF(0, 1, width(), 1), Style::color(this, ColorToken::TrayEdge));
        p.restore();
        p.setPen(QPen(Style::color(this, ColorToken::BorderDefault), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), TAB_RADIUS - 0.5));
    }
    if (m_hovered)
        p.fillPath(roundedRect(box, TAB_RADIUS), Style::color(this, ColorToken::BgHover));
    // Painted after the hover colour so that the underline is not tinted by it.
    if (m_active) {
        p.fillRect(QRectF(UNDERLINE_INSET, TAB_HEIGHT - 1, width() - 2 * UNDERLINE_INSET, 2),
                   Style::color(this, ColorToken::BrandPrimary));
    }
}

} // namespace Kasumiba
