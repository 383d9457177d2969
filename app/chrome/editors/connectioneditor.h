#pragma once

#include "app/chrome/popover/popoverparts.h"
#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/style/tokens.h"
#include "app/ui/uistate.h"

#include <memory>

namespace Kasumiba {

class Button;
class SegmentedControl;
class Switch;
class TextLabel;
class UiStore;

// One line of text cut with an ellipsis, optionally on a rounded plate: the two ends of a
// connection (conn-end) and the arrow between them (conn-arrow).
class ElidedLabel : public QWidget
{
    Q_OBJECT

public:
    ElidedLabel(ColorToken color, bool plate, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ColorToken m_color;
    bool m_plate;
};

// The connection editor: its two ends, its type, direction and whether it is disabled, and
// reversing or deleting it.
class ConnectionEditor : public PopoverSheet
{
    Q_OBJECT

public:
    ConnectionEditor(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                     QWidget *parent = nullptr);
    ~ConnectionEditor() override;

    QString connId() const { return m_connId; }
    ElidedLabel *fromEnd() const { return m_from; }
    ElidedLabel *toEnd() const { return m_to; }
    ElidedLabel *arrow() const { return m_arrow; }
    SegmentedControl *typeControl() const { return m_type; }
    SegmentedControl *directionControl() const { return m_direction; }
    Switch *disabledSwitch() const { return m_disabled; }
    Button *reverseButton() const { return m_reverse; }
    Button *deleteButton() const { return m_delete; }

    // What the editor shows: the connection and its two cards.
    struct Shown
    {
        ConnectionRef conn;
        CardRef from;
        CardRef to;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

private:
    void display(const Shown &shown);

    WorkspaceStore &m_store;
    UiStore &m_ui;
    QString m_connId;
    ElidedLabel *m_from;
    ElidedLabel *m_arrow;
    ElidedLabel *m_to;
    SegmentedControl *m_type;
    SegmentedControl *m_direction;
    Switch *m_disabled;
    Button *m_reverse;
    Button *m_delete;
    std::unique_ptr<Selector<Shown, WorkspaceStore>> m_shown;
};

} // namespace Kasumiba
