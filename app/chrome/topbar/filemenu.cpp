/*
 * Builds the content of a popover menu whose entries act on the workspace store and the UI store.
 * The constructor adds each entry with a closure, and the widget keeps nothing but the menu. All
 * closures except the one for the shortcut list are wrapped so that the popover closes before the
 * action runs. Picture exports hand the store a drawing function rather than finished bytes. A
 * last group of entries comes from the caller or from the top bar of the parent's window.
 */
#include "app/chrome/topbar/filemenu.h"

#include "app/chrome/topbar/topbar.h"
#include "app/platform/detached.h"
#include "app/render/plotpicture.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"

#include <QVBoxLayout>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

// The group is read once, while the menu is being built, so the bar must already be in the window
// by then. A null parent or a window without a bar gives an empty list, and the menu then ends at
// the shortcut list.
QList<MenuEntry> extraGroupOf(const QWidget *parent)
{
    const QWidget *window = parent ? parent->window() : nullptr;
    const TopBar *bar = window ? window->findChild<TopBar *>() : nullptr;
    return bar ? bar->fileMenuExtra() : QList<MenuEntry>{};
}

} // namespace

FileMenu::FileMenu(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                   QWidget *parent)
    : FileMenu(store, ui, request, extraGroupOf(parent), parent)
{}

FileMenu::FileMenu(WorkspaceStore &store, UiStore &ui, const PopoverRequest &,
                   const QList<MenuEntry> &extraGroup, QWidget *parent)
    : QWidget(parent)
    , m_menu(new Menu(this))
{
    setObjectName(u"file-menu-content"_s);
    setAccessibleName(FILE_MENU_NAME.toString());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_menu);

    // The actions hold the stores, never this menu: closing the popover may delete it.
    const auto closing = [&ui](std::function<void()> action) {
        // The reference is to the UiStore itself, not to a local of the constructor, so it stays
        // usable at a later click as long as that store lives.
        return [&ui, action = std::move(action)] {
            ui.closePopover();
            action();
        };
    };
    WorkspaceStore *s = &store;
    m_menu->addItem(u"新しいプロット"_s, u"Ctrl+T"_s, closing([s] { s->newPlot(); }));
    m_menu->addItem(u"開く…"_s, u"Ctrl+O"_s, closing([s] {
                        startDetached(s->open(), "the store shows a failure to open");
                    }));
    m_menu->addSeparator();
    m_menu->addItem(u"保存"_s, u"Ctrl+S"_s, closing([s] {
                        startDetached(s->save(), "the store shows how the save went");
                    }));
    m_menu->addItem(u"名前を付けて保存…"_s, u"Ctrl+Shift+S"_s, closing([s] {
                        startDetached(s->save({}, true), "the store shows how the save went");
                    }));
    m_menu->addSeparator();
    m_menu->addItem(u"バックアップを書き出す…"_s, {}, closing([s] {
                        startDetached(s->exportBackup(), "the store shows how the export went");
                    }));
    m_menu->addItem(u"バックアップを読み込む…"_s, {}, closing([s] {
                        startDetached(s->importBackup(), "the store shows how the import went");
                    }));
    m_menu->addSeparator();
    m_menu->addGroupLabel(EXPORT_GROUP.toString());
    // The picture is drawn on the store's background thread, in the colour family of the
    // moment of the click.
    const auto picture = [s](FileKind kind, PictureFormat format) {
        return [s, kind, format] {
            // Read here, at the click, because the drawing function runs later and a change of
            // family in between would otherwise reach the exported picture.
            const Family family = Style::instance().family();
            QCoro::Task<bool> exported = s->exportFile(
                kind, [family, format](const PlotDocument &doc) -> Result<QByteArray> {
                    // PlotPicture takes a shared pointer, so the borrowed doc is copied and the
                    // drawing does not depend on the caller's reference.
                    const PlotPicture drawn(std::make_shared<const PlotDocument>(doc));
                    PictureBytes made = writePicture(drawn, format, family);
                    if (!made.ok())
                        return Result<QByteArray>::failure(made.error);
                    return Result<QByteArray>::success(std::move(made.bytes));
                });
            startDetached(std::move(exported), "the store shows how the export went");
        };
    };
    // Kind and format travel separately, the first to the store and the second to writePicture, so
    // each pair must name the same type.
    m_menu->addItem(EXPORT_PNG.toString(), {}, closing(picture(FileKind::Png, PictureFormat::Png)));
    m_menu->addItem(EXPORT_SVG.toString(), {}, closing(picture(FileKind::Svg, PictureFormat::Svg)));
    m_menu->addItem(EXPORT_PDF.toString(), {}, closing(picture(FileKind::Pdf, PictureFormat::Pdf)));
    m_menu->addItem(u"JSON Canvas として書き出す…"_s, {}, closing([s] {
                        startDetached(s->exportCanvasFile(), "the store shows how the export went");
                    }));
    m_menu->addSeparator();
    m_menu->addItem(u"JSON Canvas を読み込む…"_s, {}, closing([s] {
                        startDetached(s->importCanvasFile(), "the store shows how the import went");
                    }));
    m_menu->addSeparator();
    m_menu->addItem(CHECK_PLOT_TEXT.toString(), u"K"_s,
                    closing([&ui] { ui.openPanel(BoardPanel::checks()); }));
    m_menu->addSeparator();
    // The shortcut list takes the menu's place.
    m_menu->addItem(SHORTCUT_LIST_NAME.toString(), u"?"_s,
                    [&ui] { ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help)); });
    // The separator belongs to the group: without entries neither is added, and the menu does not
    // end in a stray line.
    if (!extraGroup.isEmpty()) {
        m_menu->addSeparator();
        m_menu->addEntries(extraGroup);
    }
}

} // namespace Kasumiba
