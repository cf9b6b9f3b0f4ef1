/*
 * Converts servo pulses into leg angles and points in space, and checks frames against value
 * ranges and a speed limit. For drawing, a pose goes through legAngles, which removes the mirrored
 * mounting of the two sides, and then footPosition, so only the first of these deals with servo
 * direction. The checks work on raw pulse values and ignore deviations. Nothing here keeps state
 * between calls.
 */
#include "core/document/posemath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace PoseMath {

namespace {

constexpr double pi = 3.14159265358979323846;

double radians(double degrees)
{
    return degrees * pi / 180.0;
}

std::size_t index(int servo)
{
    // Servo numbers start at 1 and arrays at 0; the number is not checked, and 0 would wrap to a
    // huge index.
    return static_cast<std::size_t>(servo - 1);
}

// The hips sit where the picture of the servo panel has them, in leg lengths.
constexpr double hipX = 0.73;
constexpr double hipY = 0.86;

} // namespace

double servoAngle(double value, double deviation)
{
    // Value 1600 with deviation 20 is 120 above straight, which gives 10.8 degrees.
    return (value + deviation - straightValue) * degreesPerMicrosecond;
}

ServoPoseF toPoseF(const ServoPose &pose)
{
    ServoPoseF result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = pose[i];
    return result;
}

ServoPose straightPose()
{
    ServoPose pose{};
    pose.fill(straightValue);
    return pose;
}

ServoPoseF interpolate(const ServoPoseF &from, const ServoPoseF &to, double fraction)
{
    // std::clamp would pass NaN on to every servo; here it gives the starting pose instead.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    ServoPoseF result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = from[i] + (to[i] - from[i]) * f;
    return result;
}

LegServos legServos(int leg)
{
    switch (leg) {
    case 0:
        return {7, 8, true, true};
    case 1:
        return {5, 6, true, false};
    case 2:
        return {3, 4, false, true};
    // Leg 3, and also the answer for any number outside 0 to 3.
    default:
        return {1, 2, false, false};
    }
}

int legOfServo(int servo)
{
    for (int leg = 0; leg < legCount; ++leg) {
        const LegServos s = legServos(leg);
        if (s.hip == servo || s.linkage == servo)
            return leg;
    }
    return -1;
}

LegAngles legAngles(int leg, const ServoPoseF &pose, const ServoPose &deviations)
{
    const LegServos s = legServos(leg);
    const double hip = servoAngle(pose[index(s.hip)], deviations[index(s.hip)]);
    const double linkage = servoAngle(pose[index(s.linkage)], deviations[index(s.linkage)]);
    LegAngles angles;
    // The sign flips bring both sides to the same terms: servo 7 at 1600 swings the front left leg
    // by +9 degrees, and its partner, servo 3 at 1400, gives -9, negated to +9 for the front right
    // leg.
    angles.swing = s.left ? hip : -hip;
    angles.lift = s.left ? -linkage : linkage;
    return angles;
}

Point3 hipPosition(int leg)
{
    const LegServos s = legServos(leg);
    return {s.left ? -hipX : hipX, s.front ? hipY : -hipY, 0.0};
}

Point3 footPosition(int leg, const LegAngles &angles)
{
    const LegServos s = legServos(leg);
    const Point3 hip = hipPosition(leg);
    const double elevation = radians(restElevationDegrees + angles.lift);
    const double swing = radians(angles.swing);
    const double outwards = s.left ? -1.0 : 1.0;
    // The leg has length 1, so this is its horizontal share. At rest the elevation is -30 degrees:
    // the foot lies about 0.87 outwards from the hip and 0.5 below it. Only x depends on the side,
    // so a positive swing goes to the front on both.
    const double reach = std::cos(elevation);
    return {hip.x + outwards * reach * std::cos(swing), hip.y + reach * std::sin(swing), hip.z + std::sin(elevation)};
}

Point3 linkagePosition(int leg, const LegAngles &angles)
{
    const Point3 hip = hipPosition(leg);
    const Point3 foot = footPosition(leg, angles);
    return {hip.x + (foot.x - hip.x) * linkageAlongLeg, hip.y + (foot.y - hip.y) * linkageAlongLeg,
            hip.z + (foot.z - hip.z) * linkageAlongLeg};
}

ServoRanges panelServoRanges()
{
    // Listed for servos 1 to 8. Partners have mirrored ranges: 3000 minus 500..2300 is 700..2500,
    // so mirroring a frame that is within range keeps it within range.
    return {{{500, 2300}, {900, 1900}, {500, 2300}, {900, 1900}, {700, 2500}, {1100, 2100}, {700, 2500}, {1100, 2100}}};
}

double moveSpeed(const ServoPose &from, const ServoPose &to, std::int64_t durationMs, int *fastestServo)
{
    // Differences of two ints can exceed int; they are taken in 64 bits.
    std::int64_t largest = 0;
    int servo = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const std::int64_t change = std::llabs(std::int64_t(to[i]) - std::int64_t(from[i]));
        // Strictly greater, so among equal moves the lowest servo number is named.
        if (change > largest) {
            largest = change;
            servo = int(i) + 1;
        }
    }
    if (fastestServo)
        *fastestServo = servo;
    // Tested before the duration, so that a frame of no time that moves nothing has speed 0, not
    // infinity.
    if (largest == 0)
        return 0.0;
    if (durationMs <= 0)
        return std::numeric_limits<double>::infinity();
    // 1000 us is 90 degrees and a second is 1000 ms: degrees per second is change * 90 / ms.
    return double(largest) * (degreesPerMicrosecond * 1000.0) / double(durationMs);
}

QVector<FrameProblem> findRowProblems(const QList<ActionInfo> &frames, int row, const ServoPose &startPose,
                                      const ProblemLimits &limits, bool loop)
{
    QVector<FrameProblem> problems;
    if (row < 0 || row >= frames.size())
        return problems;
    const ActionInfo &frame = frames.at(row);
    for (int servo = 1; servo <= servoCount; ++servo) {
        const int value = frame.servoPos[index(servo)];
        const ServoRange range = limits.ranges[index(servo)];
        if (value < range.minimum || value > range.maximum) {
            FrameProblem problem;
            problem.row = row;
            problem.kind = FrameProblem::OutOfRange;
            problem.servo = servo;
            problem.value = value;
            problems << problem;
        }
    }

    // Every servo that moves too fast is named, not only the fastest: each needs a longer
    // frame or a smaller move.
    for (int servo = 1; servo <= servoCount; ++servo) {
        const std::size_t at = index(servo);
        // The target differs from the origin in this servo alone, so moveSpeed, which looks for
        // the fastest servo, gives this one's speed. A change of 500 in 100 ms is 450 degrees per
        // second.
        const auto speedFrom = [&](const ServoPose &origin) {
            ServoPose one = origin;
            one[at] = frame.servoPos[at];
            return moveSpeed(origin, one, frame.duration);
        };
        double speed = 0.0;
        if (row == 0) {
            speed = speedFrom(startPose);
            // A single looping frame would move from itself, which is no move, so it is left out.
            if (loop && frames.size() > 1)
                speed = std::max(speed, speedFrom(frames.last().servoPos));
        } else {
            speed = speedFrom(frames.at(row - 1).servoPos);
        }
        if (speed > limits.maxDegreesPerSecond) {
            FrameProblem problem;
            problem.row = row;
            problem.kind = FrameProblem::TooFast;
            problem.servo = servo;
            problem.degreesPerSecond = speed;
            problems << problem;
        }
    }
    return problems;
}

QVector<FrameProblem> findFrameProblems(const QList<ActionInfo> &frames, const ServoPose &startPose,
                                        const ProblemLimits &limits, bool loop)
{
    QVector<FrameProblem> problems;
    // Within a row, values out of range come before servos that are too fast.
    for (int row = 0; row < frames.size(); ++row)
        problems << findRowProblems(frames, row, startPose, limits, loop);
    return problems;
}

} // namespace PoseMath
