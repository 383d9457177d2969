#pragma once

#include "app/chrome/popover/popoverplacement.h"
#include "app/ui/popoveranchor.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QScrollArea;
class QScrollBar;

namespace Kasumiba {

class Halo;

// A widget inside a panel that holds this property true gets Escape before the panel does,
// for as long as it holds it (the tag search field, while its list shows text to clear).
inline constexpr char POPOVER_ESCAPE_FIRST[] = "escapeFirst";

// The floating panel (popover) that carries every menu and editor: drawn at window level next
// to its anchor, placed again whenever asked, scrolling when taller than the room it has. While
// shown it closes on Escape and on a press outside itself and its anchor, before any other
// handler sees the key or the press; the press then goes on.
class PopoverPanel : public QWidget
{
    Q_OBJECT

public:
    // Window pixels of an anchor, or none while it is not there.
    using AnchorLookup = std::function<std::optional<QRectF>(const PopoverAnchor &anchor)>;
    // The rectangles the panel should not cover, in window pixels.
    using AvoidLookup = std::function<QList<QRectF>()>;

    struct Options
    {
        PopoverAnchor anchor;
        int width = 320;
        int gap = 8;
        QString name;
        AvoidLookup avoid; // none: placed beside the anchor
        std::function<void()> close;
    };

    // The parent is the window's outermost widget, whose size is the window's.
    explicit PopoverPanel(QWidget *parent);
    ~PopoverPanel() override;

    void setAnchorLookup(AnchorLookup lookup) { m_lookup = std::move(lookup); }
    // While this answers true (a dialog lies above), presses and Escape are left alone.
    void setSuspended(std::function<bool()> suspended) { m_suspended = std::move(suspended); }
    void setOptions(Options options);
    const Options &options() const { return m_options; }

    // Shows the content (the panel takes it) unplaced, far outside the window, until place()
    // finds the anchor. A new content forgets the last placement.
    void open(QWidget *content);
    // Hides the panel and hands back its content, which the caller disposes of. The keyboard
    // focus, when inside, goes to the parent.
    QWidget *close();
    QWidget *content() const { return m_content; }
    bool isPlaced() const { return m_placement.has_value(); }
    std::optional<PopoverPlacement> placement() const { return m_placement; }

    // Finds the anchor and places the panel; nothing moves when the anchor is missing or the
    // placement is the last one.
    void place();
    // Places the panel once the events in the queue (layout requests) have been handled.
    void placeSoon();
    // Once the content is laid out anew, scrolls it so that this part of it is in view.
    void reveal(QWidget *part);
    // The panel's height with nothing cut off: its content's plus the border.
    int naturalHeight() const;
    // Runs the close action: the one given, or nothing.
    void runCloseAction();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool takesEscape() const;
    bool onAnchor(const QPoint &globalPos) const;
    // Whether this is a press already examined, now passed on to a parent of its widget.
    bool seenBefore(QWidget *widget, const QMouseEvent *event);
    void apply(const PopoverPlacement &placement);
    void revealNow();

    AnchorLookup m_lookup;
    std::function<bool()> m_suspended;
    Options m_options;
    QScrollArea *m_scroll;
    QScrollBar *m_bar;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_reveal;
    QPointer<Halo> m_shadow;
    std::optional<PopoverPlacement> m_placement;
    bool m_placeQueued = false;
    struct Press
    {
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
        QPointF global;
        QPointer<QWidget> widget;
    };
    Press m_lastPress;
};

} // namespace Kasumiba
