/*
 * Renders icons through LineIcon and checks the pixels, SVG text, cache and name lookup. Each row
 * of the shape table names one point that must carry ink and one that must not, in the 24-unit
 * grid of the path data, and inkAt maps them onto a 48-pixel image. The icon cache is shared
 * between tests, so the one that counts its entries empties it first.
 */
#include "app/style/lineicon.h"

#include <QPainter>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

namespace {

// At 48 pixels one grid unit is two pixels, so points of the path data can be probed directly.
int inkAt(const QImage &image, QPointF p)
{
    // The cast drops the fraction: (9.25, 14.25) reads pixel (18, 28). Points must stay below 24
    // on both axes to fall inside the image.
    return qAlpha(image.pixel(int(2 * p.x()), int(2 * p.y())));
}

} // namespace

class tst_LineIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyIconRendersInItsColour();
    void shapes_data();
    void shapes();
    void strokeStyle();
    void cachedPerSizeColourAndRatio();
    void names();
};

void tst_LineIcon::everyIconRendersInItsColour()
{
    const QColor colour(u"#b3261e"_s);
    for (int i = 0; i < ICON_COUNT; ++i) {
        const Icon icon = Icon(i);
        const QImage image = LineIcon::pixmap(icon, 18, colour).toImage();
        QCOMPARE(image.size(), QSize(18, 18));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Faint edge pixels are skipped, because premultiplied 8-bit storage distorts
                // their colour: at alpha 120 one stored step is already about two levels of red or
                // blue.
                if (c.alpha() < 120)
                    continue;
                ++inked;
                QVERIFY2(qAbs(c.red() - colour.red()) <= 2 && qAbs(c.blue() - colour.blue()) <= 2,
                         qPrintable(LineIcon::name(icon).toString()));
            }
        }
        QVERIFY2(inked > 6, qPrintable(LineIcon::name(icon).toString()));
    }
}

void tst_LineIcon::shapes_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<QPointF>("inked");
    QTest::addColumn<QPointF>("empty");
    QTest::newRow("plus centre, not its corner")
        << int(Icon::Plus) << QPointF(12, 12) << QPointF(6, 6);
    QTest::newRow("minus has no upright") << int(Icon::Minus) << QPointF(8, 12) << QPointF(12, 7);
    QTest::newRow("dot is filled") << int(Icon::Dot) << QPointF(12, 12) << QPointF(12, 17.5);
    QTest::newRow("more: filled middle circle")
        << int(Icon::More) << QPointF(12, 12) << QPointF(9, 12);
    QTest::newRow("sun is a ring, not a disc")
        << int(Icon::Sun) << QPointF(16, 12) << QPointF(12, 12);
    QTest::newRow("line is dashed")
        << int(Icon::Line) << QPointF(7.4, 16.6) << QPointF(9.25, 14.25);
    // Both probes lie on a circle of radius 9 around (12, 12): the second is 6.4 right and 6.4 up,
    // about 9.05 away, so the gap in the arc is what leaves it empty.
    QTest::newRow("spinner leaves its last quarter open")
        << int(Icon::Spinner) << QPointF(3, 12) << QPointF(18.4, 5.6);
    QTest::newRow("check") << int(Icon::Check) << QPointF(9.5, 17) << QPointF(12, 6);
    QTest::newRow("close crosses") << int(Icon::Close) << QPointF(12, 12) << QPointF(12, 6);
    QTest::newRow("pointer is not filled")
        << int(Icon::Pointer) << QPointF(5.2, 3.5) << QPointF(10, 10);
    QTest::newRow("lanes are two rows") << int(Icon::Lanes) << QPointF(3, 7.5) << QPointF(12, 7.5);
}

void tst_LineIcon::shapes()
{
    QFETCH(int, icon);
    QFETCH(QPointF, inked);
    QFETCH(QPointF, empty);
    const QImage image = LineIcon::pixmap(Icon(icon), 48, Qt::black).toImage();
    // An alpha from 40 to 100 passes neither check, so probes must sit well inside a stroke or
    // well clear of it.
    QCOMPARE_GT(inkAt(image, inked), 100);
    QCOMPARE_LT(inkAt(image, empty), 40);
}

void tst_LineIcon::strokeStyle()
{
    const QByteArray svg = LineIcon::svg(Icon::Undo, QColor(u"#123456"_s));
    QVERIFY(svg.contains(R"(viewBox="0 0 24 24")"));
    QVERIFY(svg.contains(R"(stroke-width="1.8")"));
    QVERIFY(svg.contains(R"(stroke-linecap="round")"));
    QVERIFY(svg.contains(R"(stroke-linejoin="round")"));
    QVERIFY(svg.contains(R"(fill="none")"));
    QVERIFY(svg.contains(R"(stroke="#123456")"));
    // A horizontal stroke at 24 pixels is 1.8 pixels thick: two rows inked, not one or four.
    const QImage minus = LineIcon::pixmap(Icon::Minus, 24, Qt::black).toImage();
    // Adds up the alpha of column 12 as fractions of a pixel. A stroke centred on y 12 covers 11.1
    // to 12.9, so rows 11 and 12 give about 0.9 each, 1.8 together.
    qreal coverage = 0;
    for (int y = 8; y < 16; ++y)
        coverage += qAlpha(minus.pixel(12, y)) / 255.0;
    QVERIFY2(qAbs(coverage - 1.8) < 0.3, qPrintable(QString::number(coverage)));
    // Round caps reach 0.9 beyond the end point.
    QCOMPARE_GT(qAlpha(minus.pixel(4, 12)), 40);
}

void tst_LineIcon::cachedPerSizeColourAndRatio()
{
    // The counts below are totals, so icons cached by other tests must go first.
    LineIcon::clearCache();
    const QPixmap a = LineIcon::pixmap(Icon::Trash, 18, Qt::red);
    const QPixmap b = LineIcon::pixmap(Icon::Trash, 18, Qt::red);
    // Equal cache keys mean that both pixmaps share the same data, so the second call did not
    // render again.
    QCOMPARE(a.cacheKey(), b.cacheKey());
    QCOMPARE(LineIcon::cachedCount(), 1);
    QVERIFY(LineIcon::pixmap(Icon::Trash, 18, Qt::blue).cacheKey() != a.cacheKey());
    QVERIFY(LineIcon::pixmap(Icon::Trash, 16, Qt::red).cacheKey() != a.cacheKey());
    const QPixmap sharp = LineIcon::pixmap(Icon::Trash, 18, Qt::red, 2);
    QCOMPARE(sharp.size(), QSize(36, 36));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    // One entry each for red, blue, size 16 and ratio 2; the repeated red call added none.
    QCOMPARE(LineIcon::cachedCount(), 4);

    // A translucent colour fades the icon as a whole.
    QColor faded(Qt::black);
    faded.setAlphaF(0.6f);
    const QImage dim = LineIcon::pixmap(Icon::Dot, 24, faded).toImage();
    // 0.6 of 255 is 153. The middle of the dot is fully covered, so only the colour's opacity
    // shows there.
    QVERIFY(qAbs(qAlpha(dim.pixel(12, 12)) - 153) <= 2);
}

void tst_LineIcon::names()
{
    QCOMPARE(LineIcon::name(Icon::Keyboard), u"keyboard");
    QCOMPARE(LineIcon::byName(u"duplicate"), std::optional(Icon::Duplicate));
    QCOMPARE(LineIcon::byName(u"nothing"), std::nullopt);
    // The round trip also needs unique names: of two icons with the same name, byName could give
    // back only one.
    for (int i = 0; i < ICON_COUNT; ++i)
        QCOMPARE(LineIcon::byName(LineIcon::name(Icon(i))), std::optional(Icon(i)));
}

QTEST_MAIN(tst_LineIcon)
#include "tst_lineicon.moc"
