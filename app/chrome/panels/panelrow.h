#pragma once

#include "app/model/records.h"
#include "app/style/control.h"
#include "app/style/tokens.h"

#include <QAbstractButton>

#include <optional>

class QVBoxLayout;

namespace Kasumiba {

// One clickable entry of a side panel: a column of texts and chips, indented by its depth, with
// a coloured rail at its left while it lies in a sub-route and, on a sub-route's first row, the
// connection type's label at its head. The children are drawn only; the row takes every click.
class PanelRow : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    static constexpr int INDENT = 16;

    explicit PanelRow(QWidget *parent = nullptr);

    int depth() const { return m_depth; }
    // The rail's colour; none outside a sub-route.
    void setIndent(int depth, std::optional<ColorToken> rail);
    // The label above the row's content, in the rail's colour (a sub-route's type).
    void setHead(const QString &label, ColorToken color);
    QString headText() const { return m_head; }
    QVBoxLayout *column() const { return m_column; }
    // Adds a child that shows part of the row.
    void addPart(QWidget *part);

protected:
    qreal focusRadius() const override { return 8; }
    void paintEvent(QPaintEvent *event) override;

private:
    void syncMargins();

    QVBoxLayout *m_column;
    int m_depth = 0;
    std::optional<ColorToken> m_rail;
    QString m_head;
    ColorToken m_headColor = ColorToken::TextSub;
};

// A text on one line that ends in "…" when it gets less room than it needs.
class ElidedText : public QWidget
{
    Q_OBJECT

public:
    ElidedText(const QString &text, double pixelSize, int weight, ColorToken color,
               QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    ColorToken m_color;
};

} // namespace Kasumiba
