#pragma once

#include "app/model/records.h"
#include "app/store/storeconstants.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Kasumiba {

// What is selected on the board of the active tab.
struct Selection
{
    enum class Kind { None, Card, Conn, Lane };

    Kind kind = Kind::None;
    QString id; // empty for Kind::None

    static Selection none() { return {}; }
    static Selection card(QString id) { return {Kind::Card, std::move(id)}; }
    static Selection conn(QString id) { return {Kind::Conn, std::move(id)}; }
    static Selection lane(QString id) { return {Kind::Lane, std::move(id)}; }

    // "none", "card", "conn" or "lane".
    QStringView kindName() const;

    friend bool operator==(const Selection &, const Selection &) = default;
};

enum class NoticeTone { Success, Danger, Info };

// "success", "danger" or "info".
QStringView noticeToneName(NoticeTone tone);

// A message on screen; numbered from 1 in the order raised.
struct Notice
{
    int id = 0;
    NoticeTone tone = NoticeTone::Info;
    QString text;

    friend bool operator==(const Notice &, const Notice &) = default;
};

// A pending in-place edit of one text field of one card; typing into it notifies nobody.
struct Draft
{
    QString tabKey;
    QString cardId;
    CardTextField field = CardTextField::Title;
    QString value;
};

// A caller's handle on a draft: it is the current draft exactly while the store holds this object.
using DraftHandle = std::shared_ptr<const Draft>;

// The edit of a live gesture (a drag on the board), open from its begin to its commit or
// cancel: the plot it acts on, the document it began from, and a last change its commit makes
// once the gesture has stepped (a card dropped into a lane's head goes below the head).
struct GestureEdit
{
    QString tabKey;
    DocRef before;
    std::function<DocRef(const DocRef &)> settle;
    bool stepped = false;
};

// A caller's handle on a gesture edit: open exactly while the store holds this object.
using GestureHandle = std::shared_ptr<const GestureEdit>;

// One open plot with its clean snapshot and undo history.
struct Tab
{
    QString key;
    DocRef doc;
    std::optional<QString> filePath;
    DocRef savedDoc;      // null: no clean state, the tab counts as changed
    QList<DocRef> past;   // oldest first
    QList<DocRef> future; // next first
    bool saving = false;
    std::optional<QString> error;
    QString lastMergeKey; // empty: none
    qint64 lastMergeAt = 0;
};

using TabRef = std::shared_ptr<const Tab>;

// A fresh tab with empty history; the key comes from makeId("tab").
TabRef makeTab(DocRef doc, std::optional<QString> filePath, DocRef savedDoc);

// Unsaved changes, decided by identity only: the document is not the very snapshot last saved.
inline bool isDirty(const Tab &tab)
{
    return tab.doc != tab.savedDoc;
}

// The whole workspace; replaced, never changed, so views can compare it by identity.
struct WorkspaceState
{
    QList<TabRef> tabs; // never empty
    QString activeKey;
    QString theme = DEFAULT_THEME.toString();
    int lightStrength = DEFAULT_LIGHT_STRENGTH;
    Selection selection;
    QList<Notice> notices; // oldest first
    bool restored = false;

    // The tab whose key is activeKey, or the first tab if none is.
    TabRef active() const;
    TabRef findTab(QStringView key) const;
    qsizetype indexOfTab(QStringView key) const;
};

using StateRef = std::shared_ptr<const WorkspaceState>;

} // namespace Kasumiba
