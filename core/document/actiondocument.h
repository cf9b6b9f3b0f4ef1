#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/document/actioninfo.h"

// The .rob action document: {"Actions": [{"Duration": ms, "Servos": [eight values]}, ...]}.
// The written layout is fixed to the byte, because the same text is also uploaded to the
// robot piece by piece.
namespace ActionDocument {

// The document text of the frames: 4-space indent, LF line ends, no final line end.
QString write(const QList<ActionInfo> &frames);
// The same text as bytes (it is ASCII), made directly: what files and autosaves hold.
QByteArray writeBytes(const QList<ActionInfo> &frames);

struct ReadResult
{
    enum Error { None, NotJson, NoActions, BadFrame };
    Error error = None;
    int badFrame = 0; // 1-based number of the first frame that does not fit, for BadFrame
    QList<ActionInfo> frames;

    bool ok() const { return error == None; }
};

// Why the frames of a read cannot be used, in words: lookUp(key, value) gives the text of
// a message key in the caller's language. Empty when the read gave at least one frame.
QString problemText(const ReadResult &result, const std::function<QString(const QString &, const QString &)> &lookUp);

// Reads a whole document. Either every frame fits the record (integer "Duration" that fits
// 64 bits, "Servos" of exactly eight integers that fit int) and all are returned, or none is.
// Text with a NUL byte anywhere is no JSON. The text is read as it is parsed, so that the
// memory taken is the frames', not a tree of the whole document. A member named twice
// counts as its last occurrence, as in a parsed tree.
ReadResult read(std::string_view text);

} // namespace ActionDocument

// The duration field's text read as a whole number of milliseconds; nothing when it is
// empty, not a number, or does not fit 64 bits.
std::optional<std::int64_t> readDurationText(const QString &text);

// The total duration of the frames as seconds with exactly three decimals and "s"
// ("2.500s"), computed from the integer sum, which cannot overflow here.
QString totalDurationText(const QList<ActionInfo> &frames);
