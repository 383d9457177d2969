/*
 * Takes the pictures of the top bar in its different states and of the menus that open from it.
 * For the bar, a table drives one loop: each case gets a new Workspace with three plots and a
 * whole AppFrame, is brought into its state through the store or the bar, and is cut from the top
 * of the frame. The menus are built without the bar and set on a PanelShot, which draws the panel
 * look around them.
 */
#include "tools/screenshots/shots.h"

#include "app/chrome/frame/appframe.h"
#include "app/chrome/topbar/brandlogo.h"
#include "app/chrome/topbar/filemenu.h"
#include "app/chrome/topbar/lightpopover.h"
#include "app/chrome/topbar/tabitem.h"
#include "app/chrome/topbar/topbar.h"
#include "app/model/plot.h"
#include "app/platform/detached.h"
#include "app/style/painting.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

namespace {

// Three plots: a saved one, one with unsaved changes and an untitled one.
void openPlots(WorkspaceStore &store)
{
    store.renamePlot(u"第一幕・港町の朝"_s);
    // Comes after the rename, because savedDoc has to take the renamed document; otherwise the tab
    // would differ from its saved state and no longer count as saved.
    store.patchTab(store.active()->key, [](Tab &t) {
        t.filePath = u"C:\\Users\\mio\\Documents\\第一幕・港町の朝.kasumiba"_s;
        t.savedDoc = t.doc;
    });
    const DocRef second = newPlotDocument(u"第二幕・手紙の行方"_s);
    const DocRef third = newPlotDocument(QString());
    store.set(
        [&](WorkspaceState &state) {
            // The saved document given here is a different one, which makes this tab unsaved; the
            // next tab gets its own document and so starts unchanged. Both are only appended, so
            // the first tab stays the active one.
            state.tabs.append(makeTab(second, std::nullopt, newPlotDocument(u"元"_s)));
            state.tabs.append(makeTab(third, std::nullopt, third));
        },
        SessionSave::Skip);
}

// The top of the frame: the bar and the wash below it over the board.
QImage barOf(AppFrame &frame)
{
    return frame.grab(QRect(0, 0, frame.width(), TOPBAR_WASH_HEIGHT + 16)).toImage();
}

// A popover content on the panel look, as the panel draws it.
class PanelShot : public QWidget
{
public:
    PanelShot(int width, QWidget *content)
        : m_box(shadowMargins(Style::shadow(ShadowToken::Pop)).left(),
                shadowMargins(Style::shadow(ShadowToken::Pop)).top(), width, 0)
    {
        const QMarginsF room = shadowMargins(Style::shadow(ShadowToken::Pop));
        // Takes the content over as a child, which is why callers create it without a parent and
        // never delete it.
        content->setParent(this);
        content->setFixedWidth(width);
        m_box.setHeight(content->hasHeightForWidth() ? content->heightForWidth(width)
                                                     : content->sizeHint().height());
        content->setGeometry(m_box.toRect());
        // toSize() rounds to the nearest whole number, so a width of 300.4 would lose its
        // fraction; the extra pixel keeps the shadow's edge inside the picture.
        resize((m_box + room).size().toSize() + QSize(1, 1));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Style::color(ColorToken::BgApp));
        p.setRenderHint(QPainter::Antialiasing);
        paintShadow(p, m_box, R_POP, Style::shadow(ShadowToken::Pop));
        p.setPen(QPen(Style::color(ColorToken::BorderDefault), 1));
        p.setBrush(Style::color(ColorToken::BgOverlay));
        // The pen is centred on the path, so half a pixel outward puts the one-pixel border just
        // outside the content: a box 280 wide gets a path 281 wide.
        p.drawPath(roundedRect(m_box.adjusted(-0.5, -0.5, 0.5, 0.5), R_POP));
    }

private:
    QRectF m_box;
};

// Only tells the widget that the pointer came in; the real pointer stays where it is.
void hover(QWidget *widget)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(widget, &enter);
}

} // namespace

void shootTopBar(Shots &shots)
{
    const struct
    {
        const char *name;
        int width;
        const char *state;
    } cases[] = {
        {"topbar", 1440, "saved"},         {"topbar-dirty", 1440, "dirty"},
        {"topbar-saving", 1440, "saving"}, {"topbar-failed", 1440, "failed"},
        {"topbar-narrow", 700, "dirty"},   {"topbar-rename", 1440, "rename"},
    };
    for (const auto &c : cases) {
        Workspace w;
        openPlots(w.store);
        AppFrame frame(w.store, w.ui, [] {});
        w.store.setTheme(shots.theme());
        frame.resize(c.width, 600);
        showActive(frame);
        const QString state = QString::fromLatin1(c.state);
        if (state == u"dirty"_s) {
            w.store.addCard(0, 0);
        } else if (state == u"saving"_s) {
            w.store.addCard(0, 0);
            // Must come before the save, or the write would pass the gate at once and there would
            // be nothing under way to show.
            w.platform.hold();
            startDetached(w.store.save(), "the picture shows the save under way");
        } else if (state == u"failed"_s) {
            // Set by hand, since writes on the still platform succeed and would never produce an
            // error.
            w.store.patchTab(w.store.active()->key, [](Tab &t) {
                t.error = u"書き込みに失敗しました（検証用に発生させた失敗）。"_s;
            });
        } else if (state == u"rename"_s) {
            frame.topBar()->startRename(w.store.active()->key);
        }
        // Each layout passes its new size on to the one around it in turn.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        const QImage bar = barOf(frame);
        shots.save(QString::fromLatin1(c.name), bar);
        if (state == u"saved"_s) {
            // Both cuts are doubled, 560 by 70 to 1120 by 140, without smoothing, so single pixels
            // stay visible. In an image 1440 wide the right one starts at 1020.
            shots.save(u"topbar-left-zoom"_s, bar.copy(0, 0, 560, 70).scaled(1120, 140));
            shots.save(u"topbar-right-zoom"_s,
                       bar.copy(bar.width() - 420, 0, 420, 70).scaled(840, 140));
        }
        // Lets the held save finish while its store and frame still exist; for the other states
        // the queue is empty and this does nothing.
        w.platform.releaseAll();
    }
}

void shootTopBarMenus(Shots &shots)
{
    // The logo at the pictures' own size, on the window colour.
    QImage logo(BRAND_LOGO_WIDTH, BRAND_LOGO_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so it has to be filled before the logo is painted over
    // it.
    logo.fill(Style::color(ColorToken::BgApp));
    {
        QPainter p(&logo);
        paintBrandLogo(p, QRectF(logo.rect()), shots.family());
    }
    shots.save(u"brand-logo"_s, logo);

    Workspace w;
    w.store.setTheme(shots.theme());
    // The frame's own group closes the file menu, as in the program.
    AppFrame frame(w.store, w.ui, [] {});
    const PopoverRequest file = PopoverRequest::simple(PopoverRequest::Kind::File);
    auto *menu = new FileMenu(w.store, w.ui, file, frame.fileMenuExtra(), nullptr);
    // Declared after the workspace and the frame, so the menu it owns is destroyed before the
    // stores it refers to.
    PanelShot fileShot(280, menu);
    showActive(fileShot);
    // Finds the entry by its visible label, so this text has to match the one in the menu.
    hover(menu->menu()->item(u"保存"_s));
    shots.save(u"file-menu"_s, fileShot.grab().toImage());

    const PopoverRequest light = PopoverRequest::simple(PopoverRequest::Kind::Light);
    auto *popover = new LightPopover(w.store, w.ui, light, nullptr);
    PanelShot lightShot(260, popover);
    showActive(lightShot);
    shots.save(u"light-popover"_s, lightShot.grab().toImage());
    shots.save(u"light-popover-zoom"_s, lightShot.grab().toImage().scaled(lightShot.size() * 2));
}

} // namespace Kasumiba::Screenshots
