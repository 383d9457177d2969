#pragma once

#include "app/chrome/popover/menu.h"

namespace Kasumiba {

class PreviewPlatform;
class UiStore;
class WorkspaceStore;

inline constexpr QStringView BROKEN_FILE_NAME = u"壊れたファイル.kasumiba";
// The beginning of a plot file, cut off inside its first card.
inline constexpr QStringView BROKEN_FILE_TEXT
    = u"{\"format\":\"kasumiba-plot\",\"cards\":[{\"id\":";

// The preview's check entries of the file menu: a separator, their group label, and the items
// that make the next save fail and that put a broken plot file into the preview folder.
QList<MenuEntry> previewCheckEntries(WorkspaceStore &store, UiStore &ui, PreviewPlatform &preview);

} // namespace Kasumiba
