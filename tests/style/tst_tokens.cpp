/*
 * Checks the style constants against literal tables: colours, shadows, palettes, tag categories,
 * theme families and the interface font. For token rows, css and cssShadow parse the expected text
 * into the same Rgba and ShadowLayer types that the lookups return, and sameRgba compares them;
 * palette rows go straight through QColor. Each _data slot fills the rows that Qt Test then feeds
 * one by one to the slot of the same name. Two tests touch state beyond their own:
 * familySwitchSignals changes the shared Style instance, and embeddedFont registers fonts for the
 * process.
 */
#include "app/style/fonts.h"
#include "app/style/palette.h"
#include "app/style/style.h"
#include "app/style/tokens.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// Reads a colour as the design tables write it: "#rrggbb", "rgba(r,g,b,a)" or "transparent".
Rgba css(const QString &text)
{
    // This is black at opacity 0, so a transparent token must have zero channels as well as zero
    // opacity to match.
    if (text == u"transparent")
        return {0, 0, 0, 0};
    if (text.startsWith(u'#')) {
        // Splits six hex digits into bytes: #1758c8 gives 23, 88, 200. Short forms such as #fff
        // are not expanded, so the tables must use all six digits.
        const uint v = text.mid(1).toUInt(nullptr, 16);
        return {int(v >> 16) & 0xff, int(v >> 8) & 0xff, int(v) & 0xff, 1.0};
    }
    // The channels are whole numbers and no spaces are accepted, so an entry has to read like
    // rgba(23,40,80,0.06).
    static const QRegularExpression re(uR"(rgba\((\d+),(\d+),(\d+),([\d.]+)\))"_s);
    const auto m = re.match(text);
    Q_ASSERT(m.hasMatch());
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
            m.captured(4).toDouble()};
}

// Turns a semicolon-separated list into layers in written order. "0 6 14 -10 rgba(10,10,30,0.5)"
// becomes x 0, y 6, blur 14, spread -10 and that colour.
QList<ShadowLayer> cssShadow(const QString &text)
{
    QList<ShadowLayer> layers;
    for (QString part : text.split(u';')) {
        part = part.trimmed();
        ShadowLayer layer;
        // The word and its space are cut off, so that the first number is x for both kinds of
        // layer.
        if (part.startsWith(u"inset ")) {
            layer.inset = true;
            part = part.mid(6);
        }
        // What stands before rgba is lengths and the rest is the colour, so a shadow colour has to
        // be written as rgba, not in hex.
        const qsizetype colour = part.indexOf(u"rgba");
        layer.color = css(part.mid(colour));
        const QStringList numbers = part.left(colour).split(u' ', Qt::SkipEmptyParts);
        layer.x = numbers.value(0).toDouble();
        layer.y = numbers.value(1).toDouble();
        layer.blur = numbers.value(2).toDouble();
        // The spread may be left out and is then 0, as in "0 18 40 rgba(20,30,55,0.16)".
        layer.spread = numbers.value(3, u"0"_s).toDouble();
        layers.append(layer);
    }
    return layers;
}

// Channels must match exactly; the opacity gets a tolerance for floating-point noise only, far
// below the 0.01 steps used in the tables.
bool sameRgba(const Rgba &a, const Rgba &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && qAbs(a.a - b.a) < 1e-9;
}

QString show(const Rgba &c)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.r).arg(c.g).arg(c.b).arg(c.a);
}

} // namespace

class tst_Tokens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorTokens_data();
    void colorTokens();
    void everyTokenHasAName();
    void shadowTokens_data();
    void shadowTokens();
    void cardPalette_data();
    void cardPalette();
    void tagPalette_data();
    void tagPalette();
    void paletteLookup_data();
    void paletteLookup();
    void categories();
    void themeFamilies();
    void familySwitchSignals();
    void embeddedFont();
};

void tst_Tokens::colorTokens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("dark");
    // The name serves both as the row's tag and as the key that the test looks up, so a failure
    // shows the token concerned.
    const auto row = [](const char *name, const char *light, const char *dark) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(light)
                            << QString::fromLatin1(dark);
    };
    row("color-bg-app", "#eef1f6", "#141a29");
    row("color-bg-canvas-veil", "transparent", "transparent");
    row("color-bg-panel", "rgba(255,255,255,0.86)", "rgba(28,27,32,0.86)");
    row("color-bg-tray", "rgba(255,255,255,0.34)", "rgba(12,11,20,0.42)");
    row("color-bg-lane", "rgba(255,255,255,0.34)", "rgba(12,11,20,0.42)");
    row("color-tray-edge", "rgba(255,255,255,0.7)", "rgba(255,255,255,0.1)");
    row("color-bg-chrome-on", "rgba(255,255,255,0.62)", "rgba(28,27,32,0.62)");
    row("chrome-wash", "rgba(255,255,255,0.45)", "rgba(12,11,20,0.45)");
    row("edge-casing", "rgba(255,255,255,0.88)", "rgba(16,15,22,0.5)");
    row("color-bg-panel-solid", "#ffffff", "#24232a");
    row("color-bg-card", "#ffffff", "#1c1b20");
    row("color-bg-card-inner", "#f4f6f9", "#151419");
    row("color-bg-lane-head", "rgba(255,255,255,0.86)", "rgba(28,27,32,0.86)");
    row("color-bg-overlay", "#ffffff", "#24232a");
    row("color-bg-hover", "rgba(23,40,80,0.06)", "rgba(220,230,255,0.07)");
    row("color-bg-pressed", "rgba(23,40,80,0.1)", "rgba(220,230,255,0.12)");
    row("color-bg-selected", "rgba(23,88,200,0.1)", "rgba(110,160,255,0.16)");
    row("color-text-main", "#1f1d24", "#f2f0f5");
    row("color-text-sub", "#4a5468", "#b7bfcf");
    row("color-text-muted", "#7a8396", "#8f97aa");
    row("color-text-on-brand", "#ffffff", "#1f1d24");
    row("color-border-default", "rgba(29,36,51,0.12)", "rgba(220,230,255,0.12)");
    row("color-border-strong", "rgba(29,36,51,0.22)", "rgba(220,230,255,0.22)");
    row("color-border-lane", "rgba(29,36,51,0.1)", "rgba(220,230,255,0.1)");
    row("color-grid", "rgba(29,36,51,0.09)", "rgba(220,230,255,0.07)");
    row("chrome-edge", "rgba(255,255,255,0.7)", "rgba(255,255,255,0.1)");
    row("color-state-focus", "#1f1d24", "#f2f0f5");
    row("color-state-focus-gap", "#ffffff", "#1c1b20");
    row("color-state-selected", "#1758c8", "#6f9cf5");
    row("color-state-disabled", "#a3aab8", "#5c6578");
    row("color-brand-primary", "#1758c8", "#4f88ec");
    row("color-semantic-success", "#2d7b2a", "#86cf78");
    row("color-semantic-danger", "#b3261e", "#f2878a");
    row("color-semantic-danger-bg", "#f7e9e8", "#3e2c31");
    row("color-semantic-info", "#1f7180", "#6cc2cf");
    row("conn-main", "#3d4a63", "#c3cbdc");
    row("conn-branch", "#4a5873", "#b1bbcf");
    row("conn-if", "#7a64c4", "#ad9bef");
    row("conn-reference", "#8a92a3", "#8892a7");
    row("conn-disabled", "#b4bac6", "#4f586b");
}

void tst_Tokens::colorTokens()
{
    QFETCH(QString, name);
    QFETCH(QString, light);
    QFETCH(QString, dark);
    const auto token = colorTokenByName(name);
    QVERIFY(token);
    const Rgba l = tokenRgba(*token, Family::Light);
    const Rgba d = tokenRgba(*token, Family::Dark);
    QVERIFY2(sameRgba(l, css(light)), qPrintable(show(l)));
    QVERIFY2(sameRgba(d, css(dark)), qPrintable(show(d)));
    // The QColor keeps the opacity closely enough to composite like the design value.
    QCOMPARE_LE(qAbs(tokenColor(*token, Family::Dark).alphaF() - css(dark).a), 1e-4);
}

void tst_Tokens::everyTokenHasAName()
{
    // Walks the enum by number, so its values must run from 0 without gaps. Two tokens with one
    // name would fail, as the lookup can return only one of them.
    for (int i = 0; i < COLOR_TOKEN_COUNT; ++i) {
        const QStringView name = colorTokenName(ColorToken(i));
        QCOMPARE(colorTokenByName(name), std::optional(ColorToken(i)));
    }
    QCOMPARE(colorTokenByName(u"color-bg-nothing"), std::nullopt);
    // Rows above: one per token plus the lane alias.
    QCOMPARE(COLOR_TOKEN_COUNT, 39);
}

void tst_Tokens::shadowTokens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("layers");
    // The family goes into the tag, as in "shadow-card light", because each token has one row per
    // family.
    const auto row = [](const char *name, Family f, const char *layers) {
        QTest::addRow("%s %s", name, f == Family::Light ? "light" : "dark")
            << QString::fromLatin1(name) << int(f) << QString::fromLatin1(layers);
    };
    row("shadow-card", Family::Light, "0 1 1 rgba(10,10,30,0.14); 0 6 14 -10 rgba(10,10,30,0.5)");
    row("shadow-card", Family::Dark, "0 1 1 rgba(0,0,0,0.3); 0 6 14 -10 rgba(0,0,0,0.7)");
    row("shadow-card-raised", Family::Light,
        "0 2 2 rgba(10,10,30,0.12); 0 12 22 -12 rgba(10,10,30,0.55)");
    row("shadow-card-raised", Family::Dark, "0 2 2 rgba(0,0,0,0.3); 0 12 22 -12 rgba(0,0,0,0.75)");
    row("shadow-pop", Family::Light, "0 4 10 rgba(20,30,55,0.08); 0 18 40 rgba(20,30,55,0.16)");
    row("shadow-pop", Family::Dark, "0 6 14 rgba(0,0,0,0.3); 0 22 48 rgba(0,0,0,0.4)");
    row("shadow-ctl", Family::Light,
        "inset 0 1 0 rgba(255,255,255,0.9); 0 1 2 rgba(20,30,55,0.08)");
    row("shadow-ctl", Family::Dark, "inset 0 1 0 rgba(255,255,255,0.06); 0 1 2 rgba(0,0,0,0.3)");
}

void tst_Tokens::shadowTokens()
{
    QFETCH(QString, name);
    QFETCH(int, family);
    QFETCH(QString, layers);
    const auto token = shadowTokenByName(name);
    QVERIFY(token);
    const auto actual = shadowLayers(*token, Family(family));
    const QList<ShadowLayer> expected = cssShadow(layers);
    // Equal counts are settled first, so that the loop can index both lists. Layers are then
    // compared by position, so their order counts too.
    QCOMPARE(qsizetype(actual.size()), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ShadowLayer &a = actual[size_t(i)];
        const ShadowLayer &e = expected[i];
        QCOMPARE(a.inset, e.inset);
        QCOMPARE(a.x, e.x);
        QCOMPARE(a.y, e.y);
        QCOMPARE(a.blur, e.blur);
        QCOMPARE(a.spread, e.spread);
        QVERIFY2(sameRgba(a.color, e.color), qPrintable(show(a.color)));
    }
}

void tst_Tokens::cardPalette_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("dark");
    QTest::newRow("slate") << u"slate"_s << u"グレー"_s << u"#8a94a6"_s << u"#9aa5b8"_s;
    QTest::newRow("blue") << u"blue"_s << u"青"_s << u"#3b7be0"_s << u"#6a9df0"_s;
    QTest::newRow("teal") << u"teal"_s << u"青緑"_s << u"#1f9a96"_s << u"#4fc2bd"_s;
    QTest::newRow("green") << u"green"_s << u"緑"_s << u"#4c9a4f"_s << u"#79c07b"_s;
    QTest::newRow("yellow") << u"yellow"_s << u"黄"_s << u"#c99a18"_s << u"#e3bd52"_s;
    QTest::newRow("orange") << u"orange"_s << u"橙"_s << u"#d9762b"_s << u"#eb9a5c"_s;
    QTest::newRow("red") << u"red"_s << u"赤"_s << u"#d0504c"_s << u"#ec7d78"_s;
    QTest::newRow("pink") << u"pink"_s << u"桃"_s << u"#cf5c95"_s << u"#e88cb9"_s;
    QTest::newRow("violet") << u"violet"_s << u"紫"_s << u"#8460cf"_s << u"#a98cec"_s;
    QTest::newRow("brown") << u"brown"_s << u"茶"_s << u"#9a7354"_s << u"#c09a7b"_s;
}

void tst_Tokens::cardPalette()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(QString, light);
    QFETCH(QString, dark);
    // The entry is found by key, so the order of the palette is not checked here. The index stays
    // -1 when the key is missing, which fails the row.
    int index = -1;
    for (size_t i = 0; i < CARD_COLORS.size(); ++i) {
        if (CARD_COLORS[i].key == key)
            index = int(i);
    }
    QVERIFY(index >= 0);
    const PaletteEntry &entry = CARD_COLORS[size_t(index)];
    QCOMPARE(entry.label, label);
    QCOMPARE(entry.color(Family::Light), QColor(light));
    QCOMPARE(entry.color(Family::Dark), QColor(dark));
    // With ten distinct keys each found by its own row, a size of ten leaves no room for an extra
    // or repeated entry.
    QCOMPARE(CARD_COLORS.size(), size_t(10));
}

void tst_Tokens::tagPalette_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("colors"); // background light, dark, text light, dark
    // The index fixes the position of each tag colour, unlike the card rows, which are found by
    // key.
    const auto row = [](int i, const QString &key, const QString &label, const QStringList &c) {
        QTest::newRow(qPrintable(key)) << i << key << label << c;
    };
    row(0, u"gray"_s, u"グレー"_s, {u"#e6e8ec"_s, u"#3a4150"_s, u"#3d4452"_s, u"#d5d9e2"_s});
    row(1, u"blue"_s, u"青"_s, {u"#dbe8fc"_s, u"#24395e"_s, u"#1d4b97"_s, u"#bcd3fb"_s});
    row(2, u"teal"_s, u"青緑"_s, {u"#d5f0ee"_s, u"#1d4a4a"_s, u"#13615e"_s, u"#b2e6e2"_s});
    row(3, u"green"_s, u"緑"_s, {u"#dff0d8"_s, u"#2a4a2c"_s, u"#2d6230"_s, u"#c4e7c0"_s});
    row(4, u"yellow"_s, u"黄"_s, {u"#f8eecb"_s, u"#4e4320"_s, u"#6b520a"_s, u"#f1de9f"_s});
    row(5, u"orange"_s, u"橙"_s, {u"#fbe1cc"_s, u"#553620"_s, u"#8a4615"_s, u"#f8c9a4"_s});
    row(6, u"red"_s, u"赤"_s, {u"#f8dadb"_s, u"#562a2d"_s, u"#8f2c2f"_s, u"#f6bcbe"_s});
    row(7, u"violet"_s, u"紫"_s, {u"#e8e0fa"_s, u"#3d3160"_s, u"#523a94"_s, u"#d6c9f8"_s});
}

void tst_Tokens::tagPalette()
{
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(QStringList, colors);
    QCOMPARE(TAG_COLORS.size(), size_t(8));
    QCOMPARE(TAG_TEXT_COLORS.size(), size_t(8));
    const PaletteEntry &bg = TAG_COLORS[size_t(index)];
    const PaletteEntry &text = TAG_TEXT_COLORS[size_t(index)];
    QCOMPARE(bg.key, key);
    // Background and text colours are parallel arrays: the same index must hold the same key in
    // both.
    QCOMPARE(text.key, key);
    QCOMPARE(bg.label, label);
    QCOMPARE(bg.color(Family::Light), QColor(colors[0]));
    QCOMPARE(bg.color(Family::Dark), QColor(colors[1]));
    QCOMPARE(text.color(Family::Light), QColor(colors[2]));
    QCOMPARE(text.color(Family::Dark), QColor(colors[3]));
}

// Covers hits and fallbacks. A key that the chosen palette does not have, in that exact case,
// gives slate for cards and gray for tags; so gray, which only tags have, turns into slate for a
// card, and slate into gray for a tag.
void tst_Tokens::paletteLookup_data()
{
    QTest::addColumn<bool>("cards");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("found");
    QTest::newRow("card blue") << true << u"blue"_s << u"blue"_s;
    QTest::newRow("card with a tag colour gets slate") << true << u"gray"_s << u"slate"_s;
    QTest::newRow("card empty key") << true << QString() << u"slate"_s;
    QTest::newRow("card key in other case") << true << u"Blue"_s << u"slate"_s;
    QTest::newRow("tag violet") << false << u"violet"_s << u"violet"_s;
    QTest::newRow("tag with a card-only colour gets gray") << false << u"pink"_s << u"gray"_s;
    QTest::newRow("tag slate") << false << u"slate"_s << u"gray"_s;
}

void tst_Tokens::paletteLookup()
{
    QFETCH(bool, cards);
    QFETCH(QString, key);
    QFETCH(QString, found);
    QCOMPARE(paletteEntry(cards ? CARD_COLORS : TAG_COLORS, key).key, found);
    if (!cards) {
        // Both colours of a chip come from the entry found, never half from another.
        for (const Family f : {Family::Light, Family::Dark}) {
            // For pink in the light family both parts must come from gray: background #e6e8ec with
            // text #3d4452.
            const TagColors chip = tagColors(key, f);
            QCOMPARE(chip.background, paletteEntry(TAG_COLORS, found).color(f));
            QCOMPARE(chip.text, paletteEntry(TAG_TEXT_COLORS, found).color(f));
        }
    }
}

void tst_Tokens::categories()
{
    QStringList keys, labels;
    for (const TagCategory &c : TAG_CATEGORIES) {
        keys << c.key.toString();
        labels << c.label.toString();
    }
    // Comparing whole lists fixes the number and order of the categories as well as their keys.
    // The outer parentheses keep the macro from reading the commas in the braces as argument
    // separators.
    QCOMPARE(keys, (QStringList{u"role"_s, u"emotion"_s, u"character"_s, u"location"_s, u"branch"_s,
                                u"custom"_s}));
    QCOMPARE(labels,
             (QStringList{u"役割"_s, u"感情"_s, u"人物"_s, u"場所"_s, u"分岐"_s, u"その他"_s}));
}

// The signal counts in familySwitchSignals rest on this split of four themes into two families.
void tst_Tokens::themeFamilies()
{
    QCOMPARE(familyOfTheme(u"morning"), Family::Light);
    QCOMPARE(familyOfTheme(u"day"), Family::Light);
    QCOMPARE(familyOfTheme(u"evening"), Family::Dark);
    QCOMPARE(familyOfTheme(u"night"), Family::Dark);
}

void tst_Tokens::familySwitchSignals()
{
    Style &style = Style::instance();
    // Style is one shared instance, so a known light theme is set before the spy starts counting;
    // the theme left by earlier code then cannot affect the counts.
    style.setTheme(u"day");
    QSignalSpy spy(&style, &Style::familyChanged);
    style.setTheme(u"morning"); // same family: nothing to repaint
    QCOMPARE(spy.count(), 0);
    // Light to dark gives the first signal, and the colours read next must already come from the
    // dark tables.
    style.setTheme(u"night");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(Style::color(ColorToken::BgApp), QColor(u"#141a29"_s));
    QCOMPARE(paletteEntry(CARD_COLORS, u"red").color(style.family()), QColor(u"#ec7d78"_s));
    style.setTheme(u"evening");
    QCOMPARE(spy.count(), 1);
    // Back to light gives the second signal and leaves the shared instance in the light family.
    style.setTheme(u"day");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(Style::color(ColorToken::BgApp), QColor(u"#eef1f6"_s));
}

void tst_Tokens::embeddedFont()
{
    // Registration comes first, since the checks below ask for a family that the system may not
    // have installed.
    QVERIFY(registerEmbeddedFonts());
    QCOMPARE(uiFontFamilies(), (QStringList{u"Zen Kaku Gothic New"_s, u"Noto Sans JP"_s,
                                            u"Yu Gothic UI"_s, u"Yu Gothic"_s, u"Meiryo"_s}));
    for (const int weight : {400, 500, 700}) {
        const QFont font = uiFont(14, weight);
        // QFontInfo reports the font actually matched, not the one requested, so this shows
        // whether 400, 500 and 700 are each really available.
        const QFontInfo info(font);
        QCOMPARE(info.family(), u"Zen Kaku Gothic New"_s);
        QCOMPARE(info.weight(), weight);
        QCOMPARE(info.pixelSize(), 14);
        QCOMPARE(font.styleHint(), QFont::SansSerif);
    }
    // Half-pixel sizes survive instead of being rounded to whole pixels.
    QCOMPARE(uiFont(11.5).pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY()
                 / 72.0,
             11.5);
}

// Starts a GUI application before the tests, which fonts and the primary screen need.
QTEST_MAIN(tst_Tokens)
#include "tst_tokens.moc"
