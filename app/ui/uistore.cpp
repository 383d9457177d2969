/*
 * Keeps the interface state as an immutable snapshot that is swapped whole, never edited in place.
 * The setters funnel into set(), which copies the snapshot, applies the change, publishes the copy
 * and then notifies. The tool name lookups over TOOL_TABLE and the PopoverRequest builders, which
 * leave the fields their kind does not use at their defaults, stand apart from the store.
 */
#include "app/ui/uistore.h"

#include "app/ui/tooltable.h"

using namespace Qt::StringLiterals;

namespace Kasumiba {

QString toolName(Tool tool)
{
    return toolInfo(tool).name.toString();
}

std::optional<Tool> toolFromName(QStringView name)
{
    // The comparison is exact and case-sensitive: "hand" gives Tool::Hand, "Hand" gives nothing.
    for (const ToolInfo &info : TOOL_TABLE) {
        if (info.name == name)
            return info.tool;
    }
    return std::nullopt;
}

PopoverRequest PopoverRequest::card(const QString &cardId, Focus focus)
{
    PopoverRequest r;
    r.kind = Kind::Card;
    r.cardId = cardId;
    r.focus = focus;
    return r;
}

PopoverRequest PopoverRequest::tag(const QString &cardId, const QString &tagId)
{
    PopoverRequest r;
    r.kind = Kind::Tag;
    r.cardId = cardId;
    r.tagId = tagId;
    return r;
}

PopoverRequest PopoverRequest::conn(const QString &connId)
{
    PopoverRequest r;
    r.kind = Kind::Conn;
    r.connId = connId;
    return r;
}

PopoverRequest PopoverRequest::lane(const QString &laneId)
{
    PopoverRequest r;
    r.kind = Kind::Lane;
    r.laneId = laneId;
    return r;
}

PopoverRequest PopoverRequest::simple(Kind kind)
{
    PopoverRequest r;
    r.kind = kind;
    return r;
}

UiStore::UiStore()
    : m_state(std::make_shared<const UiState>())
{}

Subscription UiStore::subscribe(std::function<void()> listener)
{
    return m_listeners.add(std::move(listener));
}

void UiStore::set(const Change &change)
{
    UiState next = *m_state;
    change(next);
    // Replaced before notifying, so listeners read the new state. A UiStateRef taken earlier keeps
    // the old snapshot alive, but a plain reference from get() may dangle after this line.
    m_state = std::make_shared<const UiState>(std::move(next));
    m_listeners.notify();
}

void UiStore::setTool(Tool tool)
{
    set([&](UiState &s) { s.tool = tool; });
}

void UiStore::setSpaceHeld(bool held)
{
    set([&](UiState &s) { s.spaceHeld = held; });
}

void UiStore::openPopover(const PopoverRequest &request)
{
    set([&](UiState &s) { s.popover = request; });
}

void UiStore::closePopover()
{
    if (!m_state->popover.isOpen())
        return;
    set([](UiState &s) { s.popover = PopoverRequest(); });
}

void UiStore::togglePopover(const PopoverRequest &request,
                            const std::function<bool(const PopoverRequest &)> &isCurrent)
{
    // isCurrent is asked only about an open popover. When it declines, request replaces the open
    // one in a single notification, with no closed state in between.
    if (m_state->popover.isOpen() && isCurrent(m_state->popover))
        closePopover();
    else
        openPopover(request);
}

void UiStore::openDialog(const DialogRequest &dialog)
{
    set([&](UiState &s) { s.dialog = dialog; });
}

void UiStore::closeDialog()
{
    set([](UiState &s) { s.dialog.reset(); });
}

void UiStore::setInlineEdit(const std::optional<InlineEdit> &edit)
{
    set([&](UiState &s) { s.inlineEdit = edit; });
}

void UiStore::setFind(const std::optional<FindState> &find)
{
    if (find == m_state->find)
        return;
    set([&](UiState &s) { s.find = find; });
}

void UiStore::setFilter(const QString &tabKey, const TagFilter &filter)
{
    // A tab without an entry reads as the default filter, so clearing it again stops here.
    if (m_state->filterOf(tabKey) == filter)
        return;
    set([&](UiState &s) {
        // No tags with Mode::Any removes the entry; no tags with Mode::All is still stored.
        if (filter != TagFilter())
            s.filters.insert(tabKey, filter);
        else
            s.filters.remove(tabKey);
    });
}

} // namespace Kasumiba
