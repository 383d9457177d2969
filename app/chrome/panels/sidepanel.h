#pragma once

#include "app/style/floatingpanel.h"

class QScrollArea;
class QVBoxLayout;

namespace Kasumiba {

class Button;
class TextLabel;

inline constexpr int SIDE_PANEL_WIDTH = 360;
// Between the panel and the canvas's edges and the bars below it.
inline constexpr int SIDE_PANEL_MARGIN = 12;
inline constexpr QStringView SIDE_PANEL_CLOSE = u"閉じる";

// A panel on the right of the board stage (the route, the story checks): a heading with a close
// button over a column that scrolls when it is long, and an optional row of actions under it.
// Escape inside it asks to close it, as inside a popover.
class SidePanel : public FloatingPanel
{
    Q_OBJECT

public:
    SidePanel(const QString &heading, QWidget *parent = nullptr);

    QString heading() const;
    void setHeading(const QString &heading);
    Button *closeButton() const { return m_close; }
    // The scrolled column the panel's entries go into.
    QWidget *list() const { return m_list; }
    QVBoxLayout *listLayout() const { return m_listLayout; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Adds a row of actions between the heading and the list.
    void addAction(QWidget *action);

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TextLabel *m_heading;
    Button *m_close;
    QWidget *m_actions = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
};

} // namespace Kasumiba
