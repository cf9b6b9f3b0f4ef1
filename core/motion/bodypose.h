#pragma once

#include <optional>

#include "core/document/posemath.h"
#include "core/motion/legangles.h"

// The body's pose over planted feet, in the pose preview's geometry: the feet stay where a
// straight stance (every servo at 1500) puts them, the body moves above them, and each leg
// points from its hip towards its foot. Conventions: height in millimetres from the straight
// stance (negative crouches); pitch positive raises the nose, roll positive lowers the right
// side, yaw positive turns the body to the left (anticlockwise seen from above), in degrees.
namespace Motion {

struct BodyPose
{
    double heightMm = 0.0;
    double pitchDegrees = 0.0;
    double rollDegrees = 0.0;
    double yawDegrees = 0.0;
};

namespace BodyLimits {
// The preview's leg of one length unit, in millimetres.
constexpr double legLengthMm = 100.0;
// What the sliders and the command line offer; a value inside may still be out of a
// servo's reach.
constexpr double maxHeightMm = 40.0;
constexpr double maxAngleDegrees = 30.0;
} // namespace BodyLimits

// The legs' angles (relative to the straight stance) that hold the body in pose.
LegPose bodyLegPose(const BodyPose &pose);

struct BodyPoseResult
{
    ServoPose values{};
    // The first servo (1..8) that the pose takes outside its range; none when reachable.
    std::optional<int> unreachableServo;
    int unreachableValue = 0;

    bool ok() const { return !unreachableServo.has_value(); }
};

// The servo values of a body pose, checked against ranges (lowest servo first). A value that
// is not a finite number is unreachable at servo 1.
BodyPoseResult bodyPoseServos(const BodyPose &pose, const PoseMath::ServoRanges &ranges = PoseMath::panelServoRanges());

// The first servo of values outside ranges, or none.
std::optional<int> servoOutOfRange(const ServoPose &values, const PoseMath::ServoRanges &ranges);

} // namespace Motion
