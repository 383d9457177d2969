#pragma once

#include "app/store/selector.h"
#include "app/store/workspacestore.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Kasumiba {

class NoticeItem;

inline constexpr int NOTICE_STACK_INSET = 24;
inline constexpr int NOTICE_STACK_MAX_WIDTH = 420;
inline constexpr int NOTICE_SPACING = 8;

// The store's notices as a column at the bottom-left of the parent, oldest on top. It keeps
// itself above its siblings (dialogs included): it places itself on the parent's resize and
// raises itself whenever the parent gains a child. A frame that raises another child later
// calls raise() on the stack afterwards.
class NoticeStack : public QWidget
{
    Q_OBJECT

public:
    NoticeStack(WorkspaceStore &store, QWidget *parent);
    ~NoticeStack() override;

    // The items on screen in their order, leaving ones included while they fade.
    QList<NoticeItem *> items() const { return m_items; }
    // The item of a notice that is still in the store, or null.
    NoticeItem *item(int noticeId) const;
    // Takes the focus from a close button whose notice leaves; the parent unless set.
    void setFocusFallback(QWidget *widget) { m_focusFallback = widget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync(const QList<Notice> &notices);
    void drop(NoticeItem *item);
    void relayout();

    WorkspaceStore &m_store;
    QPointer<QWidget> m_focusFallback;
    QList<NoticeItem *> m_items;
    std::unique_ptr<Selector<QList<Notice>, WorkspaceStore>> m_notices;
};

} // namespace Kasumiba
