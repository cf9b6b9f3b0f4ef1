#include "core/motion/takereduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace Motion {

namespace {

// The largest distance in microseconds of a sample's servo from the line between two others.
double distance(const TakeSample &from, const TakeSample &to, const TakeSample &sample)
{
    const double span = double(to.timeMs - from.timeMs);
    const double fraction = span > 0.0 ? double(sample.timeMs - from.timeMs) / span : 0.0;
    double largest = 0.0;
    for (std::size_t s = 0; s < sample.values.size(); ++s) {
        const double line = from.values[s] + (to.values[s] - from.values[s]) * fraction;
        largest = std::max(largest, std::abs(sample.values[s] - line));
    }
    return largest;
}

} // namespace

QVector<int> reduceTake(const QList<TakeSample> &samples, double toleranceDegrees)
{
    const int count = int(samples.size());
    if (count == 0)
        return {};
    if (count == 1)
        return {0};
    const double tolerance =
        std::isfinite(toleranceDegrees) ? std::max(0.0, toleranceDegrees) / PoseMath::degreesPerMicrosecond : 0.0;
    constexpr int unreached = std::numeric_limits<int>::max();
    // fewest[j]: the fewest kept samples of a reduction of samples 0..j that keeps j;
    // before[j]: the kept sample before j in it.
    std::vector<int> fewest(std::size_t(count), unreached);
    std::vector<int> before(std::size_t(count), -1);
    fewest[0] = 1;
    constexpr std::size_t servos = std::tuple_size<ServoPose>::value;
    for (int i = 0; i + 1 < count; ++i) {
        const TakeSample &from = samples.at(i);
        const int reached = fewest[std::size_t(i)] + 1;
        // For each servo, the slopes (µs per ms) of lines from sample i that pass within
        // the tolerance of every sample so far: an interval that only narrows as j goes on,
        // so the first j it leaves empty ends the search from i.
        std::array<double, servos> low;
        std::array<double, servos> high;
        low.fill(-std::numeric_limits<double>::infinity());
        high.fill(std::numeric_limits<double>::infinity());
        for (int j = i + 1; j < count; ++j) {
            const TakeSample &to = samples.at(j);
            // The next sample always joins (a frame may always hold one step of the take).
            if (to.timeMs - from.timeMs > maxTakeFrameMs && j > i + 1)
                break;
            const double span = double(to.timeMs - from.timeMs);
            bool within = true;
            for (std::size_t s = 0; s < servos && within && span > 0.0; ++s) {
                const double slope = (to.values[s] - from.values[s]) / span;
                within = slope >= low[s] && slope <= high[s];
            }
            if (within && reached < fewest[std::size_t(j)]) {
                fewest[std::size_t(j)] = reached;
                before[std::size_t(j)] = i;
            }
            // Sample j lies between i and every later end.
            bool open = true;
            for (std::size_t s = 0; s < servos && open; ++s) {
                const double rise = to.values[s] - from.values[s];
                if (span > 0.0) {
                    low[s] = std::max(low[s], (rise - tolerance) / span);
                    high[s] = std::min(high[s], (rise + tolerance) / span);
                    open = low[s] <= high[s];
                } else {
                    // At the same moment as i: on any line from i it stands at i's value.
                    open = std::abs(rise) <= tolerance;
                }
            }
            if (!open)
                break;
        }
    }
    QVector<int> kept;
    for (int j = count - 1; j >= 0; j = before[std::size_t(j)])
        kept.prepend(j);
    return kept;
}

double largestTakeDeviation(const QList<TakeSample> &samples, const QVector<int> &kept)
{
    double largest = 0.0;
    for (int k = 1; k < kept.size(); ++k) {
        for (int i = kept.at(k - 1) + 1; i < kept.at(k); ++i)
            largest = std::max(largest, distance(samples.at(kept.at(k - 1)), samples.at(kept.at(k)), samples.at(i)));
    }
    return largest * PoseMath::degreesPerMicrosecond;
}

QList<ActionInfo> takeFrames(const QList<TakeSample> &samples, const QVector<int> &kept, std::int64_t firstDurationMs)
{
    QList<ActionInfo> frames;
    std::int64_t previous = 0;
    for (int index : kept) {
        const TakeSample &sample = samples.at(index);
        ActionInfo frame;
        frame.duration = std::max<std::int64_t>(1, frames.isEmpty() ? firstDurationMs : sample.timeMs - previous);
        frame.servoPos = sample.values;
        frames << frame;
        previous = sample.timeMs;
    }
    return frames;
}

} // namespace Motion
