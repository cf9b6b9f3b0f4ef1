#include "core/motion/takereduction.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
    QVector<int> kept;
    const int count = int(samples.size());
    if (count == 0)
        return kept;
    if (count == 1)
        return {0};
    const double tolerance =
        std::isfinite(toleranceDegrees) ? std::max(0.0, toleranceDegrees) / PoseMath::degreesPerMicrosecond : 0.0;
    std::vector<bool> keep(std::size_t(count), false);
    keep.front() = keep.back() = true;
    // An explicit stack: a long take must not recurse thousands deep.
    std::vector<std::pair<int, int>> spans{{0, count - 1}};
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        double worst = -1.0;
        int at = -1;
        for (int i = first + 1; i < last; ++i) {
            const double d = distance(samples.at(first), samples.at(last), samples.at(i));
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (at >= 0 && worst > tolerance) {
            keep[std::size_t(at)] = true;
            spans.emplace_back(first, at);
            spans.emplace_back(at, last);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (keep[std::size_t(i)])
            kept << i;
    }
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
