#include "app/chrome/topbar/brandlogo.h"
#include "host/appidentity.h"
#include "host/hostconfig.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

// The application icon is the emblem of the top bar's logo, and the window names its entry.
class tst_AppIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconIsTheEmblem_data();
    void iconIsTheEmblem();
    void identity();
};

void tst_AppIcon::iconIsTheEmblem_data()
{
    QTest::addColumn<int>("size");
    for (const int size : Host::ICON_SIZES)
        QTest::addRow("%d px", size) << size;
}

void tst_AppIcon::iconIsTheEmblem()
{
    QFETCH(int, size);
    const QIcon icon = Host::applicationIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage drawn = icon.pixmap(QSize(size, size), 1.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(drawn.size(), QSize(size, size));

    // The logo at this height: its emblem fills the square at the left.
    QImage logo(int(std::ceil(size * double(BRAND_LOGO_WIDTH) / BRAND_LOGO_HEIGHT)), size,
                QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        paintBrandLogo(painter,
                       QRectF(0, 0, size * double(BRAND_LOGO_WIDTH) / BRAND_LOGO_HEIGHT, size),
                       Family::Light);
    }
    const QImage emblem = logo.copy(0, 0, size, size);

    // The same shapes and colours (premultiplied, so that clear pixels of any colour are
    // alike); edges may differ by a little anti-aliasing.
    double total = 0;
    int worst = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb a = reinterpret_cast<const QRgb *>(drawn.constScanLine(y))[x];
            const QRgb b = reinterpret_cast<const QRgb *>(emblem.constScanLine(y))[x];
            for (const int shift : {0, 8, 16, 24}) {
                const int d = std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
                total += d;
                worst = std::max(worst, d);
            }
        }
    }
    const double mean = total / (size * size * 4.0);
    QVERIFY2(mean < 1.0, qPrintable(u"mean difference %1, worst %2"_s.arg(mean).arg(worst)));
}

void tst_AppIcon::identity()
{
    Host::applyApplicationIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), QString::fromLatin1(Host::APPLICATION_ID));
    QCOMPARE(QGuiApplication::applicationName(), u"Kasumiba"_s);
    QCOMPARE(QGuiApplication::applicationVersion(), QString::fromLatin1(KASUMIBA_VERSION));
    QCOMPARE(QApplication::windowIcon().availableSizes().size(),
             qsizetype(Host::ICON_SIZES.size()));
}

QTEST_MAIN(tst_AppIcon)
#include "tst_appicon.moc"
