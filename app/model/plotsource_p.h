#pragma once

// Private to the model, like jsonsource_p.h.

#include "app/model/jsonsource_p.h"
#include "app/model/plot.h"

namespace Kasumiba {

// Normalisation of a plot found inside a larger JSON text (backups, the session).
PlotResult normalizePlotFrom(TapeSource &source, const TapeSource::Value &value);
PlotResult normalizePlotFrom(Utf8TapeSource &source, const Utf8TapeSource::Value &value);
PlotResult normalizePlotFrom(JsonTreeSource &source, const Json *value);

} // namespace Kasumiba
