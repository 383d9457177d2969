/*
 * Builds the floating toolbar and keeps its buttons in step with the workspace store and the UI
 * store. A click goes out as a store call or as the add-event callback; the resulting state comes
 * back through two selectors and two subscriptions, which run showTool, showHistory and
 * showFilterCount. ToolButton paints the buttons, caching the checked face and its shadow as
 * pixmaps, with the shadow drawn by a separate Halo below the button. The constructor has to
 * create every button before it calls setMetrics and the show methods, since those use the button
 * pointers without a null check.
 */
#include "app/chrome/toolbar/toolbar.h"

#include "app/style/accessibility.h"
#include "app/style/fonts.h"
#include "app/style/halo.h"
#include "app/style/painting.h"
#include "app/ui/tooltable.h"
#include "app/ui/uistore.h"

#include <QBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr qreal PANEL_RADIUS = 14;
constexpr qreal BUTTON_RADIUS = 10;
constexpr int GROUP_GAP = 2;
constexpr int SEPARATOR_HEIGHT = 24;
constexpr int SEPARATOR_SPACE = 2;
constexpr int ICON_GAP = 6;
constexpr int WIDE_PADDING_LEFT = 10;
constexpr int WIDE_PADDING_RIGHT = 12;
constexpr double DISABLED_OPACITY = 0.35;
// The current tool's soft shadow, 0 1 3 of dark blue at 30%, and its top highlight.
constexpr ShadowLayer PRESSED_SHADOW{0, 1, 3, 0, {0x0a, 0x1e, 0x50, 0.3}};
constexpr ShadowLayer PRESSED_HIGHLIGHT{0, 1, 0, 0, {255, 255, 255, 0.25}, true};
// The pixels the shadow needs around the button: its offset of 1 plus its blur of 3. The halo's
// margin and the cached pixmap both use this value, so they have to change together.
constexpr int SHADOW_REACH = 4;

// tool-sep: a 1-pixel line with a little space at its sides.
class ToolSeparator : public QWidget
{
public:
    explicit ToolSeparator(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"tool-sep"_s);
        // With 2 pixels of space at each side the widget is 5 wide, and paintEvent puts the line
        // at x = 2.
        setFixedSize(1 + 2 * SEPARATOR_SPACE, SEPARATOR_HEIGHT);
        connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(SEPARATOR_SPACE, 0, 1, height()), Style::color(ColorToken::BorderDefault));
    }
};

constexpr int BADGE_SIZE = 16;

// filter-count: the number of chosen tags in a small round badge at the button's corner.
class FilterBadge : public QWidget
{
public:
    explicit FilterBadge(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"filter-count"_s);
        // The badge lies on top of the filter button as its child, so mouse events have to pass
        // through it to the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(uiFont(10, 700));
        setFixedSize(BADGE_SIZE, BADGE_SIZE);
        connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        // showFilterCount calls this on every notification from either store, so an unchanged
        // count must not cost a repaint.
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Style::color(ColorToken::BrandPrimary));
        p.drawEllipse(QRectF(rect()));
        p.setPen(Style::color(ColorToken::TextOnBrand));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

const QString Toolbar::ACCESSIBLE_NAME = u"ツール"_s;
const QString Toolbar::ADD_EVENT_TEXT = u"イベント"_s;
const QString Toolbar::ADD_EVENT_TIP = u"イベントを追加 (N)"_s;
const QString Toolbar::ADD_LANE_TEXT = u"レーン"_s;
const QString Toolbar::ADD_LANE_TIP = u"レーンを追加 (L)"_s;
// Built from the same constant as the filter button's accessible name, so the two cannot drift
// apart.
const QString Toolbar::FILTER_TIP = FILTER_MENU_NAME.toString() + u" (F)"_s;
const QString Toolbar::UNDO_NAME = u"元に戻す"_s;
const QString Toolbar::UNDO_TIP = u"元に戻す (Ctrl+Z)"_s;
const QString Toolbar::REDO_NAME = u"やり直す"_s;
const QString Toolbar::REDO_TIP = u"やり直す (Ctrl+Y)"_s;

ToolButton::ToolButton(Icon icon, const QString &text, bool wide, QWidget *parent)
    : StyledControl(parent)
    , m_icon(icon)
    , m_wide(wide)
{
    setObjectName(wide ? u"tool-wide"_s : u"tool"_s);
    setText(text);
    setFont(uiFont(13, 500));
    // Reached by Tab only: a click leaves the focus on the board, so that the next Space
    // pans instead of pressing the tool again.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The shadow follows the checked state here, never from a paint: showing the shadow
    // repaints what lies over it, this button included.
    connect(this, &QAbstractButton::toggled, this, &ToolButton::syncShadow);
}

// updateGeometry makes the layout ask sizeHint() again, and update() repaints because a wide
// button gains or loses its text.
void ToolButton::setNarrow(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    updateGeometry();
    update();
}

// An icon-only button is the icon plus equal padding. With text the width is 10 + icon + 6 + text
// + 12, so a text 52 pixels wide gives the icon's width plus 80. The button is never narrower than
// it is high.
QSize ToolButton::sizeHint() const
{
    const LayoutMetrics m = layoutMetrics(m_narrow);
    int width = LineIcon::DEFAULT_SIZE + 2 * m.toolButtonPadding;
    if (showsText()) {
        width = WIDE_PADDING_LEFT + LineIcon::DEFAULT_SIZE + ICON_GAP
                + QFontMetrics(font()).horizontalAdvance(text()) + WIDE_PADDING_RIGHT;
    }
    return {std::max(width, m.toolButtonSize), m.toolButtonSize};
}

QColor ToolButton::textColor() const
{
    if (isChecked())
        return Style::color(ColorToken::TextOnBrand);
    return Style::color(isHovered() ? ColorToken::TextMain : ColorToken::TextSub);
}

// The first match wins: checked, then held down, then hovered. paintEvent takes the checked fill
// from pressedFace() instead, so both places have to name the same color token.
QColor ToolButton::backgroundColor() const
{
    if (isChecked())
        return Style::color(ColorToken::BrandPrimary);
    if (isEnabled() && isDown())
        return Style::color(ColorToken::BgPressed);
    if (isHovered())
        return Style::color(ColorToken::BgHover);
    return Qt::transparent;
}

// The halo of the shadow is hosted here too. A button whose group has no parent falls back to the
// group, and a button without a parent gets null, which makes syncShadow wait.
QWidget *ToolButton::focusHost() const
{
    // The group hugs its buttons; the toolbar has room for the outline.
    QWidget *group = parentWidget();
    return group && group->parentWidget() ? group->parentWidget() : group;
}

bool ToolButton::event(QEvent *event)
{
    // The base class goes first, so isDown() and isEnabled() already hold their new values when
    // the shadow is repainted. The shadow is a separate object and does not follow the button's
    // own repaint.
    const bool handled = StyledControl::event(event);
    if (event->type() == QEvent::ParentChange)
        syncShadow(); // the host it needs may only now be there
    if (m_shadow) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::EnabledChange:
            m_shadow->update();
            break;
        default:
            break;
        }
    }
    return handled;
}

// Creates the halo the first time the button is checked and has a host, and afterwards only
// switches it on and off. Buttons that are never checked, such as undo or filter, therefore never
// get one. m_shadow is a QPointer, so it turns null if the halo is deleted elsewhere, and the next
// call can make a new one.
void ToolButton::syncShadow()
{
    if (!m_shadow && isChecked() && focusHost()) {
        m_shadow = new Halo(
            this, SHADOW_REACH, Halo::Layer::Below,
            [this](QPainter &p, const QRectF &box) {
                // The same half pixel by which paintEvent moves the face, so that face and shadow
                // sink together. The pixmap starts 4 pixels left of the box and 4 above it, or 3.5
                // above while the button is held down.
                const qreal drop = (isEnabled() && isDown()) ? 0.5 : 0;
                p.drawPixmap(box.topLeft() - QPointF(SHADOW_REACH, SHADOW_REACH - drop),
                             pressedShadow(p.device()->devicePixelRatioF()));
            },
            focusHost());
    }
    if (m_shadow)
        m_shadow->setActive(isChecked());
}

void ToolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity is set before anything is drawn, so it fades background, icon and text alike.
    if (!isEnabled())
        p.setOpacity(DISABLED_OPACITY);
    QRectF box(rect());
    if (isEnabled() && isDown())
        box.translate(0, 0.5);
    if (isChecked()) {
        p.drawPixmap(box.topLeft(), pressedFace());
    } else if (const QColor background = backgroundColor(); background.alpha() > 0) {
        p.fillPath(roundedRect(box, BUTTON_RADIUS), background);
    }

    const QColor fg = textColor();
    const qreal icon = LineIcon::DEFAULT_SIZE;
    if (!showsText()) {
        LineIcon::paint(p, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                        m_icon, fg);
        return;
    }
    const qreal x = box.left() + WIDE_PADDING_LEFT;
    LineIcon::paint(p, QRectF(x, box.center().y() - icon / 2, icon, icon), m_icon, fg);
    p.setPen(fg);
    p.setFont(font());
    // The text box runs to the button's right edge and so includes the right padding of 12; a text
    // slightly wider than its measured advance still has room.
    p.drawText(
        QRectF(x + icon + ICON_GAP, box.top(), box.right() - x - icon - ICON_GAP, box.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Returns the cached shadow and redraws it only when the button size, the pixel ratio or the style
// family differs from the cached one. The ratio comes from the device the halo paints on, not from
// this button. The pixmap is 8 pixels larger than the button in both directions.
const QPixmap &ToolButton::pressedShadow(qreal ratio) const
{
    const int family = int(Style::instance().family());
    if (m_shadowFace.pixmap.isNull() || m_shadowFace.size != size() || m_shadowFace.ratio != ratio
        || m_shadowFace.family != family) {
        const QSize room = size() + QSize(2 * SHADOW_REACH, 2 * SHADOW_REACH);
        m_shadowFace = {QPixmap(room * ratio), size(), ratio, family};
        m_shadowFace.pixmap.setDevicePixelRatio(ratio);
        // A new QPixmap has undefined content, so it is cleared before the translucent shadow is
        // painted on it.
        m_shadowFace.pixmap.fill(Qt::transparent);
        QPainter p(&m_shadowFace.pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paintShadow(p, QRectF(QPointF(SHADOW_REACH, SHADOW_REACH), QSizeF(size())), BUTTON_RADIUS,
                    std::span(&PRESSED_SHADOW, 1));
    }
    return m_shadowFace.pixmap;
}

const QPixmap &ToolButton::pressedFace() const
{
    // Painted with every board frame beneath the toolbar: the highlight's shape is cut once.
    const qreal ratio = devicePixelRatioF();
    const int family = int(Style::instance().family());
    if (m_face.pixmap.isNull() || m_face.size != size() || m_face.ratio != ratio
        || m_face.family != family) {
        // Size, ratio and family are the cache key. The pixmap is allocated in device pixels, and
        // setting its ratio lets the painting below use the button's logical coordinates.
        m_face = {QPixmap(size() * ratio), size(), ratio, family};
        m_face.pixmap.setDevicePixelRatio(ratio);
        m_face.pixmap.fill(Qt::transparent);
        QPainter p(&m_face.pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), QSizeF(size()));
        p.fillPath(roundedRect(box, BUTTON_RADIUS), Style::color(ColorToken::BrandPrimary));
        paintInsetShadow(p, box, BUTTON_RADIUS, std::span(&PRESSED_HIGHLIGHT, 1));
    }
    return m_face.pixmap;
}

// Filled once, on the first call, from the first four rows of TOOL_TABLE; the order of the rows is
// the order of the buttons.
const std::array<Toolbar::ToolEntry, 4> &Toolbar::tools()
{
    static const std::array<ToolEntry, 4> entries = [] {
        std::array<ToolEntry, 4> made;
        for (size_t i = 0; i < made.size(); ++i) {
            const ToolInfo &info = TOOL_TABLE[i];
            made[i] = {info.tool, info.label.toString(), info.keyHint.toString(), info.icon};
        }
        return made;
    }();
    return entries;
}

QString Toolbar::toolTipFor(const ToolEntry &entry)
{
    return entry.label + u" ("_s + entry.keyHint + u")"_s;
}

Toolbar::Toolbar(WorkspaceStore &store, UiStore &ui, std::function<void()> addEvent,
                 QWidget *parent)
    : FloatingPanel(PANEL_RADIUS, Content::None, parent)
    , m_store(store)
    , m_ui(ui)
    , m_addEventAction(std::move(addEvent))
    , m_tool(std::make_unique<Selector<Tool, UiStore>>(
          ui, [](const UiState &s) { return s.tool; }, [this](Tool tool) { showTool(tool); }))
    , m_history(
          store,
          [](const WorkspaceState &s) {
              // Without an active tab both flags are false, so undo and redo are disabled.
              const TabRef tab = s.active();
              return tab ? History{!tab->past.isEmpty(), !tab->future.isEmpty()} : History{};
          },
          [this](const History &history) { showHistory(history); })
{
    readWidgetsAs("Kasumiba::Toolbar", QAccessible::ToolBar);
    setObjectName(u"toolbar"_s);
    setAccessibleName(ACCESSIBLE_NAME);
    m_row = new QHBoxLayout(this);
    // The bar is always exactly as large as its content, so it shrinks and grows with the buttons
    // when the metrics change.
    m_row->setSizeConstraint(QLayout::SetFixedSize);

    QWidget *tools = addGroup();
    // The local variable tools hides the static function of the same name, hence the qualified
    // call.
    for (const ToolEntry &entry : Toolbar::tools()) {
        auto *button = new ToolButton(entry.icon, {}, false, tools);
        button->setAccessibleName(entry.label);
        button->setToolTip(toolTipFor(entry));
        button->setCheckable(true);
        tools->layout()->addWidget(button);
        const Tool tool = entry.tool;
        connect(button, &QAbstractButton::clicked, this, [this, tool] {
            // nextCheckState() does nothing, so the click itself has not checked the button. The
            // tool is read back from the store, so the bar shows what the store holds rather than
            // what was clicked.
            m_ui.setTool(tool);
            // A click on the current tool changes no state, so nothing else redraws it.
            showTool(m_ui.get().tool);
        });
        // Indexed by the enum value, not by the position in the table, so each tool's value must
        // lie between 0 and 3. toolButton() and showTool() look buttons up the same way.
        m_tools[size_t(entry.tool)] = button;
    }
    // Sits in the tools group but is not checkable, so it takes no part in showTool().
    m_filter = new ToolButton(Icon::Filter, {}, false, tools);
    m_filter->setObjectName(u"filter-btn"_s);
    m_filter->setAccessibleName(FILTER_MENU_NAME.toString());
    m_filter->setToolTip(FILTER_TIP);
    tools->layout()->addWidget(m_filter);
    m_filterBadge = new FilterBadge(m_filter);
    m_filterBadge->hide();
    connect(m_filter, &QAbstractButton::clicked, this, [this] {
        m_ui.togglePopover(
            PopoverRequest::simple(PopoverRequest::Kind::Filter),
            [](const PopoverRequest &r) { return r.kind == PopoverRequest::Kind::Filter; });
    });
    // The count depends on the active tab, which the workspace store holds, and on that tab's
    // filter, which the UI store holds, so a change in either can alter it.
    m_filterStoreSub = store.subscribe([this] { showFilterCount(); });
    m_filterUiSub = ui.subscribe([this] { showFilterCount(); });
    addSeparator();

    QWidget *adds = addGroup();
    m_addEvent = new ToolButton(Icon::Card, ADD_EVENT_TEXT, true, adds);
    m_addEvent->setToolTip(ADD_EVENT_TIP);
    m_addLane = new ToolButton(Icon::Lanes, ADD_LANE_TEXT, true, adds);
    m_addLane->setToolTip(ADD_LANE_TIP);
    adds->layout()->addWidget(m_addEvent);
    adds->layout()->addWidget(m_addLane);
    connect(m_addEvent, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without an action the click does nothing.
        if (m_addEventAction)
            m_addEventAction();
    });
    connect(m_addLane, &QAbstractButton::clicked, this, &Toolbar::addLane);
    addSeparator();

    QWidget *history = addGroup();
    m_undo = new ToolButton(Icon::Undo, {}, false, history);
    m_undo->setAccessibleName(UNDO_NAME);
    m_undo->setToolTip(UNDO_TIP);
    m_redo = new ToolButton(Icon::Redo, {}, false, history);
    m_redo->setAccessibleName(REDO_NAME);
    m_redo->setToolTip(REDO_TIP);
    history->layout()->addWidget(m_undo);
    history->layout()->addWidget(m_redo);
    connect(m_undo, &QAbstractButton::clicked, this, [this] { m_store.undo(); });
    connect(m_redo, &QAbstractButton::clicked, this, [this] { m_store.redo(); });

    // The metrics come after the last button because setMetrics only reaches buttons that already
    // exist. The three calls below then show the state the stores have now.
    setMetrics(layoutMetrics(false));
    showTool(m_tool->value());
    showHistory(m_history.value());
    showFilterCount();
}

QWidget *Toolbar::addGroup()
{
    auto *group = new QWidget(this);
    group->setObjectName(u"tool-group"_s);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(GROUP_GAP);
    m_row->addWidget(group);
    return group;
}

// Defaulted here, where uistore.h is included, because the header only declares UiStore and m_tool
// owns a Selector built on it. The selectors and subscriptions are destroyed before the base class
// deletes the buttons their callbacks use.
Toolbar::~Toolbar() = default;

void Toolbar::addSeparator()
{
    m_row->addWidget(new ToolSeparator(this));
}

// findChildren searches recursively, which is needed because the buttons are children of the
// groups and not of the toolbar. Activating the row applies the new margins and sizes at once
// instead of at the next layout event.
void Toolbar::setMetrics(const LayoutMetrics &metrics)
{
    const int pad = metrics.toolbarPadding;
    m_row->setContentsMargins(pad, pad, pad, pad);
    m_row->setSpacing(metrics.toolbarGap);
    for (ToolButton *button : findChildren<ToolButton *>())
        button->setNarrow(metrics.narrow);
    m_row->activate();
}

// There is no button group; this loop alone keeps the tools exclusive. setChecked emits toggled
// only on a real change, and that signal switches the shadow.
void Toolbar::showTool(Tool tool)
{
    for (const ToolEntry &entry : tools())
        m_tools[size_t(entry.tool)]->setChecked(entry.tool == tool);
}

void Toolbar::showHistory(const History &history)
{
    m_undo->setEnabled(history.canUndo);
    m_redo->setEnabled(history.canRedo);
}

// Without an active tab the count is 0, and a count of 0 clears the text and hides the badge.
void Toolbar::showFilterCount()
{
    const TabRef tab = m_store.active();
    const qsizetype chosen = tab ? m_ui.get().filterOf(tab->key).tagIds.size() : 0;
    // The header knows the badge only as a QWidget, since its class is local to this source. The
    // constructor always stores a FilterBadge there, so the cast holds.
    auto *badge = static_cast<FilterBadge *>(m_filterBadge);
    badge->setText(chosen > 0 ? QString::number(chosen) : QString());
    badge->setVisible(chosen > 0);
    badge->move(m_filter->width() - BADGE_SIZE + 3, -3);
    badge->raise();
}

// The lane is added first because the popover needs its id. An empty id means there is no lane to
// edit, and nothing opens.
void Toolbar::addLane()
{
    const QString laneId = m_store.addLane();
    if (!laneId.isEmpty())
        m_ui.openPopover(PopoverRequest::lane(laneId));
}

} // namespace Kasumiba
