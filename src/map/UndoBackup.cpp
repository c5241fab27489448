#include "UndoBackup.h"

#include "platform/Files.h"

#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>


#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

namespace kovrim {

namespace {

// ---- deflate with the fixed code -----------------------------------------------------
//
// A map is mostly runs of one colour, and rows that repeat the row above. Each
// run becomes a copy from one pixel back (distance 3 bytes) or one row up, coded
// with deflate's fixed Huffman code, which needs no tables in the stream; every
// other pixel is three literals. Bands of rows that would not shrink that way
// (a photograph) are stored instead.

struct Code {
    std::uint32_t bits = 0; // least significant bit first, as deflate packs them
    int length = 0;
};

std::uint32_t reversed(std::uint32_t code, int length)
{
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i)
        r |= ((code >> i) & 1u) << (length - 1 - i);
    return r;
}

struct FixedCode {
    std::array<Code, 288> literal{};
    std::array<Code, 259> length{}; // match lengths 3..258: symbol with its extra bits
    std::array<Code, 30> distanceSymbol{};

    FixedCode()
    {
        for (int s = 0; s < 288; ++s) {
            const auto [code, len] = s < 144   ? std::pair{0x30 + s, 8}
                                     : s < 256 ? std::pair{0x190 + s - 144, 9}
                                     : s < 280 ? std::pair{s - 256, 7}
                                               : std::pair{0xC0 + s - 280, 8};
            literal[std::size_t(s)] = {reversed(std::uint32_t(code), len), len};
        }
        static constexpr int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int n = 3; n <= 258; ++n) {
            int s = 28;
            while (base[s] > n)
                --s;
            const Code& sym = literal[std::size_t(257 + s)];
            length[std::size_t(n)] = {sym.bits | (std::uint32_t(n - base[s]) << sym.length), sym.length + extra[s]};
        }
        for (int d = 0; d < 30; ++d)
            distanceSymbol[std::size_t(d)] = {reversed(std::uint32_t(d), 5), 5};
    }

    /// A distance with its extra bits.
    Code distance(int d) const
    {
        static constexpr int base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr int extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        int s = 29;
        while (base[s] > d)
            --s;
        const Code& sym = distanceSymbol[std::size_t(s)];
        return {sym.bits | (std::uint32_t(d - base[s]) << sym.length), sym.length + extra[s]};
    }
};

const FixedCode& fixedCode()
{
    static const FixedCode code;
    return code;
}

// Bytes written without a check per byte: the caller makes room beforehand.
class ByteBuffer {
public:
    void reserve(std::size_t n)
    {
        if (n <= capacity_)
            return;
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[n]); // left uninitialised: written before read
        if (size_)
            std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = n;
    }
    /// Makes room for `n` more bytes.
    void ensure(std::size_t n)
    {
        if (size_ + n > capacity_)
            reserve(std::max(size_ + n, capacity_ + capacity_ / 2));
    }
    std::uint8_t* end() { return data_.get() + size_; }
    void advance(std::size_t n) { size_ += n; }
    void push(std::uint8_t b) { data_[size_++] = b; }
    void append(const std::uint8_t* p, std::size_t n)
    {
        if (n)
            std::memcpy(end(), p, n);
        size_ += n;
    }
    void truncate(std::size_t n) { size_ = n; }
    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return data_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Bits appended least significant first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(ByteBuffer& out) : out_(out) {}

    void put(std::uint32_t bits, int count)
    {
        acc_ |= std::uint64_t(bits) << used_;
        used_ += count;
        if (used_ >= 32) {
            const auto word = std::uint32_t(acc_);
            std::uint8_t* p = out_.end();
            p[0] = std::uint8_t(word);
            p[1] = std::uint8_t(word >> 8);
            p[2] = std::uint8_t(word >> 16);
            p[3] = std::uint8_t(word >> 24);
            out_.advance(4);
            acc_ >>= 32;
            used_ -= 32;
        }
    }
    void put(const Code& c) { put(c.bits, c.length); }

    /// Pads to a whole byte with zero bits and writes out what is pending.
    void flushToByte()
    {
        while (used_ > 0) {
            out_.push(std::uint8_t(acc_));
            acc_ >>= 8;
            used_ = std::max(0, used_ - 8);
        }
        acc_ = 0;
    }

    std::uint64_t bitsWritten() const { return std::uint64_t(out_.size()) * 8 + std::uint64_t(used_); }

    struct Mark {
        std::size_t size;
        std::uint64_t acc;
        int used;
    };
    Mark mark() const { return {out_.size(), acc_, used_}; }
    void rewind(const Mark& m)
    {
        out_.truncate(m.size);
        acc_ = m.acc;
        used_ = m.used;
    }

private:
    ByteBuffer& out_;
    std::uint64_t acc_ = 0;
    int used_ = 0;
};

void putBigEndian(ByteBuffer& out, std::uint32_t v)
{
    out.ensure(4);
    out.push(std::uint8_t(v >> 24));
    out.push(std::uint8_t(v >> 16));
    out.push(std::uint8_t(v >> 8));
    out.push(std::uint8_t(v));
}

bool samePixel(QRgb a, QRgb b) { return ((a ^ b) & 0x00FFFFFFu) == 0; }

// How many of the n pixels from `a` have the colours of the pixels from `b`
// (`step` 1) or of b[0] (`step` 0), before the first that has not.
int sameRun(const QRgb* a, const QRgb* b, int n, int step)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i repeated = _mm_set1_epi32(int(b[0]));
    for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = step ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)) : repeated;
        const __m128i differ = _mm_and_si128(_mm_xor_si128(x, y), rgb);
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(differ, _mm_setzero_si128())));
        if (same != 0xF)
            return i + std::countr_one(unsigned(same));
    }
#endif
    while (i < n && samePixel(a[i], b[i * step]))
        ++i;
    return i;
}

// A copy of `pixels` pixels (3 bytes each) from `distance` bytes back.
void putCopy(BitWriter& bits, const FixedCode& code, int pixels, const Code& distance)
{
    int bytes = 3 * pixels;
    while (bytes > 0) {
        const int n = std::min(bytes, 258); // 258 = 3 · 86: what is left stays whole pixels
        bits.put(code.length[std::size_t(n)]);
        bits.put(distance);
        bytes -= n;
    }
}

// Adler-32 of two pieces joined, from the checksums of the pieces and the length
// of the second (as zlib's adler32_combine works it out).
std::uint32_t adlerJoined(std::uint32_t first, std::uint32_t second, std::size_t secondLength)
{
    constexpr std::uint32_t base = 65521;
    const auto rem = std::uint32_t(secondLength % base);
    std::uint32_t sum1 = first & 0xFFFF;
    std::uint32_t sum2 = std::uint32_t((std::uint64_t(rem) * sum1) % base);
    sum1 += (second & 0xFFFF) + base - 1;
    sum2 += ((first >> 16) & 0xFFFF) + ((second >> 16) & 0xFFFF) + base - rem;
    if (sum1 >= base)
        sum1 -= base;
    if (sum1 >= base)
        sum1 -= base;
    if (sum2 >= 2 * base)
        sum2 -= 2 * base;
    if (sum2 >= base)
        sum2 -= base;
    return sum1 | (sum2 << 16);
}

void putChunk(ByteBuffer& out, const char* type, const std::uint8_t* data, std::size_t size)
{
    putBigEndian(out, std::uint32_t(size));
    out.ensure(size + 8);
    const std::size_t typeAt = out.size();
    out.append(reinterpret_cast<const std::uint8_t*>(type), 4);
    out.append(data, size);
    putBigEndian(out, std::uint32_t(libdeflate_crc32(0, out.data() + typeAt, size + 4)));
}

// One row's pixels as R, G, B bytes: `out` takes 3 · n bytes and may be written
// up to 8 bytes beyond.
void rgbBytes(const QRgb* row, int n, std::uint8_t* out)
{
    int x = 0;
    // Two pixels in one eight-byte store, six bytes apart; the two bytes beyond
    // are overwritten by the next pair.
    for (; x + 1 < n; x += 2, out += 6) {
        const std::uint64_t a = row[x], b = row[x + 1];
        const std::uint64_t rgb = ((a >> 16) & 0xFF) | (a & 0xFF00) | ((a & 0xFF) << 16) | ((b >> 16) & 0xFF) << 24
                                  | (b & 0xFF00) << 24 | ((b & 0xFF) << 40);
        const std::uint64_t le = qToLittleEndian(rgb);
        std::memcpy(out, &le, 8);
    }
    if (x < n) {
        *out++ = std::uint8_t(row[x] >> 16);
        *out++ = std::uint8_t(row[x] >> 8);
        *out++ = std::uint8_t(row[x]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with one byte shuffle per four pixels, where the processor has it.
__attribute__((target("ssse3"))) void rgbBytesShuffled(const QRgb* row, int n, std::uint8_t* out)
{
    // Memory holds B, G, R, A per pixel; keep R, G, B.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= n; x += 4, out += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), order));
    rgbBytes(row + x, n - x, out);
}
#endif

// Rows of the picture as PNG stores them: filter type 0, then R, G, B per pixel.
// `out` has 8 bytes to spare.
void rawRows(const QImage& image, int top, int rows, std::uint8_t* out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
#else
    constexpr bool shuffle = false;
#endif
    const int width = image.width();
    for (int y = top; y < top + rows; ++y, out += 3 * std::size_t(width)) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        *out++ = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (shuffle) {
            rgbBytesShuffled(row, width, out);
            continue;
        }
#endif
        rgbBytes(row, width, out);
    }
}

} // namespace

// One band of rows as a byte-aligned piece of deflate stream: a block with the
// fixed code (or stored, if that is shorter), then an empty stored block that
// brings the stream to a whole byte. Pieces of unchanged bands are reused as they
// are, so the first row of a band copies nothing from the band above.
struct MapPngEncoder::Band {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;  // of the band's raw rows alone
    std::size_t rawLength = 0;
};

MapPngEncoder::MapPngEncoder() = default;
MapPngEncoder::~MapPngEncoder() = default;

namespace {

void encodeBand(const QImage& image, int top, int rows, std::vector<std::uint8_t>& raw, std::vector<std::uint8_t>& bytes)
{
    const FixedCode& code = fixedCode();
    const int width = image.width();
    const std::size_t rowBytes = 1 + 3 * std::size_t(width);
    const std::size_t bandBytes = rowBytes * std::size_t(rows);
    const Code left = code.distance(3);
    // A copy from the row above reaches back one row: deflate's window is 32 KB.
    const bool upReaches = rowBytes <= 32768;
    const Code up = upReaches ? code.distance(int(rowBytes)) : Code{};

    ByteBuffer out;
    // Coded, a pixel takes at most 27 bits where stored it takes 24.
    out.reserve(bandBytes + bandBytes / 8 + 64);
    BitWriter bits(out);
    bits.put(0, 1); // not the last block
    bits.put(1, 2); // fixed Huffman code
    for (int y = top; y < top + rows; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* above = y > top && upReaches ? reinterpret_cast<const QRgb*>(image.constScanLine(y - 1)) : nullptr;
        bits.put(code.literal[0]); // filter type: none
        if (above && std::memcmp(row, above, std::size_t(width) * 4) == 0) {
            putCopy(bits, code, width, up); // the row above again
            continue;
        }
        for (int x = 0; x < width;) {
            const int sameLeft = x > 0 ? sameRun(row + x, row + x - 1, width - x, 0) : 0;
            const int sameUp = above ? sameRun(row + x, above + x, width - x, 1) : 0;
            if (sameLeft > 0 || sameUp > 0) {
                if (sameLeft >= sameUp)
                    putCopy(bits, code, sameLeft, left);
                else
                    putCopy(bits, code, sameUp, up);
                x += std::max(sameLeft, sameUp);
                continue;
            }
            const Code& cr = code.literal[(row[x] >> 16) & 0xFF];
            const Code& cg = code.literal[(row[x] >> 8) & 0xFF];
            const Code& cb = code.literal[row[x] & 0xFF];
            bits.put(cr.bits | (cg.bits << cr.length) | (cb.bits << (cr.length + cg.length)),
                     cr.length + cg.length + cb.length);
            ++x;
        }
    }
    bits.put(code.literal[256]); // end of block
    const bool stored = bits.bitsWritten() > bandBytes * 8 + 42;
    if (stored) {
        // Coding did not pay (a photograph): the rows as they are.
        bits.rewind({0, 0, 0});
        bits.put(0, 1);
        bits.put(0, 2);
    } else {
        bits.put(0, 3); // an empty stored block ...
    }
    bits.flushToByte(); // ... starts at a whole byte
    const auto n = std::uint16_t(stored ? bandBytes : 0);
    const std::uint8_t lengths[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(std::uint16_t(~n) >> 8)};
    out.ensure(4 + (stored ? bandBytes : 0));
    out.append(lengths, 4);
    if (stored)
        out.append(raw.data(), bandBytes);
    bytes.assign(out.data(), out.data() + out.size());
}

} // namespace

QByteArray MapPngEncoder::encode(const QImage& picture)
{
    const QImage image = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();
    const std::size_t rowBytes = 1 + 3 * std::size_t(width);
    // Bands small enough to be stored as one block each when coding does not pay.
    const int bandRows = int(std::max<std::size_t>(1, 65535 / rowBytes));
    const int bandCount = (height + bandRows - 1) / bandRows;
    if (last_.size() != image.size()) {
        last_ = QImage(image.size(), QImage::Format_RGB32);
        bands_.assign(std::size_t(bandCount), Band{}); // none encoded yet
    }

    // Spare bytes: pixels are written eight bytes at a time, six apart.
    std::vector<std::uint8_t> raw(rowBytes * std::size_t(bandRows) + 8);
    for (int i = 0; i < bandCount; ++i) {
        const int top = i * bandRows, rows = std::min(bandRows, height - top);
        Band& band = bands_[std::size_t(i)];
        const std::size_t lineBytes = std::size_t(width) * 4;
        bool same = band.rawLength != 0;
        for (int y = top; same && y < top + rows; ++y)
            same = std::memcmp(image.constScanLine(y), last_.constScanLine(y), lineBytes) == 0;
        if (same)
            continue;
        rawRows(image, top, rows, raw.data());
        const std::size_t rawLength = rowBytes * std::size_t(rows);
        const std::uint32_t adler = libdeflate_adler32(1, raw.data(), rawLength);
        encodeBand(image, top, rows, raw, band.bytes);
        band.rawLength = rawLength;
        band.adler = adler;
        for (int y = top; y < top + rows; ++y)
            std::memcpy(last_.scanLine(y), image.constScanLine(y), lineBytes);
    }

    ByteBuffer idat;
    std::size_t total = 8;
    for (const Band& b : bands_)
        total += b.bytes.size();
    idat.reserve(total);
    static constexpr std::uint8_t zlibHeader[2] = {0x78, 0x01}; // deflate, 32 KB window; fastest
    idat.append(zlibHeader, 2);
    std::uint32_t adler = 1;
    for (const Band& b : bands_) {
        idat.append(b.bytes.data(), b.bytes.size());
        adler = adlerJoined(adler, b.adler, b.rawLength);
    }
    static constexpr std::uint8_t lastBlock[2] = {0x03, 0x00}; // an empty last block with the fixed code
    idat.append(lastBlock, 2);
    putBigEndian(idat, adler);

    ByteBuffer png;
    png.reserve(idat.size() + 64);
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.append(signature, 8);
    ByteBuffer header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    static constexpr std::uint8_t format[5] = {8, 2, 0, 0, 0}; // 8 bits, RGB, deflate, filters, no interlace
    header.ensure(5);
    header.append(format, 5);
    putChunk(png, "IHDR", header.data(), header.size());
    putChunk(png, "IDAT", idat.data(), idat.size());
    putChunk(png, "IEND", nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
}

QByteArray EncodeMapPng(const QImage& picture) { return MapPngEncoder().encode(picture); }

void WriteUndoBackup(const QImage& picture, const QString& fileName) { UndoBackupWriter().write(picture, fileName); }

void UndoBackupWriter::write(const QImage& picture, const QString& fileName)
{
    // The file first: a folder that cannot take it fails before any work is done.
    // Not waited onto the disk: a scratch file that a crash may take is no loss,
    // and waiting for the disk on every calculation would be.
    platform::ReplacingFile file(fileName, platform::ReplacingFile::Durability::Scratch);
    const QByteArray png = encoder_.encode(picture);
    if (!file.write(png.constData(), std::size_t(png.size())))
        file.failWith(file.error());
    file.commit();
}

} // namespace kovrim
