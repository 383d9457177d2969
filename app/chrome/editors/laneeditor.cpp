/*
 * Builds the editing sheet for one lane of the active plot: a name field and a delete button.
 * Typing writes each change to the store, and a selector brings the stored lane back into the
 * field. An event filter on the field turns Enter into closing the popover, and the first show
 * puts the focus there.
 */
#include "app/chrome/editors/laneeditor.h"

#include "app/chrome/notices/deletenotices.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/textfield.h"
#include "app/ui/uistore.h"

#include <QBoxLayout>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace Kasumiba {

LaneEditor::LaneEditor(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                       QWidget *parent)
    : PopoverSheet(parent)
    , m_store(store)
    , m_ui(ui)
    , m_laneId(request.laneId)
{
    setObjectName(u"lane-editor"_s);
    PopSection *section = addSection();
    section->column()->addWidget(new FieldLabel(u"レーン名"_s, section));
    m_name = new TextField(TextField::Variant::Normal, section);
    m_name->setAccessibleName(u"レーン名"_s);
    m_name->setPlaceholderText(u"例：第1章／序盤"_s);
    section->column()->addWidget(m_name);

    PopActions *actions = addActions();
    auto *hint = new Hint(u"削除してもカードは残ります"_s, actions);
    hint->setWordWrap(false);
    actions->addStart(hint);
    m_delete = new Button(u"削除"_s, Button::Look::Danger, actions);
    m_delete->setLineIcon(Icon::Trash);
    m_delete->setIconPixelSize(16);
    m_delete->setAccessibleName(u"削除"_s);
    actions->addEnd(m_delete);

    // textEdited reports the user's typing but not setText(), so display() does not set off
    // another write.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &value) {
        LaneChanges changes;
        changes.title = value;
        m_store.updateLane(m_laneId, changes, fieldMergeKey(u"lane-title-"_s + m_laneId, *m_name));
    });
    m_name->installEventFilter(this);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        m_store.deleteLane(m_laneId);
        m_ui.closePopover();
        m_store.notify(NoticeTone::Info, LANE_DELETED_FROM_EDITOR_NOTICE);
    });

    const QString id = m_laneId;
    m_lane = std::make_unique<Selector<LaneRef, WorkspaceStore>>(
        m_store,
        [id](const WorkspaceState &s) {
            const TabRef tab = s.active();
            // Without an active plot the result is a null lane, which display() ignores.
            return tab && tab->doc ? tab->doc->lanes.find(id) : LaneRef();
        },
        [this](const LaneRef &lane) { display(lane); });
    display(m_lane->value());
}

LaneEditor::~LaneEditor() = default;

void LaneEditor::display(const LaneRef &lane)
{
    // Equal text is left alone, because setText() moves the cursor to the end and would do so
    // after each letter typed in the middle of the name.
    if (lane && m_name->text() != lane->title)
        m_name->setText(lane->title);
}

bool LaneEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Enter is taken here, so that it does not go on to open the selected lane's editor again.
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the number pad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            m_ui.closePopover();
            return true;
        }
    }
    return PopoverSheet::eventFilter(watched, event);
}

void LaneEditor::showEvent(QShowEvent *event)
{
    PopoverSheet::showEvent(event);
    // Only the first show takes the focus and selects the name; a later one leaves cursor and
    // selection as they are.
    if (!m_focused) {
        m_focused = true;
        m_name->setFocus(Qt::OtherFocusReason);
        // Typing replaces the name, as in a tab's rename.
        m_name->selectAll();
    }
}

} // namespace Kasumiba
