#pragma once

#include <QString>

namespace Kasumiba {

// Where a popover is placed: a part the board draws (a card's edit button, a tag chip of a
// card, a connection's mid point, a lane's edit button), or a widget of the chrome by name.
struct PopoverAnchor
{
    enum class Kind { None, Widget, Card, Tag, Conn, Lane };

    Kind kind = Kind::None;
    QString id;    // the card, connection or lane; the widget's name
    QString tagId; // the tag of a tag chip

    static PopoverAnchor widget(const QString &name) { return {Kind::Widget, name, {}}; }
    static PopoverAnchor card(const QString &cardId) { return {Kind::Card, cardId, {}}; }
    static PopoverAnchor tag(const QString &cardId, const QString &tagId)
    {
        return {Kind::Tag, cardId, tagId};
    }
    static PopoverAnchor conn(const QString &connId) { return {Kind::Conn, connId, {}}; }
    static PopoverAnchor lane(const QString &laneId) { return {Kind::Lane, laneId, {}}; }

    // Drawn by the board rather than by a widget.
    bool isOnBoard() const
    {
        return kind == Kind::Card || kind == Kind::Tag || kind == Kind::Conn || kind == Kind::Lane;
    }
    friend bool operator==(const PopoverAnchor &, const PopoverAnchor &) = default;
};

} // namespace Kasumiba
