#pragma once

#include "app/style/control.h"
#include "app/style/palette.h"

#include <QRadioButton>

namespace Kasumiba {

// A colour swatch: a 26-pixel square in a palette colour, checked with a double ring. The
// widget keeps 4 pixels round the square for the ring and the focus outline.
class Swatch : public StyledControl<QRadioButton>
{
    Q_OBJECT

public:
    static constexpr int SIZE = 26;
    static constexpr int MARGIN = 4;

    Swatch(const QString &key, const QString &label, QWidget *parent = nullptr);
    // A card palette entry: its colour, white check mark.
    static Swatch *forCard(const PaletteEntry &entry, QWidget *parent = nullptr);
    // A tag palette entry: its background with "あ" in its text colour.
    static Swatch *forTag(const PaletteEntry &background, const PaletteEntry &text,
                          QWidget *parent = nullptr);

    QString key() const { return m_key; }
    void setColors(const PaletteEntry &fill, std::optional<PaletteEntry> content = std::nullopt);
    void setSampleText(const QString &text);
    QColor fillColor() const;
    QColor contentColor() const;
    QRectF box() const;

    QSize sizeHint() const override { return {SIZE + 2 * MARGIN, SIZE + 2 * MARGIN}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QRectF focusRect() const override { return box(); }
    qreal focusRadius() const override { return 7; }
    bool hitButton(const QPoint &pos) const override { return box().contains(pos); }
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    PaletteEntry m_fill{};
    std::optional<PaletteEntry> m_content;
    QString m_sample;
};

// A wrapping row of swatches (swatches), 6 pixels apart, acting as one radio group.
class SwatchRow : public QWidget
{
    Q_OBJECT

public:
    explicit SwatchRow(const QString &groupName, QWidget *parent = nullptr);

    void addSwatch(Swatch *swatch);
    QList<Swatch *> swatches() const { return m_swatches; }
    // A key that no swatch has leaves none checked.
    void setCheckedKey(const QString &key);
    QString checkedKey() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void picked(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;

    QList<Swatch *> m_swatches;
};

// The tag palette as a swatch row (the group "タグの色"): each entry's background with "あ" in
// its text colour as a sample, the check mark on the chosen one.
class TagColorSwatches : public SwatchRow
{
    Q_OBJECT

public:
    explicit TagColorSwatches(QWidget *parent = nullptr);
};

} // namespace Kasumiba
