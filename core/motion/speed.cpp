#include "core/motion/speed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Motion {

std::optional<std::int64_t> scaledDuration(std::int64_t duration, double factor)
{
    if (duration <= 0)
        return 1;
    // The factor counts in millionths, so that a typed 0.4 divides as 2/5 and not as the
    // binary fraction just above it: 1 ms at 0.4 is 2.5 ms, which rounds up to 3.
    constexpr std::int64_t unit = 1000000;
    const std::int64_t millionths = std::llround(factor * double(unit));
    if (millionths <= 0)
        return std::nullopt;
    // duration * unit / millionths without the product, which would not fit 64 bits.
    const std::int64_t whole = duration / millionths;
    const std::int64_t rest = (duration % millionths) * unit; // below 2^63: millionths <= 4e6
    std::int64_t part = rest / millionths;
    if (2 * (rest % millionths) >= millionths)
        ++part;
    if (whole > (std::numeric_limits<std::int64_t>::max() - part) / unit)
        return std::nullopt;
    return std::max<std::int64_t>(1, whole * unit + part);
}

SpeedResult changeSpeed(const QList<ActionInfo> &frames, const QList<int> &selectedRows, double factor)
{
    SpeedResult result;
    if (!(factor >= SpeedLimits::minFactor && factor <= SpeedLimits::maxFactor)) {
        MotionProblem problem;
        problem.parameter = Parameter::SpeedFactor;
        problem.value = factor;
        problem.minimum = SpeedLimits::minFactor;
        problem.maximum = SpeedLimits::maxFactor;
        result.problem = problem;
        return result;
    }
    if ((result.problem = checkRows(selectedRows, frames.size())))
        return result;

    QList<ActionInfo> scaled = frames;
    for (const int row : sortedRows(selectedRows)) {
        const std::optional<std::int64_t> duration = scaledDuration(frames.at(row).duration, factor);
        if (!duration) {
            MotionProblem problem;
            problem.kind = MotionProblem::Kind::DurationTooLong;
            problem.parameter = Parameter::SpeedFactor;
            problem.row = row;
            problem.frameCount = frames.size();
            problem.value = double(frames.at(row).duration);
            result.problem = problem;
            return result;
        }
        scaled[row].duration = *duration;
    }
    result.frames = scaled;
    return result;
}

} // namespace Motion
