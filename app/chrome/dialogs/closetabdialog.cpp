#include "app/chrome/dialogs/closetabdialog.h"

#include "app/model/constants.h"
#include "app/platform/detached.h"
#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/ui/uistore.h"

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// Runs on after the dialog has gone, so it holds nothing of it.
QCoro::Task<void> saveThenClose(WorkspaceStore &store, QString tabKey)
{
    store.activate(tabKey);
    const bool saved = co_await store.save(tabKey);
    if (!saved)
        co_return;
    // The user may have edited the plot while its place was being chosen: look again.
    const TabRef tab = store.getState()->findTab(tabKey);
    if (tab && !isDirty(*tab))
        store.closeTabNow(tabKey);
}

} // namespace

void requestCloseTab(WorkspaceStore &store, UiStore &ui, const QString &tabKey)
{
    // An in-place edit on the board counts before the check.
    store.commitPendingEdits();
    const TabRef tab = store.getState()->findTab(tabKey);
    if (!tab)
        return;
    if (isDirty(*tab))
        ui.openDialog({DialogRequest::Kind::CloseTab, tabKey});
    else
        store.closeTabNow(tabKey);
}

const QString CloseTabDialog::TEXT = u"閉じる前に保存しますか？"_s;
const QString CloseTabDialog::CANCEL = u"キャンセル"_s;
const QString CloseTabDialog::DISCARD = u"保存せずに閉じる"_s;
const QString CloseTabDialog::SAVE = u"保存して閉じる"_s;

QString CloseTabDialog::headingFor(const QString &title)
{
    const QString name = title.isEmpty() ? DEFAULT_PLOT_TITLE.toString() : title;
    return u"「"_s + name + u"」に未保存の変更があります"_s;
}

CloseTabDialog::CloseTabDialog(WorkspaceStore &store, UiStore &ui, QWidget *parent)
    : Modal(parent)
    , m_store(store)
    , m_ui(ui)
{
    panel()->addParagraph(TEXT);
    m_cancel = panel()->addAction(CANCEL, Button::Look::Ghost);
    m_discard = panel()->addAction(DISCARD, Button::Look::Danger);
    m_save = panel()->addAction(SAVE, Button::Look::Primary);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_ui.closeDialog(); });
    connect(m_discard, &QAbstractButton::clicked, this, &CloseTabDialog::discard);
    connect(m_save, &QAbstractButton::clicked, this, &CloseTabDialog::saveAndClose);
    connect(this, &Modal::escapePressed, this, [this] {
        if (isVisible())
            m_ui.closeDialog();
    });

    m_request = std::make_unique<Selector<std::optional<DialogRequest>, UiStore>>(
        m_ui, [](const UiState &state) { return state.dialog; },
        [this](const std::optional<DialogRequest> &) { sync(); });
    // Any change of the tabs may be the one that renames or removes the asked-about tab. The
    // tab itself cannot be the selected value: the selector would keep the tab of the last
    // store change, not of the request opened since.
    m_tabs = std::make_unique<Selector<QList<TabRef>, WorkspaceStore>>(
        m_store, [](const WorkspaceState &state) { return state.tabs; },
        [this](const QList<TabRef> &) { sync(); });
    sync();
}

CloseTabDialog::~CloseTabDialog() = default;

void CloseTabDialog::sync()
{
    const auto &request = m_ui.get().dialog;
    const TabRef tab = request && request->kind == DialogRequest::Kind::CloseTab
                           ? m_store.getState()->findTab(request->tabKey)
                           : nullptr;
    if (!tab) {
        m_tabKey.clear();
        hide();
        // A request whose tab has gone asks nothing: it must not keep the board's keys away.
        if (request && request->kind == DialogRequest::Kind::CloseTab)
            m_ui.closeDialog();
        return;
    }
    const bool opening = isHidden() || tab->key != m_tabKey;
    m_tabKey = tab->key;
    const QString heading = headingFor(tab->doc ? tab->doc->title : QString());
    if (heading != this->heading())
        setHeading(heading);
    if (opening) {
        relayout();
        show();
        // Enter then saves and closes.
        m_save->setFocus(Qt::OtherFocusReason);
    }
}

void CloseTabDialog::discard()
{
    const QString key = m_tabKey;
    m_ui.closeDialog();
    if (!key.isEmpty())
        m_store.closeTabNow(key);
}

void CloseTabDialog::saveAndClose()
{
    const QString key = m_tabKey;
    m_ui.closeDialog();
    if (!key.isEmpty())
        startDetached(saveThenClose(m_store, key), "it runs on after the dialog has gone");
}

} // namespace Kasumiba
