#pragma once

#include <QColor>
#include <QStringView>

#include <optional>
#include <span>

namespace Kasumiba {

// The two colour families; each time-of-day theme picks one.
enum class Family { Light, Dark };

// "evening" and "night" are dark; "morning", "day" and anything unknown are light.
Family familyOfTheme(QStringView themeKey);

// A colour written as red, green, blue and an opacity, kept exact so that the tables read like
// the design values and convert to QColor without rounding the opacity to 8 bits.
struct Rgba
{
    int r = 0;
    int g = 0;
    int b = 0;
    double a = 1.0;

    QColor toColor() const
    {
        QColor c(r, g, b);
        c.setAlphaF(float(a));
        return c;
    }
    friend constexpr bool operator==(const Rgba &, const Rgba &) = default;
};

enum class ColorToken {
    BgApp,
    BgCanvasVeil,
    BgPanel,
    BgTray,
    TrayEdge,
    BgChromeOn,
    ChromeWash,
    EdgeCasing,
    BgPanelSolid,
    BgCard,
    BgCardInner,
    BgLaneHead,
    BgOverlay,
    BgHover,
    BgPressed,
    BgSelected,
    TextMain,
    TextSub,
    TextMuted,
    TextOnBrand,
    BorderDefault,
    BorderStrong,
    BorderLane,
    Grid,
    ChromeEdge,
    StateFocus,
    StateFocusGap,
    StateSelected,
    StateDisabled,
    BrandPrimary,
    SemanticSuccess,
    SemanticDanger,
    SemanticDangerBg,
    SemanticInfo,
    ConnMain,
    ConnBranch,
    ConnIf,
    ConnReference,
    ConnDisabled,
};
inline constexpr int COLOR_TOKEN_COUNT = int(ColorToken::ConnDisabled) + 1;

Rgba tokenRgba(ColorToken token, Family family);
inline QColor tokenColor(ColorToken token, Family family)
{
    return tokenRgba(token, family).toColor();
}
// The kebab-case name, such as "color-bg-panel" or "conn-main".
QStringView colorTokenName(ColorToken token);
// Also knows "color-bg-lane", which is another name of "color-bg-tray".
std::optional<ColorToken> colorTokenByName(QStringView name);

// One layer of a shadow; an inset layer lies inside the box.
struct ShadowLayer
{
    double x = 0;
    double y = 0;
    double blur = 0;
    double spread = 0;
    Rgba color;
    bool inset = false;
};

enum class ShadowToken { Card, CardRaised, Pop, Ctl };
inline constexpr int SHADOW_TOKEN_COUNT = int(ShadowToken::Ctl) + 1;

std::span<const ShadowLayer> shadowLayers(ShadowToken token, Family family);
QStringView shadowTokenName(ShadowToken token);
std::optional<ShadowToken> shadowTokenByName(QStringView name);

// Corner radii in pixels.
inline constexpr int R_CARD = 9;
inline constexpr int R_TRAY = 14;
inline constexpr int R_INNER = 7;
inline constexpr int R_POP = 10;
inline constexpr int R_CTL = 9;
inline constexpr int R_CHIP = 6;

// Stacking levels within the window, and within the board's own layer.
inline constexpr int Z_AMBIENT = 0;
inline constexpr int Z_TOOLBAR = 4;
inline constexpr int Z_TOPBAR = 5;
inline constexpr int Z_POPOVER = 50;
inline constexpr int Z_DIALOG_SCRIM = 80;
inline constexpr int Z_NOTICE = 90;
inline constexpr int Z_BOARD_SELECTED_CARD = 2;
inline constexpr int Z_BOARD_GUIDES = 5;

} // namespace Kasumiba
