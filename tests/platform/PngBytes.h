#pragma once
// PNG files made byte by byte, so a test can declare any size in the header
// without the test itself ever holding the decoded picture.

#include <QByteArray>

#include <zlib.h>

namespace kovrim::test {

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const auto bigEndian = [](quint32 v) {
        QByteArray b;
        for (int shift = 24; shift >= 0; shift -= 8)
            b += char(v >> shift);
        return b;
    };
    const QByteArray body = QByteArray(type, 4) + data;
    const auto crc = quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    return bigEndian(quint32(data.size())) + body + bigEndian(crc);
}

/// A PNG of width × height zero-valued pixels. `colourType` 0 grey, 2 RGB, 4 grey
/// and alpha, 6 RGBA; `bitDepth` 8 or 16. With `complete` false the picture data
/// holds a single row: the header promises the full size, the file stays a few
/// hundred bytes. Complete, the rows are compressed one at a time.
inline QByteArray zeroPng(quint32 width, quint32 height, int bitDepth, int colourType, bool complete)
{
    QByteArray header;
    for (const quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char(v >> shift);
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray(3, '\0'); // deflate, adaptive filtering, not interlaced

    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const QByteArray row(qsizetype(1 + qint64(width) * channels * bitDepth / 8), '\0');
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray compressed;
    char out[65536];
    const quint32 rows = complete ? height : 1;
    for (quint32 y = 0; y < rows; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == rows ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed) +
           pngChunk("IEND", QByteArray());
}

} // namespace kovrim::test
