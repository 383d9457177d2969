#include "app/chrome/topbar/topbar.h"

#include "app/chrome/topbar/brandlogo.h"
#include "app/chrome/topbar/savestatus.h"
#include "app/chrome/topbar/tabitem.h"
#include "app/model/plottext.h"
#include "app/style/accessibility.h"
#include "app/style/button.h"
#include "app/style/halo.h"
#include "app/style/narrow.h"
#include "app/style/segmented.h"
#include "app/ui/uistore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

const QString TAB_LIST_NAME = u"プロット"_s;
const QString NEW_PLOT = u"新しいプロット"_s;
const QString NEW_PLOT_TIP = u"新しいプロット (Ctrl+T)"_s;
const QString FILE_LABEL = FILE_MENU_NAME.toString();
const QString THEME_NAME = u"テーマ"_s;
const QString LIGHT_NAME = LIGHT_MENU_NAME.toString();

constexpr int STRIP_PADDING_TOP = 4;
constexpr int STRIP_PADDING_BOTTOM = 3; // the tab's underline takes the fourth
constexpr int TAB_GAP = 4;
constexpr int RIGHT_GAP = 8;
constexpr int CONTROL_HEIGHT = 30;

// A widget that only carries a popover anchor's name around the button it holds exactly.
QWidget *anchorAround(QWidget *button, const QString &anchorName, QWidget *parent)
{
    auto *anchor = new QWidget(parent);
    anchor->setObjectName(anchorName);
    anchor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(anchor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    return anchor;
}

} // namespace

const QList<ThemeChoice> &themeChoices()
{
    static const QList<ThemeChoice> choices = {
        {u"morning"_s, u"朝"_s, u"Morning"_s},
        {u"day"_s, u"昼"_s, u"Day"_s},
        {u"evening"_s, u"夕"_s, u"Evening"_s},
        {u"night"_s, u"夜"_s, u"Night"_s},
    };
    return choices;
}

TabStrip::TabStrip(TopBar &bar, QWidget *parent)
    : QScrollArea(parent)
    , m_bar(bar)
    , m_row(new QWidget)
    , m_layout(new QHBoxLayout(m_row))
    , m_new(new IconButton(Icon::Plus, NEW_PLOT, NEW_PLOT_TIP, m_row))
    , m_scheduler(bar.store().scheduler())
{
    setObjectName(u"tabs"_s);
    setAccessibleName(TAB_LIST_NAME);
    readWidgetsAs("Kasumiba::TabStrip", QAccessible::PageTabList);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_row->setObjectName(u"tab-row"_s);

    m_layout->setContentsMargins(0, STRIP_PADDING_TOP, 0, STRIP_PADDING_BOTTOM);
    m_layout->setSpacing(TAB_GAP);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_new->setObjectName(u"tab-new"_s);
    m_new->setIconPixelSize(16);
    connect(m_new, &QAbstractButton::clicked, this, [this] { m_bar.store().newPlot(); });
    m_layout->addWidget(m_new, 0, Qt::AlignVCenter);
    m_layout->addStretch(1);
    setWidget(m_row);
    // setWidget() turns the background on; the bar has none of its own.
    m_row->setAutoFillBackground(false);
    setFixedHeight(STRIP_PADDING_TOP + TAB_HEIGHT + 1 + STRIP_PADDING_BOTTOM);
    // Presses reach the tabs' own widgets; the strip sees them all on their way.
    qApp->installEventFilter(this);
}

TabStrip::~TabStrip()
{
    qApp->removeEventFilter(this);
    m_scheduler.cancel(m_holdTimer);
}

QSize TabStrip::sizeHint() const
{
    return {m_row->sizeHint().width(), height()};
}

QSize TabStrip::minimumSizeHint() const
{
    // It gives way to the logo and the right group and scrolls instead.
    return {0, height()};
}

QList<TabItem *> TabStrip::items() const
{
    QList<TabItem *> ordered;
    for (int i = 0; i < m_layout->count(); ++i) {
        auto *item = qobject_cast<TabItem *>(m_layout->itemAt(i)->widget());
        if (item && !m_gone.contains(item))
            ordered << item;
    }
    // Tabs opened while the strip is held are not laid out yet.
    for (TabItem *item : m_items) {
        if (!ordered.contains(item))
            ordered << item;
    }
    return ordered;
}

void TabStrip::sync(const QList<TabRef> &tabs, const QString &activeKey,
                    const std::optional<QString> &renaming, int maxTabWidth)
{
    QHash<QString, TabItem *> kept;
    for (const TabRef &tab : tabs) {
        TabItem *item = m_items.take(tab->key);
        if (!item)
            item = new TabItem(m_bar, tab->key, m_row);
        kept.insert(tab->key, item);
    }
    for (TabItem *gone : std::as_const(m_items)) {
        if (m_held && m_layout->indexOf(gone) >= 0) {
            // Its gap stays, so that the tabs beyond it do not slide under the pointer.
            QSizePolicy policy = gone->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            gone->setSizePolicy(policy);
            gone->hide();
            m_gone << gone;
            continue;
        }
        m_layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_items = kept;

    for (const TabRef &tab : tabs) {
        m_items.value(tab->key)->setTab(tab, tab->key == activeKey, renaming == tab->key,
                                        maxTabWidth);
    }
    m_tabs = tabs;
    if (!m_held)
        placeInOrder(tabs);
}

void TabStrip::placeInOrder(const QList<TabRef> &tabs)
{
    // The tabs in workspace order, then the new-plot button; laid out again only when the
    // order changed.
    QStringList order;
    for (const TabRef &tab : tabs)
        order << tab->key;
    if (order == m_order)
        return;
    m_order = order;
    for (const TabRef &tab : tabs)
        m_layout->removeWidget(m_items.value(tab->key));
    int at = 0;
    for (const TabRef &tab : tabs) {
        TabItem *item = m_items.value(tab->key);
        m_layout->insertWidget(at++, item, 0, Qt::AlignTop);
        item->show();
    }
}

void TabStrip::reveal(const QString &tabKey)
{
    if (m_held) {
        m_pendingReveal = tabKey;
        return;
    }
    if (TabItem *item = m_items.value(tabKey)) {
        m_row->layout()->activate();
        // The scroll range follows the row's new width at once, not on the next turn.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
        ensureWidgetVisible(item, 0, 0);
        // The last tab is shown with the new-plot button after it: a tab that "+" just made
        // appears beside the button, which stays where the pointer is.
        if (m_order.value(m_order.size() - 1) == tabKey)
            ensureWidgetVisible(m_new, 0, 0);
    }
}

bool TabStrip::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove && m_held) {
        // A pointer that has gone further than a double-click allows is not over the place
        // it pressed any more: nothing can move under it there.
        const auto *move = static_cast<QMouseEvent *>(event);
        const QPointF away = move->globalPosition() - m_holdAt;
        if (move->buttons() == Qt::NoButton
            && away.manhattanLength() > QGuiApplication::styleHints()->mouseDoubleClickDistance())
            endHold();
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        // After the widget has taken the release, so that its click acts on the held strip.
        // Wherever the release goes: a click that hides the widget it pressed (a double-click
        // that turns a tab into its rename field) has its release delivered outside the strip.
        if (m_held && (m_endAtRelease || m_holdTimeUp)
            && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            QTimer::singleShot(0, this, [this] {
                if (QGuiApplication::mouseButtons() == Qt::NoButton)
                    endHold();
            });
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    if (!watched->isWidgetType() || !isAncestorOf(static_cast<QWidget *>(watched)))
        return false;
    m_holdAt = static_cast<QMouseEvent *>(event)->globalPosition();
    hold();
    // A plain press may be the first click of a double-click; the second ends it.
    m_endAtRelease = type == QEvent::MouseButtonDblClick;
    return false;
}

void TabStrip::hold()
{
    if (!m_held) {
        m_held = true;
        // The widths the writer sees, even where the tab's content changes meanwhile.
        for (TabItem *item : items()) {
            if (!item->isHidden())
                item->setFixedWidth(item->width());
        }
    }
    m_holdTimeUp = false;
    m_scheduler.cancel(m_holdTimer);
    m_holdTimer
        = m_scheduler.schedule(QGuiApplication::styleHints()->mouseDoubleClickInterval(), [this] {
              m_holdTimer = 0;
              m_holdTimeUp = true;
              // A button still down ends the hold at its release.
              if (QGuiApplication::mouseButtons() == Qt::NoButton)
                  endHold();
          });
}

void TabStrip::endHold()
{
    if (!m_held)
        return;
    m_held = false;
    m_holdTimeUp = false;
    m_endAtRelease = false;
    m_scheduler.cancel(m_holdTimer);
    m_holdTimer = 0;
    for (TabItem *gone : std::exchange(m_gone, {})) {
        m_layout->removeWidget(gone);
        gone->deleteLater();
    }
    for (TabItem *item : std::as_const(m_items)) {
        item->setMinimumWidth(0);
        item->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_order.clear();
    placeInOrder(m_tabs);
    if (const std::optional<QString> key = std::exchange(m_pendingReveal, std::nullopt))
        reveal(*key);
}

void TabStrip::wheelEvent(QWheelEvent *event)
{
    // Only sideways scrolling makes sense here: a vertical turn moves the strip sideways.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
    QScrollBar *bar = horizontalScrollBar();
    if (delta == 0 || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - delta);
    event->accept();
}

TopBar::TopBar(WorkspaceStore &store, UiStore &ui, QList<MenuEntry> fileMenuExtra, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_ui(ui)
    , m_fileMenuExtra(std::move(fileMenuExtra))
    , m_logo(new BrandLogo(this))
    , m_tabs(new TabStrip(*this, this))
    , m_right(new QWidget(this))
    , m_saveStatus(new SaveStatus(store, m_right))
    , m_fileButton(new Button(FILE_LABEL, Button::Look::Ghost))
    , m_themes(nullptr)
    , m_lightButton(new IconButton(Icon::Sun, LIGHT_NAME, LIGHT_NAME))
    , m_layout(new QHBoxLayout(this))
    , m_tabList(
          store, [](const WorkspaceState &s) { return s.tabs; },
          [this](const QList<TabRef> &) { syncTabs(); })
    , m_activeKey(
          store, [](const WorkspaceState &s) { return s.activeKey; },
          [this](const QString &key) {
              syncTabs();
              // The active tab is scrolled into view once the strip has laid it out.
              QTimer::singleShot(0, this, [this, key] { m_tabs->reveal(key); });
          })
    , m_theme(
          store, [](const WorkspaceState &s) { return s.theme; },
          [this](const QString &theme) { m_themes->setCurrentKey(theme); })
    , m_popover(std::make_unique<Selector<PopoverRequest::Kind, UiStore>>(
          ui, [](const UiState &s) { return s.popover.kind; },
          [this](PopoverRequest::Kind kind) { syncPopover(kind); }))
{
    setObjectName(u"topbar"_s);
    // Inside the bar the secondary text is drawn in the main text colour.
    Style::setTokenAlias(this, ColorToken::TextSub, ColorToken::TextMain);
    setFixedHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QList<SegmentedControl::Segment> segments;
    for (const ThemeChoice &choice : themeChoices())
        segments.append({choice.key, choice.label, std::nullopt, choice.toolTip, choice.label});
    m_themes = new SegmentedControl(SegmentedControl::Variant::Theme, segments, m_right);
    m_themes->setObjectName(u"theme-seg"_s);
    m_themes->setAccessibleName(THEME_NAME);
    m_themes->setCurrentKey(m_theme.value());
    connect(m_themes, &SegmentedControl::activated, this,
            [this](const QString &key) { m_store.setTheme(key); });

    m_fileButton->setObjectName(u"file-btn"_s);
    m_fileButton->setAccessibleName(FILE_LABEL);
    m_fileButton->setFixedHeight(CONTROL_HEIGHT);
    connect(m_fileButton, &QAbstractButton::clicked, this, [this] {
        m_ui.togglePopover(
            PopoverRequest::simple(PopoverRequest::Kind::File),
            [](const PopoverRequest &r) { return r.kind == PopoverRequest::Kind::File; });
    });
    m_lightButton->setObjectName(u"light-btn"_s);
    m_lightButton->setIconPixelSize(17);
    connect(m_lightButton, &QAbstractButton::clicked, this, [this] {
        m_ui.togglePopover(
            PopoverRequest::simple(PopoverRequest::Kind::Light),
            [](const PopoverRequest &r) { return r.kind == PopoverRequest::Kind::Light; });
    });

    m_right->setObjectName(u"topbar-right"_s);
    auto *right = new QHBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(RIGHT_GAP);
    right->addWidget(m_saveStatus);
    // The popovers find their anchors by these names.
    right->addWidget(anchorAround(m_fileButton, u"file-menu"_s, m_right));
    right->addWidget(m_themes);
    right->addWidget(anchorAround(m_lightButton, u"light-menu"_s, m_right));
    m_right->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_layout->addWidget(m_logo, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_tabs, 1, Qt::AlignVCenter);
    m_layout->addWidget(m_right, 0, Qt::AlignVCenter);

    // The wash behind the bar reaches 30 pixels over the board and catches no pointer.
    if (parent) {
        m_wash = new Halo(
            this, TOPBAR_WASH_HEIGHT - 54, Halo::Layer::Below,
            [this](QPainter &p, const QRectF &bar) {
                const QRectF wash(0, bar.top(), p.device()->width(), TOPBAR_WASH_HEIGHT);
                const QColor colour = Style::color(this, ColorToken::ChromeWash);
                QColor clear = colour;
                clear.setAlphaF(0);
                QLinearGradient gradient(wash.topLeft(), wash.bottomLeft());
                gradient.setColorAt(0, colour);
                gradient.setColorAt(0.5, colour);
                gradient.setColorAt(1, clear);
                p.fillRect(wash, gradient);
            },
            parent);
        m_wash->setObjectName(u"topbar-wash"_s);
        m_wash->setActive(true);
        connect(&Style::instance(), &Style::familyChanged, m_wash.data(),
                qOverload<>(&QWidget::update));
    }

    syncNarrow();
    syncTabs();
    syncPopover(m_popover->value());
}

TopBar::~TopBar()
{
    delete m_wash.data();
}

TabButton *TopBar::tabButton(const QString &tabKey) const
{
    TabItem *item = m_tabs->item(tabKey);
    return item ? item->button() : nullptr;
}

void TopBar::syncTabs()
{
    const StateRef state = m_store.getState();
    // A tab that is gone takes its name editing with it.
    if (m_renaming && !state->findTab(*m_renaming))
        m_renaming.reset();
    m_tabs->sync(state->tabs, state->active()->key, m_renaming,
                 layoutMetrics(m_narrow).tabMaxWidth);
}

void TopBar::syncPopover(PopoverRequest::Kind kind)
{
    m_fileButton->setOn(kind == PopoverRequest::Kind::File);
    m_lightButton->setOn(kind == PopoverRequest::Kind::Light);
}

void TopBar::setRenaming(std::optional<QString> key)
{
    if (key == m_renaming)
        return;
    m_renaming = std::move(key);
    syncTabs();
}

void TopBar::startRename(const QString &tabKey)
{
    if (!m_store.getState()->findTab(tabKey))
        return;
    setRenaming(tabKey);
}

void TopBar::commitRename(const QString &tabKey, const QString &text)
{
    if (m_renaming != tabKey)
        return;
    m_store.activate(tabKey);
    const TabRef tab = m_store.getState()->findTab(tabKey);
    if (tab && tab->key == m_store.active()->key) {
        const QString current = tab->doc ? tab->doc->title : QString();
        const QString trimmed = trimText(text);
        const QString title = trimmed.isEmpty() ? current : trimmed;
        // A rename that changes nothing records nothing and leaves the plot clean.
        if (title != current)
            m_store.renamePlot(title);
    }
    setRenaming(std::nullopt);
}

void TopBar::cancelRename()
{
    setRenaming(std::nullopt);
}

void TopBar::cycleFrom(const QString &tabKey, int step)
{
    const StateRef state = m_store.getState();
    const qsizetype count = state->tabs.size();
    const qsizetype at = state->indexOfTab(tabKey);
    if (at < 0 || count == 0)
        return;
    const QString next = state->tabs.at((at + step + count) % count)->key;
    m_store.activate(next);
    // The button exists once the strip has drawn the new state: focus it after this event.
    QTimer::singleShot(0, this, [this, next] {
        if (TabButton *button = tabButton(next))
            button->setFocus(Qt::TabFocusReason);
    });
}

void TopBar::syncNarrow()
{
    const QWidget *top = window();
    const bool narrow = isNarrowWidth(top ? top->width() : width());
    if (narrow == m_narrow && m_metricsApplied)
        return;
    m_narrow = narrow;
    m_metricsApplied = true;
    const LayoutMetrics metrics = layoutMetrics(narrow);
    m_layout->setSpacing(metrics.topBarGap);
    m_layout->setContentsMargins(metrics.topBarPaddingLeft, 0, metrics.topBarPaddingRight, 0);
    m_logo->setPictureHeight(metrics.logoHeight);
    m_themes->setNarrow(narrow);
    m_saveStatus->setIconOnly(metrics.saveStatusIconOnly);
    syncTabs();
}

void TopBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncNarrow();
}

void TopBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncNarrow();
}

} // namespace Kasumiba
