#pragma once

#include <QList>

#include <cstdint>
#include <optional>

#include "core/motion/motionproblem.h"
#include "core/document/actioninfo.h"

// Faster or slower: the selected frames' durations divided by a factor, so that 2 plays
// them twice as fast.
namespace Motion {

namespace SpeedLimits {
constexpr double minFactor = 0.25;
constexpr double maxFactor = 4.0;
} // namespace SpeedLimits

// duration / factor in whole milliseconds, rounded half away from zero, at least 1 ms (a
// frame of 0 ms or less gets 1 ms); nothing when the result exceeds a 64-bit duration.
// The factor counts to a millionth (0.4 is exactly 2/5), so halves round as written.
std::optional<std::int64_t> scaledDuration(std::int64_t duration, double factor);

struct SpeedResult
{
    QList<ActionInfo> frames;
    std::optional<MotionProblem> problem;

    bool ok() const { return !problem.has_value(); }
};

// The group with the selected rows' durations scaled, or nothing with the problem: a
// factor outside 0.25..4, a row not in the group, or a duration that would not fit.
SpeedResult changeSpeed(const QList<ActionInfo> &frames, const QList<int> &selectedRows, double factor);

} // namespace Motion
