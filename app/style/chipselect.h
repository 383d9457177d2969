#pragma once

#include "app/style/control.h"

#include <QRadioButton>

namespace Kasumiba {

// One choice (chip-opt) of a chip group: a small bordered label, a radio button to assistive
// technology.
class ChipOption : public StyledControl<QRadioButton>
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 26;

    ChipOption(const QString &key, const QString &label, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QColor textColor() const;
    QColor borderColor() const;
    QColor backgroundColor() const;

protected:
    qreal focusRadius() const override { return 7; }
    QWidget *focusHost() const override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
};

// A wrapping row of chip choices (chips-select), 4 pixels apart, of which one is chosen.
// activated() tells a choice by the user; setCurrentKey() shows the owner's value.
class ChipSelect : public QWidget
{
    Q_OBJECT

public:
    struct Choice
    {
        QString key;
        QString label;
    };

    ChipSelect(const QString &groupName, const QList<Choice> &choices, QWidget *parent = nullptr);
    // The tag categories in their table order, as the group "タグの種類".
    static ChipSelect *tagCategories(QWidget *parent = nullptr);

    QList<ChipOption *> options() const { return m_options; }
    ChipOption *option(const QString &key) const;
    QString currentKey() const;
    // A key that no choice has leaves none chosen.
    void setCurrentKey(const QString &key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void activated(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;

    QList<ChipOption *> m_options;
};

} // namespace Kasumiba
