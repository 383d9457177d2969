#pragma once

#include "app/style/control.h"
#include "app/style/lineicon.h"

#include <QRadioButton>

#include <functional>
#include <optional>

class QBoxLayout;

namespace Kasumiba {

// A small picture a segment shows in place of an icon, painted into a box of its own size.
struct SegmentDrawing
{
    QSizeF size;
    std::function<void(QPainter &painter, const QRectF &box)> paint;
};

// One segment (seg-item) of a segmented control; a radio button to assistive technology.
class SegmentItem : public StyledControl<QRadioButton>
{
    Q_OBJECT

public:
    SegmentItem(const QString &key, const QString &label, std::optional<Icon> icon, bool stacked,
                QWidget *parent = nullptr);

    QString key() const { return m_key; }
    void setDrawing(const SegmentDrawing &drawing);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setFixedSegmentWidth(int width);
    QColor textColor() const;

protected:
    qreal focusRadius() const override { return 7; }
    QWidget *focusHost() const override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF pictureSize() const;
    void paintPicture(QPainter &painter, const QRectF &box, const QColor &color) const;

    QString m_key;
    std::optional<Icon> m_icon;
    SegmentDrawing m_drawing;
    bool m_stacked;
    int m_fixedWidth = 0;
};

// A segmented control (seg): a trough of segments of which one is chosen. activated() tells a
// choice by the user; setCurrentKey() shows the owner's value.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    enum class Variant {
        Normal,
        Theme, // 34-pixel segments without side padding
        Four,  // four equal columns, icon over text
        Two,
    };
    struct Segment
    {
        QString key;
        QString label;
        std::optional<Icon> icon = std::nullopt;
        QString toolTip = {};
        QString accessibleName = {};
        SegmentDrawing drawing = {}; // shown instead of the icon when it paints
    };

    SegmentedControl(Variant variant, const QList<Segment> &segments, QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }
    QString currentKey() const;
    // An unknown or empty key leaves no segment chosen.
    void setCurrentKey(const QString &key);
    SegmentItem *segment(const QString &key) const;
    QList<SegmentItem *> segments() const { return m_items; }
    // The theme switch's segments narrow to 28 pixels in narrow windows.
    void setNarrow(bool narrow);

Q_SIGNALS:
    void activated(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Variant m_variant;
    QList<SegmentItem *> m_items;
};

} // namespace Kasumiba
