#pragma once

#include <QList>
#include <QVector>

#include <cstdint>

#include "core/document/actioninfo.h"
#include "core/document/posemath.h"

// A take: the poses sent to the robot while recording, each with the time it was sent.
// Reduced, it keeps only the keyframes the motion needs: between two kept poses every servo
// moves in a straight line over time, and no recorded pose strays from those lines by more
// than the tolerance (Ramer-Douglas-Peucker on the servo values over time).
namespace Motion {

struct TakeSample
{
    std::int64_t timeMs = 0; // from the start of the take; never decreasing
    ServoPose values{};
};

constexpr double defaultTakeToleranceDegrees = 2.0;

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
