/*
 * Turns a body pose into servo values by working backwards: instead of moving the body, it carries
 * each planted foot the opposite way into the body's frame and reads off the swing and lift that
 * point the leg at it. The pose passes through a rotation matrix, leg angles and servo values,
 * which are then checked against the ranges. A pose that is not finite, or that leaves a leg
 * without a direction, is refused before the servo conversion.
 */
#include "core/motion/bodypose.h"

#include <algorithm>
#include <cmath>

namespace Motion {

namespace {

constexpr double pi = 3.14159265358979323846;

double radians(double degrees)
{
    return degrees * pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / pi;
}

using PoseMath::Point3;

// The body's rotation: yaw about z (up), then pitch about x (to the right), then roll
// about y (to the front), each right-handed, so that positive pitch lifts +y and positive
// roll lowers +x.
struct Rotation
{
    double m[3][3];

    // The inverse of a rotation is its transpose, hence the swapped indices. This holds only while
    // m is a pure rotation, without scaling.
    Point3 applyInverse(const Point3 &p) const
    {
        return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z, m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z,
                m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z};
    }
};

Rotation multiply(const Rotation &a, const Rotation &b)
{
    Rotation r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Rotation bodyRotation(const BodyPose &pose)
{
    const double y = radians(pose.yawDegrees);
    const double p = radians(pose.pitchDegrees);
    const double r = radians(pose.rollDegrees);
    const Rotation yaw{{{std::cos(y), -std::sin(y), 0}, {std::sin(y), std::cos(y), 0}, {0, 0, 1}}};
    const Rotation pitch{{{1, 0, 0}, {0, std::cos(p), -std::sin(p)}, {0, std::sin(p), std::cos(p)}}};
    const Rotation roll{{{std::cos(r), 0, std::sin(r)}, {0, 1, 0}, {-std::sin(r), 0, std::cos(r)}}};
    // The rightmost matrix acts first on a body point: roll, then pitch, then yaw. Changing the
    // order changes the pose as soon as two angles are not zero.
    return multiply(multiply(yaw, pitch), roll);
}

} // namespace

LegPose bodyLegPose(const BodyPose &pose)
{
    const Rotation rotation = bodyRotation(pose);
    // Millimetres become the preview's leg lengths: 40 mm is 0.4. The lift is along the ground's
    // vertical, so it is subtracted from the foot before the rotation is undone.
    const Point3 lift{0.0, 0.0, pose.heightMm / BodyLimits::legLengthMm};
    LegPose legs{};
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        const Point3 ground = PoseMath::footPosition(leg, LegAngles{});
        // The planted foot seen from the moved body.
        const Point3 foot = rotation.applyInverse({ground.x - lift.x, ground.y - lift.y, ground.z - lift.z});
        const Point3 hip = PoseMath::hipPosition(leg);
        const double dx = foot.x - hip.x;
        const double dy = foot.y - hip.y;
        const double dz = foot.z - hip.z;
        // The distance may differ from the leg's fixed length; just the direction is used, and the
        // length serves to normalise dz.
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const bool left = PoseMath::legServos(leg).left;
        // The leg of fixed length points at the foot: its swing turns it about the vertical
        // from pointing straight outwards, its elevation tilts it from the horizontal.
        const double outwards = left ? -dx : dx;
        LegAngles angles;
        if (length > 1e-9) {
            // Outwards is mirrored for the left legs, so a foot straight out gives 0 on both
            // sides; with dy equal to outwards the swing is 45 degrees to the front.
            angles.swing = degrees(std::atan2(dy, outwards));
            // Rounding could push the ratio just past 1, where asin gives NaN; the clamp prevents
            // that.
            angles.lift = degrees(std::asin(std::clamp(dz / length, -1.0, 1.0))) - PoseMath::restElevationDegrees;
        } else {
            // Foot and hip coincide, so there is no direction; NaN marks the leg for
            // bodyPoseServos to refuse.
            angles.swing = std::nan("");
            angles.lift = std::nan("");
        }
        legs[std::size_t(leg)] = angles;
    }
    return legs;
}

std::optional<int> servoOutOfRange(const ServoPose &values, const PoseMath::ServoRanges &ranges)
{
    // Both limits are allowed values. Index i is servo i + 1.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < ranges[i].minimum || values[i] > ranges[i].maximum)
            return int(i) + 1;
    }
    return std::nullopt;
}

BodyPoseResult bodyPoseServos(const BodyPose &pose, const PoseMath::ServoRanges &ranges)
{
    BodyPoseResult result;
    const bool finite = std::isfinite(pose.heightMm) && std::isfinite(pose.pitchDegrees) &&
                        std::isfinite(pose.rollDegrees) && std::isfinite(pose.yawDegrees);
    const LegPose legs = finite ? bodyLegPose(pose) : LegPose{};
    for (int leg = 0; finite && leg < PoseMath::legCount; ++leg) {
        const LegAngles &a = legs[std::size_t(leg)];
        if (!std::isfinite(a.swing) || !std::isfinite(a.lift)) {
            // The angles belong to a whole leg, so its hip servo stands for it in the report.
            result.unreachableServo = PoseMath::legServos(leg).hip;
            return result;
        }
    }
    if (!finite) {
        result.unreachableServo = 1;
        return result;
    }
    result.values = servoValues(PoseMath::straightPose(), legs);
    if (const std::optional<int> servo = servoOutOfRange(result.values, ranges)) {
        result.unreachableServo = servo;
        // The values stay in the result even when refused, and the servo number goes back to an
        // index.
        result.unreachableValue = result.values[std::size_t(*servo - 1)];
    }
    return result;
}

} // namespace Motion
