#pragma once

#include "app/model/records.h"
#include "app/store/subscription.h"
#include "app/ui/uistate.h"

#include <QWidget>

namespace Kasumiba {

class Button;
class ChipSelect;
class Hint;
class TagColorSwatches;
class TextField;
class UiStore;
class WorkspaceStore;

// The content of the tag popover: renames one tag and changes its category and colour for
// every card that carries it, or takes it off the card whose chip opened it. It shows nothing
// while the active plot lacks the tag or the card, or the card does not carry the tag.
class TagEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int WIDTH = 292;
    static constexpr int GAP = 7;
    static const QString NAME_FIELD_NAME;
    static const QString USAGE_SUFFIX;
    static const QString DETACH_TEXT;
    static const QString FILTER_TEXT;

    TagEditor(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
              QWidget *parent = nullptr);
    // A name typed and not yet committed is committed when the editor goes, however it closes.
    ~TagEditor() override;

    static QString usageText(qsizetype cardCount);

    const PopoverRequest &request() const { return m_request; }
    bool isShowingTag() const;
    TextField *nameField() const { return m_name; }
    Hint *usageHint() const { return m_usage; }
    ChipSelect *categories() const { return m_categories; }
    TagColorSwatches *colors() const { return m_colors; }
    Button *detachButton() const { return m_detach; }
    Button *filterButton() const { return m_filterBy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TagRef shownTag() const;
    void sync();
    void commitName();

    WorkspaceStore &m_store;
    UiStore &m_ui;
    PopoverRequest m_request;

    QWidget *m_body;
    TextField *m_name;
    Hint *m_usage;
    ChipSelect *m_categories;
    TagColorSwatches *m_colors;
    Button *m_filterBy = nullptr;
    Button *m_detach;

    // What the widgets show, compared by identity.
    TagRef m_tag;
    RecordList<Card> m_cards;
    Subscription m_subscription;
};

} // namespace Kasumiba
