#include "app/chrome/notices/noticestack.h"

#include "app/chrome/notices/noticeitem.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QRegion>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

NoticeStack::NoticeStack(WorkspaceStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    installNoticeAccessibility();
    setObjectName(u"notices"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent)
        parent->installEventFilter(this);
    m_notices = std::make_unique<Selector<QList<Notice>, WorkspaceStore>>(
        m_store, [](const WorkspaceState &state) { return state.notices; },
        [this](const QList<Notice> &notices) { sync(notices); });
    sync(m_notices->value());
    raise();
}

NoticeStack::~NoticeStack()
{
    // Items delete their shadows, which live in the parent.
    qDeleteAll(m_items);
}

NoticeItem *NoticeStack::item(int noticeId) const
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [&](NoticeItem *item) {
        return item->noticeId() == noticeId && !item->isLeaving();
    });
    return it == m_items.cend() ? nullptr : *it;
}

void NoticeStack::sync(const QList<Notice> &notices)
{
    // Items that lost their notice leave; the others stay the very same widgets.
    for (NoticeItem *item : std::as_const(m_items)) {
        const bool kept = std::any_of(notices.cbegin(), notices.cend(),
                                      [&](const Notice &n) { return n.id == item->noticeId(); });
        if (kept)
            continue;
        // Handed on before the item hides, which would pass it along the tab chain instead.
        if (item->isAncestorOf(QApplication::focusWidget())) {
            QWidget *fallback = m_focusFallback ? m_focusFallback.data() : parentWidget();
            if (fallback)
                fallback->setFocus(Qt::OtherFocusReason);
        }
        item->leave();
    }
    for (const Notice &notice : notices) {
        if (item(notice.id))
            continue;
        auto *created = new NoticeItem(notice, this);
        connect(created, &NoticeItem::closeRequested, this,
                [this](int id) { m_store.dismissNotice(id); });
        connect(created, &NoticeItem::presenceChanged, this, &NoticeStack::relayout);
        connect(created, &NoticeItem::left, this, [this, created] { drop(created); });
        // The store appends, so a new notice goes after every item, leaving ones included.
        m_items.append(created);
        if (parentWidget())
            created->setShadowHost(parentWidget());
        created->show();
        created->enter();
    }
    relayout();
}

void NoticeStack::drop(NoticeItem *item)
{
    if (!m_items.removeOne(item))
        return;
    item->hide();
    // The item may be in the middle of its own close button's click.
    item->deleteLater();
    relayout();
}

void NoticeStack::relayout()
{
    if (m_items.isEmpty()) {
        hide();
        return;
    }
    const QSize room = parentWidget() ? parentWidget()->size() : QSize(NOTICE_STACK_MAX_WIDTH, 0);
    // The column is as wide as its widest notice, within the limit and the parent.
    const int limit = std::min(NOTICE_STACK_MAX_WIDTH, room.width() - NOTICE_STACK_INSET);
    int width = 0;
    for (NoticeItem *item : std::as_const(m_items))
        width = std::max(width, std::min(limit, item->naturalWidth()));

    int height = 0;
    for (NoticeItem *item : std::as_const(m_items))
        height += item->heightForWidth(width);
    height += NOTICE_SPACING * int(m_items.size() - 1);

    // An entering item rises from below its place; the stack reaches down to hold it unclipped.
    qreal rise = 0;
    for (NoticeItem *item : std::as_const(m_items))
        rise = std::max(rise, item->riseOffset());
    setGeometry(NOTICE_STACK_INSET, room.height() - NOTICE_STACK_INSET - height, width,
                height + int(std::ceil(rise)));
    QRegion solid;
    int y = 0;
    for (NoticeItem *item : std::as_const(m_items)) {
        const int h = item->heightForWidth(width);
        const QRect place(0, y + qRound(item->riseOffset()), width, h);
        item->setGeometry(place);
        solid += place;
        y += h + NOTICE_SPACING;
    }
    // The gaps between notices let presses through to what lies below.
    setMask(solid);
    show();
}

bool NoticeStack::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            relayout();
        } else if (event->type() == QEvent::ChildAdded) {
            const auto *child = static_cast<QChildEvent *>(event)->child();
            if (child != this && child->isWidgetType())
                raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Kasumiba
