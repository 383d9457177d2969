/*
 * Turns automation calls with JSON arguments into operations of the interface store and serves its
 * state as JSON. The object readers follow one path: members are taken by name through an
 * AutomationFields, and finish() then decides whether the value or none is returned. Failures are
 * recorded on the shared AutomationArgs, while a none tells the calling reader that there is no
 * value. The reader of UiChanges builds on the popover, dialog and inline edit readers, and the
 * operation set applies its result in a single change of the store.
 */
#include "app/startup/automationtargets.h"

#include "app/platform/automation.h"
#include "app/startup/automationbinding.h"
#include "app/startup/automationstate.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistore.h"

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// A second failure is not raised over an earlier one: if the arguments have already failed, that
// failure stands and nothing is said of an unknown tool.
std::optional<Tool> toolNamed(AutomationArgs &args, const QString &name)
{
    const std::optional<Tool> tool = toolFromName(name);
    if (!tool && !args.failed())
        args.fail(args.method() + u": unknown tool "_s + name);
    return tool;
}

// Null or an object; an inner none for null.
template<typename T>
std::optional<std::optional<T>> nullable(AutomationArgs &args, const Json &value)
{
    // The result is a filled outer optional around an empty inner one. A none on the outside is
    // kept for failure, so the two cannot be confused.
    if (value.isNull())
        return std::optional<T>();
    if (!value.isObject()) {
        args.fail(args.method() + u": expected an object or null"_s);
        return std::nullopt;
    }
    const std::optional<T> read = ObjectArg<T>::read(args, value.toObject());
    if (!read)
        return std::nullopt;
    return std::optional<T>(*read);
}

// Several fields of the interface state at once, as one change.
struct UiChanges
{
    // A member that is none leaves its part of the state alone.
    std::optional<Tool> tool;
    std::optional<bool> spaceHeld;
    std::optional<PopoverRequest> popover;
    // Two levels tell three cases apart: an absent dialog is none and changes nothing, null is a
    // filled outer with an empty inner and clears the dialog, and an object sets it. The inline
    // edit works alike.
    std::optional<std::optional<DialogRequest>> dialog;
    std::optional<std::optional<InlineEdit>> inlineEdit;
};

} // namespace

// The arguments of the interface store's operations.

template<>
struct ArgReader<Tool>
{
    static Tool read(AutomationArgs &args, qsizetype i)
    {
        // Select fills the return value for an unknown name; the failure recorded on args is what
        // tells it from a real request for Select.
        return toolNamed(args, args.string(i)).value_or(Tool::Select);
    }
};

template<>
struct ObjectArg<PopoverRequest>
{
    static std::optional<PopoverRequest> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        // The kind comes first, since it decides which identifiers the rest of the object must
        // hold.
        const std::optional<PopoverRequest::Kind> kind = fields.named(u"kind", POPOVER_KINDS);
        if (!kind)
            return std::nullopt;
        PopoverRequest request;
        request.kind = *kind;
        switch (*kind) {
        case PopoverRequest::Kind::Card:
            request.cardId = fields.required(u"cardId");
            // Null counts as absent and keeps the request's default focus, so named() is called
            // only when there is a value to look up.
            if (object.contains(u"focus") && !object.find(u"focus")->isNull())
                request.focus
                    = fields.named(u"focus", POPOVER_FOCUSES).value_or(PopoverRequest::Focus::None);
            else
                fields.take(u"focus");
            break;
        case PopoverRequest::Kind::Tag:
            request.cardId = fields.required(u"cardId");
            request.tagId = fields.required(u"tagId");
            break;
        case PopoverRequest::Kind::Conn:
            request.connId = fields.required(u"connId");
            break;
        case PopoverRequest::Kind::Lane:
            request.laneId = fields.required(u"laneId");
            break;
        default:
            break;
        }
        return fields.finish() ? std::optional(request) : std::nullopt;
    }
};

template<>
struct ObjectArg<DialogRequest>
{
    static std::optional<DialogRequest> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        const std::optional<DialogRequest::Kind> kind = fields.named(u"kind", DIALOG_KINDS);
        if (!kind)
            return std::nullopt;
        DialogRequest dialog;
        dialog.kind = *kind;
        if (*kind == DialogRequest::Kind::CloseTab)
            dialog.tabKey = fields.required(u"tabKey");
        return fields.finish() ? std::optional(dialog) : std::nullopt;
    }
};

template<>
struct ObjectArg<InlineEdit>
{
    static std::optional<InlineEdit> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        InlineEdit edit;
        edit.tabKey = fields.required(u"tabKey");
        edit.cardId = fields.required(u"cardId");
        edit.field = fields.named(u"field", TEXT_FIELDS).value_or(CardTextField::Title);
        return fields.finish() ? std::optional(edit) : std::nullopt;
    }
};

// {"kind": "route", "tabKey": "t1", "startId": "c1"} or {"kind": "checks"}.
template<>
struct ObjectArg<BoardPanel>
{
    static std::optional<BoardPanel> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        const std::optional<QString> kind = fields.string(u"kind");
        BoardPanel panel;
        // An empty optional equals no string, so a missing kind ends in the last branch just as an
        // unknown one does.
        if (kind == u"route"_s) {
            // Read in a statement of its own because C++ leaves the order in which call arguments
            // are evaluated unspecified; the tab key is thus read before the start.
            const QString tabKey = fields.required(u"tabKey");
            panel = BoardPanel::route(tabKey, fields.required(u"startId"));
        } else if (kind == u"checks"_s) {
            panel = BoardPanel::checks();
        } else {
            args.fail(args.method() + u": unknown panel kind"_s);
            return std::nullopt;
        }
        return fields.finish() ? std::optional(panel) : std::nullopt;
    }
};

// {"tool": "hand", "spaceHeld": true, "popover": {…}, "dialog": null, "inline": null}, each
// member optional.
template<>
struct ObjectArg<UiChanges>
{
    static std::optional<UiChanges> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        UiChanges changes;
        if (const std::optional<QString> name = fields.string(u"tool"))
            changes.tool = toolNamed(args, *name);
        changes.spaceHeld = fields.boolean(u"spaceHeld");
        if (const Json *value = fields.take(u"popover")) {
            // The popover member has a single optional level and cannot express clearing, so null
            // is refused here although dialog and inline accept it.
            if (value->isObject())
                changes.popover = ObjectArg<PopoverRequest>::read(args, value->toObject());
            else
                args.fail(args.method() + u": member popover must be an object"_s);
        }
        if (const Json *value = fields.take(u"dialog"))
            changes.dialog = nullable<DialogRequest>(args, *value);
        if (const Json *value = fields.take(u"inline"))
            changes.inlineEdit = nullable<InlineEdit>(args, *value);
        return fields.finish() ? std::optional(changes) : std::nullopt;
    }
};

const Bindings<UiStore> &uiBindings()
{
    using U = UiStore;
    static const Bindings<UiStore> bindings = {
        method(u"get",
               [](U &ui) {
                   // The workspace comes from the test handle, which may be absent or hold no
                   // store; the interface is then described with an empty workspace reference.
                   const std::optional<TestHandle> &handle = Automation::instance().testHandle();
                   const StateRef workspace
                       = handle && handle->store ? handle->store->getState() : StateRef();
                   return uiJson(ui.get(), workspace.get());
               }),
        method(u"setTool", &U::setTool),
        method(u"setSpaceHeld", &U::setSpaceHeld),
        method(u"openPopover", &U::openPopover),
        method(u"closePopover", &U::closePopover),
        method(u"openDialog", &U::openDialog),
        method(u"closeDialog", &U::closeDialog),
        method(u"setInlineEdit", &U::setInlineEdit),
        method(u"openPanel", &U::openPanel),
        method(u"closePanel", &U::closePanel),
        method(u"set",
               [](U &ui, const UiChanges &changes) {
                   // The given members go into one call, so that they make one change of the state
                   // rather than up to five. For {"tool": "hand", "dialog": null} the tool is set,
                   // the dialog is cleared and the other three stay.
                   ui.set([&](UiState &state) {
                       if (changes.tool)
                           state.tool = *changes.tool;
                       if (changes.spaceHeld)
                           state.spaceHeld = *changes.spaceHeld;
                       if (changes.popover)
                           state.popover = *changes.popover;
                       if (changes.dialog)
                           state.dialog = *changes.dialog;
                       if (changes.inlineEdit)
                           state.inlineEdit = *changes.inlineEdit;
                   });
               }),
    };
    return bindings;
}

} // namespace Kasumiba
