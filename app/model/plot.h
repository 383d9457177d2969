#pragma once

// The plot file format: reading, writing, and the helpers for identifiers and texts.
#include "app/model/plotreader.h"
#include "app/model/plottext.h"
#include "app/model/plotwriter.h"
#include "app/model/records.h"

#include <QDateTime>
#include <QString>

namespace Kasumiba {

DocRef newPlotDocument(const QString &title = DEFAULT_PLOT_TITLE.toString());

} // namespace Kasumiba
