/*
 * Provides a popover with one setting, the light strength, and the slider that edits it. A mouse
 * press or drag turns a position into a value, the slider's change signal writes it to the
 * workspace store, and a selector on the store calls back to show the number and the handle
 * position. Changes made elsewhere in the store arrive by the same callback. The popover around it
 * looks after the focus, which the slider receives on showing and the light button gets back on
 * closing if nothing else took it.
 */
#include "app/chrome/topbar/lightpopover.h"

#include "app/style/fonts.h"
#include "app/style/labels.h"
#include "app/ui/uistore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

const QString LIGHT_STRENGTH = LIGHT_MENU_NAME.toString();
const QString LIGHT_HINT = u"数字を小さくすると光が弱くなります。おすすめは70〜75です。"_s;

constexpr int SLIDER_HEIGHT = 22;
constexpr qreal TRACK_HEIGHT = 4;
constexpr qreal HANDLE_SIZE = 16;

// Looks for a true "popover" property on the widget or one of its ancestors; null gives false.
bool insidePopover(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property("popover").toBool())
            return true;
    }
    return false;
}

} // namespace

RangeSlider::RangeSlider(QWidget *parent)
    : StyledControl(parent)
{
    setOrientation(Qt::Horizontal);
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(10);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(SLIDER_HEIGHT);
}

QSize RangeSlider::sizeHint() const
{
    return {200, SLIDER_HEIGHT};
}

// Inset by half a handle at either end, so the handle's centre can reach both ends of the track
// without the handle leaving the widget. At a width of 200 the track runs from 8 to 192.
QRectF RangeSlider::trackRect() const
{
    return {HANDLE_SIZE / 2, (height() - TRACK_HEIGHT) / 2, width() - HANDLE_SIZE, TRACK_HEIGHT};
}

QRectF RangeSlider::handleRect() const
{
    const QRectF track = trackRect();
    const qreal span = maximum() - minimum();
    const qreal t = span > 0 ? (value() - minimum()) / span : 0;
    const qreal x = track.left() + t * track.width();
    return {x - HANDLE_SIZE / 2, (height() - HANDLE_SIZE) / 2, HANDLE_SIZE, HANDLE_SIZE};
}

// The inverse of handleRect: a position becomes the nearest step, clamped beyond the ends of the
// track. At a width of 200 and a range of 0 to 100, x = 100 gives (100 - 8) / 184 = 0.5 and so 50,
// while x = 3 gives 0.
int RangeSlider::valueAt(qreal x) const
{
    const QRectF track = trackRect();
    const qreal t
        = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    return minimum() + int(std::lround(t * (maximum() - minimum())));
}

void RangeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press anywhere on the track jumps there, as a range input does.
    setSliderDown(true);
    setValue(valueAt(event->position().x()));
    event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    // Without a left press before it the slider is not down, and mere movement must not change the
    // value.
    if (isSliderDown())
        setValue(valueAt(event->position().x()));
    event->accept();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (isSliderDown())
        setSliderDown(false);
    event->accept();
}

void RangeSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const QRectF handle = handleRect();
    const QColor brand = Style::color(this, ColorToken::BrandPrimary);
    p.fillPath(roundedRect(track, TRACK_HEIGHT / 2), Style::color(this, ColorToken::BorderStrong));
    QRectF filled = track;
    filled.setRight(handle.center().x());
    p.fillPath(roundedRect(filled, TRACK_HEIGHT / 2), brand);
    p.setPen(QPen(Style::color(this, ColorToken::BgOverlay), 2));
    p.setBrush(isSliderDown() || isHovered() ? brightness(brand, 1.06) : brand);
    // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the ring inside the
    // handle's 16 pixels.
    p.drawEllipse(handle.adjusted(1, 1, -1, -1));
}

LightStrengthSlider::LightStrengthSlider(WorkspaceStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_strength(
          store, [](const WorkspaceState &s) { return s.lightStrength; },
          [this](int strength) { display(strength); })
    , m_slider(new RangeSlider(this))
    , m_value(new TextLabel({}, 13, 400, ColorToken::TextSub, 1.5, this))
{
    setObjectName(u"menu-range"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 8);
    column->setSpacing(4);

    auto *head = new QWidget(this);
    head->setObjectName(u"menu-range-head"_s);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(new TextLabel(LIGHT_STRENGTH, 13, 400, ColorToken::TextMain, 1.5, head));
    headRow->addStretch(1);
    // Digits of this face are not all of one width: a box as wide as "100" keeps the label
    // still while the value changes.
    m_value->setFixedWidth(QFontMetrics(m_value->font()).horizontalAdvance(u"100"_s) + 2);
    m_value->setParent(head);
    headRow->addWidget(m_value);
    column->addWidget(head);

    m_slider->setAccessibleName(LIGHT_STRENGTH);
    column->addWidget(m_slider);
    auto *hint = new Hint(LIGHT_HINT, this);
    // A fixed height would hold the wrapped hint to its first line.
    QSizePolicy grows = hint->sizePolicy();
    grows.setVerticalPolicy(QSizePolicy::Minimum);
    hint->setSizePolicy(grows);
    column->addWidget(hint);

    connect(m_slider, &QAbstractSlider::valueChanged, this,
            [this](int value) { m_store.setLightStrength(value); });
    // m_strength is constructed before the slider and the label that display writes to, so the
    // first showing waits until both exist.
    display(m_strength.value());
}

QString LightStrengthSlider::valueText() const
{
    return m_value->text();
}

void LightStrengthSlider::display(int strength)
{
    // Blocked signals keep a value that came from the store from going back into it through
    // valueChanged.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(strength);
    m_value->setText(QString::number(strength));
    m_slider->update();
}

LightPopover::LightPopover(WorkspaceStore &store, UiStore &ui, const PopoverRequest &,
                           QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_slider(new LightStrengthSlider(store, this))
{
    setObjectName(u"light-menu-content"_s);
    setAccessibleName(LIGHT_STRENGTH);
    auto *menu = new QWidget(this);
    menu->setObjectName(u"menu"_s);
    auto *menuColumn = new QVBoxLayout(menu);
    menuColumn->setContentsMargins(5, 5, 5, 5);
    menuColumn->addWidget(m_slider);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(menu);
}

void LightPopover::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_slider->slider()->setFocus(Qt::PopupFocusReason);
}

void LightPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        runCloseAction();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LightPopover::runCloseAction()
{
    // Closing may delete this content: everything needed afterwards is taken first.
    QPointer<QWidget> window = this->window();
    // Guarded pointers turn null if closing deletes the window or the button, which the check
    // after closePopover relies on.
    QPointer<QWidget> button = window ? window->findChild<QWidget *>(u"light-btn"_s) : nullptr;
    UiStore &ui = m_ui;
    // A focused control that goes away leaves the focus nowhere, not on the next control.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    ui.closePopover();
    if (!button || !window)
        return;
    const QWidget *focus = QApplication::focusWidget();
    // Focus that has already moved to another control, such as a field the user pressed, is left
    // there. The button takes it only when there is none, when the window itself has it, or when
    // it is still inside a popover.
    if (!focus || focus == window || insidePopover(focus))
        button->setFocus(Qt::OtherFocusReason);
}

} // namespace Kasumiba
