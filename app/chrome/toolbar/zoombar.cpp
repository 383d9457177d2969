/*
 * Builds the zoom bar: a row of buttons around a percent value that follows the active document.
 * The bar never writes the zoom itself. A click works out a target and hands it to the Actions
 * callbacks; once the store's zoom changes, the m_zoom selector sets the new text on the value
 * button. The help button goes to the UI store instead and toggles the shortcut list.
 */
#include "app/chrome/toolbar/zoombar.h"

#include "app/board/canvas/viewport.h"
#include "app/store/docedit.h"
#include "app/style/accessibility.h"
#include "app/style/button.h"
#include "app/style/fonts.h"
#include "app/style/painting.h"
#include "app/ui/uistore.h"

#include <QBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr qreal PANEL_RADIUS = 12;
constexpr int PANEL_PADDING = 4;
constexpr int BUTTON_GAP = 1;
constexpr int ICON_SIZE = 16;
constexpr int VALUE_MIN_WIDTH = 54;

} // namespace

// The cast to an integer type makes the number print without decimals: 1 / 1.2 = 0.8333 gives
// 83.33, is rounded to 83 and shows as "83%".
QString zoomPercentText(double zoom)
{
    return QString::number(qint64(roundHalfUp(zoom * 100))) + u"%"_s;
}

const QString ZoomBar::ACCESSIBLE_NAME = u"表示倍率"_s;
const QString ZoomBar::ZOOM_OUT_NAME = u"縮小"_s;
const QString ZoomBar::ZOOM_OUT_TIP = u"縮小 (Ctrl+-)"_s;
const QString ZoomBar::ZOOM_RESET_TIP = u"100%に戻す (Ctrl+1)"_s;
const QString ZoomBar::ZOOM_IN_NAME = u"拡大"_s;
const QString ZoomBar::ZOOM_IN_TIP = u"拡大 (Ctrl+=)"_s;
const QString ZoomBar::FIT_NAME = u"全体を表示"_s;
const QString ZoomBar::FIT_TIP = u"全体を表示 (Ctrl+0)"_s;
const QString ZoomBar::HELP_NAME = SHORTCUT_LIST_NAME.toString();
const QString ZoomBar::HELP_TIP = SHORTCUT_LIST_NAME.toString() + u" (?)"_s;
const QString ZoomBar::HELP_ANCHOR = u"help"_s;

ZoomValueButton::ZoomValueButton(QWidget *parent)
    : StyledControl(parent)
{
    setObjectName(u"zoom-val"_s);
    setFont(uiFont(12.5, 500));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ZoomValueButton::sizeHint() const
{
    // Wide enough for "200%", so that the bar keeps its width at every zoom.
    const QFontMetrics fm(font());
    const int widest = std::max(fm.horizontalAdvance(text()), fm.horizontalAdvance(u"200%"_s));
    // Leaves 6 pixels at each side of the centred text, but is never below 54: a widest text of 40
    // gives 52 and so 54, one of 45 gives 57. The height is that of the icon buttons in the same
    // row.
    return {std::max(VALUE_MIN_WIDTH, widest + 12), ICON_BUTTON_SIZE};
}

// Goes one level above the bar, so the outline is not confined to the bar's narrow padding. A bar
// without a parent is its own host.
QWidget *ZoomValueButton::focusHost() const
{
    QWidget *bar = parentWidget();
    return bar && bar->parentWidget() ? bar->parentWidget() : bar;
}

void ZoomValueButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The corner radius of 8 matches focusRadius() in the header, so the hover fill and the focus
    // outline have the same shape.
    if (isHovered())
        p.fillPath(roundedRect(QRectF(rect()), 8), Style::color(ColorToken::BgHover));
    p.setPen(Style::color(ColorToken::TextSub));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

ZoomBar::ZoomBar(WorkspaceStore &store, UiStore &ui, Actions actions, QWidget *parent)
    : FloatingPanel(PANEL_RADIUS, Content::None, parent)
    , m_store(store)
    , m_ui(ui)
    , m_actions(std::move(actions))
    , m_zoom(
          store,
          [](const WorkspaceState &s) {
              // With no active tab or no document the bar shows 100%. zoom() uses the same
              // fallback, so the text and the zoom steps start from the same value.
              const TabRef tab = s.active();
              return tab && tab->doc ? tab->doc->view.zoom : 1.0;
          },
          [this](double zoom) { m_value->setText(zoomPercentText(zoom)); })
{
    readWidgetsAs("Kasumiba::ZoomBar", QAccessible::Grouping);
    setObjectName(u"zoombar"_s);
    setAccessibleName(ACCESSIBLE_NAME);

    const auto iconButton = [this](Icon icon, const QString &name, const QString &tip) {
        auto *button = new IconButton(icon, name, tip, this);
        button->setObjectName(u"icon-btn"_s);
        button->setIconPixelSize(ICON_SIZE);
        // As on the toolbar, a click leaves the focus where it was.
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    };
    m_zoomOut = iconButton(Icon::Minus, ZOOM_OUT_NAME, ZOOM_OUT_TIP);
    m_value = new ZoomValueButton(this);
    m_value->setToolTip(ZOOM_RESET_TIP);
    // The selector's callback needs m_value, which does not exist while m_zoom is being
    // constructed, so the first text is set here.
    m_value->setText(zoomPercentText(m_zoom.value()));
    m_zoomIn = iconButton(Icon::Plus, ZOOM_IN_NAME, ZOOM_IN_TIP);
    m_fit = iconButton(Icon::Fit, FIT_NAME, FIT_TIP);
    m_help = iconButton(Icon::Keyboard, HELP_NAME, HELP_TIP);
    // Replaces the "icon-btn" name given by the helper, so this has to come after the helper's
    // call.
    m_help->setObjectName(HELP_ANCHOR);

    auto *row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->setContentsMargins(PANEL_PADDING, PANEL_PADDING, PANEL_PADDING, PANEL_PADDING);
    row->setSpacing(BUTTON_GAP);
    // The element type is spelled out because the buttons are of two different classes. The order
    // of the list is the order on screen.
    for (QWidget *w : std::initializer_list<QWidget *>{m_zoomOut, m_value, m_zoomIn, m_fit, m_help})
        row->addWidget(w);

    // The click handlers below copy this lambda, since it is a local that ends with the
    // constructor. With no callback set, a click does nothing.
    const auto zoomTo = [this](double z) {
        if (m_actions.zoomTo)
            m_actions.zoomTo(z);
    };
    // Zooming out divides by the factor that zooming in multiplies by, so one step undoes the
    // other: 1 goes to 0.8333 and back to 1. Only the clamp at the ends of the range breaks this.
    connect(m_zoomOut, &QAbstractButton::clicked, this,
            [this, zoomTo] { zoomTo(clampZoom(zoom() / 1.2)); });
    connect(m_value, &QAbstractButton::clicked, this, [zoomTo] { zoomTo(1); });
    connect(m_zoomIn, &QAbstractButton::clicked, this,
            [this, zoomTo] { zoomTo(clampZoom(zoom() * 1.2)); });
    connect(m_fit, &QAbstractButton::clicked, this, [this] {
        if (m_actions.fitAll)
            m_actions.fitAll();
    });
    connect(m_help, &QAbstractButton::clicked, this, [this] {
        // The match is on the kind alone, so a list opened by other means counts as the same
        // popover.
        m_ui.togglePopover(
            PopoverRequest::simple(PopoverRequest::Kind::Help),
            [](const PopoverRequest &open) { return open.kind == PopoverRequest::Kind::Help; });
    });
}

double ZoomBar::zoom() const
{
    // Read afresh: the bar's own copy lags while a store change is still being delivered.
    const TabRef tab = m_store.active();
    return tab && tab->doc ? tab->doc->view.zoom : 1.0;
}

} // namespace Kasumiba
