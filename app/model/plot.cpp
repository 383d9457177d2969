/*
 * Builds a plot with no records yet, under a fresh identifier.
 */
#include "app/model/plot.h"

#include "app/model/plottext.h"

namespace Kasumiba {

DocRef newPlotDocument(const QString &title)
{
    auto doc = std::make_shared<PlotDocument>();
    doc->id = makeId(u"plot");
    doc->title = title;
    doc->view = ViewState{80, 80, 1};
    // The reader also starts from 1 when this is missing.
    doc->nextEventNo = 1;
    return doc;
}

} // namespace Kasumiba
