/*
 * Builds the JSON that describes the program's state to drivers. The three public functions read
 * their argument through a const reference and change nothing, while helpers in the two unnamed
 * namespaces build the nested parts. Enum values are turned into words, through the header's
 * tables or name functions. The workspace and interface answers keep the same top-level keys
 * whatever the state is, so a closed dialog or an idle search shows as an empty value under its
 * key, not as a missing key.
 */
#include "app/startup/automationstate.h"

#include "app/automation/automationargs.h"
#include "app/model/plot.h"
#include "app/platform/previewplatform.h"

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// An absent text and an empty one stay distinct: the first gives a default Json, the second a
// string without characters.
Json optionalString(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json();
}

Json selectionJson(const Selection &selection)
{
    JsonObject object;
    object.append(u"kind"_s, selection.kindName().toString());
    // The key is present even when nothing is selected, and an id still held by the selection is
    // then left out of the answer.
    object.append(u"id"_s, selection.kind == Selection::Kind::None ? Json() : Json(selection.id));
    return object;
}

Json popoverJson(const PopoverRequest &popover)
{
    JsonObject object;
    object.append(u"kind"_s, nameOfEnum(POPOVER_KINDS, popover.kind));
    // Ids go out just for the kinds that use them: a tag popover gives kind, cardId and tagId, a
    // lane popover gives kind and laneId.
    switch (popover.kind) {
    case PopoverRequest::Kind::Card:
        object.append(u"cardId"_s, popover.cardId);
        // None has no entry in POPOVER_FOCUSES, so it must be sorted out before the name lookup.
        object.append(u"focus"_s, popover.focus == PopoverRequest::Focus::None
                                      ? Json()
                                      : Json(nameOfEnum(POPOVER_FOCUSES, popover.focus)));
        break;
    case PopoverRequest::Kind::Tag:
        object.append(u"cardId"_s, popover.cardId);
        object.append(u"tagId"_s, popover.tagId);
        break;
    case PopoverRequest::Kind::Conn:
        object.append(u"connId"_s, popover.connId);
        break;
    case PopoverRequest::Kind::Lane:
        object.append(u"laneId"_s, popover.laneId);
        break;
    // Kinds without details, such as help or file, answer with their kind alone; so does a newly
    // added kind until it gets a case here.
    default:
        break;
    }
    return object;
}

Json dialogJson(const std::optional<DialogRequest> &dialog)
{
    if (!dialog)
        return {};
    JsonObject object;
    object.append(u"kind"_s, nameOfEnum(DIALOG_KINDS, dialog->kind));
    // For a quit dialog the key is left out altogether, not sent empty.
    if (dialog->kind == DialogRequest::Kind::CloseTab)
        object.append(u"tabKey"_s, dialog->tabKey);
    return object;
}

Json inlineJson(const std::optional<InlineEdit> &edit)
{
    if (!edit)
        return {};
    JsonObject object;
    object.append(u"tabKey"_s, edit->tabKey);
    object.append(u"cardId"_s, edit->cardId);
    object.append(u"field"_s, nameOfEnum(TEXT_FIELDS, edit->field));
    return object;
}

} // namespace

Json stateJson(const WorkspaceState &state)
{
    JsonArray notices;
    for (const Notice &notice : state.notices) {
        JsonObject object;
        object.append(u"id"_s, notice.id);
        object.append(u"tone"_s, noticeToneName(notice.tone).toString());
        object.append(u"text"_s, notice.text);
        notices.push_back(std::move(object));
    }
    JsonArray tabs;
    for (const TabRef &tab : state.tabs) {
        JsonObject object;
        object.append(u"key"_s, tab->key);
        object.append(u"filePath"_s, optionalString(tab->filePath));
        object.append(u"dirty"_s, isDirty(*tab));
        object.append(u"saving"_s, tab->saving);
        object.append(u"error"_s, optionalString(tab->error));
        // Past and future are answered as counts, not contents: three entries in past give 3.
        object.append(u"past"_s, qint64(tab->past.size()));
        object.append(u"future"_s, qint64(tab->future.size()));
        object.append(u"doc"_s, plotToJson(*tab->doc));
        tabs.push_back(std::move(object));
    }
    JsonObject object;
    object.append(u"restored"_s, state.restored);
    object.append(u"theme"_s, state.theme);
    object.append(u"lightStrength"_s, state.lightStrength);
    object.append(u"activeKey"_s, state.activeKey);
    object.append(u"selection"_s, selectionJson(state.selection));
    object.append(u"notices"_s, std::move(notices));
    object.append(u"tabs"_s, std::move(tabs));
    return object;
}

namespace {

Json findJson(const std::optional<FindState> &find)
{
    if (!find)
        return nullptr;
    JsonArray matches;
    for (const QString &id : find->matches)
        matches.push_back(id);
    JsonObject object;
    object.append(u"query"_s, find->query);
    object.append(u"matches"_s, std::move(matches));
    // The test asks whether there is a current match, not whether its value is nonzero, so 0 is
    // answered as 0 and null means none.
    object.append(u"current"_s, find->current ? Json(qint64(*find->current)) : Json(nullptr));
    return object;
}

Json filtersJson(const QHash<QString, TagFilter> &filters)
{
    // QHash has no fixed iteration order, so the keys are sorted to give equal filters the same
    // entry order in each answer.
    QStringList keys = filters.keys();
    keys.sort();
    JsonObject object;
    for (const QString &key : std::as_const(keys)) {
        // The const operator[] of QHash returns a value and inserts nothing; binding it to a const
        // reference keeps that value alive for this turn of the loop.
        const TagFilter &filter = filters[key];
        JsonArray tagIds;
        for (const QString &id : filter.tagIds)
            tagIds.push_back(id);
        JsonObject entry;
        entry.append(u"tagIds"_s, std::move(tagIds));
        entry.append(u"mode"_s, filter.mode == TagFilter::Mode::All ? u"all"_s : u"any"_s);
        object.append(key, std::move(entry));
    }
    return object;
}

} // namespace

Json uiJson(const UiState &state)
{
    JsonObject object;
    object.append(u"tool"_s, toolName(state.tool));
    object.append(u"spaceHeld"_s, state.spaceHeld);
    object.append(u"popover"_s, popoverJson(state.popover));
    object.append(u"dialog"_s, dialogJson(state.dialog));
    object.append(u"inline"_s, inlineJson(state.inlineEdit));
    object.append(u"find"_s, findJson(state.find));
    object.append(u"filter"_s, filtersJson(state.filters));
    return object;
}

// Reading the faults does not use them up: a pending write failure is still pending after the
// answer.
Json faultsJson(const PreviewFaults &faults)
{
    JsonObject object;
    object.append(u"failNextWrite"_s, faults.failNextWrite);
    object.append(u"nextReadDelayMs"_s, faults.nextReadDelayMs);
    return object;
}

} // namespace Kasumiba
