/*
 * Builds a menu as a vertical stack of rows from a list of entry descriptions: clickable items,
 * separator lines and small group labels. An item paints its own background and label, while its
 * optional key cap is a child widget positioned by hand on each resize; painting then reads the
 * cap's position to know where the label must end. The menu stores no list of its items but finds
 * them again among its direct children.
 */
#include "app/chrome/popover/menu.h"

#include "app/style/fonts.h"
#include "app/style/labels.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

constexpr int ITEM_HEIGHT = 34;
constexpr int ITEM_PADDING = 10;
constexpr int KEY_GAP = 12;
constexpr qreal ITEM_RADIUS = 7;
constexpr int MENU_PADDING = 5;

// menu-sep: a 1-pixel line with 4 pixels of space above and below and 6 of inset at the sides.
class MenuSeparator : public QWidget
{
public:
    explicit MenuSeparator(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"menu-sep"_s);
        // Nine pixels are 4 above, 1 for the line drawn at y 4, and 4 below.
        setFixedHeight(9);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(6, 4, width() - 12, 1), Style::color(this, ColorToken::BorderDefault));
    }
};

} // namespace

MenuItem::MenuItem(const QString &label, const QString &keyHint, QWidget *parent)
    : StyledControl(parent)
    , m_keyHint(keyHint)
{
    setObjectName(u"menu-item"_s);
    setText(label);
    setAccessibleName(label);
    setFont(uiFont(14, 400));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without a hint m_keyCap stays null, which the size, resize and paint code test for.
    if (!keyHint.isEmpty()) {
        m_keyCap = new KeyCap(keyHint, this);
        // Lets presses and hovering over the cap reach the item, so the whole row acts as one
        // button.
        m_keyCap->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize MenuItem::sizeHint() const
{
    // A label 100 pixels wide with a cap of 30 gives 20 + 100 + 12 + 30 = 162; without the cap,
    // 120.
    int width = 2 * ITEM_PADDING + QFontMetrics(font()).horizontalAdvance(text());
    if (m_keyCap)
        width += KEY_GAP + m_keyCap->sizeHint().width();
    return {width, ITEM_HEIGHT};
}

QSize MenuItem::minimumSizeHint() const
{
    // The same as the hint, so that a layout does not shrink the row until its label is cut.
    return sizeHint();
}

void MenuItem::resizeEvent(QResizeEvent *event)
{
    StyledControl::resizeEvent(event);
    if (m_keyCap) {
        const QSize cap = m_keyCap->sizeHint();
        // No layout manages the cap. In a row of 200 by 34, a cap of 30 by 20 lands at x 160, y 7.
        m_keyCap->setGeometry(width() - ITEM_PADDING - cap.width(), (height() - cap.height()) / 2,
                              cap.width(), cap.height());
    }
}

void MenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered() || (isEnabled() && isDown()))
        p.fillPath(roundedRect(QRectF(rect()), ITEM_RADIUS),
                   Style::color(this, ColorToken::BgHover));
    p.setPen(Style::color(this, ColorToken::TextMain));
    p.setFont(font());
    // Relies on resizeEvent having placed the cap: with the cap at x 160 the label ends at 148,
    // leaving a text box 138 wide. Longer text is elided.
    const int right = m_keyCap ? m_keyCap->x() - KEY_GAP : width() - ITEM_PADDING;
    const QRect textBox(ITEM_PADDING, 0, right - ITEM_PADDING, height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

Menu::Menu(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"menu"_s);
    m_layout->setContentsMargins(MENU_PADDING, MENU_PADDING, MENU_PADDING, MENU_PADDING);
    m_layout->setSpacing(0);
    // A menu taller than the window scrolls in its popover rather than squeezing its rows.
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void Menu::addEntries(const QList<MenuEntry> &entries)
{
    // Rows are appended in list order after those already there; nothing is cleared first.
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Item:
            addItem(entry.label, entry.keyHint, entry.action);
            break;
        case MenuEntry::Kind::Separator:
            addSeparator();
            break;
        case MenuEntry::Kind::Label:
            addGroupLabel(entry.label);
            break;
        }
    }
}

MenuItem *Menu::addItem(const QString &label, const QString &keyHint, std::function<void()> action)
{
    auto *item = new MenuItem(label, keyHint, this);
    // An empty action leaves the item clickable but connected to nothing here, since calling an
    // empty std::function would throw. Otherwise the connection holds the action for as long as it
    // lasts.
    if (action)
        connect(item, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    m_layout->addWidget(item);
    return item;
}

void Menu::addSeparator()
{
    m_layout->addWidget(new MenuSeparator(this));
}

void Menu::addGroupLabel(const QString &label)
{
    // menu-label: 11.5 pixels at weight 500, muted, 4 pixels above, 10 at the sides, 2 below.
    auto *box = new QWidget(this);
    box->setObjectName(u"menu-label"_s);
    box->setAccessibleName(label);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 4, 10, 2);
    layout->addWidget(new TextLabel(label, 11.5, 500, ColorToken::TextMuted, 1.5, box));
    m_layout->addWidget(box);
}

QList<MenuItem *> Menu::items() const
{
    // Works because addItem parents items directly to the menu. They come in the order they were
    // added unless something restacks the children.
    return findChildren<MenuItem *>(Qt::FindDirectChildrenOnly);
}

MenuItem *Menu::item(const QString &label) const
{
    // The match is exact and case-sensitive, and of several items with the same label the first is
    // returned. Group labels are not considered.
    for (MenuItem *item : items()) {
        if (item->text() == label)
            return item;
    }
    return nullptr;
}

} // namespace Kasumiba
