#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace Kasumiba {

// Windows at most this wide use the narrow layout.
inline constexpr int NARROW_MAX_WIDTH = 760;

constexpr bool isNarrowWidth(int windowWidth)
{
    return windowWidth <= NARROW_MAX_WIDTH;
}

// The measures of the frame's parts that change in narrow windows.
struct LayoutMetrics
{
    bool narrow;
    int topBarGap;
    int topBarPaddingLeft;
    int topBarPaddingRight;
    int logoHeight;
    int tabMaxWidth;
    int themeSegmentWidth;
    bool saveStatusIconOnly;
    int toolbarBottom;
    int toolbarGap;
    int toolbarPadding;
    int toolbarStageInset; // the toolbar is at most the stage's width less this; 0 for no limit
    int toolButtonSize;    // height, and least width
    int toolButtonPadding;
    bool addButtonsIconOnly;
    int navClusterRight;
    int navClusterBottom;
    bool minimapVisible;
};

LayoutMetrics layoutMetrics(bool narrow);
inline LayoutMetrics layoutMetricsForWidth(int windowWidth)
{
    return layoutMetrics(isNarrowWidth(windowWidth));
}

// Watches a window's width and tells when it crosses into or out of the narrow layout.
class NarrowWatcher : public QObject
{
    Q_OBJECT

public:
    explicit NarrowWatcher(QWidget *window);

    bool isNarrow() const { return m_narrow; }
    LayoutMetrics metrics() const { return layoutMetrics(m_narrow); }

Q_SIGNALS:
    void narrowChanged(bool narrow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_narrow;
};

} // namespace Kasumiba
