#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

#include "core/document/actioninfo.h"

// What every front end checks before a group leaves for the robot or for a file, and
// before a file is read whole: one size limit for what is downloaded, fetched, opened and
// saved, and values the robot can do.
namespace GroupCheck {

// The largest action document, stored or as a file. Far above what the tools write (a
// group of 200,000 frames is about 52 MB in the stored layout), and small enough that a
// wrong path (a device, a disk image) is not read whole.
constexpr std::int64_t maxDocumentBytes = std::int64_t(128) * 1024 * 1024;

struct Problem
{
    enum Kind { None, TooLarge, OutOfRange, TooShort };
    Kind kind = None;
    int frame = 0;          // 1-based, for OutOfRange and TooShort
    int servo = 0;          // 1..8, for OutOfRange
    std::int64_t value = 0; // the servo value, the duration, or the size in bytes
    int minimum = 0;        // OutOfRange: the servo's range
    int maximum = 0;

    bool ok() const { return kind == None; }
};

// TooLarge when bytes exceed maxDocumentBytes.
Problem checkSize(std::int64_t bytes);
// The first frame (lowest servo first) the robot cannot do: a servo value outside its
// servo's range, or a duration below 1 ms.
Problem checkFrames(const QList<ActionInfo> &frames);
// Both, the size of the document text first: what download, online run and play ask.
Problem checkGroup(const QList<ActionInfo> &frames, std::int64_t documentBytes);

// The size in MiB with one decimal ("52.4").
QString mebibytes(std::int64_t bytes);
// The problem in words, with lookUp(key) giving a message's text in the caller's language
// (with %1.. for the numbers); empty for None.
QString describe(const Problem &problem, const std::function<QString(const QString &)> &lookUp);

} // namespace GroupCheck
