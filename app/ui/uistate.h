#pragma once

#include "app/store/workspacestate.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Kasumiba {

// The plain values of the interface state, for those that read them without the store
// (app/ui/uistore.h).

enum class Tool { Select, Hand, Arrow, Line };

// "select", "hand", "arrow", "line": the names the toolbar and the canvas style class use.
QString toolName(Tool tool);
std::optional<Tool> toolFromName(QStringView name);

// Which popover is open; at most one is.
struct PopoverRequest
{
    enum class Kind { None, Card, Tag, Conn, Lane, Help, File, Light, Filter };
    enum class Focus { None, Title, Tags };

    Kind kind = Kind::None;
    QString cardId; // card and tag popovers
    QString tagId;  // tag popover
    QString connId;
    QString laneId;
    Focus focus = Focus::None; // card popover only

    static PopoverRequest card(const QString &cardId, Focus focus = Focus::None);
    static PopoverRequest tag(const QString &cardId, const QString &tagId);
    static PopoverRequest conn(const QString &connId);
    static PopoverRequest lane(const QString &laneId);
    static PopoverRequest simple(Kind kind); // help, file, light, filter

    bool isOpen() const { return kind != Kind::None; }
    friend bool operator==(const PopoverRequest &, const PopoverRequest &) = default;
};

// The names of the popovers that show no record, also those of the buttons and entries that
// open them.
inline constexpr QStringView SHORTCUT_LIST_NAME = u"ショートカット一覧";
inline constexpr QStringView FILE_MENU_NAME = u"ファイル";
inline constexpr QStringView LIGHT_MENU_NAME = u"背景の光の強さ";
inline constexpr QStringView FILTER_MENU_NAME = u"タグで絞り込む";

// Which modal dialog is open.
struct DialogRequest
{
    enum class Kind { CloseTab, Quit };
    Kind kind = Kind::Quit;
    QString tabKey; // close-tab dialog only

    friend bool operator==(const DialogRequest &, const DialogRequest &) = default;
};

// The card field being edited in place.
struct InlineEdit
{
    QString tabKey;
    QString cardId;
    CardTextField field = CardTextField::Title;

    friend bool operator==(const InlineEdit &, const InlineEdit &) = default;
};

// The find bar: what it looks for in the active plot and what it found there.
struct FindState
{
    QString query;
    QList<QString> matches;           // card ids in reading order
    std::optional<qsizetype> current; // an index into matches
    // Enter shows the current match first; after that it moves on.
    bool shown = false;
    // Counts the requests to focus the field and select its text.
    quint64 focusRequests = 0;

    friend bool operator==(const FindState &, const FindState &) = default;
};

// Which cards the tag filter of one tab lets show fully.
struct TagFilter
{
    enum class Mode { Any, All };

    QList<QString> tagIds; // in the order they were chosen
    Mode mode = Mode::Any;

    bool isActive() const { return !tagIds.isEmpty(); }
    friend bool operator==(const TagFilter &, const TagFilter &) = default;
};

// The interface state the board shares with the chrome; never saved.
struct UiState
{
    Tool tool = Tool::Select;
    bool spaceHeld = false;
    PopoverRequest popover;
    std::optional<DialogRequest> dialog;
    std::optional<InlineEdit> inlineEdit;
    std::optional<FindState> find;     // none while the find bar is closed
    QHash<QString, TagFilter> filters; // by tab key

    // Space held turns any tool into the hand for as long as it is held.
    Tool effectiveTool() const { return spaceHeld ? Tool::Hand : tool; }
    TagFilter filterOf(const QString &tabKey) const { return filters.value(tabKey); }
};

using UiStateRef = std::shared_ptr<const UiState>;

} // namespace Kasumiba
