/*
 * Builds the menu entries with which failed saves and broken files can be tried out in the
 * preview, each action closing the popover, changing the preview platform and then telling the
 * user.
 */
#include "app/chrome/preview/previewchecks.h"

#include "app/platform/previewplatform.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistore.h"

namespace Kasumiba {

using namespace Qt::StringLiterals;

QList<MenuEntry> previewCheckEntries(WorkspaceStore &store, UiStore &ui, PreviewPlatform &preview)
{
    // The actions run long after this function has returned, so they capture copies of these
    // pointers; the stores and the platform must outlive the entries.
    WorkspaceStore *s = &store;
    UiStore *u = &ui;
    PreviewPlatform *p = &preview;
    return {
        MenuEntry::separator(),
        MenuEntry::groupLabel(u"プレビュー検証用"_s),
        MenuEntry::item(u"次の保存を失敗させる"_s, {},
                        [s, u, p] {
                            u->closePopover();
                            p->faults().failNextWrite = true;
                            s->notify(NoticeTone::Info, u"次の保存は失敗します（検証用）"_s);
                        }),
        MenuEntry::item(u"壊れたファイルを用意する"_s, {},
                        [s, u, p] {
                            u->closePopover();
                            p->putFile(PREVIEW_FOLDER.toString() + BROKEN_FILE_NAME,
                                       BROKEN_FILE_TEXT.toString());
                            // The notice spells the file name out instead of using
                            // BROKEN_FILE_NAME, so the two must be changed together.
                            s->notify(
                                NoticeTone::Info,
                                u"「壊れたファイル.kasumiba」を用意しました。「開く」で試せます"_s);
                        }),
    };
}

} // namespace Kasumiba
