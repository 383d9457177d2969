#pragma once

#include "app/style/control.h"

#include <QAbstractButton>
#include <QWidget>

namespace Kasumiba {

// The remove button (chip-x) inside a tag chip: the close icon on a 17-pixel square.
class ChipRemoveButton : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    static constexpr int SIZE = 17;

    explicit ChipRemoveButton(const QString &accessibleName, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {SIZE, SIZE}; }
    qreal iconOpacity() const;

protected:
    qreal focusRadius() const override { return 4; }
    QWidget *focusHost() const override;
    void paintEvent(QPaintEvent *event) override;
};

// A tag drawn as a chip (tag-chip): its name on one line in the tag's palette colours, cut off
// at the chip's edge when the chip gets less room than the name needs. Without hover effect.
class TagChip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 23;
    static constexpr int SIDE_PADDING = 8;

    TagChip(const QString &name, const QString &colorKey, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QString colorKey() const { return m_colorKey; }
    void setTag(const QString &name, const QString &colorKey);
    // Adds the remove button, named "タグ「" + name + "」を外す"; its click is removeClicked().
    void setRemovable(bool removable);
    ChipRemoveButton *removeButton() const { return m_remove; }

    QColor backgroundColor() const;
    QColor textColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QString removeName(const QString &tagName);

Q_SIGNALS:
    void removeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeRemoveButton();

    QString m_name;
    QString m_colorKey;
    ChipRemoveButton *m_remove = nullptr;
};

// Paints a chip's look into box: the background and the name, cut off textEndInset pixels
// before the right edge. For chips that are part of a larger painted row, such as the options
// of the tag picker.
void paintTagChip(QPainter &painter, const QRectF &box, const QString &name,
                  const QString &colorKey, const QFont &font, qreal textEndInset = 8);
QFont tagChipFont();
// The width a chip needs to show the whole name.
int tagChipWidth(const QString &name, const QFont &font);

} // namespace Kasumiba
