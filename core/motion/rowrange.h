#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Rows as the command line names them: "N" or "A-B", counted from 1, both ends included.
namespace Motion {

struct RowRange
{
    int first = 0; // 0-based
    int last = 0;  // 0-based, included

    bool operator==(const RowRange &other) const { return first == other.first && last == other.last; }
    QList<int> rows() const;
};

struct RowRangeProblem
{
    enum class Kind {
        Malformed,       // not "N" or "A-B" with N, A, B whole numbers written in digits
        ZeroRow,         // a row 0: rows count from 1
        Reversed,        // A after B
        BeyondLastFrame, // a row after the group's last; every row when it has no frames
    };
    Kind kind = Kind::Malformed;
    QString text;           // the whole text as given
    std::int64_t first = 0; // as written (1-based), when read; saturated at the 64-bit maximum
    std::int64_t last = 0;
    int frameCount = 0;
};

struct RowRangeResult
{
    std::optional<RowRange> range;
    std::optional<RowRangeProblem> problem;

    bool ok() const { return range.has_value(); }
};

// Reads text (spaces around it ignored) against a group of frameCount frames.
RowRangeResult parseRowRange(const QString &text, int frameCount);

} // namespace Motion
