#pragma once

#include "app/model/records.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace Kasumiba {

// One line of a route outline: a card, or a link to a card listed elsewhere in the outline.
struct RouteRow
{
    enum class Kind { Card, Joins, Returns }; // a card; "→ #05 に合流"; "↺ #03 に戻る"
    Kind kind = Kind::Card;
    QString cardId; // the card listed, or the card joined / returned to
    int depth = 0;  // 0 on the start's line, +1 per sub-route
    // On the first row of a sub-route: the type of the connection that starts it.
    std::optional<ConnectionType> via;
    QString connectionId; // the connection that led to this row; empty for the start

    bool isLink() const { return kind != Kind::Card; }
    friend bool operator==(const RouteRow &, const RouteRow &) = default;
};

// The story read along its connections from one card, as rows in reading order.
struct RouteOutline
{
    QString startId;
    std::vector<RouteRow> rows; // empty when the start card is missing
};

// Walks the route from a start card. Each line's own continuation is claimed before the
// sub-routes that leave it, so a branch that rejoins the line ends in a link to it.
RouteOutline walkRoute(const PlotDocument &doc, QStringView startId);

// Cards with no followed connection arriving at them, in the matches' order (top, left, plot
// order).
QList<QString> routeStartCards(const PlotDocument &doc);

// The card as the outline names it: event number and title, "タイトル未入力" for an empty title.
QString routeCardLabel(const Card &card);
// The card by its event number alone, or by its title when it has none.
QString routeCardName(const Card &card);
// "ルート：#01　タイトル": the outline's heading.
QString routeHeading(const PlotDocument &doc, const RouteOutline &outline);
// "→ #05 に合流" / "↺ #03 に戻る" for a link row.
QString routeLinkText(const PlotDocument &doc, const RouteRow &row);
// The first line of a card's body that holds anything, trimmed.
QString firstBodyLine(const Card &card);

// One outline as Markdown, with the plot's title as the level-1 heading.
QString outlineMarkdown(const PlotDocument &doc, const RouteOutline &outline);
// The outline's list alone, without a heading.
QString outlineMarkdownList(const PlotDocument &doc, const RouteOutline &outline);
// Plain text for the command-line tool: the heading, then one indented line per row.
QString outlineText(const PlotDocument &doc, const RouteOutline &outline);
// Several outlines of one plot: one alone as above; more under the plot's heading, each with its
// start card as a level-2 heading; the texts apart by an empty line.
QString outlinesMarkdown(const PlotDocument &doc, const std::vector<RouteOutline> &outlines);
QString outlinesText(const PlotDocument &doc, const std::vector<RouteOutline> &outlines);

} // namespace Kasumiba
