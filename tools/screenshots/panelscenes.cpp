/*
 * Photographs the side panel with a route, with the checks of the sample plot and with the checks
 * of a new plot. One frame serves for all of them and each step builds on the state before it, so
 * the order of the steps matters.
 */
#include "tools/screenshots/shots.h"

#include "app/chrome/frame/appframe.h"
#include "app/chrome/panels/boardpanels.h"
#include "app/chrome/panels/sidepanel.h"
#include "app/model/route.h"
#include "app/model/sample.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

namespace {

QImage around(QWidget &window, const QWidget *widget, int room)
{
    const QRect r(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    return window.grab(r.adjusted(-room, -room, room, room)).toImage();
}

} // namespace

void shootPanels(Shots &shots)
{
    Workspace w;
    AppFrame frame(w.store, w.ui, [] {});
    w.store.setTheme(shots.theme());
    w.store.replaceActiveDoc(buildSamplePlot());
    frame.resize(1440, 900);
    showActive(frame);
    frame.fitAll();
    QApplication::processEvents();

    // The sample's first start card walks its whole story, branches and the if route included.
    const DocRef doc = w.store.active()->doc;
    const QList<QString> starts = routeStartCards(*doc);
    // Without a start card there is no route to show: both route pictures are left out and the
    // checks still follow.
    if (!starts.isEmpty()) {
        w.store.select(Selection::card(starts.first()));
        w.ui.openPanel(BoardPanel::route(w.store.active()->key, starts.first()));
        QApplication::processEvents();
        shots.save(u"frame-route"_s, frame.grab().toImage());
        shots.save(u"route-panel"_s, around(frame, frame.panels()->current(), 24));
    }

    w.ui.openPanel(BoardPanel::checks());
    QApplication::processEvents();
    shots.save(u"checks-panel"_s, around(frame, frame.panels()->current(), 24));

    // A plot with nothing to point out.
    w.store.newPlot();
    // The checks panel is still open from the step before; this lets it take up the new plot
    // before the grab.
    QApplication::processEvents();
    shots.save(u"checks-panel-empty"_s, around(frame, frame.panels()->current(), 24));
}

} // namespace Kasumiba::Screenshots
