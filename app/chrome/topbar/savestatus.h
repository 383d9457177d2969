#pragma once

#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/style/control.h"
#include "app/style/lineicon.h"

#include <QAbstractButton>

namespace Kasumiba {

class Spinner;

enum class SaveTone { Busy, Danger, Muted, Dirty, Ok };

// What the save status shows for one tab: the first rule that applies wins.
struct SaveStatusInfo
{
    SaveTone tone = SaveTone::Muted;
    Icon icon = Icon::Dot;
    int iconSize = 12;
    QString text;
    QString toolTip;
};

SaveStatusInfo saveStatusFor(const Tab &tab);

// The save status of the active plot (save-status): a button whose click saves it.
class SaveStatus : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    explicit SaveStatus(WorkspaceStore &store, QWidget *parent = nullptr);

    const SaveStatusInfo &info() const { return m_info; }
    // Narrow windows show the icon alone.
    void setIconOnly(bool iconOnly);
    bool isIconOnly() const { return m_iconOnly; }
    Spinner *spinner() const { return m_spinner; }
    QColor iconColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    qreal focusRadius() const override { return 8; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void display(const TabRef &tab);
    QRectF iconRect() const;

    WorkspaceStore &m_store;
    Selector<TabRef, WorkspaceStore> m_tab;
    SaveStatusInfo m_info;
    Spinner *m_spinner;
    bool m_iconOnly = false;
};

} // namespace Kasumiba
