/*
 * Checks that a plot's picture matches the board on screen and that its PNG, SVG and PDF forms
 * hold what was drawn. Each test builds a PlotPicture from a document, then renders an area of it
 * to an image or has writePicture() encode it, and reads the result back with Qt or with the
 * poppler command line tools. Images are compared by the share of pixels that differ, since
 * antialiasing rules out exact equality. The picture gets its colour family as an argument, while
 * the board takes it from the shared Style, so the comparison of the two must set both.
 */
#include "app/board/scene/placeholderitem.h"
#include "app/render/plotpicture.h"
#include "app/style/style.h"
#include "tests/board/boardfixture.h"

#include <QBuffer>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace Kasumiba::Test {

namespace {

// The board's small plot with a lane behind its first row.
DocRef lanedPlot()
{
    // The lane list is replaced as a whole, leaving this one lane, which spans x -40 to 960 and y
    // -60 to 260.
    return withDocument(boardPlot(), [](PlotDocument &doc) {
        auto lane = std::make_shared<Lane>();
        lane->id = u"l1"_s;
        lane->title = u"第一幕"_s;
        lane->x = -40;
        lane->y = -60;
        lane->w = 1000;
        lane->h = 320;
        doc.lanes = RecordList<Lane>::fromVector({lane});
    });
}

// The share of pixels, outside the masked rectangles, whose channels differ by more than
// `tolerance` between two images of the same size.
double differingShare(const QImage &a, const QImage &b, int tolerance,
                      const QList<QRect> &masked = {})
{
    // One 32-bit format for both images lets their rows be read as QRgb, whatever format they came
    // in. The loops run over the first image's size, so the second must not be smaller.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 compared = 0;
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (std::any_of(masked.begin(), masked.end(),
                            [&](const QRect &r) { return r.contains(col, row); }))
                continue;
            ++compared;
            // The largest of the three channel differences decides, and only above the tolerance:
            // with a tolerance of 40, a pixel off by 40 in green still counts as equal.
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            differing += d > tolerance;
        }
    }
    // With nothing compared, because the image is empty or wholly masked, the result is 1, so that
    // a check for a small share fails instead of passing on no evidence.
    return compared ? double(differing) / double(compared) : 1.0;
}

// Finds a poppler tool on the search path. A missing one gives a warning and an empty path, which
// the caller has to check.
QString pdfTool(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is missing: tools/install-deps installs poppler-utils", qPrintable(name));
    return path;
}

} // namespace

class tst_PlotPicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boardMatchesPicture_data();
    void boardMatchesPicture();
    void pngGeometry_data();
    void pngGeometry();
    void pngIsTheBandedPicture_data();
    void pngIsTheBandedPicture();
    void svgHasTheTexts();
    void pdfTextIsSearchable();
    void emptyPlotIsTheMargin();
};

void tst_PlotPicture::boardMatchesPicture_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("day") << u"day"_s;
    QTest::newRow("night") << u"night"_s;
}

// What the board shows at zoom 1 is what the picture draws there, but for the dot grid and the
// placeholders that only the board has.
void tst_PlotPicture::boardMatchesPicture()
{
    QFETCH(QString, theme);
    // Set before the board is built, so that the board comes up in this theme.
    Style::instance().setTheme(theme);
    const Family family = familyOfTheme(theme);
    BoardFixture b(lanedPlot());
    b.settle();
    const QImage grab = b.view.viewport()->grab().toImage();
    // The grab is laid over the app background, so transparent pixels get the colour the picture
    // has there. The temporary painter ends with its statement, which leaves the image free to be
    // read.
    QImage shown(grab.size(), QImage::Format_RGB32);
    shown.fill(tokenColor(ColorToken::BgApp, family));
    QPainter(&shown).drawImage(0, 0, grab);

    // The viewport's rectangle taken back to scene coordinates. At zoom 1 a scene unit is one
    // pixel, so rendering this area at scale 1 gives an image of the same size.
    const QRectF area = b.view.worldTransform().inverted().mapRect(QRectF(shown.rect()));
    const PlotPicture picture(lanedPlot());
    const QImage drawn = renderPictureArea(picture, area, 1, family);
    QCOMPARE(drawn.size(), shown.size());

    QList<QRect> masked;
    // Scene rectangles become viewport pixels, rounded outwards and grown by 2 on each side to
    // take in antialiased borders. The dot grid is not masked; its differences have to fit into
    // the tolerance of 40 and the one percent.
    for (PlaceholderItem *placeholder : b.scene().placeholders())
        masked << b.view.worldTransform()
                      .mapRect(placeholder->sceneBoundingRect())
                      .toAlignedRect()
                      .adjusted(-2, -2, 2, 2);
    QVERIFY2(differingShare(shown, drawn, 40, masked) < 0.01,
             qPrintable(u"%1"_s.arg(differingShare(shown, drawn, 40, masked))));
    // The comparison sees a fault: the other family differs nearly everywhere.
    const QImage other = renderPictureArea(picture, area, 1,
                                           family == Family::Light ? Family::Dark : Family::Light);
    QVERIFY(differingShare(shown, other, 40, masked) > 0.5);
    // Style is shared by the whole process, so the theme would otherwise carry over into the tests
    // that follow.
    Style::instance().setTheme(u"day"_s);
}

void tst_PlotPicture::pngGeometry_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("unitPixels");
    // Two pixels a unit is the scale asked for, and it holds until the longer side would pass
    // 16384 pixels. At 32768 units it drops to 16384 / 32768 = 0.5, which also takes the height
    // from 100 to 50; 8192 units come to exactly 16384 and keep the 2.
    QTest::newRow("small at two pixels a unit")
        << QRectF(-48, -48, 400, 300) << QSize(800, 600) << 2.0;
    QTest::newRow("wide one scaled to the limit")
        << QRectF(0, 0, 32768, 100) << QSize(16384, 50) << 0.5;
    QTest::newRow("tall one scaled to the limit")
        << QRectF(0, 0, 100, 16384) << QSize(100, 16384) << 1.0;
    QTest::newRow("exactly at the limit") << QRectF(0, 0, 8192, 10) << QSize(16384, 20) << 2.0;
}

void tst_PlotPicture::pngGeometry()
{
    QFETCH(QRectF, bounds);
    QFETCH(QSize, size);
    QFETCH(double, unitPixels);
    // Qualified, because inside the class the plain name means the test function.
    const PngGeometry g = Kasumiba::pngGeometry(bounds, PNG_UNIT_PIXELS);
    QCOMPARE(g.size, size);
    QCOMPARE(g.unitPixels, unitPixels);
}

void tst_PlotPicture::pngIsTheBandedPicture_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("several threads") << 4;
}

// The PNG, drawn in bands on several threads and deflated piece by piece, reads back as the
// picture drawn whole.
void tst_PlotPicture::pngIsTheBandedPicture()
{
    QFETCH(int, threads);
    // The thread count goes to both the building of the picture and its writing, and neither may
    // change the result.
    const PlotPicture picture(lanedPlot(), threads);
    const PictureBytes png
        = writePicture(picture, PictureFormat::Png, Family::Dark, PNG_UNIT_PIXELS, threads);
    QVERIFY(png.ok());
    QImage read;
    QVERIFY(read.loadFromData(png.bytes, "PNG"));
    const PngGeometry g = Kasumiba::pngGeometry(picture.bounds(), PNG_UNIT_PIXELS);
    QCOMPARE(read.size(), g.size);
    QVERIFY(g.size.height() > 512); // several bands
    // The scale of 2 matches the file only while the plot is small enough not to be scaled down to
    // the size limit.
    const QImage whole = renderPictureArea(picture, picture.bounds(), 2, Family::Dark);
    // Antialiased edges that a band's border cuts may round apart by a little.
    QVERIFY(differingShare(read, whole, 8) < 0.002);
    // The corner lies in the margin around the plot, where only the background is drawn.
    QCOMPARE(read.pixelColor(0, 0), tokenColor(ColorToken::BgApp, Family::Dark));
}

void tst_PlotPicture::svgHasTheTexts()
{
    const PlotPicture picture(lanedPlot());
    const PictureBytes svg = writePicture(picture, PictureFormat::Svg, Family::Light);
    QVERIFY(svg.ok());
    QSvgRenderer renderer(svg.bytes);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBoxF().size(), picture.bounds().size());

    // The runs are joined before the search, because a title that mixes kanji and kana can be
    // spread over several of them.
    QString texts;
    QXmlStreamReader xml(svg.bytes);
    while (!xml.atEnd()) {
        // A text is written in runs of one script each; the layout's white space is no text.
        if (xml.readNext() == QXmlStreamReader::Characters && !xml.isWhitespace())
            texts += xml.text();
    }
    // The reader's atEnd() is also true after an error, so without this check a malformed file
    // would look like one that simply ended.
    QVERIFY(!xml.hasError());
    for (const QString &expected : {u"差出人のない手紙"_s, u"灯台へ向かう"_s, u"第一幕"_s})
        QVERIFY2(texts.contains(expected), qPrintable(expected));

    QImage image(renderer.viewBoxF().size().toSize(), QImage::Format_RGB32);
    // Filled with white first: if the SVG drew no background of its own, the pixel checked below
    // would stay white.
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.render(&p);
    p.end();
    QCOMPARE(image.pixelColor(2, 2), tokenColor(ColorToken::BgApp, Family::Light));
}

void tst_PlotPicture::pdfTextIsSearchable()
{
    const QString pdftotext = pdfTool(u"pdftotext"_s);
    const QString pdfinfo = pdfTool(u"pdfinfo"_s);
    QVERIFY(!pdftotext.isEmpty() && !pdfinfo.isEmpty());
    const PlotPicture picture(lanedPlot());
    const PictureBytes pdf = writePicture(picture, PictureFormat::Pdf, Family::Light);
    QVERIFY(pdf.ok());
    QTemporaryDir dir;
    QFile file(dir.filePath(u"plot.pdf"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pdf.bytes);
    // Closed before the tools start, so that the other processes see all the bytes on disk. The
    // directory object removes the file when the test ends.
    file.close();

    QProcess text;
    // The dash makes pdftotext write to standard output instead of to a file beside the PDF.
    text.start(pdftotext, {file.fileName(), u"-"_s});
    QVERIFY(text.waitForFinished());
    const QString found = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &expected : {u"差出人のない手紙"_s, u"灯台へ向かう"_s, u"第一幕"_s})
        QVERIFY2(found.contains(expected), qPrintable(found));

    QProcess info;
    info.start(pdfinfo, {file.fileName()});
    QVERIFY(info.waitForFinished());
    const QString about = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(about.contains(u"Pages:           1"_s), qPrintable(about));
    const QRegularExpressionMatch page
        = QRegularExpression(u"Page size: +([0-9.]+) x ([0-9.]+) pts"_s).match(about);
    QVERIFY2(page.hasMatch(), qPrintable(about));
    // One board unit is one point on the page; the tolerance of 1 covers rounding in the page size
    // and in what pdfinfo prints.
    const QSizeF size = picture.bounds().size();
    QVERIFY(std::abs(page.captured(1).toDouble() - size.width()) < 1);
    QVERIFY(std::abs(page.captured(2).toDouble() - size.height()) < 1);

    // The interface font goes into the file, so that the text looks the same everywhere.
    QProcess fonts;
    fonts.start(pdfTool(u"pdffonts"_s), {file.fileName()});
    QVERIFY(fonts.waitForFinished());
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n');
    // Looks for a row of the font table that names the font and has a yes in one of its columns;
    // the spaces around it keep it from matching inside a name.
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.contains(u"ZenKakuGothicNew"_s) && line.contains(u" yes "_s);
    }));
}

void tst_PlotPicture::emptyPlotIsTheMargin()
{
    const PlotPicture picture(plotFrom("[]", "[]", "[]", "[]"));
    QCOMPARE(picture.bounds(),
             QRectF(-PICTURE_MARGIN, -PICTURE_MARGIN, 2 * PICTURE_MARGIN, 2 * PICTURE_MARGIN));
    const PictureBytes png = writePicture(picture, PictureFormat::Png, Family::Light);
    QImage read;
    QVERIFY(read.loadFromData(png.bytes, "PNG"));
    // The margin alone is 2 × 48 = 96 units each way, which makes 192 pixels at two a unit.
    QCOMPARE(read.size(), QSize(192, 192));
}

} // namespace Kasumiba::Test

QTEST_MAIN(Kasumiba::Test::tst_PlotPicture)
#include "tst_plotpicture.moc"
