/*
 * Shows the find state held in the UI store as a floating bar and sends the user's input to the
 * find controller. Data runs in a circle: typing, Enter and the buttons call the controller, and a
 * change of the find state comes back through the selector to showFind, which updates the text,
 * the count and the buttons. The bar therefore keeps no matches of its own; it remembers only the
 * last focus request it has served. An empty find state means that the bar is hidden.
 */
#include "app/chrome/toolbar/findbar.h"

#include "app/model/search.h"
#include "app/style/accessibility.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/textfield.h"
#include "app/ui/findcontroller.h"
#include "app/ui/uistore.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr qreal PANEL_RADIUS = 14;
constexpr int PANEL_PADDING = 6;
constexpr int GAP = 4;
constexpr int FIELD_WIDTH = 240;
// The fixed width keeps the bar from changing size as the count text changes.
constexpr int COUNT_WIDTH = 84;

} // namespace

const QString FindBar::FIELD_NAME = u"ボード内を検索"_s;
const QString FindBar::NOT_FOUND = u"見つかりません"_s;
const QString FindBar::PREV_NAME = u"前の一致"_s;
const QString FindBar::PREV_TIP = u"前の一致 (Shift+Enter)"_s;
const QString FindBar::NEXT_NAME = u"次の一致"_s;
const QString FindBar::NEXT_TIP = u"次の一致 (Enter)"_s;
const QString FindBar::CLOSE_NAME = u"閉じる"_s;
const QString FindBar::CLOSE_TIP = u"閉じる (Esc)"_s;

// A query that folds to nothing shows no count at all, rather than the text for no matches.
// Positions are shown from one: current 2 of 5 matches gives "3 / 5", and without a current match
// the first is shown, "1 / 5".
QString FindBar::countText(const FindState &find)
{
    if (foldQuery(find.query).isEmpty())
        return {};
    if (find.matches.isEmpty())
        return NOT_FOUND;
    return u"%1 / %2"_s.arg(find.current.value_or(0) + 1).arg(find.matches.size());
}

FindBar::FindBar(UiStore &ui, FindController &controller, std::function<void()> closed,
                 QWidget *parent)
    : FloatingPanel(PANEL_RADIUS, Content::None, parent)
    , m_ui(ui)
    , m_controller(controller)
    , m_closed(std::move(closed))
{
    readWidgetsAs("Kasumiba::FindBar", QAccessible::ToolBar);
    setObjectName(u"find-bar"_s);
    setAccessibleName(FIELD_NAME);
    auto *row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->setContentsMargins(PANEL_PADDING, PANEL_PADDING, PANEL_PADDING, PANEL_PADDING);
    row->setSpacing(GAP);

    m_field = new TextField(TextField::Variant::Normal, this);
    m_field->setObjectName(u"input"_s);
    m_field->setAccessibleName(FIELD_NAME);
    m_field->setPlaceholderText(FIELD_NAME);
    m_field->setFixedWidth(FIELD_WIDTH);
    m_field->installEventFilter(this);
    row->addWidget(m_field);

    m_count = new TextLabel({}, 12, 500, ColorToken::TextMuted, 1.4, this);
    m_count->setObjectName(u"find-count"_s);
    m_count->setFixedWidth(COUNT_WIDTH);
    row->addWidget(m_count);

    m_prev = new IconButton(Icon::ChevronUp, PREV_NAME, PREV_TIP, this);
    m_prev->setObjectName(u"find-prev"_s);
    m_next = new IconButton(Icon::ChevronDown, NEXT_NAME, NEXT_TIP, this);
    m_next->setObjectName(u"find-next"_s);
    m_close = new IconButton(Icon::Close, CLOSE_NAME, CLOSE_TIP, this);
    m_close->setObjectName(u"find-close"_s);
    for (IconButton *button : {m_prev, m_next, m_close}) {
        // The field keeps the focus while the buttons step through the matches.
        button->setFocusPolicy(Qt::TabFocus);
        row->addWidget(button);
    }
    connect(m_prev, &QAbstractButton::clicked, this, [this] { m_controller.previous(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_controller.next(); });
    connect(m_close, &QAbstractButton::clicked, this, &FindBar::closeBar);
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_controller.setQuery(text); });

    m_find = std::make_unique<Selector<std::optional<FindState>, UiStore>>(
        ui, [](const UiState &s) { return s.find; },
        [this](const std::optional<FindState> &find) { showFind(find); });
    // Applies the state that is already there when the bar is built, so the bar starts out in step
    // with the store.
    showFind(m_find->value());
}

FindBar::~FindBar() = default;

void FindBar::showFind(const std::optional<FindState> &find)
{
    if (!find) {
        // Read before hiding, since hiding a widget takes the focus away from it. m_closed is
        // called here only if the bar had the focus.
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        setVisible(false);
        if (hadFocus && m_closed)
            m_closed();
        return;
    }
    // The query changes from here, except when something else sets it (automation).
    if (m_field->text() != find->query)
        m_field->setText(find->query);
    m_count->setText(countText(*find));
    const bool any = !find->matches.isEmpty();
    m_prev->setEnabled(any);
    m_next->setEnabled(any);
    if (!isVisible()) {
        setVisible(true);
        raise();
    }
    // The state carries a request number rather than a flag, so asking for the bar again while it
    // is open focuses the field once more. The bar is made visible above first, and selecting the
    // text lets typing replace the old query.
    if (find->focusRequests != m_focusRequests) {
        m_focusRequests = find->focusRequests;
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    }
}

// Serves both the close button and Escape, and calls m_closed wherever the focus is. The callback
// may be empty, and calling an empty std::function would throw.
void FindBar::closeBar()
{
    m_controller.close();
    if (m_closed)
        m_closed();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only keys pressed in the field are handled, so Enter on a focused button keeps its usual
    // meaning.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (key->modifiers() & Qt::ShiftModifier)
                m_controller.previous();
            else
                m_controller.next();
            return true;
        case Qt::Key_Escape:
            closeBar();
            return true;
        default:
            break;
        }
    }
    return FloatingPanel::eventFilter(watched, event);
}

} // namespace Kasumiba
