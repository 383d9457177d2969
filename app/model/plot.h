#pragma once

#include "app/model/records.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace Kasumiba {

class JsonWriter;

// Why a text could not be read as a plot; the message is shown after the caller's own prefix.
struct PlotFormatError
{
    enum class Kind { NotJson, NotPlot, Broken };
    Kind kind;
    QString message() const;

    friend bool operator==(const PlotFormatError &, const PlotFormatError &) = default;
};

inline constexpr QStringView PLOT_ERROR_NOT_JSON
    = u"ファイルを読み取れませんでした（JSONとして壊れています）。";
inline constexpr QStringView PLOT_ERROR_NOT_PLOT = u"Kasumibaのプロットファイルではありません。";
inline constexpr QStringView PLOT_ERROR_BROKEN = u"ファイルの内容が壊れています。";

// A document read from a text or a JSON value, or why it was refused.
struct PlotResult
{
    DocRef doc;
    std::optional<PlotFormatError> error;

    bool ok() const { return doc != nullptr; }
    QString errorMessage() const { return error ? error->message() : QString(); }
};

// A new identifier: the prefix, "_", the time in base 36, a counter and six random characters.
QString makeId(QStringView prefix);

// "#" and the number with at least two digits: 7 is "#07", 104 is "#104".
QString formatEventNo(qint64 n);

// Removes white space at both ends: every Unicode space separator (U+3000 included), tab,
// vertical tab, form feed, U+FEFF and the line terminators.
QString trimText(QStringView text);

// Turns any parsed JSON value into a valid document, repairing what can be repaired.
PlotResult normalizePlot(const Json &value);
PlotResult parsePlot(QStringView text);

// The plot file text: two-space indentation, line feeds, no final line feed.
QString serializePlot(const PlotDocument &doc);
// Writes the document as one JSON object into a larger text (backups, the session).
void writePlot(JsonWriter &writer, const PlotDocument &doc);
// The document as the plot file would hold it, as a JSON value.
Json plotToJson(const PlotDocument &doc);

DocRef newPlotDocument(const QString &title = DEFAULT_PLOT_TITLE.toString());

// "2026-11-27T00:00:00.000Z": ISO 8601 in UTC with milliseconds.
QString isoUtcText(const QDateTime &time);

} // namespace Kasumiba
