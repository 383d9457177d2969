#pragma once

#include "app/model/records.h"

#include <QString>

#include <optional>

namespace Kasumiba {

class JsonWriter;

// The plot file text: two-space indentation, line feeds, no final line feed.
QString serializePlot(const PlotDocument &doc);
// Writes the document as one JSON object into a larger text (backups, the session).
void writePlot(JsonWriter &writer, const PlotDocument &doc);
// One open plot as backups and the session keep it: its file (or null), whether it was unsaved,
// and the document.
void writePlotEntry(JsonWriter &writer, const std::optional<QString> &filePath, bool dirty,
                    const PlotDocument &doc);
// The document as the plot file would hold it, as a JSON value.
Json plotToJson(const PlotDocument &doc);

} // namespace Kasumiba
