#pragma once

#include <QPointF>

#include <functional>
#include <memory>

namespace Kasumiba {

// A pointer gesture that a press on the board started (moving or resizing a card, drawing a
// connection, moving a lane ...). The view holds the pointer for it and hands it every move
// and the release; the gesture talks to the stores itself. Positions are in canvas pixels.
class BoardGesture
{
public:
    virtual ~BoardGesture() = default;
    virtual void move(QPointF canvasPoint, Qt::KeyboardModifiers modifiers) = 0;
    virtual void release(QPointF canvasPoint) = 0;
    // The pointer went away without a release (another window took it, the tab changed).
    virtual void cancel() = 0;
};

// What a primary press that no control took starts, given where it landed; nothing leaves the
// press to the view (a pan on empty board).
using GestureStarter
    = std::function<std::unique_ptr<BoardGesture>(QPointF canvasPoint, Qt::KeyboardModifiers)>;

} // namespace Kasumiba
