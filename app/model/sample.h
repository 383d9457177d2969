#pragma once

#include "app/model/records.h"

namespace Kasumiba {

inline constexpr QStringView SAMPLE_PLOT_TITLE = u"サンプル：潮騒の手紙";

// The built-in three-act sample story, built anew (with a new document identifier) each call.
DocRef buildSamplePlot();

} // namespace Kasumiba
