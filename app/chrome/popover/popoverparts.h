#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace Kasumiba {

// A section of a popover (pop-section): a column of parts 7 pixels apart, with 13 pixels of
// padding above and below and 15 at the sides.
class PopSection : public QWidget
{
    Q_OBJECT

public:
    explicit PopSection(QWidget *parent = nullptr);
    QVBoxLayout *column() const;
};

// The action row of a popover (pop-actions): items 8 pixels apart with 8 pixels of padding
// above and below and 10 at the sides, the first ones at the left end, the others at the right.
class PopActions : public QWidget
{
    Q_OBJECT

public:
    explicit PopActions(QWidget *parent = nullptr);
    void addStart(QWidget *widget);
    void addEnd(QWidget *widget);

private:
    QHBoxLayout *m_row;
    int m_starts = 0;
};

// The content of a popover: sections and an action row one below the other, with a 1-pixel line
// under every section that something follows.
class PopoverSheet : public QWidget
{
    Q_OBJECT

public:
    explicit PopoverSheet(QWidget *parent = nullptr);
    PopSection *addSection();
    PopActions *addActions();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

// Lays its items out in rows, left to right, wrapping onto the next row where the width ends.
class WrapLayout : public QLayout
{
public:
    WrapLayout(QWidget *parent, int horizontalGap, int verticalGap);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hGap;
    int m_vGap;
};

// The merge key for what a one-line field writes through: none when the change is the field's
// own undo or redo, so that it is a step of its own and the board's history keeps the typed
// text as well as what the undo left.
QString fieldMergeKey(const QString &key, const QLineEdit &field);

} // namespace Kasumiba
