#pragma once

#include "app/store/selector.h"
#include "app/store/workspacestore.h"
#include "app/style/control.h"
#include "app/style/floatingpanel.h"
#include "app/ui/uistate.h"

#include <QAbstractButton>

#include <functional>

namespace Kasumiba {

class IconButton;
class UiStore;

// The zoom in percent, rounded halves up: 0.875 shows "88%".
QString zoomPercentText(double zoom);

// zoom-val: the zoom in percent; a click returns to 100 %.
class ZoomValueButton : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    explicit ZoomValueButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    qreal focusRadius() const override { return 8; }
    QWidget *focusHost() const override;
    void paintEvent(QPaintEvent *event) override;
};

// The zoom bar: zoom out, the zoom in percent, zoom in, fit all and the button of the shortcut
// list, which is also where that list is anchored however it was opened.
class ZoomBar : public FloatingPanel
{
    Q_OBJECT

public:
    // The frame's view operations: zoom about the canvas centre, and fit the plot into view.
    struct Actions
    {
        std::function<void(double zoom)> zoomTo;
        std::function<void()> fitAll;
    };

    static const QString ACCESSIBLE_NAME;
    static const QString ZOOM_OUT_NAME;
    static const QString ZOOM_OUT_TIP;
    static const QString ZOOM_RESET_TIP;
    static const QString ZOOM_IN_NAME;
    static const QString ZOOM_IN_TIP;
    static const QString FIT_NAME;
    static const QString FIT_TIP;
    static const QString HELP_NAME;
    static const QString HELP_TIP;
    // The popover anchor name of the shortcut-list button, also its objectName.
    static const QString HELP_ANCHOR;

    ZoomBar(WorkspaceStore &store, UiStore &ui, Actions actions, QWidget *parent = nullptr);

    IconButton *zoomOutButton() const { return m_zoomOut; }
    ZoomValueButton *zoomValueButton() const { return m_value; }
    IconButton *zoomInButton() const { return m_zoomIn; }
    IconButton *fitButton() const { return m_fit; }
    IconButton *helpButton() const { return m_help; }

private:
    double zoom() const;

    WorkspaceStore &m_store;
    UiStore &m_ui;
    Actions m_actions;
    IconButton *m_zoomOut = nullptr;
    ZoomValueButton *m_value = nullptr;
    IconButton *m_zoomIn = nullptr;
    IconButton *m_fit = nullptr;
    IconButton *m_help = nullptr;
    Selector<double, WorkspaceStore> m_zoom;
};

} // namespace Kasumiba
