#pragma once

#include <QByteArray>

#include <optional>

// zlib streams (RFC 1950) with a chosen window, for a robot whose inflater keeps no more
// than that window.
namespace ZlibStream {

constexpr int smallestWindowBits = 9;
constexpr int largestWindowBits = 15;

// The bytes as one zlib stream at the best compression, back references reaching at most
// 2^windowBits bytes (9 to 15; the header names the window, never larger than the bytes
// need).
QByteArray compress(const QByteArray &bytes, int windowBits);
// The bytes of a whole zlib stream; nothing when it is corrupt, cut short, followed by
// other bytes or would inflate to more than limit bytes.
std::optional<QByteArray> inflate(const QByteArray &stream, qint64 limit);

} // namespace ZlibStream
