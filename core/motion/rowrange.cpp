/*
 * Parses a row selection typed as a single number or a range and turns it into 0-based rows. The
 * numbers are read first, then checked against the group, and the result holds either a range or a
 * problem, not both.
 */
#include "core/motion/rowrange.h"

#include <limits>

namespace Motion {

namespace {

// A run of ASCII digits, saturated at the 64-bit maximum; nothing for anything else.
std::optional<std::int64_t> readNumber(const QString &text)
{
    // An empty side is refused here, which makes "-5" and "5-" malformed.
    if (text.isEmpty())
        return std::nullopt;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Testing against (max - digit) / 10 catches the overflow before it happens. Once at the
        // maximum the value stays there, but later characters are still checked.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return value;
}

} // namespace

QList<int> RowRange::rows() const
{
    QList<int> result;
    for (int row = first; row <= last; ++row)
        result << row;
    return result;
}

RowRangeResult parseRowRange(const QString &text, int frameCount)
{
    RowRangeResult result;
    RowRangeProblem problem;
    problem.text = text;
    problem.frameCount = frameCount;

    const QString trimmed = text.trimmed();
    const int dash = trimmed.indexOf(QLatin1Char('-'));
    const std::optional<std::int64_t> first = readNumber(dash < 0 ? trimmed : trimmed.left(dash));
    // Splitting at the first dash leaves "2-3" as the second half of "1-2-3", which readNumber
    // refuses.
    const std::optional<std::int64_t> last = dash < 0 ? first : readNumber(trimmed.mid(dash + 1));
    if (!first || !last) {
        problem.kind = RowRangeProblem::Kind::Malformed;
        result.problem = problem;
        return result;
    }
    problem.first = *first;
    problem.last = *last;
    // The order decides which problem is named: "3-0" is a zero row, not a reversed range.
    if (*first == 0 || *last == 0)
        problem.kind = RowRangeProblem::Kind::ZeroRow;
    else if (*first > *last)
        problem.kind = RowRangeProblem::Kind::Reversed;
    else if (*last > frameCount)
        problem.kind = RowRangeProblem::Kind::BeyondLastFrame;
    else {
        // Both ends are now within 1..frameCount, so the casts fit: "2-4" becomes rows 1 to 3.
        result.range = RowRange{int(*first - 1), int(*last - 1)};
        return result;
    }
    result.problem = problem;
    return result;
}

} // namespace Motion
