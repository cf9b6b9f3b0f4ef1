#pragma once

#include <array>

#include "core/document/posemath.h"

// Leg angles and servo values around a base pose. Legs are numbered as PoseMath::legServos
// numbers them: 0 front left (servos 7, 8), 1 back left (5, 6), 2 front right (3, 4),
// 3 back right (1, 2), hip first. A leg's swing is positive towards the front and its lift
// positive upwards, in degrees, both relative to the base pose.
namespace Motion {

using PoseMath::LegAngles;
using LegPose = std::array<LegAngles, PoseMath::legCount>;

// Degrees to whole microseconds of pulse (1000 us turn a servo by 90 degrees), rounded half
// away from zero. The offset is rounded before it is added or taken away, so that mirrored
// legs around a mirrored base stay exact mirrors. Far out of reach angles saturate instead of
// overflowing.
int servoOffset(double degrees);

// The servo values of leg angles around base: left hip = B + swing/0.09, left linkage =
// B - lift/0.09, right hip = B - swing/0.09, right linkage = B + lift/0.09. The servos of
// other legs keep their values in pose.
void setLegAngles(ServoPose &pose, const ServoPose &base, int leg, const LegAngles &angles);
ServoPose servoValues(const ServoPose &base, const LegPose &legs);

// The inverse: the angles of a leg, or of all four, that servo values make around base.
LegAngles legAnglesFrom(const ServoPose &values, const ServoPose &base, int leg);
LegPose legPoseFrom(const ServoPose &values, const ServoPose &base);

} // namespace Motion
