/*
 * Asks what to do with unsaved plots before quitting and carries out the answer. Two selectors run
 * sync() when the UiStore's dialog request or the workspace's tabs change; it fills the QuitList
 * and shows or hides the dialog. The buttons never hide the dialog themselves: they close the
 * request, and sync() follows. saveAll() is a coroutine that saves one plot after another under a
 * single time bound, while m_busy locks the buttons and Escape. The run number m_saveRun tells a
 * resumed coroutine whether it has been given up on.
 */
#include "app/chrome/dialogs/quitdialog.h"

#include "app/model/constants.h"
#include "app/platform/detached.h"
#include "app/style/accessibility.h"
#include "app/style/button.h"
#include "app/style/fonts.h"
#include "app/style/labels.h"
#include "app/style/style.h"
#include "app/ui/uistore.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int LIST_INDENT = 20;
// The panel collapses margins, so the larger one counts: the heading's 6 below wins over these 4,
// and the 10 below the list win over the hint's 0.
constexpr int LIST_ABOVE = 4;
constexpr int LIST_BELOW = 10;
constexpr qreal BULLET_DIAMETER = 5;
// Half of LIST_INDENT, so the disc stands in the middle of the indent: 5 wide, it covers 7.5 to
// 12.5, clear of the text that starts at 20.
constexpr int BULLET_CENTRE_X = 10;

// One plot of the list; its own class so that assistive technology reads it as a list item.
class QuitListItem : public TextLabel
{
    Q_OBJECT

public:
    QuitListItem(const QString &text, QWidget *parent)
        : TextLabel(text, BASE_FONT_PX, 400, ColorToken::TextSub, BASE_LINE_HEIGHT, parent)
    {
        setWordWrap(true);
        setAccessibleName(text);
    }
};

void installQuitListAccessibility()
{
    // These strings have to match the class names the meta-objects give, in which the unnamed
    // namespace does not appear. Renaming either class means changing its string here too.
    readWidgetsAs("Kasumiba::QuitList", QAccessible::List);
    readWidgetsAs("Kasumiba::QuitListItem", QAccessible::ListItem);
}

} // namespace

QuitList::QuitList(QWidget *parent)
    : QWidget(parent)
{
    installQuitListAccessibility();
    setObjectName(u"quit-list"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Style::instance(), &Style::familyChanged, this, qOverload<>(&QWidget::update));
}

void QuitList::setItems(const QStringList &items)
{
    // The tabs also change when no title does, for instance when a plot that is already dirty is
    // edited again. The labels are then kept.
    if (items == m_items)
        return;
    m_items = items;
    qDeleteAll(m_labels);
    m_labels.clear();
    for (const QString &item : items) {
        auto *label = new QuitListItem(item, this);
        // A child created after its parent was shown stays hidden until it is shown itself.
        label->show();
        m_labels.append(label);
    }
    place();
    // Posts a layout request to a visible panel, which then places its blocks again and has the
    // dialog recentred. For a hidden dialog sync() calls relayout() instead.
    updateGeometry();
    update();
}

QSize QuitList::sizeHint() const
{
    int width = 0;
    for (const QWidget *label : m_labels)
        width = std::max(width, label->sizeHint().width());
    return {LIST_INDENT + width, heightForWidth(LIST_INDENT + width)};
}

// Has to measure with the same label width as place(), or the last lines would be cut off. In a
// panel 460 wide the list gets 460 - 2 * 22 = 416 and each label 396. The lower limit of 1 keeps
// the width positive in a very narrow window; without items the height is 0.
int QuitList::heightForWidth(int width) const
{
    int height = 0;
    for (const QWidget *label : m_labels)
        height += label->heightForWidth(std::max(1, width - LIST_INDENT));
    return height;
}

void QuitList::place()
{
    const int inner = std::max(1, width() - LIST_INDENT);
    int y = 0;
    for (QWidget *label : std::as_const(m_labels)) {
        const int h = label->heightForWidth(inner);
        label->setGeometry(LIST_INDENT, y, inner, h);
        y += h;
    }
}

void QuitList::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void QuitList::paintEvent(QPaintEvent *)
{
    // A disc in the indent, level with the middle of each item's first line.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Style::color(this, ColorToken::TextSub));
    const qreal line = BASE_FONT_PX * BASE_LINE_HEIGHT;
    for (const QWidget *label : m_labels) {
        const QPointF centre(BULLET_CENTRE_X, label->y() + line / 2);
        p.drawEllipse(centre, BULLET_DIAMETER / 2, BULLET_DIAMETER / 2);
    }
}

const QString QuitDialog::HEADING = u"未保存の変更があるプロットがあります"_s;
const QString QuitDialog::HINT
    = u"保存せずに終了しても、変更は次回起動時に「未保存の変更あり」の状態で復元されます。"_s;
const QString QuitDialog::CANCEL = u"キャンセル"_s;
const QString QuitDialog::QUIT_WITHOUT_SAVING = u"保存せずに終了"_s;
const QString QuitDialog::SAVE_ALL = u"すべて保存して終了"_s;
const QString QuitDialog::SAVING = u"保存中…"_s;
const QString QuitDialog::SESSION_NOT_WRITTEN
    = u"未保存の変更を次回の起動用に保存できませんでした："_s;
const QString QuitDialog::WRITE_HUNG = u"3秒待っても書き込みが終わりませんでした。"_s;

QuitDialog::QuitDialog(WorkspaceStore &store, UiStore &ui, std::function<void()> onQuit,
                       QWidget *parent)
    : Modal(parent)
    , m_store(store)
    , m_ui(ui)
    , m_onQuit(std::move(onQuit))
    , m_list(new QuitList)
{
    setHeading(HEADING);
    // The list was made without a parent; addBlock() puts it into the panel, which owns it from
    // then on.
    panel()->addBlock(m_list, LIST_ABOVE, LIST_BELOW);
    auto *hint = new Hint(HINT);
    hint->setWordWrap(true);
    panel()->addBlock(hint, 0, MODAL_PARAGRAPH_BELOW);
    m_cancel = panel()->addAction(CANCEL, Button::Look::Ghost);
    m_quitWithoutSaving = panel()->addAction(QUIT_WITHOUT_SAVING, Button::Look::Ghost);
    m_saveAll = panel()->addAction(SAVE_ALL, Button::Look::Primary);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            closeOwnRequest();
    });
    connect(m_quitWithoutSaving, &QAbstractButton::clicked, this, &QuitDialog::quitWithoutSaving);
    connect(m_saveAll, &QAbstractButton::clicked, this, [this] {
        // The coroutine outlives this click: it returns at its first wait and goes on when the
        // save has ended.
        if (!m_busy)
            startDetached(saveAll(), "it follows the saves and checks that the dialog is there");
    });
    connect(this, &Modal::escapePressed, this, [this] {
        if (isVisible() && !m_busy)
            closeOwnRequest();
    });

    m_request = std::make_unique<Selector<std::optional<DialogRequest>, UiStore>>(
        m_ui, [](const UiState &state) { return state.dialog; },
        [this](const std::optional<DialogRequest> &) { sync(); });
    m_tabs = std::make_unique<Selector<QList<TabRef>, WorkspaceStore>>(
        m_store, [](const WorkspaceState &state) { return state.tabs; },
        [this](const QList<TabRef> &) { sync(); });
    // Covers a request that was already there when the dialog was built. It comes last because
    // sync() uses the list and the buttons.
    sync();
}

QuitDialog::~QuitDialog()
{
    // Ends the wait of a saveAll() still under way, which then returns without touching a member.
    // The bound's callback holds this object too, so it must not fire later.
    m_lifetime.end();
    m_store.scheduler().cancel(m_saveBound);
}

QStringList QuitDialog::dirtyTitles(const WorkspaceState &state)
{
    QStringList titles;
    for (const TabRef &tab : state.tabs) {
        if (!isDirty(*tab))
            continue;
        const QString title = tab->doc ? tab->doc->title : QString();
        titles << (title.isEmpty() ? DEFAULT_PLOT_TITLE.toString() : title);
    }
    return titles;
}

// Reads both stores afresh, so it does not matter which selector called it, and calling it again
// changes nothing.
void QuitDialog::sync()
{
    const auto &request = m_ui.get().dialog;
    if (!m_onQuit || !request || request->kind != DialogRequest::Kind::Quit) {
        hide();
        return;
    }
    m_list->setItems(dirtyTitles(*m_store.getState()));
    // A new list can need another height, and a hidden panel gets no layout request for it.
    relayout();
    // Already open: only the list was brought up to date, and the focus stays where the user has
    // put it.
    if (!isHidden())
        return;
    // Shown before the focus moves, because Modal::setVisible() notes who has the focus at this
    // moment and hands it back on hiding.
    show();
    // A run may still be going when the dialog is opened again. Its buttons are disabled then and
    // cannot take the focus, so the panel does.
    if (m_busy)
        panel()->setFocus(Qt::OtherFocusReason);
    else
        m_saveAll->setFocus(Qt::OtherFocusReason);
}

void QuitDialog::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Disabling the focused button would send the focus out to the board; keep it inside.
    if (busy && isAncestorOf(QApplication::focusWidget()))
        panel()->setFocus(Qt::OtherFocusReason);
    for (Button *button : {m_cancel, m_quitWithoutSaving, m_saveAll})
        button->setEnabled(!busy);
    // The shorter busy text keeps the button's width, so that the row does not shift.
    m_saveAll->setMinimumWidth(busy ? m_saveAll->width() : 0);
    m_saveAll->setText(busy ? SAVING : SAVE_ALL);
    m_saveAll->setAccessibleName(m_saveAll->text());
}

void QuitDialog::closeOwnRequest()
{
    const auto &request = m_ui.get().dialog;
    if (request && request->kind == DialogRequest::Kind::Quit)
        m_ui.closeDialog();
}

void QuitDialog::quitWithoutSaving()
{
    if (m_busy)
        return;
    // The quit action may take the frame, and this dialog with it.
    const std::function<void()> quit = m_onQuit;
    // Closed before quitting, and from here on only the local copy is used.
    closeOwnRequest();
    if (quit)
        quit();
}

// The keys are gathered once, since the tabs may change during each wait. A plot that becomes
// dirty later is not saved by this run, but the check at the end then keeps the application open.
QCoro::Task<void> QuitDialog::saveAll()
{
    QStringList keys;
    for (const TabRef &tab : m_store.getState()->tabs) {
        if (isDirty(*tab))
            keys << tab->key;
    }
    setBusy(true);
    WorkspaceStore &store = m_store;
    Scheduler &scheduler = store.scheduler();
    // With run 1 under way, giving up makes the counter 2; when the slow save ends at last, 1 no
    // longer matches and the coroutine stops.
    const quint64 run = ++m_saveRun;
    // A host worker stuck on a file would keep the dialog busy for ever.
    scheduler.cancel(m_saveBound);
    // One bound for the whole run, not one for each plot: three saves of 1.2 seconds each go past
    // it during the third.
    m_saveBound = scheduler.schedule(LAST_WRITE_BOUND_MS, [this, run] {
        m_saveBound = 0;
        if (m_saveRun == run)
            stopWaitingForSaves();
    });
    for (const QString &key : std::as_const(keys)) {
        // A plot closed meanwhile has nothing left to save.
        if (!store.getState()->findTab(key))
            continue;
        store.activate(key);
        QCoro::Task<bool> saving = store.save(key);
        // Two answers in one: the optional is empty when the dialog's lifetime has ended, and the
        // bool inside says whether the save succeeded. The optional has to be tested first,
        // because the next check reads a member.
        const std::optional<bool> saved = co_await m_lifetime.guard(std::move(saving));
        // The frame, its UiStore and this dialog may have gone while the file was written.
        if (!saved)
            co_return;
        // Given up on: the writer has been told and chooses anew.
        if (m_saveRun != run)
            co_return;
        // One failed save ends the run without quitting. Plots saved before it stay saved, those
        // after it are not tried, and the failed one was the last activated.
        if (!*saved) {
            scheduler.cancel(std::exchange(m_saveBound, 0));
            setBusy(false);
            closeOwnRequest();
            co_return;
        }
    }
    scheduler.cancel(std::exchange(m_saveBound, 0));
    setBusy(false);
    // Read again after the waits, as a plot may have been edited while another was written. If
    // anything is dirty the dialog closes but nothing quits.
    const StateRef state = store.getState();
    const bool anyDirty = std::any_of(state->tabs.cbegin(), state->tabs.cend(),
                                      [](const TabRef &tab) { return isDirty(*tab); });
    const std::function<void()> quit = m_onQuit;
    closeOwnRequest();
    if (!anyDirty && quit)
        quit();
}

void QuitDialog::stopWaitingForSaves()
{
    // Changed before anything else, so that the run still waiting finds itself outdated. The
    // request stays open, and with it the dialog, whose buttons work again.
    ++m_saveRun;
    setBusy(false);
    m_store.notify(NoticeTone::Danger, SESSION_NOT_WRITTEN + WRITE_HUNG, 0);
}

} // namespace Kasumiba

#include "quitdialog.moc"
