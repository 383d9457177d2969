#pragma once

#include "app/model/records.h"
#include "app/store/subscription.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace Kasumiba {

class Button;
class ChipSelect;
class TagChip;
class TagColorSwatches;
class TextField;
class UiStore;
class WorkspaceStore;

// One entry of the tag picker's list: a tag of the plot, or the offer to create one.
struct TagPickerOption
{
    enum class Kind { Tag, Create };

    Kind kind = Kind::Tag;
    TagRef tag;   // Kind::Tag
    QString name; // Kind::Create: the trimmed query

    bool isCreate() const { return kind == Kind::Create; }
};

// The options for a query: the plot's active tags in plot order whose name contains the
// trimmed query regardless of letter case, then the offer to create a tag of that name when
// the query is not empty and no tag, archived or not, has exactly that name.
QList<TagPickerOption> tagPickerOptions(const RecordList<Tag> &tags, const QString &query);

// The colour proposed for a new tag in a plot that holds tagCount tags, archived ones included.
QString proposedTagColor(qsizetype tagCount);

// The tag being made in the creation form.
struct PendingTag
{
    QString name;
    QString color;
    QString category;
};

class TagOptionList;
class TagCreateForm;

// The tag section's search field of the card editor: it finds the plot's tags, attaches and
// detaches them on the card, and offers a small form to create a tag from the text typed.
// Its state is its own and lasts as long as it does; the card editor builds a new one for
// another card.
class TagPicker : public QWidget
{
    Q_OBJECT

public:
    static const QString SEARCH_NAME;

    TagPicker(WorkspaceStore &store, UiStore &ui, const QString &cardId, QWidget *parent = nullptr);
    ~TagPicker() override;

    QString cardId() const { return m_cardId; }
    TextField *searchField() const { return m_search; }
    // Gives the search field the keyboard focus, which shows the list.
    void focusSearch();

    QString query() const { return m_query; }
    bool isListMarkedShown() const { return m_listShown; }
    // Whether the list is on screen: marked shown, with at least one option.
    bool isListVisible() const;
    int highlighted() const { return m_highlighted; }
    const QList<TagPickerOption> &options() const { return m_options; }
    const std::optional<PendingTag> &pendingTag() const { return m_pending; }
    // Whether Escape in the search field is the picker's own (it clears the text then) rather
    // than the panel's. The field also accepts the key's shortcut override in that case.
    bool takesEscape() const;

    TagOptionList *optionList() const { return m_list; }
    TagCreateForm *createForm() const { return m_create; }

    // The option at index: attaches or detaches a tag, or starts the creation form.
    void choose(int index);
    // Keyboard moves reveal the row by scrolling; the pointer is already on it.
    void highlight(int index, bool reveal = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DocRef activeDoc() const;
    void storeChanged();
    void queryEdited(const QString &text);
    void setQuery(const QString &query);
    void recompute();
    void syncList();
    void revealInPanel(QWidget *part);
    void cancelCreation();
    void finishCreation();
    bool cardCarries(const QString &tagId) const;

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QString m_cardId;

    QString m_query;
    bool m_listShown = false;
    int m_highlighted = 0;
    std::optional<PendingTag> m_pending;

    QList<TagPickerOption> m_options;
    // What the options were computed from, compared by identity.
    RecordList<Tag> m_tags;
    CardRef m_card;

    TextField *m_search;
    TagOptionList *m_list;
    TagCreateForm *m_create = nullptr;
    Subscription m_subscription;
};

// The option list (tag-options) under the search field: a bordered box of rows, at most 220
// pixels high and scrolling beyond.
class TagOptionList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MAX_HEIGHT = 220;

    explicit TagOptionList(TagPicker &picker, QWidget *parent = nullptr);

    // One row per option; checked tells which tags the card carries.
    void setOptions(const QList<TagPickerOption> &options, const QList<bool> &checked,
                    int highlighted);
    void setHighlighted(int index, bool reveal = false);
    QList<QWidget *> rows() const { return m_rows; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitHeight();

    TagPicker &m_picker;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_rowsLayout;
    QList<QWidget *> m_rows;
};

// The creation form (tag-create) that stands in for the search field and the list while a new
// tag is being made: a preview chip, its name, category and colour, and the two actions.
class TagCreateForm : public QWidget
{
    Q_OBJECT

public:
    static const QString HEAD_TEXT;
    static const QString EMPTY_NAME_TEXT;
    static const QString NAME_FIELD_NAME;

    TagCreateForm(const PendingTag &pending, QWidget *parent = nullptr);

    const PendingTag &pending() const { return m_pending; }
    TextField *nameField() const { return m_name; }
    TagChip *previewChip() const { return m_preview; }
    ChipSelect *categories() const { return m_categories; }
    TagColorSwatches *colors() const { return m_colors; }
    Button *cancelButton() const { return m_cancel; }
    Button *createButton() const { return m_createButton; }

Q_SIGNALS:
    void changed(const Kasumiba::PendingTag &pending);
    void cancelled();
    void created();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    PendingTag m_pending;
    TagChip *m_preview;
    TextField *m_name;
    ChipSelect *m_categories;
    TagColorSwatches *m_colors;
    Button *m_cancel;
    Button *m_createButton;
};

} // namespace Kasumiba
