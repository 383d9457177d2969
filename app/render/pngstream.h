#pragma once

#include <QByteArray>
#include <QSize>

class QImage;

namespace Kasumiba {

// A PNG written a band of rows at a time: each band is packed on its own (on any thread) into
// a piece of one deflate stream, and the pieces are appended in order, so that the whole image
// never has to lie in memory at once.
class PngStream
{
public:
    struct Packed
    {
        QByteArray deflated;
        quint32 adler = 1;
        qint64 length = 0; // uncompressed bytes
    };

    PngStream(QSize size, int bands);

    // One band of opaque rows, the full width; `last` for the bottom band.
    static Packed pack(const QImage &band, bool last);
    void append(Packed packed);
    // The file's bytes.
    QByteArray finish();

private:
    void chunk(const char *type, const QByteArray &data);

    QByteArray m_out;
    QByteArray m_stream; // the zlib stream's bytes not yet written as chunks
    quint32 m_adler = 1;
};

} // namespace Kasumiba
