#pragma once

#include "app/style/halo.h"
#include "app/style/painting.h"
#include "app/style/style.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <type_traits>

namespace Kasumiba {

// Focus that came from the keyboard shows the focus outline; a click does not.
inline bool isKeyboardFocusReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
           || reason == Qt::ShortcutFocusReason;
}

// What every common control shares: repainting when the family changes, the hover state, the
// pointer cursor while enabled and the keyboard-focus outline around focusRect().
template<class Base>
class StyledControl : public Base
{
public:
    explicit StyledControl(QWidget *parent = nullptr)
        : Base(parent)
    {
        QObject::connect(&Style::instance(), &Style::familyChanged, this, [this] {
            familyChanged();
            this->update();
        });
        this->setCursor(Qt::PointingHandCursor);
        Style::instance().watchInput();
    }
    ~StyledControl() override { delete m_focusHalo.data(); }

    bool isHovered() const { return m_hovered && this->isEnabled(); }
    bool showsFocusOutline() const { return m_keyboardFocus && this->hasFocus(); }

protected:
    virtual QRectF focusRect() const { return QRectF(this->rect()); }
    virtual qreal focusRadius() const { return R_CTL; }
    virtual void familyChanged() {}
    // Where the focus outline is painted: the parent, or an ancestor when the parent hugs the
    // control too closely for an outline 4 pixels wide.
    virtual QWidget *focusHost() const { return this->parentWidget(); }

    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        this->update();
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        this->update();
        Base::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = isKeyboardFocusReason(event->reason()) && Style::keyboardInUse();
        syncFocusHalo();
        Base::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = false;
        syncFocusHalo();
        Base::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter presses a focused button, as Space does; Qt's buttons only take Space.
        if constexpr (std::is_base_of_v<QAbstractButton, Base>) {
            if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                && !event->isAutoRepeat() && this->isEnabled()) {
                event->accept();
                this->click();
                return;
            }
        }
        Base::keyPressEvent(event);
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            this->setCursor(this->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        Base::changeEvent(event);
    }

private:
    void syncFocusHalo()
    {
        if (m_keyboardFocus && !m_focusHalo && focusHost()) {
            m_focusHalo = new Halo(
                this, FOCUS_OUTLINE_REACH, Halo::Layer::Above,
                [this](QPainter &p, const QRectF &target) {
                    paintFocusOutline(p, focusRect().translated(target.topLeft()), focusRadius());
                },
                focusHost());
        }
        if (m_focusHalo)
            m_focusHalo->setActive(m_keyboardFocus);
    }

    QPointer<Halo> m_focusHalo;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

} // namespace Kasumiba
