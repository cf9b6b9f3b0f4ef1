#pragma once

#include <QList>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/document/actioninfo.h"
#include "core/physics/robotmodel.h"

// A group played on the physical model: the robot stands on its first frame for half a
// second, then every servo moves linearly from the pose before to each frame's value over
// the frame's duration, as the robot plays it. Same group and model, same result.
namespace Physics {

// World coordinates in centimetres: x and y on the ground, z up. The robot starts at the
// origin facing +y, its right towards +x.
struct Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Vec2
{
    double x = 0.0;
    double y = 0.0;
};

// One moment of the simulation, for drawing and scrubbing.
struct Sample
{
    std::int64_t ms = 0; // from the start of the group (the settling half second is before 0)
    Vec3 bodyCentre;
    std::array<Vec3, 3> bodyAxes; // the body's right, front and up in world coordinates
    std::array<Vec3, 4> hips;     // legs as PoseMath numbers them
    std::array<Vec3, 4> feet;     // the centres of the feet
    std::array<bool, 4> footDown{};
    Vec3 centreOfMass;
    // The support polygon on the ground, counter-clockwise; fewer than 3 corners with fewer feet.
    QVector<Vec2> support;
    double marginCm = 0.0; // meaningless without a foot down (see hasMargin)
    bool hasMargin = false;
    bool otherPartDown = false; // the body or a leg above its foot touches the ground
    double tiltDegrees = 0.0;
};

struct FrameReport
{
    // At the moment of the frame where the robot was least stable.
    int feetDown = 0;
    double marginCm = 0.0;
    bool hasMargin = false;
    // Servos 1..8 that cannot reach the frame's value in its time at their rated speed.
    QVector<int> tooSlow;
    // Servos 1..8 still held back at their torque limit when the frame ends.
    QVector<int> torqueLimited;
    // Both lists together, each servo once, in servo order.
    QVector<int> servoLimited() const;
};

struct Report
{
    bool fell = false;
    int fellAtFrame = -1; // 0-based row
    std::int64_t fellAtMs = -1;
    // The robot's state where it fell.
    int fellFeetDown = 0;
    double fellMarginCm = 0.0;
    bool fellHasMargin = false;
    bool fellByTilt = false;

    double forwardCm = 0.0; // in the robot's starting frame: forward is the way it faced
    double leftCm = 0.0;
    double turnDegrees = 0.0; // positive to the left (anticlockwise seen from above)
    double maxTiltDegrees = 0.0;
    QVector<FrameReport> frames;
    std::int64_t simulatedMs = 0; // the group's own time, without the settling
    bool complete = true;         // false: stopped before the group's end
};

struct Result
{
    Report report;
    QVector<Sample> samples; // the settled start, then every sampleIntervalMs
};

struct Options
{
    // Samples are kept this often (0: none but the first and the last).
    int sampleIntervalMs = 20;
    // Stop after this much of the group's time (0: the whole group, up to maxSimulatedMs).
    std::int64_t limitMs = 0;
    // Asked now and then; true ends the simulation where it is (the report covers that far).
    std::function<bool()> stop;
};

// The longest stretch of a group simulated: an hour of walking says all there is to say.
constexpr std::int64_t maxSimulatedMs = 3600 * 1000;

// The number of seconds the robot stands on the first frame before the group begins.
constexpr int settleMs = 500;
// Tilted further than this, the robot has fallen.
constexpr double fallTiltDegrees = 45.0;

Result simulate(const QList<ActionInfo> &frames, const RobotModel &model, const Options &options = {});

// The distance from a point to the nearest edge of a convex polygon (counter-clockwise),
// positive inside, negative outside; for two corners the segment, for one the point.
double supportMargin(const QVector<Vec2> &polygon, const Vec2 &point);
// The convex hull of points, counter-clockwise, without repeated or collinear corners.
QVector<Vec2> convexHull(QVector<Vec2> points);

} // namespace Physics
