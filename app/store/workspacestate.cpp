/*
 * Turns selection kinds and notice tones into names, makes tabs and finds them by key. Each lookup
 * ends in the linear scan of indexOfTab.
 */
#include "app/store/workspacestate.h"

#include "app/model/plot.h"

namespace Kasumiba {

QStringView Selection::kindName() const
{
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Card:
        return u"card";
    case Kind::Conn:
        return u"conn";
    case Kind::Lane:
        return u"lane";
    }
    // Kind::None breaks out to here; with no default label, compilers can warn about a new kind
    // left out above.
    return u"none";
}

QStringView noticeToneName(NoticeTone tone)
{
    switch (tone) {
    case NoticeTone::Success:
        return u"success";
    case NoticeTone::Danger:
        return u"danger";
    case NoticeTone::Info:
        break;
    }
    return u"info";
}

TabRef makeTab(DocRef doc, std::optional<QString> filePath, DocRef savedDoc)
{
    auto tab = std::make_shared<Tab>();
    tab->key = makeId(u"tab");
    tab->doc = std::move(doc);
    tab->filePath = std::move(filePath);
    // Passing one DocRef as both doc and savedDoc gives a clean tab; an equal copy would count as
    // changed.
    tab->savedDoc = std::move(savedDoc);
    return tab;
}

TabRef WorkspaceState::active() const
{
    const TabRef tab = findTab(activeKey);
    // Null only when tabs is empty.
    return tab ? tab : (tabs.isEmpty() ? TabRef() : tabs.front());
}

TabRef WorkspaceState::findTab(QStringView key) const
{
    const qsizetype i = indexOfTab(key);
    return i < 0 ? TabRef() : tabs.at(i);
}

qsizetype WorkspaceState::indexOfTab(QStringView key) const
{
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i)->key == key)
            return i;
    }
    return -1;
}

} // namespace Kasumiba
