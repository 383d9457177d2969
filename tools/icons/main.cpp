// Renders the application icon's SVG into the PNG sizes of an icon theme and into one Windows
// .ico, so that every picture of the icon comes from the one drawing.
//
//     icongen ICON.svg OUTDIR NAME SIZE...
// writes OUTDIR/hicolor/<n>x<n>/apps/NAME.png for each size and OUTDIR/NAME.ico with the sizes
// up to 256.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QImage render(QSvgRenderer &svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void append16(QByteArray &out, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void append32(QByteArray &out, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

// An icon file whose pictures are PNG data, as Windows reads them since Vista.
QByteArray icoFile(const QList<QPair<int, QByteArray>> &pictures)
{
    QByteArray out;
    append16(out, 0); // reserved
    append16(out, 1); // an icon, not a cursor
    append16(out, quint16(pictures.size()));
    quint32 offset = 6 + 16 * quint32(pictures.size());
    for (const auto &[size, data] : pictures) {
        out.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        append16(out, 1);  // colour planes
        append16(out, 32); // bits per pixel
        append32(out, quint32(data.size()));
        append32(out, offset);
        offset += quint32(data.size());
    }
    for (const auto &picture : pictures)
        out.append(picture.second);
    return out;
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)
        || file.write(data) != data.size() || !file.flush()) {
        std::fprintf(stderr, "icongen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: icongen ICON.svg OUTDIR NAME SIZE...\n");
        return 64;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "icongen: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QString out = args[2];
    const QString name = args[3];
    QList<QPair<int, QByteArray>> icoPictures;
    for (const QString &text : args.mid(4)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "icongen: not a size: %s\n", qPrintable(text));
            return 64;
        }
        const QByteArray data = png(render(svg, size));
        const QString path = u"%1/hicolor/%2x%2/apps/%3.png"_s.arg(out).arg(size).arg(name);
        if (!write(path, data))
            return 1;
        if (size <= 256)
            icoPictures.append({size, data});
    }
    return write(out + u'/' + name + u".ico"_s, icoFile(icoPictures)) ? 0 : 1;
}
