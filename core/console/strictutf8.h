#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace StrictUtf8 {

// What a byte-order mark at the start of the bytes becomes.
enum class ByteOrderMark {
    Dropped, // a header, not text
    Kept,    // U+FEFF, part of the text
};

// The text of bytes that are valid UTF-8 throughout; nothing when a byte sequence is
// malformed or cut short at the end.
std::optional<QString> decode(const QByteArray &bytes, ByteOrderMark mark);

} // namespace StrictUtf8
