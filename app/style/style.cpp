/*
 * Holds the look shared by the whole process and answers colour lookups from it. setFamily() and
 * setReducedMotion() store a value and announce it by signal, while an application-wide event
 * filter records whether the last press was a key. Lookups for a widget resolve aliases kept as
 * properties on it and its ancestors before asking for the family's colour. The filter does
 * nothing until watchInput() has been called with an application in place.
 */
#include "app/style/style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariantMap>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace Kasumiba {

namespace {

bool systemPrefersReducedMotion()
{
#ifdef Q_OS_WIN
    // Windows' "show animations" setting is its reduced-motion preference.
    BOOL animations = TRUE;
    // A failed query falls through to false, that is, full motion.
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return !animations;
#endif
    return false;
}

} // namespace

Style::Style()
    : m_reducedMotion(systemPrefersReducedMotion())
{}

Style &Style::instance()
{
    static Style style;
    return style;
}

bool Style::keyboardInUse()
{
    return instance().m_keyboardInUse;
}

void Style::watchInput()
{
    // A call before the application exists leaves the flag unset, so it can be repeated later;
    // after a successful one, further calls do nothing.
    if (m_watchingInput || !QCoreApplication::instance())
        return;
    m_watchingInput = true;
    QCoreApplication::instance()->installEventFilter(this);
}

bool Style::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_keyboardInUse = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        m_keyboardInUse = false;
        break;
    default:
        break;
    }
    // The base returns false, so presses are only noted here and go on to their receiver.
    return QObject::eventFilter(watched, event);
}

void Style::setFamily(Family family)
{
    if (family == m_family)
        return;
    // Stored before the signal, because slots read the new family through instance().
    m_family = family;
    Q_EMIT familyChanged(family);
}

void Style::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    Q_EMIT reducedMotionChanged(reduced);
}

namespace {

// Each scope keeps its aliases in a property, by token name, so that looking one up costs a
// property read per ancestor.
constexpr char ALIAS_PROPERTY[] = "kasumibaTokenAliases";

} // namespace

// Walks from the widget up its parents; the nearest scope with an alias for this token decides,
// and a scope with only other aliases is passed over. The target is looked up by the plain
// overload, so aliases don't chain: if TextSub is drawn as TextMain and TextMain as TextMuted,
// TextSub still gives TextMain's own colour. A null context gives the unaliased colour.
QColor Style::color(const QWidget *context, ColorToken token)
{
    const QString name = colorTokenName(token).toString();
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant aliases = w->property(ALIAS_PROPERTY);
        if (!aliases.isValid())
            continue;
        const QVariantMap map = aliases.toMap();
        if (const auto found = map.constFind(name); found != map.cend())
            return color(ColorToken(found->toInt()));
    }
    return color(token);
}

void Style::setTokenAlias(QWidget *scope, ColorToken token, ColorToken as)
{
    // Adds to the scope's earlier aliases instead of dropping them; the same token again
    // overwrites its entry. scope must not be null.
    QVariantMap map = scope->property(ALIAS_PROPERTY).toMap();
    map.insert(colorTokenName(token).toString(), int(as));
    scope->setProperty(ALIAS_PROPERTY, map);
    scope->update();
}

QPalette Style::nativePalette(Family family)
{
    const auto c = [family](ColorToken t) {
        return tokenColor(t, family);
    };
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c(ColorToken::BgApp));
        p.setColor(group, QPalette::WindowText, c(ColorToken::TextMain));
        p.setColor(group, QPalette::Base, c(ColorToken::BgCardInner));
        p.setColor(group, QPalette::AlternateBase, c(ColorToken::BgCard));
        p.setColor(group, QPalette::Text, c(ColorToken::TextMain));
        p.setColor(group, QPalette::PlaceholderText, c(ColorToken::TextMuted));
        p.setColor(group, QPalette::Button, c(ColorToken::BgPanelSolid));
        p.setColor(group, QPalette::ButtonText, c(ColorToken::TextMain));
        p.setColor(group, QPalette::Highlight, c(ColorToken::BrandPrimary));
        p.setColor(group, QPalette::HighlightedText, c(ColorToken::TextOnBrand));
        p.setColor(group, QPalette::ToolTipBase, c(ColorToken::BgOverlay));
        p.setColor(group, QPalette::ToolTipText, c(ColorToken::TextMain));
        // Fusion draws scroll bar grooves and handles from these.
        const bool dark = family == Family::Dark;
        p.setColor(group, QPalette::Light, dark ? QColor(0x3a, 0x39, 0x42) : QColor(Qt::white));
        p.setColor(group, QPalette::Midlight,
                   dark ? QColor(0x30, 0x2f, 0x37) : QColor(0xe4, 0xe7, 0xed));
        p.setColor(group, QPalette::Mid,
                   dark ? QColor(0x4a, 0x49, 0x54) : QColor(0xc4, 0xc9, 0xd3));
        p.setColor(group, QPalette::Dark,
                   dark ? QColor(0x12, 0x11, 0x16) : QColor(0x9a, 0xa1, 0xae));
        p.setColor(group, QPalette::Shadow, dark ? QColor(Qt::black) : QColor(0x76, 0x7d, 0x8a));
    }
    // Must follow the loop, which also writes the Disabled group: there Text is first TextMain and
    // becomes TextMuted here.
    p.setColor(QPalette::Disabled, QPalette::Text, c(ColorToken::TextMuted));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(ColorToken::TextMuted));
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(ColorToken::TextMuted));
    return p;
}

} // namespace Kasumiba
