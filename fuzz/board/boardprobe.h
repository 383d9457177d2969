#pragma once

#include "app/model/records.h"

#include <QSize>

namespace Kasumiba {

class BoardView;
class WorkspaceStore;

// Opens a plot on a board shown offscreen and works it the way a writer would: paints it, moves
// the pointer and asks for tooltips at a few points, fits all, zooms in and out, brings each of
// its first cards and lanes to the centre and hovers it, and paints and presses the minimap. It
// checks nothing itself: what it finds is a crash, a hang or memory that grows without bound.
// The store's active tab is given the plot; the store must be restored.
void probeBoard(WorkspaceStore &store, const DocRef &doc, QSize canvas = {1000, 700});
// The same on a board that is already shown over the store's active plot.
void probeBoard(WorkspaceStore &store, BoardView &view);

} // namespace Kasumiba
