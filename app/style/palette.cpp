/*
 * Holds the fixed colours and labels for cards, tags and tag text, and looks them up by key. A tag
 * chip needs two lookups: its background first, then the text colour under the key that was found.
 * The tables are compile-time constants, so the spans and the references into them stay valid for
 * the whole program.
 */
#include "app/style/palette.h"

namespace Kasumiba {

namespace {

// Splits 0xRRGGBB into channels with full opacity: 0x3b7be0 becomes 59, 123 and 224.
constexpr Rgba hex(unsigned v)
{
    return {int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff), 1.0};
}

constexpr PaletteEntry CARD_PALETTE[] = {
    {u"slate", u"グレー", hex(0x8a94a6), hex(0x9aa5b8)},
    {u"blue", u"青", hex(0x3b7be0), hex(0x6a9df0)},
    {u"teal", u"青緑", hex(0x1f9a96), hex(0x4fc2bd)},
    {u"green", u"緑", hex(0x4c9a4f), hex(0x79c07b)},
    {u"yellow", u"黄", hex(0xc99a18), hex(0xe3bd52)},
    {u"orange", u"橙", hex(0xd9762b), hex(0xeb9a5c)},
    {u"red", u"赤", hex(0xd0504c), hex(0xec7d78)},
    {u"pink", u"桃", hex(0xcf5c95), hex(0xe88cb9)},
    {u"violet", u"紫", hex(0x8460cf), hex(0xa98cec)},
    {u"brown", u"茶", hex(0x9a7354), hex(0xc09a7b)},
};

constexpr PaletteEntry TAG_PALETTE[] = {
    {u"gray", u"グレー", hex(0xe6e8ec), hex(0x3a4150)},
    {u"blue", u"青", hex(0xdbe8fc), hex(0x24395e)},
    {u"teal", u"青緑", hex(0xd5f0ee), hex(0x1d4a4a)},
    {u"green", u"緑", hex(0xdff0d8), hex(0x2a4a2c)},
    {u"yellow", u"黄", hex(0xf8eecb), hex(0x4e4320)},
    {u"orange", u"橙", hex(0xfbe1cc), hex(0x553620)},
    {u"red", u"赤", hex(0xf8dadb), hex(0x562a2d)},
    {u"violet", u"紫", hex(0xe8e0fa), hex(0x3d3160)},
};

// Every key of TAG_PALETTE must appear here too, or that tag's text falls back to the first entry.
constexpr PaletteEntry TAG_TEXT_PALETTE[] = {
    {u"gray", u"グレー", hex(0x3d4452), hex(0xd5d9e2)},
    {u"blue", u"青", hex(0x1d4b97), hex(0xbcd3fb)},
    {u"teal", u"青緑", hex(0x13615e), hex(0xb2e6e2)},
    {u"green", u"緑", hex(0x2d6230), hex(0xc4e7c0)},
    {u"yellow", u"黄", hex(0x6b520a), hex(0xf1de9f)},
    {u"orange", u"橙", hex(0x8a4615), hex(0xf8c9a4)},
    {u"red", u"赤", hex(0x8f2c2f), hex(0xf6bcbe)},
    {u"violet", u"紫", hex(0x523a94), hex(0xd6c9f8)},
};

constexpr TagCategory CATEGORIES[] = {
    {u"role", u"役割"},     {u"emotion", u"感情"}, {u"character", u"人物"},
    {u"location", u"場所"}, {u"branch", u"分岐"},  {u"custom", u"その他"},
};

} // namespace

const std::span<const PaletteEntry> CARD_COLORS = CARD_PALETTE;
const std::span<const PaletteEntry> TAG_COLORS = TAG_PALETTE;
const std::span<const PaletteEntry> TAG_TEXT_COLORS = TAG_TEXT_PALETTE;
const std::span<const TagCategory> TAG_CATEGORIES = CATEGORIES;

// Returns a reference into the palette, which must not be empty, as front() of an empty span is
// undefined.
const PaletteEntry &paletteEntry(std::span<const PaletteEntry> palette, QStringView colorKey)
{
    for (const PaletteEntry &entry : palette) {
        if (entry.key == colorKey)
            return entry;
    }
    return palette.front();
}

TagColors tagColors(QStringView colorKey, Family family)
{
    const PaletteEntry &background = paletteEntry(TAG_COLORS, colorKey);
    // The key pink is in the card palette but not in the tag one, so both lookups end at gray.
    const PaletteEntry &text = paletteEntry(TAG_TEXT_COLORS, background.key);
    return {background.color(family), text.color(family)};
}

} // namespace Kasumiba
