#pragma once

#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/style/control.h"
#include "app/ui/uistate.h"

#include <QSlider>
#include <QWidget>

namespace Kasumiba {

class TextLabel;
class UiStore;

// The range slider of the light popover: 0 to 100 in steps of 1, in the brand colour.
class RangeSlider : public StyledControl<QSlider>
{
    Q_OBJECT

public:
    explicit RangeSlider(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QRectF trackRect() const;
    QRectF handleRect() const;

protected:
    QRectF focusRect() const override { return handleRect(); }
    qreal focusRadius() const override { return handleRect().height() / 2; }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int valueAt(qreal x) const;
};

// The light-strength slider (menu-range): a head with the label and the current value, the
// slider, and a hint. Each move of the slider sets the store's light strength.
class LightStrengthSlider : public QWidget
{
    Q_OBJECT

public:
    explicit LightStrengthSlider(WorkspaceStore &store, QWidget *parent = nullptr);

    RangeSlider *slider() const { return m_slider; }
    QString valueText() const;

private:
    void display(int strength);

    WorkspaceStore &m_store;
    Selector<int, WorkspaceStore> m_strength;
    RangeSlider *m_slider;
    TextLabel *m_value;
};

// The light popover's content. It focuses its slider when shown; its own close action (also
// run by Escape) closes the popover and gives the focus back to the light button when it
// would otherwise be lost.
class LightPopover : public QWidget
{
    Q_OBJECT

public:
    LightPopover(WorkspaceStore &store, UiStore &ui, const PopoverRequest &request,
                 QWidget *parent);

    LightStrengthSlider *strengthSlider() const { return m_slider; }

    // What the panel runs for Escape and for a press outside it, in place of closePopover.
    Q_INVOKABLE void runCloseAction();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    UiStore &m_ui;
    LightStrengthSlider *m_slider;
};

} // namespace Kasumiba
