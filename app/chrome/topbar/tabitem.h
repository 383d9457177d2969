#pragma once

#include "app/store/workspacestate.h"
#include "app/style/control.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include <optional>

namespace Kasumiba {

class TopBar;

// The unsaved marker (tab-dirty): a small dot in the brand colour.
class TabDirtyDot : public QWidget
{
    Q_OBJECT

public:
    explicit TabDirtyDot(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A tab's button (tab-btn): the title and the unsaved marker. A press does not take the focus;
// a click activates the tab, a double-click also starts editing its name, and the arrow keys
// move to the neighbouring tab.
class TabButton : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    TabButton(TopBar &bar, const QString &tabKey, QWidget *parent = nullptr);

    QString tabKey() const { return m_key; }
    void setTab(const Tab &tab, bool active);
    bool isDirtyShown() const;
    TabDirtyDot *dirtyDot() const { return m_dot; }
    // The width that shows the whole title.
    int naturalWidth() const;
    // The title as drawn, cut with an ellipsis when the button is too narrow.
    QString shownTitle() const;

    QSize sizeHint() const override;

protected:
    QWidget *focusHost() const override;
    void nextCheckState() override {}
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeDot();

    TopBar &m_bar;
    QString m_key;
    TabDirtyDot *m_dot;
};

// The rename field (tab-rename). Leaving it commits, Enter leaves it, Escape cancels; a
// press anywhere else counts as leaving, as it does for a field in a page.
class RenameField : public QLineEdit
{
    Q_OBJECT

public:
    explicit RenameField(QWidget *parent = nullptr);
    ~RenameField() override;

    void begin(const QString &title);

Q_SIGNALS:
    void committed(const QString &text);
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void watchPresses(bool on);

    bool m_done = true;
    bool m_watching = false;
};

// The close button over a tab's right end (tab-close).
class TabCloseButton : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    explicit TabCloseButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {22, 22}; }

protected:
    qreal focusRadius() const override { return 6; }
    QWidget *focusHost() const override;
    void paintEvent(QPaintEvent *event) override;
};

// One tab (tab): its button or, while its name is edited, its rename field, with the close
// button over its right end.
class TabItem : public QWidget
{
    Q_OBJECT

public:
    TabItem(TopBar &bar, const QString &tabKey, QWidget *parent = nullptr);

    QString tabKey() const { return m_key; }
    void setTab(const TabRef &tab, bool active, bool renaming, int maxWidth);
    bool isActive() const { return m_active; }
    TabButton *button() const { return m_button; }
    RenameField *renameField() const { return m_rename; }
    TabCloseButton *closeButton() const { return m_close; }

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    TopBar &m_bar;
    QString m_key;
    struct Look
    {
        QString title;
        std::optional<QString> filePath;
        bool dirty = false;
        bool active = false;
        bool renaming = false;
        int maxWidth = 0;
        friend bool operator==(const Look &, const Look &) = default;
    };

    TabRef m_tab;
    std::optional<Look> m_look;
    bool m_active = false;
    bool m_renaming = false;
    bool m_hovered = false;
    int m_maxWidth = 240;
    TabButton *m_button;
    RenameField *m_rename = nullptr;
    TabCloseButton *m_close;
};

} // namespace Kasumiba
