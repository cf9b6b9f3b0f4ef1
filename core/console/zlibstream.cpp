/*
 * Packs bytes into one zlib stream and unpacks such a stream again, each in a single call that
 * sets up and releases its own zlib state. Failure comes back as a value: an empty array from
 * compress, nothing from inflate.
 */
#include "core/console/zlibstream.h"

#include <zlib.h>

namespace ZlibStream {

QByteArray compress(const QByteArray &bytes, int windowBits)
{
    // With 1000 bytes and windowBits 15 the loop below steps down to 10: 2^10 = 1024 still covers
    // the bytes, 2^9 = 512 does not.
    int bits = qBound(smallestWindowBits, windowBits, largestWindowBits);
    // A window larger than the bytes holds nothing more: the robot then keeps less.
    while (bits > smallestWindowBits && (1 << (bits - 1)) >= bytes.size())
        --bits;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, bits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // deflateBound gives the worst case for these settings, so one deflate call with Z_FINISH can
    // end the stream without a loop.
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const qint64 written = qint64(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return QByteArray();
    out.truncate(int(written));
    return out;
}

std::optional<QByteArray> inflate(const QByteArray &stream, qint64 limit)
{
    z_stream z{};
    if (inflateInit2(&z, largestWindowBits) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    QByteArray out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        status = ::inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const qint64 made = qint64(sizeof buffer - z.avail_out);
        // Checked before the append, so out never grows past limit; exactly limit bytes still
        // pass.
        if (out.size() + made > limit) {
            status = Z_DATA_ERROR;
            break;
        }
        out.append(buffer, int(made));
        if (status == Z_OK && made == 0 && z.avail_in == 0) {
            status = Z_BUF_ERROR; // cut short
            break;
        }
    }
    // Input left over after the end of the stream means that other bytes follow it.
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole)
        return std::nullopt;
    return out;
}

} // namespace ZlibStream
