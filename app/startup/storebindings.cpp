/*
 * Lets automation drivers operate a WorkspaceStore by name. The readers in the first part turn
 * JSON arguments into the store's own types, and the table at the end ties each operation name to
 * a store method or to a small lambda around one. A reader that meets a bad value records a
 * failure in the shared AutomationArgs and returns an empty or fallback value, so a result means
 * nothing until the failure state has been looked at. The object readers fetch their members first
 * and call finish() last, giving back either a whole set of changes or nothing.
 */
#include "app/startup/automationtargets.h"

#include "app/model/plot.h"
#include "app/startup/automationbinding.h"
#include "app/startup/automationstate.h"
#include "app/store/workspacestore.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// An optional member naming a connection type.
std::optional<ConnectionType> typeMember(AutomationArgs &args, AutomationFields &fields,
                                         QStringView key)
{
    // An absent member and an unknown name both come back empty; the unknown one also records a
    // failure, which is what tells them apart. A failure recorded earlier is kept, so the driver
    // reads about the first mistake.
    const std::optional<QString> name = fields.string(key);
    const std::optional<ConnectionType> type = name ? connectionTypeFromName(*name) : std::nullopt;
    if (name && !type && !args.failed())
        args.fail(args.method() + u": unknown "_s + key + u" "_s + *name);
    return type;
}

// An optional member naming a card side; the empty name leaves the side to be chosen.
std::optional<std::optional<CardSide>> sideMember(AutomationArgs &args, AutomationFields &fields,
                                                  QStringView key)
{
    // The two levels of optional carry three answers. An empty outer value means the member is
    // absent (or its name was unknown, with a failure recorded), a filled outer value around an
    // empty inner one means the side was given as "", and otherwise the inner value is the named
    // side.
    const std::optional<QString> name = fields.string(key);
    if (!name)
        return std::nullopt;
    // For example {"fromSide": ""} ends here and asks for the side to be cleared, while {} ended
    // above and asks for no change. Returning std::nullopt here would make the two the same.
    if (name->isEmpty())
        return std::optional<CardSide>();
    const std::optional<CardSide> side = cardSideFromName(*name);
    if (!side) {
        if (!args.failed())
            args.fail(args.method() + u": unknown "_s + key + u" "_s + *name);
        return std::nullopt;
    }
    return side;
}

} // namespace

// The arguments of the workspace store's operations.

template<>
struct ArgReader<ConnectionType>
{
    static ConnectionType read(AutomationArgs &args, qsizetype i)
    {
        const QString name = args.string(i);
        const std::optional<ConnectionType> type = connectionTypeFromName(name);
        if (!type && !args.failed())
            args.fail(args.method() + u": unknown type "_s + name);
        // Main is just something to return: whenever the name was not recognised, a failure stands
        // in args by now.
        return type.value_or(ConnectionType::Main);
    }
};

// The specialisations have to stay above the table that binds the store's methods, since a
// template must be specialised before its first use.
template<>
struct ArgReader<NoticeTone>
{
    static NoticeTone read(AutomationArgs &args, qsizetype i)
    {
        const QString name = args.string(i);
        const std::optional<NoticeTone> tone = enumFromName(NOTICE_TONES, name);
        if (!tone && !args.failed())
            args.fail(args.method() + u": unknown tone"_s);
        return tone.value_or(NoticeTone::Info);
    }
};

// A document is read as a plot file would be, repairs included.
template<>
struct ArgReader<DocRef>
{
    static DocRef read(AutomationArgs &args, qsizetype i)
    {
        // Called for its check alone: an argument that is not an object ends the read here, before
        // normalizePlot gets to see it.
        args.object(i);
        if (args.failed())
            return {};
        const PlotResult plot = normalizePlot(args.value(i));
        if (!plot.ok()) {
            args.fail(args.method() + u": "_s + plot.errorMessage());
            return {};
        }
        // The empty reference returned on the paths above always comes with a recorded failure, so
        // args.failed() has to be checked before the document is used.
        return plot.doc;
    }
};

template<>
struct ObjectArg<CardChanges>
{
    static std::optional<CardChanges> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        // Each member is copied over as an optional, so {"x": 40} moves a card sideways and leaves
        // its other values unset in the changes. A new field of CardChanges needs a line here
        // before drivers can reach it.
        CardChanges changes;
        changes.eventNo = fields.string(u"eventNo");
        changes.title = fields.string(u"title");
        changes.body = fields.string(u"body");
        changes.color = fields.string(u"color");
        changes.tagIds = fields.strings(u"tagIds");
        changes.x = fields.number(u"x");
        changes.y = fields.number(u"y");
        changes.w = fields.number(u"w");
        changes.h = fields.nullableNumber(u"h");
        // finish() has to come after the last member is fetched, as it judges the object by what
        // has been asked for until then.
        return fields.finish() ? std::optional(changes) : std::nullopt;
    }
};

template<>
struct ObjectArg<LaneChanges>
{
    static std::optional<LaneChanges> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        // Unlike a card's height, a lane's is read as a plain number.
        LaneChanges changes;
        changes.title = fields.string(u"title");
        changes.x = fields.number(u"x");
        changes.y = fields.number(u"y");
        changes.w = fields.number(u"w");
        changes.h = fields.number(u"h");
        return fields.finish() ? std::optional(changes) : std::nullopt;
    }
};

template<>
struct ObjectArg<TagChanges>
{
    static std::optional<TagChanges> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        TagChanges changes;
        changes.name = fields.string(u"name");
        changes.color = fields.string(u"color");
        changes.category = fields.string(u"category");
        return fields.finish() ? std::optional(changes) : std::nullopt;
    }
};

template<>
struct ObjectArg<ConnectionChanges>
{
    static std::optional<ConnectionChanges> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        ConnectionChanges changes;
        // The type and side helpers share args with the fields, so a wrong name in one of them is
        // recorded there even though this function does not test for it itself.
        changes.type = typeMember(args, fields, u"type");
        changes.directed = fields.boolean(u"directed");
        changes.disabled = fields.boolean(u"disabled");
        changes.fromSide = sideMember(args, fields, u"fromSide");
        changes.toSide = sideMember(args, fields, u"toSide");
        return fields.finish() ? std::optional(changes) : std::nullopt;
    }
};

template<>
struct ObjectArg<ConnectionSides>
{
    static std::optional<ConnectionSides> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        // Here an absent side and an empty one mean the same, so value_or folds the outer optional
        // away: {} and {"fromSide": ""} both leave the side unset. The braces evaluate from left
        // to right, so with two wrong names the one in fromSide is reported.
        ConnectionSides sides{sideMember(args, fields, u"fromSide").value_or(std::nullopt),
                              sideMember(args, fields, u"toSide").value_or(std::nullopt)};
        return fields.finish() ? std::optional(sides) : std::nullopt;
    }
};

template<>
struct ObjectArg<Selection>
{
    static std::optional<Selection> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        const std::optional<Selection::Kind> kind = fields.named(u"kind", SELECTION_KINDS);
        if (!kind)
            return std::nullopt;
        QString id;
        // A selection of nothing keeps an empty id whatever the object says, while the other kinds
        // must name what they select. Taking the member without using it lets a driver send back a
        // selection exactly as it was answered.
        if (*kind == Selection::Kind::None)
            fields.take(u"id"); // may be there, as the state answer writes it
        else
            id = fields.required(u"id");
        if (!fields.finish())
            return std::nullopt;
        return Selection{*kind, id};
    }
};

template<>
struct ObjectArg<ViewState>
{
    static std::optional<ViewState> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        const std::optional<double> x = fields.number(u"x");
        const std::optional<double> y = fields.number(u"y");
        const std::optional<double> zoom = fields.number(u"zoom");
        if (!fields.finish())
            return std::nullopt;
        // A view is replaced as a whole, so no member may be missing: {"x": 10, "y": 20} fails
        // here instead of getting a made-up zoom. The test follows finish(), so a malformed object
        // is turned away before this message can apply.
        if (!x || !y || !zoom) {
            args.fail(args.method() + u": the view needs x, y and zoom"_s);
            return std::nullopt;
        }
        return ViewState{*x, *y, *zoom};
    }
};

// The store's operations as drivers call them. The store's own building blocks (set, patchTab,
// drafts, gestures) are left out on purpose.
const Bindings<WorkspaceStore> &storeBindings()
{
    using S = WorkspaceStore;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls. Where a method is bound directly, its parameter types select the
    // readers above; changing a signature in the store therefore changes what drivers must send.
    // OptionalLast gives how many arguments at the end may be left out.
    static const Bindings<WorkspaceStore> bindings = {
        method(u"getState", [](S &s) { return stateJson(*s.getState()); }),
        method(
            u"notify",
            [](S &s, NoticeTone tone, QString text, std::optional<qint64> duration) -> Outcome {
                // Refused before the store is reached. Zero passes, and a duration left out
                // becomes NOTICE_DURATION_MS below.
                if (duration && *duration < 0)
                    return AutomationAnswer::failure(u"notify: the duration may not be negative"_s);
                return done(s.notify(tone, text, duration.value_or(NOTICE_DURATION_MS)));
            },
            OptionalLast{1}),
        method(u"dismissNotice",
               [](S &s, qint64 id) {
                   // Ids beyond int name no notice.
                   if (id >= std::numeric_limits<int>::min()
                       && id <= std::numeric_limits<int>::max())
                       s.dismissNotice(int(id));
               }),
        method(u"undo", &S::undo),
        method(u"redo", &S::redo),
        method(u"setView", &S::setView),
        method(u"select", &S::select),
        method(u"setTheme", &S::setTheme),
        method(u"setLightStrength", &S::setLightStrength),
        method(u"commitPendingEdits", &S::commitPendingEdits),
        method(u"addCard", &S::addCard),
        method(u"updateCard", &S::updateCard, OptionalLast{1}),
        method(u"duplicateCard", &S::duplicateCard),
        method(u"deleteCard", &S::deleteCard),
        method(u"createTagOnCard", &S::createTagOnCard),
        method(u"attachTag", &S::attachTag),
        method(u"detachTag", &S::detachTag),
        method(u"updateTag", &S::updateTag, OptionalLast{1}),
        method(u"addLane", &S::addLane),
        method(u"updateLane", &S::updateLane, OptionalLast{1}),
        method(u"deleteLane", &S::deleteLane),
        method(u"addConnection", &S::addConnection, OptionalLast{1}),
        method(u"updateConnection", &S::updateConnection),
        method(u"reverseConnection", &S::reverseConnection),
        method(u"deleteConnection", &S::deleteConnection),
        method(u"renamePlot", &S::renamePlot),
        method(u"replaceActiveDoc", &S::replaceActiveDoc),
        method(u"newPlot", &S::newPlot),
        method(u"activate", &S::activate),
        method(u"closeTabNow", &S::closeTabNow),
        method(u"sessionText", &S::sessionText),
        // The asynchronous ones answer when they complete.
        method(u"save", &S::save, OptionalLast{2}),
        method(u"open", &S::open),
        method(u"openPath", &S::openPath),
        method(u"flushSession", &S::flushSession),
        method(u"restoreSession", &S::restoreSession),
        method(u"exportBackup", &S::exportBackup),
        method(u"importBackup", &S::importBackup),
        method(u"importBackupFrom", &S::importBackupFrom),
    };
    return bindings;
}

} // namespace Kasumiba
