#pragma once

#include "app/board/boardgesture.h"
#include "app/board/cardlayout.h"
#include "app/board/laneitem.h"

#include <QPointF>
#include <QString>

#include <memory>

namespace Kasumiba {

class BoardView;

// What a press lands on, topmost first.
struct BoardHit
{
    enum class Kind { None, Card, Conn, Lane, Placeholder, Control };
    Kind kind = Kind::None;
    QString id;
    CardPart cardPart = CardPart::None;
    LanePart lanePart = LanePart::None;
};

// The board's pointer rules: which gesture a primary press starts by tool and by what lies
// under the pointer, which presses pan, and what a double-click on the board does. The view
// asks it and forwards the gesture's moves.
class BoardInteraction
{
public:
    explicit BoardInteraction(BoardView &view);

    BoardHit hitAt(QPointF canvas) const;
    std::unique_ptr<BoardGesture> press(QPointF canvas);
    // Whether a press here that started no gesture pans the board (and clears on a click).
    bool pansAt(QPointF canvas) const;
    // A double-click that no card or lane part took.
    void doubleClick(QPointF canvas);

private:
    BoardView &m_view;
};

} // namespace Kasumiba
