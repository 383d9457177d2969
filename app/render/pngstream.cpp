#include "app/render/pngstream.h"

#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace Kasumiba {

namespace {

// Image data goes out in chunks of this size.
constexpr qsizetype CHUNK_BYTES = 1 << 20;

void putUint32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

PngStream::PngStream(QSize size, int)
{
    static constexpr char SIGNATURE[] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1a), '\n'};
    m_out.append(SIGNATURE, 8);
    QByteArray header;
    putUint32(header, quint32(size.width()));
    putUint32(header, quint32(size.height()));
    header.append(char(8)); // bits a channel
    header.append(char(2)); // RGB
    header.append(char(0)); // deflate
    header.append(char(0)); // adaptive filtering
    header.append(char(0)); // not interlaced
    chunk("IHDR", header);
    // The zlib header of the one stream that the bands' pieces make together.
    m_stream.append(char(0x78));
    m_stream.append(char(0x01));
}

PngStream::Packed PngStream::pack(const QImage &band, bool last)
{
    const int width = band.width();
    const qsizetype rowBytes = 1 + qsizetype(width) * 3;
    std::vector<uchar> raw(size_t(rowBytes * band.height()));
    for (int y = 0; y < band.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(band.constScanLine(y));
        uchar *out = raw.data() + y * rowBytes;
        // Each row filtered by its left neighbour: the board's plain areas become zeros.
        *out++ = 1;
        int pr = 0;
        int pg = 0;
        int pb = 0;
        for (int x = 0; x < width; ++x) {
            const int r = qRed(in[x]);
            const int g = qGreen(in[x]);
            const int b = qBlue(in[x]);
            *out++ = uchar(r - pr);
            *out++ = uchar(g - pg);
            *out++ = uchar(b - pb);
            pr = r;
            pg = g;
            pb = b;
        }
    }
    Packed packed;
    packed.length = qint64(raw.size());
    packed.adler = quint32(adler32_z(1, raw.data(), raw.size()));
    z_stream z{};
    // A raw stream: the bands' pieces are joined under one zlib header.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE);
    packed.deflated.resize(qsizetype(deflateBound(&z, uLong(raw.size()))) + 16);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.deflated.data());
    z.avail_out = uInt(packed.deflated.size());
    // Each piece but the last ends on a byte boundary, so that the next can follow it.
    deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    packed.deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return packed;
}

void PngStream::append(Packed packed)
{
    m_adler = quint32(adler32_combine(m_adler, packed.adler, z_off_t(packed.length)));
    m_stream.append(packed.deflated);
    while (m_stream.size() >= CHUNK_BYTES) {
        chunk("IDAT", m_stream.first(CHUNK_BYTES));
        m_stream.remove(0, CHUNK_BYTES);
    }
}

QByteArray PngStream::finish()
{
    putUint32(m_stream, quint32(m_adler));
    chunk("IDAT", m_stream);
    m_stream.clear();
    chunk("IEND", {});
    return std::move(m_out);
}

void PngStream::chunk(const char *type, const QByteArray &data)
{
    putUint32(m_out, quint32(data.size()));
    const qsizetype start = m_out.size();
    m_out.append(type, 4);
    m_out.append(data);
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef *>(m_out.constData() + start),
                              size_t(m_out.size() - start));
    putUint32(m_out, quint32(crc));
}

} // namespace Kasumiba
