#pragma once

#include <QPointF>

namespace Kasumiba {

// A pointer gesture that a press on the board started (moving or resizing a card, drawing a
// connection, moving a lane ...). The board's interaction holds it and hands it every move,
// every modifier change and the release; the gesture talks to the stores itself. Positions
// are in canvas pixels.
class BoardGesture
{
public:
    virtual ~BoardGesture() = default;
    // The pointer moved, or a modifier went down or up (then at the last point).
    virtual void move(QPointF canvasPoint, Qt::KeyboardModifiers modifiers) = 0;
    // The drop: the gesture ends here and commits what it did.
    virtual void release(QPointF canvasPoint) = 0;
    // The gesture ends without a drop (another window took the pointer, the tab changed, an
    // undo or an edit came first) and commits what it did so far; a connection not yet
    // dropped on a card is not made.
    virtual void finish() = 0;
};

} // namespace Kasumiba
