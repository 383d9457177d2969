/*
 * Photographs the popover editors, the tag picker inside the card editor, the find bar and the tag
 * filter, all over the sample plot. Popovers are asked for through w.ui, and settle runs after
 * such a change so that the frame has caught up before it is grabbed. shootFind makes its own
 * workspace and frame, so nothing done in the editors shows in its pictures.
 */
#include "tools/screenshots/shots.h"

#include "app/board/canvas/viewport.h"
#include "app/board/view/boardview.h"
#include "app/chrome/editors/cardeditor.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/popover/popovers.h"
#include "app/chrome/tags/tagpicker.h"
#include "app/model/sample.h"
#include "app/style/textfield.h"
#include "app/ui/findcontroller.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

namespace {

// Handling one event can post others, as when a new panel asks for a layout and the layout for a
// repaint, so the queue is worked off several times. Timers that are not yet due are not waited
// for.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

} // namespace

// The card, connection and lane editors over the sample plot.
void shootPopovers(Shots &shots)
{
    Workspace w;
    w.store.setTheme(shots.theme());
    w.store.replaceActiveDoc(buildSamplePlot());
    AppFrame frame(w.store, w.ui, [] {});
    frame.resize(1280, 820);
    showActive(frame);
    frame.setFocus();
    frame.fitAll();
    // Replaces the fitted view with a set offset and a zoom of 0.8, so that the pictures do not
    // depend on what fitAll chose.
    w.store.setView({40, 60, 0.8});
    settle();

    const DocRef doc = w.store.active()->doc;
    Popovers *popovers = frame.popovers();
    // Lanes draw no anchor of their own yet: their editor opens below the lane's top left.
    popovers->setAnchorLookup([&, popovers](const PopoverAnchor &anchor) -> std::optional<QRectF> {
        // The popovers' own answer comes first, and the rest only fills in for lanes. For another
        // kind of anchor, or a lane that the plot does not hold, there is no rectangle.
        if (const std::optional<QRectF> found = popovers->anchorRect(anchor))
            return found;
        if (anchor.kind != PopoverAnchor::Kind::Lane)
            return std::nullopt;
        const LaneRef lane = doc->lanes.find(anchor.id);
        if (!lane)
            return std::nullopt;
        // The square of 30 by 30 is in board coordinates. It goes through global coordinates into
        // those of the frame, since the board has its own origin and zoom.
        const QRect global = frame.board()->globalRect(QRectF(lane->x, lane->y, 30, 30));
        return QRectF(QRect(frame.mapFromGlobal(global.topLeft()), global.size()));
    });

    // Saves the whole frame and an enlarged crop of the panel, then closes the popover so that the
    // next request starts from a bare frame.
    const auto shoot = [&](const QString &name, const PopoverRequest &request) {
        w.ui.openPopover(request);
        settle();
        shots.save(name, frame.grab().toImage());
        PopoverPanel *panel = popovers->panel();
        const QRect around = QRect(panel->pos(), panel->size()).adjusted(-24, -24, 24, 24);
        shots.save(name + u"-zoom"_s, frame.grab(around).toImage().scaled(around.size() * 2));
        w.ui.closePopover();
        settle();
    };

    CardRef tagged;
    // Looks for the first card with at least two tags. If there is none, tagged stays empty and
    // the card pictures are skipped.
    for (const CardRef &card : doc->cards) {
        if (card->tagIds.size() >= 2) {
            tagged = card;
            break;
        }
    }
    if (tagged)
        shoot(u"popover-card"_s, PopoverRequest::card(tagged->id));
    if (!doc->connections.isEmpty())
        shoot(u"popover-conn"_s, PopoverRequest::conn(doc->connections.at(0)->id));
    if (!doc->lanes.isEmpty())
        shoot(u"popover-lane"_s, PopoverRequest::lane(doc->lanes.at(0)->id));

    // A window too short for the card editor: the panel scrolls, and the tag picker's creation
    // form is scrolled into view when it appears.
    if (tagged) {
        frame.resize(1280, 560);
        settle();
        shoot(u"popover-card-scrolling"_s, PopoverRequest::card(tagged->id));
        // Opened again because shoot has closed it; this time it stays open while the picker is
        // used.
        w.ui.openPopover(PopoverRequest::card(tagged->id));
        settle();
        const auto *editor = qobject_cast<CardEditor *>(popovers->panel()->content());
        if (auto *picker = editor ? editor->findChild<TagPicker *>() : nullptr) {
            picker->focusSearch();
            picker->searchField()->setText(u"新しい場所"_s);
            // Qt emits textEdited only when the user types, not for setText, so the signal is sent
            // by hand to make the text count as typed.
            Q_EMIT picker->searchField()->textEdited(picker->searchField()->text());
            settle();
            shots.save(u"popover-card-scrolling-tags"_s, frame.grab().toImage());
            // Picks the last option, the one that leads to the creation form: with 3 options that
            // is index 2.
            picker->choose(int(picker->options().size()) - 1);
            settle();
            shots.save(u"popover-card-scrolling-create"_s, frame.grab().toImage());
        }
        w.ui.closePopover();
        settle();
    }
}

// The find bar with a query over the sample plot, the rest veiled; then the tag filter's
// popover with a tag chosen.
void shootFind(Shots &shots)
{
    Workspace w;
    w.store.setTheme(shots.theme());
    w.store.replaceActiveDoc(buildSamplePlot());
    AppFrame frame(w.store, w.ui, [] {});
    frame.resize(1280, 820);
    showActive(frame);
    frame.setFocus();
    frame.fitAll();
    settle();

    const DocRef doc = w.store.active()->doc;
    const CardRef first = doc->cards.isEmpty() ? CardRef() : doc->cards.at(0);
    frame.finder()->open();
    // Taking the query from the first card's title means that there is something to find even when
    // the sample's wording changes. The fixed text is only for a plot without cards.
    frame.finder()->setQuery(first ? first->title.left(2) : u"澪"_s);
    settle();
    shots.save(u"find-bar"_s, frame.grab().toImage());
    frame.finder()->close();
    settle();

    // The filter is set before its popover opens, so the popover appears with the tag already
    // chosen.
    if (!doc->tags.isEmpty())
        w.ui.setFilter(w.store.active()->key,
                       TagFilter{{doc->tags.at(0)->id}, TagFilter::Mode::Any});
    w.ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Filter));
    settle();
    shots.save(u"filter-popover"_s, frame.grab().toImage());
    w.ui.closePopover();
    settle();
}

} // namespace Kasumiba::Screenshots
