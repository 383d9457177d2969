/*
 * Keeps the one popover panel in step with the popover request in the UI store and with the active
 * plot. A change in either store runs sync(), which repeats syncNow() until no change is left
 * over; that asks optionsFor() whether and where the request can show, then updates the content,
 * rebuilds it through the registered factory or drops it. m_shownKey remembers which record the
 * content was built for. Geometry changes on the board or frame bypass this path and only place
 * the panel again.
 */
#include "app/chrome/popover/popovers.h"

#include "app/board/scene/boardscene.h"
#include "app/board/scene/laneitem.h"
#include "app/board/view/boardview.h"
#include "app/render/cardlayout.h"
#include "app/ui/uistore.h"

#include <QEvent>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

using Kind = PopoverRequest::Kind;

// The panel of each kind: anchor, width, gap and name.
PopoverPanel::Options panelOptions(const PopoverAnchor &anchor, int width, int gap,
                                   const QString &name)
{
    PopoverPanel::Options options;
    options.anchor = anchor;
    options.width = width;
    options.gap = gap;
    options.name = name;
    return options;
}

} // namespace

QString Popovers::tagPanelName(const QString &tagName)
{
    return u"タグ「"_s + tagName + u"」"_s;
}

Popovers::Popovers(WorkspaceStore &store, UiStore &ui, QWidget *frame, BoardView *board)
    : QObject(frame)
    , m_store(store)
    , m_ui(ui)
    , m_frame(frame)
    , m_board(board)
    , m_panel(new PopoverPanel(frame))
{
    // Both callbacks read the current state when they are called, so the panel needs no notice
    // from here when an anchor moves or a dialog opens.
    m_panel->setAnchorLookup([this](const PopoverAnchor &anchor) { return anchorRect(anchor); });
    m_panel->setSuspended([this] { return m_ui.get().dialog.has_value(); });
    frame->installEventFilter(this);
    if (board) {
        // Pans, zooms and cards measured anew move the board's anchors without a store change.
        connect(board, &BoardView::viewChanged, m_panel, &PopoverPanel::place);
        connect(board->boardScene(), &BoardScene::heightsChanged, m_panel, &PopoverPanel::place);
    }
    // No first sync() is needed: without a registered factory nothing can show, and setFactory()
    // runs one itself.
    m_storeSub = m_store.subscribe([this] { sync(); });
    m_uiSub = m_ui.subscribe([this] { sync(); });
}

Popovers::~Popovers()
{
    // The subscriptions end before the members go, so that no store change can call sync() on an
    // object that is being destroyed.
    m_storeSub.reset();
    m_uiSub.reset();
}

void Popovers::setFactory(PopoverRequest::Kind kind, PopoverFactory factory,
                          std::function<void()> close)
{
    // A second registration for the same kind replaces the first. Without the dropContent() below,
    // syncNow() would find the key unchanged and keep the content of the old factory.
    m_entries.insert(int(kind), Entry{std::move(factory), std::move(close)});
    // A content registered for the open request shows at once.
    if (m_ui.get().popover.kind == kind)
        dropContent();
    sync();
}

void Popovers::setAnchorLookup(PopoverPanel::AnchorLookup lookup)
{
    // Replaces the lookup set in the constructor altogether, so anchorRect() is no longer asked
    // unless the new one calls it.
    m_panel->setAnchorLookup(std::move(lookup));
    m_panel->place();
}

std::optional<QRectF> Popovers::anchorRect(const PopoverAnchor &anchor) const
{
    if (!m_frame || anchor.kind == PopoverAnchor::Kind::None)
        return std::nullopt;
    if (anchor.isOnBoard()) {
        if (!m_board || !m_board->isVisible())
            return std::nullopt;
        // The board answers in global coordinates; the panel is a child of the frame and needs
        // frame coordinates.
        const std::optional<QRect> global = m_board->anchorRect(anchor);
        if (!global)
            return std::nullopt;
        return QRectF(QRect(m_frame->mapFromGlobal(global->topLeft()), global->size()));
    }
    const QString &name = anchor.id;
    const QList<QWidget *> widgets = m_frame->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (widget->property("popoverAnchor").toString() != name && widget->objectName() != name)
            continue;
        // The search covers the whole frame, the panel's own content included. Skipping the panel
        // and what is inside it keeps a popover from being anchored to itself when a widget in it
        // bears the same name.
        if (!widget->isVisible() || widget == m_panel || m_panel->isAncestorOf(widget))
            continue;
        return QRectF(QRect(widget->mapTo(m_frame, QPoint(0, 0)), widget->size()));
    }
    return std::nullopt;
}

QList<QRectF> Popovers::cardRects(const QStringList &cardIds) const
{
    QList<QRectF> rects;
    if (!m_board || !m_frame)
        return rects;
    for (const QString &id : cardIds) {
        // Ids without a card rectangle in the scene are left out, so the result can be shorter
        // than the list of ids.
        const std::optional<QRectF> board = m_board->boardScene()->cardRect(id);
        if (!board)
            continue;
        const QRect global = m_board->globalRect(*board);
        rects.append(QRectF(QRect(m_frame->mapFromGlobal(global.topLeft()), global.size())));
    }
    return rects;
}

std::optional<PopoverPanel::Options> Popovers::optionsFor(const PopoverRequest &r,
                                                          const PlotDocument *doc) const
{
    // The editors show only while the active plot holds what they edit.
    switch (r.kind) {
    case Kind::Card:
        if (!doc || !doc->cards.contains(r.cardId))
            return std::nullopt;
        return panelOptions(PopoverAnchor::card(r.cardId), 360, 8, CARD_EDIT_TIP.toString());
    case Kind::Tag: {
        const TagRef tag = doc ? doc->tags.find(r.tagId) : TagRef();
        const CardRef card = doc ? doc->cards.find(r.cardId) : CardRef();
        // The tag and the card may both still exist while the card no longer carries the tag; then
        // there is no chip to anchor to, and the editor goes as well.
        if (!tag || !card || !card->tagIds.contains(r.tagId))
            return std::nullopt;
        return panelOptions(PopoverAnchor::tag(r.cardId, r.tagId), 292, 7, tagPanelName(tag->name));
    }
    case Kind::Conn: {
        const ConnectionRef conn = doc ? doc->connections.find(r.connId) : ConnectionRef();
        if (!conn)
            return std::nullopt;
        PopoverPanel::Options options
            = panelOptions(PopoverAnchor::conn(r.connId), 300, 12, u"接続線を編集"_s);
        // The ids are copied into the callback, which therefore does not depend on conn. It looks
        // the rectangles up on each call and so finds the two cards where they are by then, after
        // a pan or zoom too.
        const QStringList ends{conn->from, conn->to};
        options.avoid = [this, ends] {
            return cardRects(ends);
        };
        return options;
    }
    case Kind::Lane:
        if (!doc || !doc->lanes.contains(r.laneId))
            return std::nullopt;
        return panelOptions(PopoverAnchor::lane(r.laneId), 280, 8, LANE_EDIT_LABEL.toString());
    case Kind::File:
        return panelOptions(PopoverAnchor::widget(u"file-menu"_s), 280, 8,
                            FILE_MENU_NAME.toString());
    case Kind::Light:
        return panelOptions(PopoverAnchor::widget(u"light-menu"_s), 260, 8,
                            LIGHT_MENU_NAME.toString());
    case Kind::Help:
        return panelOptions(PopoverAnchor::widget(u"help"_s), 360, 8,
                            SHORTCUT_LIST_NAME.toString());
    case Kind::Filter:
        return panelOptions(PopoverAnchor::widget(u"filter-btn"_s), 300, 8,
                            FILTER_MENU_NAME.toString());
    case Kind::None:
        break;
    }
    return std::nullopt;
}

void Popovers::sync()
{
    // A change made while the content is swapped (a field committed as it loses the focus) is
    // taken up once the swap is over.
    if (m_syncing) {
        m_resync = true;
        return;
    }
    m_syncing = true;
    // Several changes during one pass lead to a single further pass, because every pass reads both
    // stores afresh. A change that sets m_resync in the last pass is thus not lost.
    do {
        m_resync = false;
        syncNow();
    } while (m_resync);
    m_syncing = false;
}

void Popovers::syncNow()
{
    // A copy, since dropping or making content below can change the store's request in the middle
    // of this pass.
    const PopoverRequest request = m_ui.get().popover;
    const auto entry = m_entries.constFind(int(request.kind));
    if (!request.isOpen() || entry == m_entries.cend()) {
        dropContent();
        return;
    }
    const TabRef tab = m_store.active();
    std::optional<PopoverPanel::Options> options
        = optionsFor(request, tab && tab->doc ? tab->doc.get() : nullptr);
    if (!options) {
        // The request stays; the content comes back with what it edits (by redo, say).
        dropContent();
        return;
    }
    // Set again on every pass, as optionsFor() builds new options that know nothing of the entry's
    // close action.
    options->close = entry->close ? entry->close : [this] {
        m_ui.closePopover();
    };

    // A change of `focus` is the card editor's own business; another record is a new panel.
    const QString key = QString::number(int(request.kind)) + u'\n' + (tab ? tab->key : QString())
                        + u'\n' + request.cardId + u'\n' + request.tagId + u'\n' + request.connId
                        + u'\n' + request.laneId;
    // The key holds the kind, the tab and the record ids, separated by line breaks so that
    // neighbouring ids cannot run together. The same key means the content stays, with its focus
    // and typed text, and just the options are renewed: a renamed tag, for example, gives the
    // panel a new name.
    if (key == m_shownKey && m_panel->content()) {
        m_panel->setOptions(std::move(*options));
        return;
    }
    // This also clears m_shownKey. If the factory returns null, the key stays empty and the next
    // sync() tries again.
    dropContent();
    m_panel->setOptions(std::move(*options));
    QWidget *content = entry->make(request, m_panel);
    if (!content)
        return;
    m_shownKey = key;
    m_panel->open(content);
}

void Popovers::dropContent()
{
    // Cleared even when the panel has no content, so that the next request is built anew whatever
    // it names.
    m_shownKey.clear();
    // Deleted later: the request may close from inside one of the content's own handlers.
    if (QWidget *content = m_panel->close())
        content->deleteLater();
}

bool Popovers::eventFilter(QObject *watched, QEvent *event)
{
    // Once the frame has laid out its bars for the new size, where the chrome's anchors are.
    if (watched == m_frame && event->type() == QEvent::Resize)
        m_panel->placeSoon();
    // The filter merely watches; the frame must still get its own resize event.
    return false;
}

} // namespace Kasumiba
