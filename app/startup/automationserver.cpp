#include "app/startup/automationserver.h"

#include "app/board/uistore.h"
#include "app/model/plot.h"
#include "app/platform/automation.h"
#include "app/platform/previewplatform.h"
#include "app/store/workspacestore.h"
#include "app/style/labels.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// What a method comes to before it is awaited: an answer at once, or a result later.
using Outcome = std::variant<AutomationAnswer, QCoro::Task<Json>>;

template<typename Target>
struct Method
{
    QStringView name;
    Outcome (*run)(Target &, AutomationArgs &);
};

Outcome done(Json result = {})
{
    return AutomationAnswer::success(std::move(result));
}

Outcome refused(const AutomationArgs &args)
{
    return AutomationAnswer::failure(args.error());
}

QCoro::Task<Json> later(QCoro::Task<bool> task)
{
    co_return Json(co_await task);
}

QCoro::Task<Json> later(QCoro::Task<void> task)
{
    co_await task;
    co_return Json();
}

Json optionalString(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json();
}

// Reads the members of one object argument; a member of the wrong type, or one that nothing
// read, is an error of the call.
class Fields
{
public:
    Fields(AutomationArgs &args, const JsonObject &object)
        : m_args(args)
        , m_object(object)
    {}

    const Json *take(QStringView key)
    {
        m_read.insert(key.toString());
        return m_object.find(key);
    }
    std::optional<QString> string(QStringView key)
    {
        const Json *value = take(key);
        if (!value)
            return std::nullopt;
        if (value->isString())
            return value->toString();
        wrong(key, u"a string");
        return std::nullopt;
    }
    std::optional<double> number(QStringView key)
    {
        const Json *value = take(key);
        if (!value)
            return std::nullopt;
        if (value->isFiniteNumber())
            return value->toNumber();
        wrong(key, u"a finite number");
        return std::nullopt;
    }
    std::optional<bool> boolean(QStringView key)
    {
        const Json *value = take(key);
        if (!value)
            return std::nullopt;
        if (value->isBool())
            return value->toBool();
        wrong(key, u"a boolean");
        return std::nullopt;
    }
    // Present and null gives an inner none.
    std::optional<std::optional<double>> nullableNumber(QStringView key)
    {
        const Json *value = m_object.find(key);
        if (value && value->isNull()) {
            take(key);
            return std::optional<double>();
        }
        const std::optional<double> n = number(key);
        if (!n)
            return std::nullopt;
        return std::optional<double>(*n);
    }
    std::optional<QList<QString>> strings(QStringView key)
    {
        const Json *value = take(key);
        if (!value)
            return std::nullopt;
        QList<QString> list;
        if (value->isArray()) {
            for (const Json &item : value->toArray()) {
                if (!item.isString())
                    break;
                list.append(item.toString());
            }
            if (list.size() == qsizetype(value->toArray().size()))
                return list;
        }
        wrong(key, u"an array of strings");
        return std::nullopt;
    }
    QString required(QStringView key)
    {
        if (!m_object.contains(key))
            m_args.fail(m_args.method() + u": member "_s + key + u" is missing"_s);
        return string(key).value_or(QString());
    }
    // False when the call has failed, also for a member that nothing read.
    bool finish()
    {
        for (const JsonMember &member : m_object.members()) {
            if (!m_read.contains(member.first))
                m_args.fail(m_args.method() + u": unknown member "_s + member.first);
        }
        return !m_args.failed();
    }

private:
    void wrong(QStringView key, QStringView type)
    {
        m_args.fail(m_args.method() + u": member "_s + key + u" must be "_s + type);
    }

    AutomationArgs &m_args;
    const JsonObject &m_object;
    QSet<QString> m_read;
};

template<typename Enum, size_t N>
std::optional<Enum> enumFromName(const std::pair<QStringView, Enum> (&names)[N], QStringView name)
{
    for (const auto &[text, value] : names) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

template<typename Enum, size_t N>
QString nameOfEnum(const std::pair<QStringView, Enum> (&names)[N], Enum value)
{
    for (const auto &[text, entry] : names) {
        if (entry == value)
            return text.toString();
    }
    return {};
}

const std::pair<QStringView, Selection::Kind> SELECTION_KINDS[] = {
    {u"none", Selection::Kind::None},
    {u"card", Selection::Kind::Card},
    {u"conn", Selection::Kind::Conn},
    {u"lane", Selection::Kind::Lane},
};
const std::pair<QStringView, NoticeTone> NOTICE_TONES[] = {
    {u"success", NoticeTone::Success},
    {u"danger", NoticeTone::Danger},
    {u"info", NoticeTone::Info},
};
const std::pair<QStringView, PopoverRequest::Kind> POPOVER_KINDS[] = {
    {u"none", PopoverRequest::Kind::None}, {u"card", PopoverRequest::Kind::Card},
    {u"tag", PopoverRequest::Kind::Tag},   {u"conn", PopoverRequest::Kind::Conn},
    {u"lane", PopoverRequest::Kind::Lane}, {u"help", PopoverRequest::Kind::Help},
    {u"file", PopoverRequest::Kind::File}, {u"light", PopoverRequest::Kind::Light},
};
const std::pair<QStringView, PopoverRequest::Focus> POPOVER_FOCUSES[] = {
    {u"title", PopoverRequest::Focus::Title},
    {u"tags", PopoverRequest::Focus::Tags},
};
const std::pair<QStringView, DialogRequest::Kind> DIALOG_KINDS[] = {
    {u"closeTab", DialogRequest::Kind::CloseTab},
    {u"quit", DialogRequest::Kind::Quit},
};
const std::pair<QStringView, CardTextField> TEXT_FIELDS[] = {
    {u"title", CardTextField::Title},
    {u"body", CardTextField::Body},
};

// A name member that must be one of a table's names.
template<typename Enum, size_t N>
std::optional<Enum> namedMember(Fields &fields, AutomationArgs &args, QStringView key,
                                const std::pair<QStringView, Enum> (&names)[N])
{
    const QString name = fields.required(key);
    if (args.failed())
        return std::nullopt;
    const std::optional<Enum> value = enumFromName(names, name);
    if (!value)
        args.fail(args.method() + u": unknown "_s + key + u" "_s + name);
    return value;
}

// An optional member naming a connection type.
std::optional<ConnectionType> typeMember(Fields &fields, AutomationArgs &args, QStringView key)
{
    const std::optional<QString> name = fields.string(key);
    const std::optional<ConnectionType> type = name ? connectionTypeFromName(*name) : std::nullopt;
    if (name && !type)
        args.fail(args.method() + u": unknown "_s + key + u" "_s + *name);
    return type;
}

// An optional member naming a card side; the empty name leaves the side to be chosen.
std::optional<std::optional<CardSide>> sideMember(Fields &fields, AutomationArgs &args,
                                                  QStringView key)
{
    const std::optional<QString> name = fields.string(key);
    if (!name)
        return std::nullopt;
    if (name->isEmpty())
        return std::optional<CardSide>();
    const std::optional<CardSide> side = cardSideFromName(*name);
    if (!side) {
        args.fail(args.method() + u": unknown "_s + key + u" "_s + *name);
        return std::nullopt;
    }
    return side;
}

// The JSON forms of the states.

Json selectionJson(const Selection &selection)
{
    JsonObject object;
    object.append(u"kind"_s, selection.kindName().toString());
    object.append(u"id"_s, selection.kind == Selection::Kind::None ? Json() : Json(selection.id));
    return object;
}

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

Json popoverJson(const PopoverRequest &popover)
{
    JsonObject object;
    object.append(u"kind"_s, nameOfEnum(POPOVER_KINDS, popover.kind));
    switch (popover.kind) {
    case PopoverRequest::Kind::Card:
        object.append(u"cardId"_s, popover.cardId);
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

Json uiJson(const UiState &state)
{
    JsonObject object;
    object.append(u"tool"_s, toolName(state.tool));
    object.append(u"spaceHeld"_s, state.spaceHeld);
    object.append(u"popover"_s, popoverJson(state.popover));
    object.append(u"dialog"_s, dialogJson(state.dialog));
    object.append(u"inline"_s, inlineJson(state.inlineEdit));
    return object;
}

// Arguments of the workspace store's operations.

std::optional<CardChanges> cardChanges(AutomationArgs &args, qsizetype index)
{
    Fields fields(args, args.object(index));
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
    return fields.finish() ? std::optional(changes) : std::nullopt;
}

std::optional<LaneChanges> laneChanges(AutomationArgs &args, qsizetype index)
{
    Fields fields(args, args.object(index));
    LaneChanges changes;
    changes.title = fields.string(u"title");
    changes.x = fields.number(u"x");
    changes.y = fields.number(u"y");
    changes.w = fields.number(u"w");
    changes.h = fields.number(u"h");
    return fields.finish() ? std::optional(changes) : std::nullopt;
}

std::optional<TagChanges> tagChanges(AutomationArgs &args, qsizetype index)
{
    Fields fields(args, args.object(index));
    TagChanges changes;
    changes.name = fields.string(u"name");
    changes.color = fields.string(u"color");
    changes.category = fields.string(u"category");
    return fields.finish() ? std::optional(changes) : std::nullopt;
}

std::optional<ConnectionChanges> connectionChanges(AutomationArgs &args, qsizetype index)
{
    Fields fields(args, args.object(index));
    ConnectionChanges changes;
    changes.type = typeMember(fields, args, u"type");
    changes.directed = fields.boolean(u"directed");
    changes.disabled = fields.boolean(u"disabled");
    changes.fromSide = sideMember(fields, args, u"fromSide");
    changes.toSide = sideMember(fields, args, u"toSide");
    return fields.finish() ? std::optional(changes) : std::nullopt;
}

// An optional trailing string argument; null counts as absent.
QString optionalStringArg(AutomationArgs &args, qsizetype index)
{
    if (!args.has(index) || args.value(index).isNull())
        return {};
    return args.string(index);
}

std::optional<Selection> selectionArg(AutomationArgs &args, qsizetype index)
{
    Fields fields(args, args.object(index));
    const std::optional<Selection::Kind> kind = namedMember(fields, args, u"kind", SELECTION_KINDS);
    if (!kind)
        return std::nullopt;
    QString id;
    if (*kind == Selection::Kind::None)
        fields.take(u"id"); // may be there, as the state answer writes it
    else
        id = fields.required(u"id");
    if (!fields.finish())
        return std::nullopt;
    return Selection{*kind, id};
}

std::optional<ViewState> viewArg(AutomationArgs &args, qsizetype index)
{
    Fields fields(args, args.object(index));
    ViewState view;
    const std::optional<double> x = fields.number(u"x");
    const std::optional<double> y = fields.number(u"y");
    const std::optional<double> zoom = fields.number(u"zoom");
    if (!fields.finish())
        return std::nullopt;
    if (!x || !y || !zoom) {
        args.fail(args.method() + u": the view needs x, y and zoom"_s);
        return std::nullopt;
    }
    return ViewState{*x, *y, *zoom};
}

template<typename Target>
using Methods = std::vector<Method<Target>>;

const Methods<WorkspaceStore> &storeMethods()
{
    static const Methods<WorkspaceStore> methods = {
        {u"getState",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? done(stateJson(*s.getState())) : refused(a);
         }},
        {u"notify",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2, 3);
             const std::optional<NoticeTone> tone = enumFromName(NOTICE_TONES, a.string(0));
             const QString text = a.string(1);
             const qint64 duration = a.has(2) ? a.integer(2) : NOTICE_DURATION_MS;
             if (!a.failed() && !tone)
                 a.fail(u"notify: unknown tone"_s);
             if (!a.failed() && duration < 0)
                 a.fail(u"notify: the duration may not be negative"_s);
             return a.failed() ? refused(a) : done(s.notify(*tone, text, duration));
         }},
        {u"dismissNotice",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const qint64 id = a.integer(0);
             if (a.failed())
                 return refused(a);
             // Ids beyond int name no notice.
             if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max())
                 s.dismissNotice(int(id));
             return done();
         }},
        {u"undo",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? (s.undo(), done()) : refused(a);
         }},
        {u"redo",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? (s.redo(), done()) : refused(a);
         }},
        {u"setView",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const std::optional<ViewState> view = viewArg(a, 0);
             return view ? (s.setView(*view), done()) : refused(a);
         }},
        {u"select",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const std::optional<Selection> selection = selectionArg(a, 0);
             return selection ? (s.select(*selection), done()) : refused(a);
         }},
        {u"setTheme",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString theme = a.string(0);
             return a.failed() ? refused(a) : (s.setTheme(theme), done());
         }},
        {u"setLightStrength",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const double strength = a.number(0);
             return a.failed() ? refused(a) : (s.setLightStrength(strength), done());
         }},
        {u"commitPendingEdits",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? (s.commitPendingEdits(), done()) : refused(a);
         }},
        {u"addCard",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2);
             const double x = a.number(0);
             const double y = a.number(1);
             return a.failed() ? refused(a) : done(s.addCard(x, y));
         }},
        {u"updateCard",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2, 3);
             const QString id = a.string(0);
             const std::optional<CardChanges> changes = cardChanges(a, 1);
             const QString mergeKey = optionalStringArg(a, 2);
             return a.failed() ? refused(a) : (s.updateCard(id, *changes, mergeKey), done());
         }},
        {u"duplicateCard",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString id = a.string(0);
             return a.failed() ? refused(a) : done(optionalString(s.duplicateCard(id)));
         }},
        {u"deleteCard",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString id = a.string(0);
             return a.failed() ? refused(a) : (s.deleteCard(id), done());
         }},
        {u"createTagOnCard",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(4);
             const QString card = a.string(0);
             const QString name = a.string(1);
             const QString color = a.string(2);
             const QString category = a.string(3);
             return a.failed()
                        ? refused(a)
                        : done(optionalString(s.createTagOnCard(card, name, color, category)));
         }},
        {u"attachTag",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2);
             const QString card = a.string(0);
             const QString tag = a.string(1);
             return a.failed() ? refused(a) : (s.attachTag(card, tag), done());
         }},
        {u"detachTag",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2);
             const QString card = a.string(0);
             const QString tag = a.string(1);
             return a.failed() ? refused(a) : (s.detachTag(card, tag), done());
         }},
        {u"updateTag",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2, 3);
             const QString id = a.string(0);
             const std::optional<TagChanges> changes = tagChanges(a, 1);
             const QString mergeKey = optionalStringArg(a, 2);
             return a.failed() ? refused(a) : (s.updateTag(id, *changes, mergeKey), done());
         }},
        {u"addLane",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? done(s.addLane()) : refused(a);
         }},
        {u"updateLane",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2, 3);
             const QString id = a.string(0);
             const std::optional<LaneChanges> changes = laneChanges(a, 1);
             const QString mergeKey = optionalStringArg(a, 2);
             return a.failed() ? refused(a) : (s.updateLane(id, *changes, mergeKey), done());
         }},
        {u"deleteLane",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString id = a.string(0);
             return a.failed() ? refused(a) : (s.deleteLane(id), done());
         }},
        {u"addConnection",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(4, 5);
             const QString from = a.string(0);
             const QString to = a.string(1);
             const QString typeName = a.string(2);
             const std::optional<ConnectionType> type = connectionTypeFromName(typeName);
             if (!a.failed() && !type)
                 a.fail(u"addConnection: unknown type "_s + typeName);
             const bool directed = a.boolean(3);
             std::optional<ConnectionSides> sides;
             if (a.has(4) && !a.value(4).isNull()) {
                 Fields fields(a, a.object(4));
                 sides = ConnectionSides{sideMember(fields, a, u"fromSide").value_or(std::nullopt),
                                         sideMember(fields, a, u"toSide").value_or(std::nullopt)};
                 fields.finish();
             }
             return a.failed()
                        ? refused(a)
                        : done(optionalString(s.addConnection(from, to, *type, directed, sides)));
         }},
        {u"updateConnection",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(2);
             const QString id = a.string(0);
             const std::optional<ConnectionChanges> changes = connectionChanges(a, 1);
             return a.failed() ? refused(a) : (s.updateConnection(id, *changes), done());
         }},
        {u"reverseConnection",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString id = a.string(0);
             return a.failed() ? refused(a) : (s.reverseConnection(id), done());
         }},
        {u"deleteConnection",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString id = a.string(0);
             return a.failed() ? refused(a) : (s.deleteConnection(id), done());
         }},
        {u"renamePlot",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString title = a.string(0);
             return a.failed() ? refused(a) : (s.renamePlot(title), done());
         }},
        {u"replaceActiveDoc",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const Json doc = a.value(0);
             if (!a.failed() && !doc.isObject())
                 a.fail(u"replaceActiveDoc: argument 1 must be an object"_s);
             if (a.failed())
                 return refused(a);
             // The document is read as a plot file would be, repairs included.
             const PlotResult plot = normalizePlot(doc);
             if (!plot.ok())
                 return AutomationAnswer::failure(u"replaceActiveDoc: "_s + plot.errorMessage());
             s.replaceActiveDoc(plot.doc);
             return done();
         }},
        {u"newPlot",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? (s.newPlot(), done()) : refused(a);
         }},
        {u"activate",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString key = a.string(0);
             return a.failed() ? refused(a) : (s.activate(key), done());
         }},
        {u"closeTabNow",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString key = a.string(0);
             return a.failed() ? refused(a) : (s.closeTabNow(key), done());
         }},
        {u"sessionText",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? done(s.sessionText()) : refused(a);
         }},
        {u"save",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(0, 2);
             const QString key = optionalStringArg(a, 0);
             const bool saveAs = a.has(1) && a.boolean(1);
             return a.failed() ? refused(a) : Outcome(later(s.save(key, saveAs)));
         }},
        {u"open",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? Outcome(later(s.open())) : refused(a);
         }},
        {u"openPath",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString path = a.string(0);
             return a.failed() ? refused(a) : Outcome(later(s.openPath(path)));
         }},
        {u"flushSession",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? Outcome(later(s.flushSession())) : refused(a);
         }},
        {u"restoreSession",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? Outcome(later(s.restoreSession())) : refused(a);
         }},
        {u"exportBackup",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? Outcome(later(s.exportBackup())) : refused(a);
         }},
        {u"importBackup",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             return a.count(0) ? Outcome(later(s.importBackup())) : refused(a);
         }},
        {u"importBackupFrom",
         [](WorkspaceStore &s, AutomationArgs &a) -> Outcome {
             a.count(1);
             const QString path = a.string(0);
             return a.failed() ? refused(a) : Outcome(later(s.importBackupFrom(path)));
         }},
    };
    return methods;
}

// Arguments of the interface store's operations.

std::optional<PopoverRequest> popoverArg(AutomationArgs &args, const JsonObject &object)
{
    Fields fields(args, object);
    const std::optional<PopoverRequest::Kind> kind
        = namedMember(fields, args, u"kind", POPOVER_KINDS);
    if (!kind)
        return std::nullopt;
    PopoverRequest request;
    request.kind = *kind;
    switch (*kind) {
    case PopoverRequest::Kind::Card:
        request.cardId = fields.required(u"cardId");
        if (object.contains(u"focus") && !object.find(u"focus")->isNull())
            request.focus = namedMember(fields, args, u"focus", POPOVER_FOCUSES)
                                .value_or(PopoverRequest::Focus::None);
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

std::optional<DialogRequest> dialogArg(AutomationArgs &args, const JsonObject &object)
{
    Fields fields(args, object);
    const std::optional<DialogRequest::Kind> kind
        = namedMember(fields, args, u"kind", DIALOG_KINDS);
    if (!kind)
        return std::nullopt;
    DialogRequest dialog;
    dialog.kind = *kind;
    if (*kind == DialogRequest::Kind::CloseTab)
        dialog.tabKey = fields.required(u"tabKey");
    return fields.finish() ? std::optional(dialog) : std::nullopt;
}

std::optional<InlineEdit> inlineArg(AutomationArgs &args, const JsonObject &object)
{
    Fields fields(args, object);
    InlineEdit edit;
    edit.tabKey = fields.required(u"tabKey");
    edit.cardId = fields.required(u"cardId");
    edit.field = namedMember(fields, args, u"field", TEXT_FIELDS).value_or(CardTextField::Title);
    return fields.finish() ? std::optional(edit) : std::nullopt;
}

std::optional<Tool> toolArg(AutomationArgs &args, const QString &name)
{
    const std::optional<Tool> tool = toolFromName(name);
    if (!tool && !args.failed())
        args.fail(args.method() + u": unknown tool "_s + name);
    return tool;
}

// Null or an object, read by `read`; an inner none for null.
template<typename T, typename Read>
std::optional<std::optional<T>> nullable(AutomationArgs &args, const Json &value, Read read)
{
    if (value.isNull())
        return std::optional<T>();
    if (!value.isObject()) {
        args.fail(args.method() + u": expected an object or null"_s);
        return std::nullopt;
    }
    const std::optional<T> read_ = read(args, value.toObject());
    if (!read_)
        return std::nullopt;
    return std::optional<T>(*read_);
}

const Methods<UiStore> &uiMethods()
{
    static const Methods<UiStore> methods = {
        {u"get",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             return a.count(0) ? done(uiJson(ui.get())) : refused(a);
         }},
        {u"setTool",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             a.count(1);
             const std::optional<Tool> tool = toolArg(a, a.string(0));
             return a.failed() ? refused(a) : (ui.setTool(*tool), done());
         }},
        {u"setSpaceHeld",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             a.count(1);
             const bool held = a.boolean(0);
             return a.failed() ? refused(a) : (ui.setSpaceHeld(held), done());
         }},
        {u"openPopover",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             a.count(1);
             const std::optional<PopoverRequest> request = popoverArg(a, a.object(0));
             return a.failed() ? refused(a) : (ui.openPopover(*request), done());
         }},
        {u"closePopover",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             return a.count(0) ? (ui.closePopover(), done()) : refused(a);
         }},
        {u"openDialog",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             a.count(1);
             const std::optional<DialogRequest> dialog = dialogArg(a, a.object(0));
             return a.failed() ? refused(a) : (ui.openDialog(*dialog), done());
         }},
        {u"closeDialog",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             return a.count(0) ? (ui.closeDialog(), done()) : refused(a);
         }},
        {u"setInlineEdit",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             a.count(1);
             const auto edit = nullable<InlineEdit>(a, a.value(0), inlineArg);
             return a.failed() ? refused(a) : (ui.setInlineEdit(*edit), done());
         }},
        // Several fields at once, as one change: {"tool": "hand", "spaceHeld": true, …}.
        {u"set",
         [](UiStore &ui, AutomationArgs &a) -> Outcome {
             a.count(1);
             const JsonObject &object = a.object(0);
             Fields fields(a, object);
             std::optional<Tool> tool;
             if (const std::optional<QString> name = fields.string(u"tool"))
                 tool = toolArg(a, *name);
             const std::optional<bool> spaceHeld = fields.boolean(u"spaceHeld");
             std::optional<PopoverRequest> popover;
             if (const Json *value = fields.take(u"popover")) {
                 if (value->isObject())
                     popover = popoverArg(a, value->toObject());
                 else
                     a.fail(u"set: member popover must be an object"_s);
             }
             std::optional<std::optional<DialogRequest>> dialog;
             if (const Json *value = fields.take(u"dialog"))
                 dialog = nullable<DialogRequest>(a, *value, dialogArg);
             std::optional<std::optional<InlineEdit>> edit;
             if (const Json *value = fields.take(u"inline"))
                 edit = nullable<InlineEdit>(a, *value, inlineArg);
             if (!fields.finish())
                 return refused(a);
             ui.set([&](UiState &state) {
                 if (tool)
                     state.tool = *tool;
                 if (spaceHeld)
                     state.spaceHeld = *spaceHeld;
                 if (popover)
                     state.popover = *popover;
                 if (dialog)
                     state.dialog = *dialog;
                 if (edit)
                     state.inlineEdit = *edit;
             });
             return done();
         }},
    };
    return methods;
}

Json faultsJson(const PreviewFaults &faults)
{
    JsonObject object;
    object.append(u"failNextWrite"_s, faults.failNextWrite);
    object.append(u"nextReadDelayMs"_s, faults.nextReadDelayMs);
    return object;
}

const Methods<PreviewPlatform> &faultMethods()
{
    static const Methods<PreviewPlatform> methods = {
        {u"get",
         [](PreviewPlatform &p, AutomationArgs &a) -> Outcome {
             return a.count(0) ? done(faultsJson(p.faults())) : refused(a);
         }},
        // {"failNextWrite": true, "nextReadDelayMs": 2000}, either member optional.
        {u"set",
         [](PreviewPlatform &p, AutomationArgs &a) -> Outcome {
             a.count(1);
             Fields fields(a, a.object(0));
             const std::optional<bool> fail = fields.boolean(u"failNextWrite");
             const std::optional<double> delay = fields.number(u"nextReadDelayMs");
             if (!fields.finish())
                 return refused(a);
             // A day is far beyond any test; the bound keeps the timer arithmetic sane.
             if (delay && (*delay != std::floor(*delay) || *delay < 0 || *delay > 86'400'000)) {
                 a.fail(u"set: nextReadDelayMs must be whole milliseconds, 0 to 86400000"_s);
                 return refused(a);
             }
             if (fail)
                 p.faults().failNextWrite = *fail;
             if (delay)
                 p.faults().nextReadDelayMs = qint64(*delay);
             return done(faultsJson(p.faults()));
         }},
    };
    return methods;
}

template<typename Target>
Outcome callMethod(const Methods<Target> &methods, Target *target, const QString &targetName,
                   const QString &method, const JsonArray &args)
{
    if (!target)
        return AutomationAnswer::failure(u"target "_s + targetName + u" is not published"_s);
    for (const Method<Target> &entry : methods) {
        if (entry.name == method) {
            AutomationArgs reader(method, args);
            return entry.run(*target, reader);
        }
    }
    return AutomationAnswer::failure(u"unknown method "_s + targetName + u"."_s + method);
}

Outcome call(const AutomationRequest &request)
{
    const std::optional<TestHandle> &handle = Automation::instance().testHandle();
    const QString &target = request.target;
    if (!handle)
        return AutomationAnswer::failure(u"no test handle is published"_s);
    if (target == u"store")
        return callMethod(storeMethods(), handle->store, target, request.method, request.args);
    if (target == u"ui")
        return callMethod(uiMethods(), handle->ui, target, request.method, request.args);
    if (target == u"previewFaults")
        return callMethod(faultMethods(), handle->preview, target, request.method, request.args);
    if (target == u"ambient")
        return AutomationAnswer::failure(u"target ambient is not available yet"_s);
    return AutomationAnswer::failure(u"unknown target "_s + target);
}

// Finding elements.

Json rectJson(const QRect &rect)
{
    JsonObject object;
    object.append(u"x"_s, rect.x());
    object.append(u"y"_s, rect.y());
    object.append(u"w"_s, rect.width());
    object.append(u"h"_s, rect.height());
    return object;
}

Json itemJson(const AutomationItem &item)
{
    JsonObject object;
    object.append(u"objectName"_s, item.objectName);
    object.append(u"accessibleName"_s, item.accessibleName);
    object.append(u"toolTip"_s, item.toolTip);
    object.append(u"text"_s, item.text);
    object.append(u"visible"_s, item.visible);
    object.append(u"enabled"_s, item.enabled);
    object.append(u"rect"_s, rectJson(item.globalRect));
    object.append(u"itemId"_s, item.itemId.isEmpty() ? Json() : Json(item.itemId));
    return object;
}

QString widgetText(const QWidget *widget)
{
    // Buttons, labels and line edits all carry a text property.
    const QVariant text = widget->property("text");
    if (text.typeId() == QMetaType::QString)
        return text.toString();
    if (const auto *label = qobject_cast<const TextLabel *>(widget))
        return label->text();
    return {};
}

AutomationItem widgetItem(const QWidget *widget)
{
    AutomationItem item;
    item.objectName = widget->objectName();
    item.accessibleName = widget->accessibleName();
    item.toolTip = widget->toolTip();
    item.text = widgetText(widget);
    item.visible = widget->isVisible();
    item.enabled = widget->isEnabled();
    item.globalRect = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // A widget that stands for one record says so in this property.
    item.itemId = widget->property("itemId").toString();
    return item;
}

bool matches(const AutomationItem &item, const AutomationRequest &request)
{
    if (request.itemId && item.itemId != *request.itemId)
        return false;
    return item.objectName == request.name || item.accessibleName == request.name
           || item.toolTip == request.name;
}

AutomationAnswer find(const AutomationRequest &request)
{
    QWidget *window = Automation::instance().window();
    if (!window)
        return AutomationAnswer::failure(u"no window is published"_s);
    JsonArray found;
    QList<QWidget *> widgets{window};
    widgets += window->findChildren<QWidget *>();
    for (const QWidget *widget : std::as_const(widgets)) {
        const AutomationItem item = widgetItem(widget);
        if (matches(item, request))
            found.push_back(itemJson(item));
    }
    for (const AutomationItem &item : Automation::instance().findItems(request.name)) {
        if (matches(item, request))
            found.push_back(itemJson(item));
    }
    return AutomationAnswer::success(std::move(found));
}

AutomationAnswer grab(const AutomationRequest &request)
{
    QWidget *window = Automation::instance().window();
    if (!window)
        return AutomationAnswer::failure(u"no window is published"_s);
    const QString &folder = Automation::instance().folder();
    if (folder.isEmpty())
        return AutomationAnswer::failure(u"no automation folder is published"_s);
    const QString path = QFileInfo(QDir(folder).filePath(request.file)).absoluteFilePath();
    const QPixmap picture = window->grab();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        return AutomationAnswer::failure(u"could not write "_s + path);
    return AutomationAnswer::success(path);
}

AutomationAnswer quit()
{
    if (!Automation::instance().hasQuit())
        return AutomationAnswer::failure(u"no quit action is published"_s);
    AutomationAnswer answer = AutomationAnswer::success();
    answer.afterAnswer = [] {
        Automation::instance().quit();
    };
    return answer;
}

Outcome outcomeOf(const AutomationRequest &request)
{
    switch (request.op) {
    case AutomationRequest::Op::State:
    case AutomationRequest::Op::Ui: {
        const std::optional<TestHandle> &handle = Automation::instance().testHandle();
        if (!handle)
            return AutomationAnswer::failure(u"no test handle is published"_s);
        if (request.op == AutomationRequest::Op::State)
            return handle->store ? done(stateJson(*handle->store->getState()))
                                 : AutomationAnswer::failure(u"no store is published"_s);
        return handle->ui ? done(uiJson(handle->ui->get()))
                          : AutomationAnswer::failure(u"no interface store is published"_s);
    }
    case AutomationRequest::Op::Call:
        return call(request);
    case AutomationRequest::Op::Find:
        return find(request);
    case AutomationRequest::Op::Grab:
        return grab(request);
    case AutomationRequest::Op::Quit:
        return quit();
    }
    return AutomationAnswer::failure(u"unknown op"_s);
}

} // namespace

QCoro::Task<AutomationAnswer> executeAutomation(AutomationRequest request)
{
    Outcome outcome = outcomeOf(request);
    if (auto *answer = std::get_if<AutomationAnswer>(&outcome))
        co_return std::move(*answer);
    // Only locals are touched after this point: the registry may have changed meanwhile.
    Json result = co_await std::move(std::get<QCoro::Task<Json>>(outcome));
    co_return AutomationAnswer::success(std::move(result));
}

QCoro::Task<QByteArray> answerAutomationLine(QByteArray line)
{
    AutomationParse parse = parseAutomationRequest(line);
    if (!parse.ok())
        co_return automationErrorLine(parse.id, parse.error);
    const Json id = parse.id;
    const AutomationAnswer answer = co_await executeAutomation(std::move(*parse.request));
    if (answer.afterAnswer)
        QTimer::singleShot(0, answer.afterAnswer);
    co_return automationAnswerLine(id, answer);
}

namespace {

// Whether the connected peer runs as this user. Where the system cannot tell, the owner-only
// permissions of the socket are the guard.
bool sameUser(QLocalSocket *socket)
{
#if defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(socket->socketDescriptor()), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

// One connected driver: reads its lines one per event-loop turn, so that a burst of requests
// never holds up painting, and stops reading while a line waits.
class Client : public QObject
{
public:
    Client(QLocalSocket *socket, QObject *parent)
        : QObject(parent)
        , m_socket(socket)
    {
        socket->setParent(this);
        // Bounded memory per driver: the socket stops taking bytes from the system.
        socket->setReadBufferSize(AUTOMATION_MAX_REQUEST + 1);
        QObject::connect(socket, &QLocalSocket::readyRead, this, &Client::schedule);
        QObject::connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        schedule();
    }

private:
    void schedule()
    {
        if (m_scheduled || m_closing)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, &Client::serveOneLine);
    }

    void serveOneLine()
    {
        m_scheduled = false;
        if (m_closing)
            return;
        while (m_reader.room() > 0 && m_socket->bytesAvailable() > 0)
            m_reader.append(m_socket->read(m_reader.room()));
        switch (m_reader.status()) {
        case AutomationLineReader::Status::NeedMore:
            return;
        case AutomationLineReader::Status::TooLong:
            cutOff(u"request is larger than 1 MiB"_s, {});
            return;
        case AutomationLineReader::Status::Line:
            break;
        }
        AutomationParse parse = parseAutomationRequest(m_reader.takeLine());
        if (!parse.ok()) {
            if (parse.fatal) {
                cutOff(parse.error, parse.id);
                return;
            }
            send(m_socket, automationErrorLine(parse.id, parse.error));
        } else {
            deliver(m_socket, parse.id, executeAutomation(std::move(*parse.request)));
        }
        if (m_reader.status() != AutomationLineReader::Status::NeedMore
            || m_socket->bytesAvailable() > 0)
            schedule();
    }

    void cutOff(const QString &message, const Json &id)
    {
        m_closing = true;
        send(m_socket, automationErrorLine(id, message));
        // Leaves once the answer is written; a driver that never reads is not waited for.
        m_socket->disconnectFromServer();
    }

    static void send(QLocalSocket *socket, const QByteArray &line)
    {
        socket->write(line);
        socket->flush();
    }

    // The answer goes to the driver if it is still connected; its follow-up runs either way.
    static QCoro::Task<void> deliver(QPointer<QLocalSocket> socket, Json id,
                                     QCoro::Task<AutomationAnswer> pending)
    {
        const AutomationAnswer answer = co_await pending;
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            send(socket, automationAnswerLine(id, answer));
        if (answer.afterAnswer)
            QTimer::singleShot(0, answer.afterAnswer);
    }

    QLocalSocket *m_socket;
    AutomationLineReader m_reader;
    bool m_scheduled = false;
    bool m_closing = false;
};

#ifdef Q_OS_UNIX
enum class PathKind { Missing, Socket, Other };

PathKind pathKind(const QString &path)
{
    struct stat info
    {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return PathKind::Missing;
    return S_ISSOCK(info.st_mode) ? PathKind::Socket : PathKind::Other;
}
#endif

} // namespace

AutomationServer::AutomationServer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &AutomationServer::acceptClients);
}

AutomationServer::~AutomationServer() = default;

QString AutomationServer::serverName(const QString &socketPath)
{
#ifdef Q_OS_WIN
    // Pipe names hold no backslashes; the path and the user make the name unique.
    const QByteArray key
        = (QDir::cleanPath(socketPath).toLower() + u'\n' + qEnvironmentVariable("USERNAME"))
              .toUtf8();
    return u"kasumiba-automation-"_s
           + QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
#else
    return socketPath;
#endif
}

bool AutomationServer::listen(const QString &socketPath, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_server->isListening())
        return fail(u"already listening"_s);
    const QString name = serverName(socketPath);
#ifdef Q_OS_UNIX
    switch (pathKind(socketPath)) {
    case PathKind::Missing:
        break;
    case PathKind::Other:
        return fail(socketPath + u" exists and is not a socket"_s);
    case PathKind::Socket: {
        // A socket that answers belongs to a running program; only a dead one is replaced.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return fail(u"another program serves "_s + socketPath);
        }
        QLocalServer::removeServer(name);
        break;
    }
    }
#endif
    if (!m_server->listen(name))
        return fail(m_server->errorString());
    return true;
}

void AutomationServer::close()
{
    m_server->close();
}

bool AutomationServer::isListening() const
{
    return m_server->isListening();
}

void AutomationServer::acceptClients()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!sameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Client(socket, this);
    }
}

} // namespace Kasumiba
