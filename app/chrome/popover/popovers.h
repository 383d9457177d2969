#pragma once

#include "app/chrome/popover/popoverpanel.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace Kasumiba {

class BoardView;
class UiStore;

// Makes the content of one kind of popover for a request; the panel takes it.
using PopoverFactory = std::function<QWidget *(const PopoverRequest &, QWidget *parent)>;

// Shows the open popover request in the window's one popover panel: the content that the
// factory registered for its kind makes, anchored, sized and named as that kind is. The content
// of an editor is shown only while the active plot holds what it edits, and built anew when the
// request names another record.
class Popovers : public QObject
{
    Q_OBJECT

public:
    // The panel is a child of the frame, stacked above whatever the frame created before.
    Popovers(WorkspaceStore &store, UiStore &ui, QWidget *frame, BoardView *board);
    ~Popovers() override;

    PopoverPanel *panel() const { return m_panel; }

    // "タグ「" + name + "」", the tag popover's accessible name.
    static QString tagPanelName(const QString &tagName);

    // What a kind of request shows. `close` is the panel's close action for it (Escape and a
    // press outside); closePopover() when none is given.
    void setFactory(PopoverRequest::Kind kind, PopoverFactory factory,
                    std::function<void()> close = {});
    // The same for a content class built as Content(store, ui, request, parent).
    template<typename Content>
    void registerContent(PopoverRequest::Kind kind, std::function<void()> close = {})
    {
        setFactory(
            kind,
            [this](const PopoverRequest &request, QWidget *parent) -> QWidget * {
                return new Content(m_store, m_ui, request, parent);
            },
            std::move(close));
    }

    // The anchor's rectangle in the frame: the board's part for an anchor on the board;
    // otherwise the shown widget whose "popoverAnchor" property or object name is the anchor's
    // name.
    std::optional<QRectF> anchorRect(const PopoverAnchor &anchor) const;
    // Tests put anchors where they want them.
    void setAnchorLookup(PopoverPanel::AnchorLookup lookup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        PopoverFactory make;
        std::function<void()> close;
    };

    void sync();
    void syncNow();
    void dropContent();
    std::optional<PopoverPanel::Options> optionsFor(const PopoverRequest &request,
                                                    const PlotDocument *doc) const;
    QList<QRectF> cardRects(const QStringList &cardIds) const;

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QPointer<QWidget> m_frame;
    QPointer<BoardView> m_board;
    PopoverPanel *m_panel;
    QHash<int, Entry> m_entries;
    QString m_shownKey; // which request the content was built for
    Subscription m_storeSub;
    Subscription m_uiSub;
    bool m_syncing = false;
    bool m_resync = false;
};

} // namespace Kasumiba
