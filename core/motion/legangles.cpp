/*
 * Converts between leg angles in degrees and servo pulse values around a base pose. One direction
 * rounds each angle to an offset and adds or subtracts it per servo, the sign depending on the
 * side of the body; the other subtracts the base and undoes the same signs. Both need the same
 * base pose, or the angles read back differ from those put in.
 */
#include "core/motion/legangles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Motion {

namespace {

std::size_t index(int servo)
{
    return std::size_t(servo - 1);
}

int saturated(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int servoOffset(double degrees)
{
    const double microseconds = degrees / PoseMath::degreesPerMicrosecond;
    // NaN would pass through clamp unchanged, and llround has no defined result for it.
    if (std::isnan(microseconds))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamping comes first because llround cannot represent infinity or huge values. 45 degrees at
    // 0.09 per microsecond gives 500.
    return int(std::llround(std::clamp(microseconds, lowest, highest)));
}

void setLegAngles(ServoPose &pose, const ServoPose &base, int leg, const LegAngles &angles)
{
    const PoseMath::LegServos servos = PoseMath::legServos(leg);
    const int swing = servoOffset(angles.swing);
    const int lift = servoOffset(angles.lift);
    const std::int64_t hipBase = base[index(servos.hip)];
    const std::int64_t linkageBase = base[index(servos.linkage)];
    // Base 1500 with a swing offset of 500 gives 2000 on the left and 1000 on the right. The
    // 64-bit sum cannot overflow before it is saturated.
    pose[index(servos.hip)] = saturated(servos.left ? hipBase + swing : hipBase - swing);
    pose[index(servos.linkage)] = saturated(servos.left ? linkageBase - lift : linkageBase + lift);
}

ServoPose servoValues(const ServoPose &base, const LegPose &legs)
{
    ServoPose pose = base;
    for (int leg = 0; leg < PoseMath::legCount; ++leg)
        setLegAngles(pose, base, leg, legs[std::size_t(leg)]);
    return pose;
}

LegAngles legAnglesFrom(const ServoPose &values, const ServoPose &base, int leg)
{
    const PoseMath::LegServos servos = PoseMath::legServos(leg);
    const double hip = double(std::int64_t(values[index(servos.hip)]) - base[index(servos.hip)]);
    const double linkage = double(std::int64_t(values[index(servos.linkage)]) - base[index(servos.linkage)]);
    LegAngles angles;
    angles.swing = (servos.left ? hip : -hip) * PoseMath::degreesPerMicrosecond;
    angles.lift = (servos.left ? -linkage : linkage) * PoseMath::degreesPerMicrosecond;
    return angles;
}

LegPose legPoseFrom(const ServoPose &values, const ServoPose &base)
{
    LegPose legs{};
    for (int leg = 0; leg < PoseMath::legCount; ++leg)
        legs[std::size_t(leg)] = legAnglesFrom(values, base, leg);
    return legs;
}

} // namespace Motion
