#include "app/chrome/popover/popoverpanel.h"

#include "app/style/accessibility.h"
#include "app/style/halo.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Before its first placement the panel is measured where nobody sees it.
constexpr QPoint UNPLACED(-9999, -9999);
constexpr int BORDER = 1;

int shadowReach()
{
    int reach = 0;
    for (const Family family : {Family::Light, Family::Dark}) {
        const QMarginsF m = shadowMargins(shadowLayers(ShadowToken::Pop, family));
        reach = std::max({reach, int(std::ceil(m.left())), int(std::ceil(m.top())),
                          int(std::ceil(m.right())), int(std::ceil(m.bottom()))});
    }
    return reach;
}

int roundHalfUp(qreal v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

PopoverPanel::PopoverPanel(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
{
    readWidgetsAs(staticMetaObject.className(), QAccessible::Dialog);
    setObjectName(u"popover"_s);
    // The frame keeps Delete inside popovers for their own fields.
    setProperty("popover", true);
    // A press on the panel's empty parts does not take the focus out of its fields.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoMousePropagation);

    m_scroll->setObjectName(u"popover-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area's own bar would take its width from the content, and rows laid out for
    // the panel's width (the colour swatches) would wrap; this one lies over the content's
    // right padding instead.
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(u"popover-scroll-bar"_s);
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_bar->hide();
    QScrollBar *inner = m_scroll->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, m_bar, [this, inner](int min, int max) {
        m_bar->setRange(min, max);
        m_bar->setPageStep(inner->pageStep());
        m_bar->setSingleStep(inner->singleStep());
    });
    connect(inner, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
    connect(m_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

    m_shadow
        = new Halo(this, shadowReach(), Halo::Layer::Below, [this](QPainter &p, const QRectF &box) {
              if (box.height() >= 1)
                  paintShadow(p, box, R_POP, Style::shadow(ShadowToken::Pop));
          });
    connect(&Style::instance(), &Style::familyChanged, this, [this] {
        update();
        if (m_shadow)
            m_shadow->update();
    });
    hide();
    qApp->installEventFilter(this);
}

PopoverPanel::~PopoverPanel()
{
    qApp->removeEventFilter(this);
    delete m_shadow.data();
}

void PopoverPanel::setOptions(Options options)
{
    m_options = std::move(options);
    setAccessibleName(m_options.name);
    place();
}

void PopoverPanel::open(QWidget *content)
{
    if (QWidget *old = close())
        old->deleteLater();
    m_content = content;
    m_placement.reset();
    m_scroll->setWidget(content);
    // The scroll area fills its content with the window colour; the panel's own shows instead.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    content->show();
    // Laid out at the panel's width once, so that parts whose height follows their width
    // (text areas) are measured at it.
    const int inner = m_options.width - 2 * BORDER;
    for (int pass = 0; pass < 2; ++pass) {
        content->resize(inner, std::max(1, naturalHeight() - 2 * BORDER));
        if (content->layout())
            content->layout()->activate();
    }
    move(UNPLACED);
    m_bar->hide();
    resize(m_options.width, naturalHeight());
    m_scroll->setGeometry(rect().adjusted(BORDER, BORDER, -BORDER, -BORDER));
    show();
    if (m_shadow)
        m_shadow->setActive(true);
    place();
}

QWidget *PopoverPanel::close()
{
    // Taken first: moving the focus may commit a field, and the store's change may come back
    // here before this call is over.
    QWidget *content = std::exchange(m_content, nullptr);
    m_placement.reset();
    if (content) {
        content->removeEventFilter(this);
        // Hidden with the focus inside, Qt would hand the focus to the next control in the
        // window; it goes nowhere instead, as after a closed menu.
        if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
            if (parentWidget())
                parentWidget()->setFocus(Qt::OtherFocusReason);
            else
                focus->clearFocus();
        }
        if (m_scroll->widget() == content)
            m_scroll->takeWidget();
        content->hide();
        content->setParent(nullptr);
    }
    if (m_shadow)
        m_shadow->setActive(false);
    hide();
    return content;
}

int PopoverPanel::naturalHeight() const
{
    if (!m_content)
        return 2 * BORDER;
    const int inner = m_options.width - 2 * BORDER;
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(inner)
                                                 : m_content->sizeHint().height();
    return std::max({0, h, m_content->minimumHeight()}) + 2 * BORDER;
}

void PopoverPanel::place()
{
    if (!m_content || !parentWidget() || !m_lookup)
        return;
    const std::optional<QRectF> anchor = m_lookup(m_options.anchor);
    if (!anchor)
        return;
    const int natural = naturalHeight();
    std::optional<QList<QRectF>> avoid;
    if (m_options.avoid)
        avoid = m_options.avoid();
    const PopoverPlacement next = placePopover(*anchor, QSizeF(parentWidget()->size()),
                                               m_options.width, m_options.gap, natural, avoid);
    if (m_placement != next)
        m_placement = next;
    apply(*m_placement);
}

void PopoverPanel::apply(const PopoverPlacement &placement)
{
    const int natural = naturalHeight();
    const int height = placement.maxHeight < 0
                           ? natural
                           : std::min(natural, int(std::floor(placement.maxHeight)));
    const QRect geometry(roundHalfUp(placement.left), roundHalfUp(placement.top), m_options.width,
                         std::max(0, height));
    if (geometry != this->geometry())
        setGeometry(geometry);
    m_scroll->setGeometry(rect().adjusted(BORDER, BORDER, -BORDER, -BORDER));
    // Decided here rather than by the scroll area, which keeps a bar it once needed.
    const bool scrolls = natural > geometry.height();
    if (scrolls) {
        QScrollBar *inner = m_scroll->verticalScrollBar();
        m_bar->setRange(inner->minimum(), inner->maximum());
        m_bar->setPageStep(inner->pageStep());
        m_bar->setValue(inner->value());
        // Clear of the rounded corners.
        const int extent = m_bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_bar);
        const int inset = int(std::ceil(R_POP / 2.0));
        m_bar->setGeometry(geometry.width() - BORDER - extent, BORDER + inset, extent,
                           std::max(0, geometry.height() - 2 * (BORDER + inset)));
        // Raising repaints; the bar is raised only when something came above it.
        if (children().constLast() != m_bar)
            m_bar->raise();
    }
    m_bar->setVisible(scrolls);
}

void PopoverPanel::placeSoon()
{
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placeQueued = false;
            place();
            revealNow();
        },
        Qt::QueuedConnection);
}

void PopoverPanel::reveal(QWidget *part)
{
    m_reveal = part;
    placeSoon();
}

void PopoverPanel::revealNow()
{
    QWidget *part = m_reveal.data();
    m_reveal.clear();
    if (!part || !m_content || !m_content->isAncestorOf(part) || !part->isVisible())
        return;
    // The scroll area takes the content's new height only once its own turn comes; the part
    // has to be where it will be drawn before the view can move to it.
    const int inner = m_scroll->viewport()->width();
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(inner)
                                                 : m_content->sizeHint().height();
    m_content->resize(inner, std::max(m_scroll->viewport()->height(), h));
    m_scroll->ensureWidgetVisible(part, 0, 0);
}

void PopoverPanel::runCloseAction()
{
    if (m_options.close)
        m_options.close();
}

bool PopoverPanel::takesEscape() const
{
    for (const QWidget *w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (w->property(POPOVER_ESCAPE_FIRST).toBool())
            return false;
    }
    return true;
}

bool PopoverPanel::onAnchor(const QPoint &globalPos) const
{
    if (!m_lookup || !parentWidget())
        return false;
    const std::optional<QRectF> anchor = m_lookup(m_options.anchor);
    if (!anchor)
        return false;
    const QPointF at = parentWidget()->mapFromGlobal(QPointF(globalPos));
    return anchor->contains(at);
}

bool PopoverPanel::seenBefore(QWidget *widget, const QMouseEvent *event)
{
    const bool again = m_lastPress.widget && widget->isAncestorOf(m_lastPress.widget)
                       && m_lastPress.type == event->type()
                       && m_lastPress.timestamp == event->timestamp()
                       && m_lastPress.global == event->globalPosition();
    m_lastPress = {event->type(), event->timestamp(), event->globalPosition(), widget};
    return again;
}

bool PopoverPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::LayoutRequest)
            placeSoon();
        return false;
    }
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const bool key = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
    if (!press && !key)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window())
        return false;
    // A press that nobody takes goes on to the parents of its widget, and passes here again
    // each time. Only its first pass counts: it came before any handler, and a later pass may
    // find a panel that this very press opened.
    if (press && seenBefore(widget, static_cast<QMouseEvent *>(event)))
        return false;
    if (!m_content || isHidden())
        return false;
    if (m_suspended && m_suspended())
        return false;

    if (press) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const QRect panel(mapToGlobal(QPoint(0, 0)), size());
        // The press goes on to do what it does there; an anchor's own click toggles the panel.
        if (!panel.contains(global) && !onAnchor(global))
            runCloseAction();
        return false;
    }
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (keyEvent->key() != Qt::Key_Escape || !takesEscape())
        return false;
    keyEvent->accept();
    if (type == QEvent::KeyPress)
        runCloseAction();
    return true;
}

void PopoverPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.fillPath(roundedRect(box, R_POP), Style::color(ColorToken::BgOverlay));
    p.setPen(QPen(Style::color(ColorToken::BorderDefault), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), R_POP - 0.5));
}

void PopoverPanel::mousePressEvent(QMouseEvent *event)
{
    // Presses inside the panel end here, never on the board below.
    event->accept();
}

void PopoverPanel::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

} // namespace Kasumiba
