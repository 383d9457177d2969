/*
 * Lists the findings of checkStory() for the active tab's document, group by group. The m_doc
 * selector calls check() when the document changes; check() stores the findings and hands over to
 * rebuild(), which turns them into headings and clickable rows. Before touching a widget,
 * rebuild() compares a text form of the findings with the one last shown, so edits that change
 * nothing in the list keep the rows and their click positions. Clicks leave the panel through the
 * m_reveal callback.
 */
#include "app/chrome/panels/checkspanel.h"

#include "app/chrome/panels/panelrow.h"
#include "app/chrome/popover/popoverparts.h"
#include "app/model/route.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/tagchip.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// The order of the groups on screen. rebuild() goes through this table, so a finding whose group
// is not listed here would get neither heading nor entry.
constexpr CheckGroup GROUP_ORDER[] = {
    CheckGroup::Unconnected, CheckGroup::DeadEndIf,   CheckGroup::DuplicateEventNo,
    CheckGroup::Untitled,    CheckGroup::Overlapping, CheckGroup::UnusedTags,
};

// Ids the document no longer holds are skipped, so the text can name fewer cards than cardIds has,
// or be empty.
QString cardsText(const PlotDocument &doc, const QList<QString> &cardIds)
{
    QStringList labels;
    for (const QString &id : cardIds) {
        if (const CardRef card = doc.cards.find(id))
            labels.append(routeCardLabel(*card));
    }
    return labels.join(u"、"_s);
}

// A group's heading: its label and how many entries it holds.
class GroupHeading : public QWidget
{
public:
    GroupHeading(CheckGroup group, qsizetype count, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"checks-group"_s);
        setAccessibleName(checkGroupLabel(group).toString());
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 2);
        row->setSpacing(8);
        row->addWidget(new TextLabel(checkGroupLabel(group).toString(), 12, 700,
                                     ColorToken::TextSub, 1.4, this),
                       0, Qt::AlignVCenter);
        auto *number
            = new TextLabel(QString::number(count), 12, 700, ColorToken::TextMuted, 1.4, this);
        number->setObjectName(u"checks-count"_s);
        row->addWidget(number, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
};

} // namespace

// SidePanel is constructed before the members, so list() can already serve as the parent of
// m_empty.
ChecksPanel::ChecksPanel(WorkspaceStore &store, Reveal reveal, QWidget *parent)
    : SidePanel(CHECKS_HEADING.toString(), parent)
    , m_store(store)
    , m_reveal(std::move(reveal))
    , m_empty(
          new TextLabel(CHECKS_NOTHING_FOUND.toString(), 13, 400, ColorToken::TextSub, 1.5, list()))
{
    setObjectName(u"checks-panel"_s);
    closeButton()->setObjectName(u"checks-close"_s);
    m_empty->setObjectName(u"checks-empty"_s);
    m_empty->setWordWrap(true);
    m_empty->hide();
    // In line with the entries' texts.
    auto *emptyRow = new QHBoxLayout;
    emptyRow->setContentsMargins(10, 8, 10, 8);
    emptyRow->addWidget(m_empty);
    // The empty text sits at the top of the list layout for the panel's whole life; rebuild() only
    // shows or hides it and inserts the other parts below it.
    listLayout()->insertLayout(0, emptyRow);
    // Without an active tab the selector yields a null document, and check() then leaves the last
    // findings and rows standing.
    m_doc = std::make_unique<Selector<DocRef, WorkspaceStore>>(
        m_store,
        [](const WorkspaceState &s) {
            const TabRef tab = s.active();
            return tab ? tab->doc : DocRef();
        },
        [this](const DocRef &) { check(); });
    check();
}

ChecksPanel::~ChecksPanel() = default;

void ChecksPanel::check()
{
    const DocRef doc = m_doc->value();
    if (!doc)
        return;
    m_checks = checkStory(*doc);
    rebuild(*doc);
}

void ChecksPanel::rebuild(const PlotDocument &doc)
{
    QStringList shown;
    // One line per finding, holding what its entry displays: group, card ids, card labels, tag
    // names and colours. Renaming a card changes its label and so the line, even though the ids
    // stay the same. Anything new that an entry shows must go in here too, or a change to it would
    // not reach the screen.
    for (const CheckFinding &finding : m_checks.findings) {
        QString line = QString::number(int(finding.group)) + u'|' + finding.cardIds.join(u',')
                       + u'|' + cardsText(doc, finding.cardIds);
        for (const QString &tagId : finding.tagIds) {
            if (const TagRef tag = doc.tags.find(tagId))
                line += u'|' + tag->name + u'/' + tag->color;
        }
        shown.append(line);
    }
    // Equal lists alone are not enough: on the first run with no findings both are empty, yet
    // m_empty is still hidden. isVisible() is also false while the panel itself is hidden, in
    // which case the code below just runs again with the same outcome.
    if (shown == m_shown && (!m_parts.isEmpty() || m_empty->isVisible()))
        return;
    m_shown = shown;

    for (QWidget *part : std::as_const(m_parts)) {
        // Hidden at once, because deleteLater() leaves the widget alive until control returns to
        // the event loop and it would show beside the new parts.
        part->hide();
        part->deleteLater();
    }
    m_parts.clear();
    m_entries.clear();
    m_empty->setVisible(m_checks.findings.empty());

    const auto add = [this](QWidget *part) {
        // Inserts before the layout's last item, the stretch that keeps the parts at the top, so
        // successive calls come out in call order.
        listLayout()->insertWidget(listLayout()->count() - 1, part);
        m_parts.append(part);
    };
    for (const CheckGroup group : GROUP_ORDER) {
        // The pointers lead into m_checks.findings, which must not change during this loop. The
        // click handler below outlives it and so holds its own copy of the ids.
        std::vector<const CheckFinding *> found;
        for (const CheckFinding &finding : m_checks.findings) {
            if (finding.group == group)
                found.push_back(&finding);
        }
        if (found.empty())
            continue;
        add(new GroupHeading(group, qsizetype(found.size()), list()));
        for (const CheckFinding *finding : found) {
            auto *entry = new PanelRow(list());
            entry->setObjectName(u"checks-entry"_s);
            if (!finding->cardIds.isEmpty()) {
                const QString text = cardsText(doc, finding->cardIds);
                entry->setAccessibleName(text);
                auto *label = new TextLabel(text, 13, 500, ColorToken::TextMain, 1.45, entry);
                label->setWordWrap(true);
                entry->addPart(label);
                // Each click goes to the next card the entry names.
                const QList<QString> ids = finding->cardIds;
                // The position is shared between the handler's calls and belongs to this entry.
                // With two cards the clicks reveal index 0, 1, then 0 again; a rebuild starts over
                // at 0. The list is not empty in this branch, so the modulo never divides by zero.
                auto next = std::make_shared<qsizetype>(0);
                connect(entry, &QAbstractButton::clicked, this, [this, ids, next] {
                    if (m_reveal)
                        m_reveal(ids.at(*next % ids.size()));
                    *next = (*next + 1) % ids.size();
                });
            } else {
                // A tag that no card carries has no place on the board to go to.
                entry->setEnabled(false);
                entry->setFocusPolicy(Qt::NoFocus);
                auto *chips = new QWidget(entry);
                auto *wrap = new WrapLayout(chips, 4, 4);
                QStringList names;
                for (const QString &tagId : finding->tagIds) {
                    if (const TagRef tag = doc.tags.find(tagId)) {
                        wrap->addWidget(new TagChip(tag->name, tag->color, chips));
                        names.append(tag->name);
                    }
                }
                entry->setAccessibleName(names.join(u"、"_s));
                entry->addPart(chips);
            }
            add(entry);
            m_entries.append(entry);
        }
    }
}

} // namespace Kasumiba
