/*
 * Shows the route from one start card of one tab as a list of rows and exports it as Markdown. The
 * m_doc selector calls walk() when that tab's document changes; walk() computes the outline, sets
 * the heading and passes on to rebuild(), which makes new widgets only if the text form of the
 * rows differs from the last one. Clicking a row hands its card id to m_reveal. The export shares
 * no outline with the list: it walks the route anew from the document it is given.
 */
#include "app/chrome/panels/routepanel.h"

#include "app/chrome/panels/panelrow.h"
#include "app/chrome/popover/popoverparts.h"
#include "app/platform/detached.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/tagchip.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int CHIP_GAP = 4;

// The value after the switch covers a type outside the four enumerators.
ColorToken typeColor(ConnectionType type)
{
    switch (type) {
    case ConnectionType::Main:
        return ColorToken::ConnMain;
    case ConnectionType::Branch:
        return ColorToken::ConnBranch;
    case ConnectionType::If:
        return ColorToken::ConnIf;
    case ConnectionType::Reference:
        return ColorToken::ConnReference;
    }
    return ColorToken::ConnMain;
}

// Null when the tab is no longer in the state, which walk() takes as a reason to do nothing.
DocRef docOf(const WorkspaceState &state, const QString &tabKey)
{
    const TabRef tab = state.findTab(tabKey);
    return tab ? tab->doc : DocRef();
}

// Everything a row shows, as one string.
QString shownOf(const PlotDocument &doc, const RouteRow &row)
{
    // rebuild() compares these strings to decide whether the widgets can stay. Whatever makeRow()
    // displays must be part of them, or a change to it would leave an outdated row on screen.
    QString shown = QString::number(int(row.kind)) + u'|' + row.cardId + u'|'
                    + QString::number(row.depth) + u'|'
                    + (row.via ? connectionTypeName(*row.via).toString() : QString());
    if (row.isLink())
        return shown + u'|' + routeLinkText(doc, row);
    if (const CardRef card = doc.cards.find(row.cardId)) {
        shown += u'|' + routeCardLabel(*card) + u'|' + firstBodyLine(*card);
        for (const QString &tagId : card->tagIds) {
            if (const TagRef tag = doc.tags.find(tagId))
                shown += u'|' + tag->name + u'/' + tag->color;
        }
    }
    return shown;
}

} // namespace

RoutePanel::RoutePanel(WorkspaceStore &store, const QString &tabKey, const QString &startId,
                       Reveal reveal, QWidget *parent)
    : SidePanel(QString(), parent)
    , m_store(store)
    , m_tabKey(tabKey)
    , m_reveal(std::move(reveal))
    , m_export(new Button(ROUTE_EXPORT_TEXT.toString(), Button::Look::Ghost, this))
{
    setObjectName(u"route-panel"_s);
    closeButton()->setObjectName(u"route-close"_s);
    m_export->setObjectName(u"route-export"_s);
    m_export->setAccessibleName(ROUTE_EXPORT_TEXT.toString());
    addAction(m_export);
    connect(m_export, &QAbstractButton::clicked, this, [this] { exportMarkdown(); });
    // Must be set before the first walk(), which takes its start card from m_outline.
    m_outline.startId = startId;
    // Follows the tab by its key, not whichever tab is active.
    m_doc = std::make_unique<Selector<DocRef, WorkspaceStore>>(
        m_store, [tabKey](const WorkspaceState &s) { return docOf(s, tabKey); },
        [this](const DocRef &) { walk(); });
    walk();
}

RoutePanel::~RoutePanel() = default;

// Card ids in the order of the rows, with link rows left out.
QList<QString> RoutePanel::cardRowIds() const
{
    QList<QString> ids;
    for (const RouteRow &row : m_outline.rows) {
        if (!row.isLink())
            ids.append(row.cardId);
    }
    return ids;
}

void RoutePanel::walk()
{
    const DocRef doc = m_doc->value();
    // Once the tab has gone, the last outline and its rows stay as they are.
    if (!doc)
        return;
    // The new outline replaces the old one, and the next walk reads the start id from it again.
    m_outline = walkRoute(*doc, m_outline.startId);
    // Set on each walk, outside the comparison in rebuild(), so the heading is renewed even when
    // the rows are kept.
    setHeading(routeHeading(*doc, m_outline));
    rebuild(*doc);
}

void RoutePanel::rebuild(const PlotDocument &doc)
{
    QStringList shown;
    shown.reserve(qsizetype(m_outline.rows.size()));
    for (const RouteRow &row : m_outline.rows)
        shown.append(shownOf(doc, row));
    // A drag or an edit elsewhere in the plot leaves the rows as they are.
    if (shown == m_shown && !m_rows.isEmpty())
        return;
    m_shown = shown;

    for (PanelRow *row : std::as_const(m_rows)) {
        // The old rows live on until the event loop deletes them, so they are hidden first to keep
        // them from showing among the new ones.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    // The type of the sub-route open at each depth, for the rails.
    std::vector<std::optional<ConnectionType>> subs{std::nullopt};
    for (const RouteRow &row : m_outline.rows) {
        // Cuts off the sub-routes deeper than this row. Take the depths 0, 1 (Branch), 2 (If), 1:
        // the last row shrinks the list to two entries, dropping If, and finds Branch at index 1
        // for its rail. A later row at depth 2 cannot pick up the old If, since its entry is
        // created empty.
        subs.resize(size_t(row.depth) + 1);
        if (row.via)
            subs[size_t(row.depth)] = row.via;
        // Rows at depth 0 get no rail, even if they carry a type of their own.
        PanelRow *widget
            = makeRow(doc, row, row.depth > 0 ? subs[size_t(row.depth)] : std::nullopt);
        // Before the stretch that keeps the rows at the top.
        listLayout()->insertWidget(listLayout()->count() - 1, widget);
        m_rows.append(widget);
    }
}

PanelRow *RoutePanel::makeRow(const PlotDocument &doc, const RouteRow &row,
                              std::optional<ConnectionType> sub)
{
    auto *widget = new PanelRow(list());
    widget->setIndent(row.depth, sub ? std::optional(typeColor(*sub)) : std::nullopt);
    // The head goes on the row that opens a sub-route, the one with via set; the rows after it
    // show the rail alone.
    if (row.via && row.depth > 0)
        widget->setHead(connectionTypeLabel(*row.via).toString(), typeColor(*row.via));
    widget->setProperty("cardId", row.cardId);
    // The handler needs a copy, since row belongs to m_outline and is gone after the next walk.
    const QString cardId = row.cardId;
    connect(widget, &QAbstractButton::clicked, this, [this, cardId] {
        if (m_reveal)
            m_reveal(cardId);
    });

    // A link row is complete with its one line of text; the card's title, body and tags are for
    // card rows.
    if (row.isLink()) {
        const QString text = routeLinkText(doc, row);
        widget->setObjectName(u"route-link"_s);
        widget->setAccessibleName(text);
        widget->addPart(new ElidedText(text, 12.5, 500, ColorToken::TextSub, widget));
        return widget;
    }

    widget->setObjectName(u"route-row"_s);
    const CardRef card = doc.cards.find(row.cardId);
    // A card the document does not hold leaves a row without parts, still clickable, so the
    // widgets match the outline's rows one for one.
    if (!card)
        return widget;
    widget->setAccessibleName(routeCardLabel(*card));

    auto *headLine = new QWidget(widget);
    auto *head = new QHBoxLayout(headLine);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(6);
    const QString eventNo = card->eventNo.trimmed();
    if (!eventNo.isEmpty()) {
        auto *number = new TextLabel(eventNo, 12, 700, ColorToken::TextSub, 1.45, headLine);
        head->addWidget(number, 0, Qt::AlignTop);
    }
    // A title of blanks counts as missing and gets the muted placeholder; any other title is shown
    // untrimmed.
    const bool untitled = card->title.trimmed().isEmpty();
    auto *title
        = new TextLabel(untitled ? CARD_EMPTY_TITLE.toString() : card->title, 13, 500,
                        untitled ? ColorToken::TextMuted : ColorToken::TextMain, 1.45, headLine);
    title->setWordWrap(true);
    // The title takes the spare width and may wrap; number and title are both aligned to the top,
    // so the number stays beside the first line.
    head->addWidget(title, 1, Qt::AlignTop);
    widget->addPart(headLine);

    const QString body = firstBodyLine(*card);
    if (!body.isEmpty())
        widget->addPart(new ElidedText(body, 12, 400, ColorToken::TextSub, widget));

    // The tags are looked up before any widget is made. If none is found, no chip container is
    // added, which would otherwise cost the column an extra gap.
    QList<TagRef> tags;
    for (const QString &tagId : card->tagIds) {
        if (const TagRef tag = doc.tags.find(tagId))
            tags.append(tag);
    }
    if (!tags.isEmpty()) {
        auto *chips = new QWidget(widget);
        auto *wrap = new WrapLayout(chips, CHIP_GAP, CHIP_GAP);
        for (const TagRef &tag : std::as_const(tags))
            wrap->addWidget(new TagChip(tag->name, tag->color, chips));
        widget->addPart(chips);
    }
    return widget;
}

void RoutePanel::exportMarkdown()
{
    // The store exports the active plot, which is the one walked: the panel closes with its tab.
    // The producer runs on a pool thread and reads only what it is handed and what it holds.
    const QString startId = m_outline.startId;
    // The producer holds nothing but the start id, not this panel, so the panel may be deleted
    // while the export is still running.
    startDetached(
        m_store.exportFile(FileKind::Markdown,
                           [startId](const PlotDocument &doc) {
                               // Walks the document handed in rather than using m_outline, which
                               // belongs to the panel and may be replaced by walk() in the
                               // meantime.
                               return Result<QByteArray>::success(
                                   outlineMarkdown(doc, walkRoute(doc, startId)).toUtf8());
                           }),
        "the store shows how the export went");
}

} // namespace Kasumiba
