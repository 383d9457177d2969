#pragma once

#include <QEvent>
#include <QObject>

namespace Kasumiba::Bench {

// Counts the paints of the widget it filters, so that a frame is over once that widget has
// been painted.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace Kasumiba::Bench
