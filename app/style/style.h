#pragma once

#include "app/style/tokens.h"

#include <QObject>
#include <QPalette>

class QWidget;

namespace Kasumiba {

// The process-wide look: the current colour family and whether motion is reduced. Controls
// repaint when either changes; the frame sets the family from the workspace theme.
class Style : public QObject
{
    Q_OBJECT

public:
    static Style &instance();

    Family family() const { return m_family; }
    void setFamily(Family family);
    void setTheme(QStringView themeKey) { setFamily(familyOfTheme(themeKey)); }

    // Starts from the system's preference where the platform reports one.
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);

    // Token colours of the current family.
    static QColor color(ColorToken token) { return tokenColor(token, instance().family()); }
    // The same, for a widget inside a scope that draws one token with another's value (inside
    // the top bar, color-text-sub is color-text-main).
    static QColor color(const QWidget *context, ColorToken token);
    static void setTokenAlias(QWidget *scope, ColorToken token, ColorToken as);
    static std::span<const ShadowLayer> shadow(ShadowToken token)
    {
        return shadowLayers(token, instance().family());
    }
    static bool motionReduced() { return instance().reducedMotion(); }

    // A palette for native parts (scroll bars, sliders, text selection) in the given family.
    static QPalette nativePalette(Family family);

    // Whether the last press was a key rather than a pointer button; true until the first
    // press. Only keyboard use shows a focus outline: Qt also moves the focus "by Tab" when a
    // focused widget hides, after a click as much as after a key.
    static bool keyboardInUse();
    // Starts watching the presses, once there is an application to watch.
    void watchInput();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void familyChanged(Kasumiba::Family family);
    void reducedMotionChanged(bool reduced);

private:
    Style();

    Family m_family = Family::Light;
    bool m_reducedMotion = false;
    bool m_watchingInput = false;
    bool m_keyboardInUse = true;
};

} // namespace Kasumiba
