/*
 * Holds the colour and shadow values of the light and dark families and looks them up by token or
 * by name. A token is used directly as an index into its table, so the rows must stand in the
 * order of the enum; names are found by going through the rows. The tables are constant, and the
 * names and shadow layers handed out are views into static data, so callers may keep them.
 */
#include "app/style/tokens.h"

#include <array>

namespace Kasumiba {

namespace {

// Splits 0xRRGGBB into its bytes, fully opaque: 0x1758c8 becomes 23, 88, 200. Bits above the
// lowest 24 are dropped, so an opacity cannot be given this way; use rgba() for that.
constexpr Rgba hex(unsigned v)
{
    return {int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff), 1.0};
}
// Channels run from 0 to 255 and the opacity from 0 to 1. Nothing is clamped here.
constexpr Rgba rgba(int r, int g, int b, double a)
{
    return {r, g, b, a};
}
constexpr Rgba TRANSPARENT = rgba(0, 0, 0, 0);

// One row per token. The token is stored only so that the order can be checked and a name look-up
// can return it.
struct ColorDef
{
    ColorToken token;
    QStringView name;
    Rgba light;
    Rgba dark;
};

// Ordered like the enum, which the look-up relies on.
constexpr std::array<ColorDef, COLOR_TOKEN_COUNT> COLORS = {{
    {ColorToken::BgApp, u"color-bg-app", hex(0xeef1f6), hex(0x141a29)},
    {ColorToken::BgCanvasVeil, u"color-bg-canvas-veil", TRANSPARENT, TRANSPARENT},
    {ColorToken::BgPanel, u"color-bg-panel", rgba(255, 255, 255, 0.86), rgba(28, 27, 32, 0.86)},
    {ColorToken::BgTray, u"color-bg-tray", rgba(255, 255, 255, 0.34), rgba(12, 11, 20, 0.42)},
    {ColorToken::TrayEdge, u"color-tray-edge", rgba(255, 255, 255, 0.7), rgba(255, 255, 255, 0.1)},
    {ColorToken::BgChromeOn, u"color-bg-chrome-on", rgba(255, 255, 255, 0.62),
     rgba(28, 27, 32, 0.62)},
    {ColorToken::ChromeWash, u"chrome-wash", rgba(255, 255, 255, 0.45), rgba(12, 11, 20, 0.45)},
    {ColorToken::EdgeCasing, u"edge-casing", rgba(255, 255, 255, 0.88), rgba(16, 15, 22, 0.5)},
    {ColorToken::BgPanelSolid, u"color-bg-panel-solid", hex(0xffffff), hex(0x24232a)},
    {ColorToken::BgCard, u"color-bg-card", hex(0xffffff), hex(0x1c1b20)},
    {ColorToken::BgCardInner, u"color-bg-card-inner", hex(0xf4f6f9), hex(0x151419)},
    {ColorToken::BgLaneHead, u"color-bg-lane-head", rgba(255, 255, 255, 0.86),
     rgba(28, 27, 32, 0.86)},
    {ColorToken::BgOverlay, u"color-bg-overlay", hex(0xffffff), hex(0x24232a)},
    {ColorToken::BgHover, u"color-bg-hover", rgba(23, 40, 80, 0.06), rgba(220, 230, 255, 0.07)},
    {ColorToken::BgPressed, u"color-bg-pressed", rgba(23, 40, 80, 0.1), rgba(220, 230, 255, 0.12)},
    {ColorToken::BgSelected, u"color-bg-selected", rgba(23, 88, 200, 0.1),
     rgba(110, 160, 255, 0.16)},
    {ColorToken::TextMain, u"color-text-main", hex(0x1f1d24), hex(0xf2f0f5)},
    {ColorToken::TextSub, u"color-text-sub", hex(0x4a5468), hex(0xb7bfcf)},
    {ColorToken::TextMuted, u"color-text-muted", hex(0x7a8396), hex(0x8f97aa)},
    {ColorToken::TextOnBrand, u"color-text-on-brand", hex(0xffffff), hex(0x1f1d24)},
    {ColorToken::BorderDefault, u"color-border-default", rgba(29, 36, 51, 0.12),
     rgba(220, 230, 255, 0.12)},
    {ColorToken::BorderStrong, u"color-border-strong", rgba(29, 36, 51, 0.22),
     rgba(220, 230, 255, 0.22)},
    {ColorToken::BorderLane, u"color-border-lane", rgba(29, 36, 51, 0.1), rgba(220, 230, 255, 0.1)},
    {ColorToken::Grid, u"color-grid", rgba(29, 36, 51, 0.09), rgba(220, 230, 255, 0.07)},
    {ColorToken::ChromeEdge, u"chrome-edge", rgba(255, 255, 255, 0.7), rgba(255, 255, 255, 0.1)},
    {ColorToken::StateFocus, u"color-state-focus", hex(0x1f1d24), hex(0xf2f0f5)},
    {ColorToken::StateFocusGap, u"color-state-focus-gap", hex(0xffffff), hex(0x1c1b20)},
    {ColorToken::StateSelected, u"color-state-selected", hex(0x1758c8), hex(0x6f9cf5)},
    {ColorToken::StateDisabled, u"color-state-disabled", hex(0xa3aab8), hex(0x5c6578)},
    {ColorToken::BrandPrimary, u"color-brand-primary", hex(0x1758c8), hex(0x4f88ec)},
    {ColorToken::SemanticSuccess, u"color-semantic-success", hex(0x2d7b2a), hex(0x86cf78)},
    {ColorToken::SemanticDanger, u"color-semantic-danger", hex(0xb3261e), hex(0xf2878a)},
    {ColorToken::SemanticDangerBg, u"color-semantic-danger-bg", hex(0xf7e9e8), hex(0x3e2c31)},
    {ColorToken::SemanticInfo, u"color-semantic-info", hex(0x1f7180), hex(0x6cc2cf)},
    {ColorToken::ConnMain, u"conn-main", hex(0x3d4a63), hex(0xc3cbdc)},
    {ColorToken::ConnBranch, u"conn-branch", hex(0x4a5873), hex(0xb1bbcf)},
    {ColorToken::ConnIf, u"conn-if", hex(0x7a64c4), hex(0xad9bef)},
    {ColorToken::ConnReference, u"conn-reference", hex(0x8a92a3), hex(0x8892a7)},
    {ColorToken::ConnDisabled, u"conn-disabled", hex(0xb4bac6), hex(0x4f586b)},
}};

// Also catches a missing row: the array's length comes from the enum, and a row left out leaves a
// zeroed one at the end, whose token is the first of the enum and not the last. The count is taken
// from ConnDisabled, so a token added after that needs the count changed as well, or its index
// lies beyond the table.
constexpr bool colorsInEnumOrder()
{
    for (int i = 0; i < COLOR_TOKEN_COUNT; ++i) {
        if (int(COLORS[i].token) != i)
            return false;
    }
    return true;
}
static_assert(colorsInEnumOrder());

// The values are x, y, blur, spread and colour. The negative spread of the second layer makes it
// smaller than the box it belongs to.
constexpr ShadowLayer CARD_LIGHT[]
    = {{0, 1, 1, 0, rgba(10, 10, 30, 0.14)}, {0, 6, 14, -10, rgba(10, 10, 30, 0.5)}};
constexpr ShadowLayer CARD_DARK[]
    = {{0, 1, 1, 0, rgba(0, 0, 0, 0.3)}, {0, 6, 14, -10, rgba(0, 0, 0, 0.7)}};
constexpr ShadowLayer RAISED_LIGHT[]
    = {{0, 2, 2, 0, rgba(10, 10, 30, 0.12)}, {0, 12, 22, -12, rgba(10, 10, 30, 0.55)}};
constexpr ShadowLayer RAISED_DARK[]
    = {{0, 2, 2, 0, rgba(0, 0, 0, 0.3)}, {0, 12, 22, -12, rgba(0, 0, 0, 0.75)}};
constexpr ShadowLayer POP_LIGHT[]
    = {{0, 4, 10, 0, rgba(20, 30, 55, 0.08)}, {0, 18, 40, 0, rgba(20, 30, 55, 0.16)}};
constexpr ShadowLayer POP_DARK[]
    = {{0, 6, 14, 0, rgba(0, 0, 0, 0.3)}, {0, 22, 48, 0, rgba(0, 0, 0, 0.4)}};
// The trailing true makes the first layer an inset one; layers without it keep the default, false.
constexpr ShadowLayer CTL_LIGHT[]
    = {{0, 1, 0, 0, rgba(255, 255, 255, 0.9), true}, {0, 1, 2, 0, rgba(20, 30, 55, 0.08)}};
constexpr ShadowLayer CTL_DARK[]
    = {{0, 1, 0, 0, rgba(255, 255, 255, 0.06), true}, {0, 1, 2, 0, rgba(0, 0, 0, 0.3)}};

// The spans refer to the layer arrays without copying them, so those must be static, as the
// constants above are. Each array may have its own number of layers.
struct ShadowDef
{
    QStringView name;
    std::span<const ShadowLayer> light;
    std::span<const ShadowLayer> dark;
};

// Ordered like ShadowToken. The rows carry no token, so the static_assert for colours has no
// counterpart here: a swapped pair would compile and give each token the other's shadow and name.
const std::array<ShadowDef, SHADOW_TOKEN_COUNT> SHADOWS = {{
    {u"shadow-card", CARD_LIGHT, CARD_DARK},
    {u"shadow-card-raised", RAISED_LIGHT, RAISED_DARK},
    {u"shadow-pop", POP_LIGHT, POP_DARK},
    {u"shadow-ctl", CTL_LIGHT, CTL_DARK},
}};

} // namespace

Family familyOfTheme(QStringView themeKey)
{
    // The comparison is exact and case-sensitive, so "Night" counts as light.
    return themeKey == u"evening" || themeKey == u"night" ? Family::Dark : Family::Light;
}

Rgba tokenRgba(ColorToken token, Family family)
{
    // The index is not checked; the token must be one of the enum's own values.
    const ColorDef &def = COLORS[size_t(token)];
    return family == Family::Dark ? def.dark : def.light;
}

QStringView colorTokenName(ColorToken token)
{
    return COLORS[size_t(token)].name;
}

std::optional<ColorToken> colorTokenByName(QStringView name)
{
    // This second name has no row, so it does not survive the way back: colorTokenName() gives
    // "color-bg-tray" for the returned token.
    if (name == u"color-bg-lane")
        return ColorToken::BgTray;
    for (const ColorDef &def : COLORS) {
        if (def.name == name)
            return def.token;
    }
    // Unknown names, the empty one included, give no value instead of a default colour, so callers
    // must check the result.
    return std::nullopt;
}

std::span<const ShadowLayer> shadowLayers(ShadowToken token, Family family)
{
    const ShadowDef &def = SHADOWS[size_t(token)];
    // The span covers as many layers as the chosen array has, so callers should loop over it and
    // not assume two.
    return family == Family::Dark ? def.dark : def.light;
}

QStringView shadowTokenName(ShadowToken token)
{
    return SHADOWS[size_t(token)].name;
}

std::optional<ShadowToken> shadowTokenByName(QStringView name)
{
    for (size_t i = 0; i < SHADOWS.size(); ++i) {
        // The row's position is the token, which is the reverse of the indexing in
        // shadowTokenName().
        if (SHADOWS[i].name == name)
            return ShadowToken(i);
    }
    return std::nullopt;
}

} // namespace Kasumiba
