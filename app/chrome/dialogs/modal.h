#pragma once

#include "app/style/button.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace Kasumiba {

class TextLabel;

inline constexpr int MODAL_WIDTH = 460;
// The panel stays this far inside the window on either side when the window is narrow.
inline constexpr int MODAL_WINDOW_MARGIN = 16;
inline constexpr qreal MODAL_RADIUS = 14;
inline constexpr int MODAL_PAD_TOP = 20;
inline constexpr int MODAL_PAD_SIDE = 22;
inline constexpr int MODAL_PAD_BOTTOM = 16;
inline constexpr int MODAL_HEADING_BELOW = 6;
inline constexpr int MODAL_PARAGRAPH_BELOW = 14;
inline constexpr int MODAL_ACTIONS_ABOVE = 14;
inline constexpr int MODAL_ACTION_GAP = 6;

// Makes assistive technology read widgets of this class (its full name, as the meta-object
// gives it) as modal alert dialogs, as it reads the dialog box below.
void readAsModalAlert(const char *className);

// The dialog box (modal) on its scrim: a heading, blocks of content one below the other with
// the space between two blocks the larger of their margins, and a right-aligned row of buttons.
// Escape and Enter pressed inside it are its own: Escape is reported, Enter clicks the
// focused button. Tab and Shift+Tab go round its enabled buttons and never leave it.
class ModalPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ModalPanel(QWidget *parent);

    QString heading() const;
    void setHeading(const QString &text);
    TextLabel *headingLabel() const { return m_heading; }

    // A paragraph in color-text-sub with 14 pixels below it.
    TextLabel *addParagraph(const QString &text);
    // Takes the widget into the panel, below the blocks so far.
    void addBlock(QWidget *widget, int spaceAbove, int spaceBelow);
    // A button of the action row, named by its text for assistive technology.
    Button *addAction(const QString &text, Button::Look look);
    QWidget *actionRow() const { return m_actions; }
    // Places the blocks again after one of them changed its height.
    void placeContent() { place(width(), true); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void escapePressed();
    // The height the panel wants may have changed.
    void contentChanged();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Block
    {
        QPointer<QWidget> widget;
        int above = 0;
        int below = 0;
    };
    // Places the blocks and the action row for a width; returns the height used.
    int place(int width, bool apply) const;

    TextLabel *m_heading;
    QWidget *m_actions;
    QList<Block> m_blocks;
};

// The scrim (modal-scrim) of a modal dialog: it covers its parent whole, in dark blue-black at
// 32%, keeps every press and wheel turn from what lies beneath and carries the panel centred on
// it. It starts hidden; the dialog built on it shows and hides it. It never raises itself, so
// widgets its parent creates after it (the notices) stay above it. Hidden with the focus inside,
// it hands the focus back to where it was when the dialog was shown.
class Modal : public QWidget
{
    Q_OBJECT

public:
    explicit Modal(QWidget *parent);

    ModalPanel *panel() const { return m_panel; }
    // 460 pixels unless set; always at most the parent's width less 32.
    int panelWidth() const { return m_panelWidth; }
    void setPanelWidth(int width);
    // The heading also names the dialog for assistive technology.
    void setHeading(const QString &text);
    QString heading() const;

    // Fits the scrim to the parent and centres the panel at its present height.
    void relayout();

    // Takes the focus when the dialog closes and what had it before has gone; the parent
    // unless set.
    void setFocusFallback(QWidget *widget) { m_focusFallback = widget; }
    void setVisible(bool visible) override;

Q_SIGNALS:
    // Escape was pressed with the focus inside the panel; the dialog decides what it means.
    void escapePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ModalPanel *m_panel;
    int m_panelWidth = MODAL_WIDTH;
    QPointer<QWidget> m_returnFocus;
    QPointer<QWidget> m_focusFallback;
};

} // namespace Kasumiba
