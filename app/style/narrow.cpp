/*
 * Gives the frame's measures for wide and narrow windows and turns a window's resize events into
 * one signal per crossing of the limit: 760 is narrow, 761 is not.
 */
#include "app/style/narrow.h"

#include <QEvent>
#include <QWidget>

namespace Kasumiba {

LayoutMetrics layoutMetrics(bool narrow)
{
    if (narrow)
        return {true, 8, 8, 8, 20, 150, 28, true, 14, 2, 4, 20, 36, 6, true, 14, 70, false};
    return {false, 14, 16, 12, 24, 240, 34, false, 24, 6, 6, 0, 40, 9, false, 24, 24, true};
}

NarrowWatcher::NarrowWatcher(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_narrow(isNarrowWidth(window->width()))
{
    window->installEventFilter(this);
}

bool NarrowWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        const bool narrow = isNarrowWidth(m_window->width());
        if (narrow != m_narrow) {
            // Stored before the signal, so that a slot calling metrics() gets the new layout.
            m_narrow = narrow;
            Q_EMIT narrowChanged(narrow);
        }
    }
    return false;
}

} // namespace Kasumiba
