/*
 * Photographs the frame's navigation controls at two window widths, and the shortcut list by
 * itself. SampleFrame brings a frame into the same starting state for both widths, and the
 * close-ups are cut from the frame's own rendering, so a control appears with what lies behind it.
 * The shortcut list has no frame around it: its panel is painted by hand and the list is drawn on
 * top. The three blocks have a workspace each, so nothing set in one reaches the next.
 */
#include "tools/screenshots/shots.h"

#include "app/board/canvas/viewport.h"
#include "app/board/minimap/minimap.h"
#include "app/chrome/frame/appframe.h"
#include "app/chrome/frame/shortcutlist.h"
#include "app/chrome/toolbar/toolbar.h"
#include "app/chrome/toolbar/zoombar.h"
#include "app/model/sample.h"
#include "app/style/painting.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

namespace {

// The part of the window around a widget, with room for its shadow.
QImage around(QWidget &window, const QWidget *widget, int room)
{
    // The window must be an ancestor of the widget for this mapping to work.
    const QRect r(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    return window.grab(r.adjusted(-room, -room, room, room)).toImage();
}

void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

// Undoes hover. The pictures that follow come from the same frame and would otherwise still show
// the two buttons lit.
void unhover(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// A frame with the sample plot fitted into view, the arrow tool chosen and Space held.
struct SampleFrame
{
    // The order counts: the plot has to be in the store, and the frame sized and shown, before
    // fitAll can fit one into the other.
    SampleFrame(const Shots &shots, int width)
        : frame(w.store, w.ui, [] {})
    {
        w.store.setTheme(shots.theme());
        w.store.replaceActiveDoc(buildSamplePlot());
        frame.resize(width, 900);
        showActive(frame);
        frame.fitAll();
        w.ui.setTool(Tool::Arrow);
        w.ui.setSpaceHeld(true);
        QApplication::processEvents();
    }

    // Declared before the frame, which is built from its store and ui. Members are destroyed in
    // reverse order, so the workspace also outlasts the frame.
    Workspace w;
    AppFrame frame;
};

} // namespace

void shootNavigation(Shots &shots)
{
    {
        SampleFrame f(shots, 1440);
        shots.save(u"frame-sample"_s, f.frame.grab().toImage());
        Toolbar *toolbar = f.frame.toolbar();
        shots.save(u"toolbar"_s, around(f.frame, toolbar, 24));
        // Under the pointer: an add button, and the zoom bar's value.
        hover(toolbar->addLaneButton());
        hover(f.frame.zoomBar()->zoomValueButton());
        shots.save(u"toolbar-hover"_s, around(f.frame, toolbar, 24));
        shots.save(u"zoombar-hover"_s, around(f.frame, f.frame.zoomBar(), 24));
        unhover(toolbar->addLaneButton());
        unhover(f.frame.zoomBar()->zoomValueButton());
        // Found by its object name, so a change of that name has to be made here as well.
        shots.save(u"nav-cluster"_s,
                   around(f.frame, f.frame.findChild<QWidget *>(u"nav-cluster"_s), 24));
        const QImage map = around(f.frame, f.frame.minimap(), 0);
        shots.save(u"minimap-closeup"_s, map.scaled(map.size() * 3));
    }
    {
        SampleFrame f(shots, 700);
        shots.save(u"frame-sample-narrow"_s, f.frame.grab().toImage());
        shots.save(u"toolbar-narrow"_s, around(f.frame, f.frame.toolbar(), 14));
    }
    {
        // The list as the popover panel carries it, on the panel's own look.
        Workspace w;
        w.store.setTheme(shots.theme());
        QWidget panel;
        panel.setAttribute(Qt::WA_NoSystemBackground);
        ShortcutList list(w.store, w.ui, PopoverRequest::simple(PopoverRequest::Kind::Help),
                          &panel);
        const QMarginsF room = shadowMargins(Style::shadow(ShadowToken::Pop));
        // The border takes one pixel on each side. If the list needs 400 pixels of height at
        // PANEL_WIDTH - 2, the box is 402 high and the list starts one pixel inside it.
        const QSize size(ShortcutList::PANEL_WIDTH,
                         list.heightForWidth(ShortcutList::PANEL_WIDTH - 2) + 2);
        const QRect box(QPoint(int(room.left()), int(room.top())), size);
        list.setGeometry(box.adjusted(1, 1, -1, -1));
        panel.resize((QRectF(box) + room).size().toSize());
        panel.show();
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Style::color(ColorToken::BgApp));
        {
            // The inner block ends this painter before list.render paints on the same image, which
            // can have only one active painter at a time.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            paintShadow(p, QRectF(box), R_POP, Style::shadow(ShadowToken::Pop));
            p.fillPath(roundedRect(QRectF(box), R_POP), Style::color(ColorToken::BgOverlay));
            p.setPen(QPen(Style::color(ColorToken::BorderDefault), 1));
            // A line one pixel wide is centred on its path. Moving the path in by half a pixel
            // makes the line cover whole pixels instead of blurring over two.
            p.drawPath(roundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), R_POP - 0.5));
        }
        // Without the flag for the window background, the list does not fill over the panel
        // painted above.
        list.render(&image, box.topLeft() + QPoint(1, 1), QRegion(), QWidget::DrawChildren);
        shots.save(u"shortcut-list"_s, image);
    }
}

} // namespace Kasumiba::Screenshots
