#pragma once

#include "app/chrome/popover/popoverparts.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistate.h"

#include <QPointer>

#include <memory>

namespace Kasumiba {

class Button;
class SwatchRow;
class TextArea;
class TextField;
class UiStore;

inline constexpr int CARD_EDITOR_BODY_MAX_HEIGHT = 260;

// The card editor: event number, title and body, the card's colour, its tags with the tag
// picker, duplicating or deleting the card, and walking the route that starts from it. Every field
// shows the card as the active plot holds it and writes each change through to the store at once.
class CardEditor : public PopoverSheet
{
    Q_OBJECT

public:
    CardEditor(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
               QWidget *parent = nullptr);
    ~CardEditor() override;

    QString cardId() const { return m_cardId; }
    TextField *eventField() const { return m_eventNo; }
    TextField *titleField() const { return m_title; }
    TextArea *bodyField() const { return m_body; }
    SwatchRow *colorSwatches() const { return m_colors; }
    QWidget *tagRow() const { return m_tagRow; }
    Button *duplicateButton() const { return m_duplicate; }
    Button *routeButton() const { return m_route; }
    Button *deleteButton() const { return m_delete; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    CardRef card() const;
    void showCard();
    void showTags();
    void applyFocus();
    QWidget *makeTagPicker(QWidget *parent);

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QString m_cardId;
    TextField *m_eventNo;
    TextField *m_title;
    TextArea *m_body;
    SwatchRow *m_colors;
    QWidget *m_tagRow;
    QPointer<QWidget> m_tagPicker;
    Button *m_duplicate;
    Button *m_route;
    Button *m_delete;
    std::unique_ptr<Selector<CardRef, WorkspaceStore>> m_cardSel;
    std::unique_ptr<Selector<RecordList<Tag>, WorkspaceStore>> m_tagsSel;
    std::unique_ptr<Selector<PopoverRequest::Focus, UiStore>> m_focusSel;
    QList<QString> m_chipTagIds;
    RecordList<Tag> m_chipTags;
    bool m_chipsBuilt = false;
    bool m_showing = false;
    bool m_focusApplied = false;
};

} // namespace Kasumiba
