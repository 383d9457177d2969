#pragma once

#include "app/style/tokens.h"

#include <QStringList>
#include <QWidget>

namespace Kasumiba {

// A painted text in one token colour with a line height of its own, wrapping when asked.
// FieldLabel and Hint are its two common looks.
class TextLabel : public QWidget
{
    Q_OBJECT

public:
    TextLabel(const QString &text, double pixelSize, int weight, ColorToken color,
              double lineHeight, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setWordWrap(bool wrap);
    void setTopSpace(int pixels);
    ColorToken colorToken() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal lineStep() const;
    int lineCount(qreal width) const;

    QString m_text;
    ColorToken m_color;
    double m_pixelSize;
    double m_lineHeight;
    bool m_wrap = false;
    int m_topSpace = 0;
};

// field-label: 12 pixels, weight 500, muted, 3 pixels of space above.
class FieldLabel : public TextLabel
{
    Q_OBJECT
public:
    explicit FieldLabel(const QString &text, QWidget *parent = nullptr);
};

// hint: 12 pixels, muted, wrapping, line height 1.5.
class Hint : public TextLabel
{
    Q_OBJECT
public:
    explicit Hint(const QString &text, QWidget *parent = nullptr);
};

// kbd: a key name in a small bordered cap.
class KeyCap : public QWidget
{
    Q_OBJECT

public:
    explicit KeyCap(const QString &keys, QWidget *parent = nullptr);

    QString keys() const { return m_keys; }
    // Keys wider than this break onto further lines, before a bracket or after a space.
    void setWrapWidth(int width);
    QStringList lines() const { return m_lines; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textWidth(const QString &text) const;

    QString m_keys;
    QStringList m_lines;
};

} // namespace Kasumiba
