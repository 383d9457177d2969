#pragma once

#include "app/model/records.h"
#include "app/store/subscription.h"
#include "app/style/control.h"
#include "app/ui/uistate.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace Kasumiba {

class Button;
class PopoverSheet;
class SegmentedControl;
class UiStore;
class WorkspaceStore;

// A tag of the filter popover (filter-tag): its chip, with a check mark while it is chosen.
// Checked follows the filter; a click asks for the change.
class FilterTagButton : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    FilterTagButton(const TagRef &tag, QWidget *parent = nullptr);

    QString tagId() const { return m_tag->id; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {}
    qreal focusRadius() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    TagRef m_tag;
};

// The content of the filter popover: the active plot's tags that are not archived, grouped
// under their categories, to choose from; whether a card needs any or all of the chosen tags;
// and the button that clears the choice. The choice is the active tab's.
class FilterPopover : public QWidget
{
    Q_OBJECT

public:
    static constexpr int WIDTH = 300;
    static const QString MODE_ANY;
    static const QString MODE_ALL;
    static const QString CLEAR_TEXT;

    FilterPopover(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                  QWidget *parent = nullptr);
    ~FilterPopover() override;

    QList<FilterTagButton *> tagButtons() const { return m_tags; }
    SegmentedControl *modeChoice() const { return m_mode; }
    Button *clearButton() const { return m_clear; }

private:
    void rebuildTags();
    void showFilter();
    TagFilter currentFilter() const;
    void setFilter(const TagFilter &filter);

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QWidget *m_tagArea = nullptr;
    QList<FilterTagButton *> m_tags;
    SegmentedControl *m_mode = nullptr;
    Button *m_clear = nullptr;
    RecordList<Tag> m_shownTags;
    Subscription m_storeSub;
    Subscription m_uiSub;
};

} // namespace Kasumiba
