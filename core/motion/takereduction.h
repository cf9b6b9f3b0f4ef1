#pragma once

#include <QList>
#include <QVector>

#include <cstdint>

#include "core/document/actioninfo.h"
#include "core/document/posemath.h"

// A take: the poses sent to the robot while recording, each with the time it was sent.
// Reduced, it keeps only the keyframes the motion needs: between two kept poses every servo
// moves in a straight line over time, and no recorded pose strays from those lines by more
// than the tolerance. Of all such choices of recorded poses it keeps the fewest (a shortest
// path over the samples), where a split at the worst sample (Ramer-Douglas-Peucker) keeps
// a fifth more on a walk.
namespace Motion {

struct TakeSample
{
    std::int64_t timeMs = 0; // from the start of the take; never decreasing
    ServoPose values{};
};

constexpr double defaultTakeToleranceDegrees = 2.0;
// Kept poses lie at most this far apart (but for two samples further apart than this):
// a long stillness becomes a frame every ten seconds, and the search from each sample ends
// there, so a take of many minutes is reduced in a few tens of milliseconds.
constexpr std::int64_t maxTakeFrameMs = 10000;

// The indices of the samples kept, first and last always among them; empty for no samples.
QVector<int> reduceTake(const QList<TakeSample> &samples, double toleranceDegrees);

// The largest distance in degrees of any recorded servo value from the motion through the
// kept samples (linear in time between them); 0 with fewer than two samples.
double largestTakeDeviation(const QList<TakeSample> &samples, const QVector<int> &kept);

// The kept samples as frames: each frame lasts from the previous kept sample to its own (at
// least 1 ms); the first, which the robot reaches from wherever the group left it, lasts
// firstDurationMs.
QList<ActionInfo> takeFrames(const QList<TakeSample> &samples, const QVector<int> &kept,
                             std::int64_t firstDurationMs = 500);

} // namespace Motion
