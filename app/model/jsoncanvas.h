#pragma once

#include "app/model/records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Kasumiba {

// The colours a canvas file speaks in, given by the caller since the palettes live with the
// interface's style.
struct CanvasPalette
{
    // Each card colour key with its accent as "#rrggbb"; the first is the default.
    std::vector<std::pair<QString, QString>> cardColors;
    // The tag colour keys in the order new tags are given them.
    QStringList tagColors;
};

// The height a card is drawn with. The board's measurer in the program.
using CardHeight = std::function<double(const Card &card)>;

// The height known without laying the card out: its own height, else the least a card has.
double storedCardHeight(const Card &card);

// The canvas labels of the connection types, and what a disabled connection adds and shows.
inline constexpr QStringView CANVAS_TYPE_LABELS[] = {u"本筋", u"分岐", u"IF", u"参照"};
inline constexpr QStringView CANVAS_DISABLED_SUFFIX = u"（無効）";
inline constexpr QStringView CANVAS_DISABLED_COLOR = u"#9aa0a6";

// The open canvas text of a plot: lanes as groups, then cards as text nodes, then the
// connections as edges. Identifiers are kept.
QString exportCanvas(const PlotDocument &doc, const CanvasPalette &palette,
                     const CardHeight &height = storedCardHeight);

inline constexpr QStringView CANVAS_ERROR_NOT_CANVAS = u"JSON Canvas のファイルではありません。";

struct CanvasImport
{
    DocRef doc;      // none when the text is refused
    int adapted = 0; // the items that did not fit and were changed or left out
    QString error;   // why the text was refused

    bool ok() const { return doc != nullptr; }
};

// A new plot with the given title from a canvas text. New tags are dated createdAt. A node
// whose height differs from what height gives for its card keeps its height as the card's.
CanvasImport importCanvas(QStringView text, const QString &title, const CanvasPalette &palette,
                          const QString &createdAt, const CardHeight &height = storedCardHeight);

} // namespace Kasumiba
