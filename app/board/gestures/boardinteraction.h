#pragma once

#include "app/board/gestures/boardgesture.h"
#include "app/board/scene/laneitem.h"
#include "app/render/cardlayout.h"
#include "app/store/subscription.h"

#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>

class QGraphicsItem;

namespace Kasumiba {

class BoardScene;
class CardItem;
class PlaceholderItem;

// What a press lands on, topmost first.
struct BoardHit
{
    // Control: the inline editor, or another item that takes its own presses.
    enum class Kind { None, Card, Conn, Lane, Placeholder, Control };
    Kind kind = Kind::None;
    QString id;
    CardPart cardPart = CardPart::None;
    QString tagId; // the chip's tag
    LanePart lanePart = LanePart::None;

    // A button of a card or lane, the placeholder, or an item of its own.
    bool isControl() const;
};

// The board's pointer rules and the one owner of a press: it tests what lies under the pointer
// (the items answer which of their parts is where), decides by tool what a press, a click and
// a double-click do, holds the gesture a press started and hands it the moves and the
// modifier changes. The view forwards its events here and pans when told to.
class BoardInteraction
{
public:
    explicit BoardInteraction(BoardScene &scene);
    ~BoardInteraction();

    // Hit tests, at board points whose cards are laid out (BoardScene::prepareAt).
    BoardHit hitAt(QPointF board) const;
    // The topmost item that answers the pointer here (the edge layer only over a connection).
    QGraphicsItem *topmostAt(QPointF board) const;
    // The topmost card here.
    CardItem *cardAt(QPointF board) const;
    // Whether a text box here holds more than it shows and so scrolls before the board does.
    bool textScrollsAt(QPointF board) const;

    // What the view does with a press, a double-click or a release.
    enum class Outcome {
        Taken,      // handled here
        Ignored,    // nobody wants it
        Items,      // the item under the pointer handles it through the scene
        Pan,        // the view pans
        PanOrClear, // the view pans; without a move it clears the selection
    };
    // Positions are in canvas pixels.
    Outcome press(QPointF canvas, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // Whether the gesture or the pressed control took the move.
    bool move(QPointF canvas, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    Outcome release(QPointF canvas, Qt::MouseButton button);
    Outcome doubleClick(QPointF canvas, Qt::MouseButton button);
    // Alt, Shift … went down or up during a gesture: it takes them at once.
    void modifiersChanged(Qt::KeyboardModifiers modifiers);

    bool hasGesture() const { return bool(m_gesture); }
    // Ends the gesture without a drop, committing what it changed if its edit is still open.
    void finishGesture();

private:
    struct ControlPress
    {
        BoardHit hit;
        QPointer<PlaceholderItem> placeholder;
    };

    QPointF toBoard(QPointF canvas) const;
    // The board point, with the cards that may lie under it laid out for the hit test.
    QPointF prepareAt(QPointF canvas);
    // Takes the focus from the item that has it; whether one had.
    bool takeFocus();
    std::unique_ptr<BoardGesture> startGesture(const BoardHit &hit, QPointF canvas);
    bool pansAt(const BoardHit &hit) const;
    void startGesture(std::unique_ptr<BoardGesture> gesture, Qt::MouseButton button, QPointF canvas,
                      Qt::KeyboardModifiers modifiers);
    void moveGesture(QPointF canvas, Qt::KeyboardModifiers modifiers);
    // A release over the control that the press landed on clicks it.
    void clickControl(const ControlPress &press, QPointF board);
    void addCardAt(QPointF canvas);

    BoardScene &m_scene;
    std::unique_ptr<BoardGesture> m_gesture;
    Qt::MouseButton m_gestureButton = Qt::NoButton;
    QString m_gestureTab;
    QPointF m_lastCanvas;
    Qt::KeyboardModifiers m_modifiers;
    // While the gesture handles a move: an edit it causes itself (a popover it closes writing
    // its field) does not end it under its own feet.
    bool m_gestureMoving = false;
    std::optional<ControlPress> m_control;
    Subscription m_gestureEnded;
};

} // namespace Kasumiba
