#pragma once

#include "app/style/tokens.h"

#include <QWidget>

class QPainter;

namespace Kasumiba {

// The pictures' own proportions.
inline constexpr int BRAND_LOGO_WIDTH = 609;
inline constexpr int BRAND_LOGO_HEIGHT = 181;

// Draws the word-mark with its emblem into target, keeping the pictures' proportions: the
// saturated blue picture for the light family, the lighter one for the dark family.
void paintBrandLogo(QPainter &painter, const QRectF &target, Family family);

// One of the two logo pictures (brand-logo-light, brand-logo-dark), read as "Kasumiba".
class BrandPicture : public QWidget
{
    Q_OBJECT

public:
    BrandPicture(Family family, QWidget *parent = nullptr);

    Family family() const { return m_family; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Family m_family;
};

// The logo (brand-logo): both pictures, of which only the current family's is visible.
class BrandLogo : public QWidget
{
    Q_OBJECT

public:
    explicit BrandLogo(QWidget *parent = nullptr);

    // 24 pixels, or 20 in narrow windows; the width follows the proportions.
    void setPictureHeight(int height);
    BrandPicture *picture(Family family) const;

private:
    void syncFamily();

    BrandPicture *m_light;
    BrandPicture *m_dark;
};

} // namespace Kasumiba
