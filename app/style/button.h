#pragma once

#include "app/style/control.h"
#include "app/style/lineicon.h"

#include <QAbstractButton>

#include <optional>

namespace Kasumiba {

inline constexpr int BUTTON_HEIGHT = 34;
inline constexpr int ICON_BUTTON_SIZE = 30;

// A text button (btn) with an optional icon, in the ghost, primary or danger look. "On" marks
// it as open or active, as a menu button whose menu is showing.
class Button : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    enum class Look { Ghost, Primary, Danger };

    explicit Button(const QString &text, Look look = Look::Ghost, QWidget *parent = nullptr);
    ~Button() override;

    Look look() const { return m_look; }
    void setLook(Look look);
    void setLineIcon(std::optional<Icon> icon);
    int iconPixelSize() const { return m_iconSize; }
    void setIconPixelSize(int size);
    bool isOn() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The colours the button paints with in its present state.
    QColor textColor() const;
    QColor backgroundColor() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void syncShadow();

    Look m_look;
    std::optional<Icon> m_icon;
    int m_iconSize = LineIcon::DEFAULT_SIZE;
    bool m_on = false;
    QPointer<Halo> m_shadow;
};

// A square button (icon-btn) that shows one line icon; it always has an accessible name, and
// its tooltip when given.
class IconButton : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    IconButton(Icon icon, const QString &accessibleName, const QString &toolTip = {},
               QWidget *parent = nullptr);

    Icon lineIcon() const { return m_icon; }
    void setLineIcon(Icon icon);
    int iconPixelSize() const { return m_iconSize; }
    void setIconPixelSize(int size);
    bool isOn() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override { return {ICON_BUTTON_SIZE, ICON_BUTTON_SIZE}; }
    QColor iconColor() const;

protected:
    qreal focusRadius() const override { return 8; }
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    int m_iconSize = LineIcon::DEFAULT_SIZE;
    bool m_on = false;
};

} // namespace Kasumiba
