#pragma once

#include <QList>
#include <QVector>

#include <array>
#include <cstdint>

#include "core/document/actioninfo.h"

// Servo values and calibration deviations, both in microseconds of pulse, servos 1 to 8.
using ServoPose = std::array<int, ActionInfo::servoCount>;
// A pose between two frames: interpolated values are not whole microseconds.
using ServoPoseF = std::array<double, ActionInfo::servoCount>;

// The robot's geometry as the pose preview draws it, and the checks of a group.
namespace PoseMath {

constexpr int servoCount = ActionInfo::servoCount;
constexpr int legCount = 4;
constexpr int straightValue = 1500;
// 1000 microseconds of pulse turn a servo by 90 degrees.
constexpr double degreesPerMicrosecond = 0.09;

// The angle of a servo from straight, in degrees. The deviation is added to the value
// before mapping, because the controller adds its offset to every pulse it sends: a
// deviation of +20 turns the servo as far as 20 more microseconds would.
double servoAngle(double value, double deviation = 0.0);

ServoPoseF toPoseF(const ServoPose &pose);
ServoPose straightPose();

// The pose a fraction (clamped to 0..1) of the way from one pose to another.
ServoPoseF interpolate(const ServoPoseF &from, const ServoPoseF &to, double fraction);

// Legs in the order of the coordinate mode: front left, back left, front right, back right.
// The hip servo (odd) swings the leg front and back; the linkage servo (even) lifts the foot.
struct LegServos
{
    int hip;     // servo number 1..8
    int linkage; // servo number 1..8
    bool left;
    bool front;
};
LegServos legServos(int leg);
// The leg (0..3) a servo (1..8) belongs to; -1 for any other number.
int legOfServo(int servo);

// A leg's angles in the robot's terms. The servos of the two sides are mounted mirrored:
// a larger value swings a right leg back and lifts its foot, and swings a left leg
// forward and lowers its foot, so that mirror partners summing to 3000 give a symmetric pose.
struct LegAngles
{
    double swing = 0.0; // degrees, positive towards the front
    double lift = 0.0;  // degrees, positive upwards
};
LegAngles legAngles(int leg, const ServoPoseF &pose, const ServoPose &deviations);

// Body frame in leg lengths: x to the robot's right, y to its front, z up; the body's
// centre at the origin.
struct Point3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The schematic body: half its width and half its length, in leg lengths.
constexpr double bodyHalfWidth = 0.58;
constexpr double bodyHalfLength = 1.2;
// A straight leg points outwards and this far below the horizontal.
constexpr double restElevationDegrees = -30.0;
// Where along the leg the linkage servo sits, as a fraction of its length.
constexpr double linkageAlongLeg = 0.4;

Point3 hipPosition(int leg);
Point3 footPosition(int leg, const LegAngles &angles);
Point3 linkagePosition(int leg, const LegAngles &angles);

// ---- checks of a group ----

struct ServoRange
{
    int minimum;
    int maximum;
};
using ServoRanges = std::array<ServoRange, servoCount>;

// The ranges of the servo panel's sliders: what the legs can reach by hand.
ServoRanges panelServoRanges();

struct FrameProblem
{
    enum Kind { OutOfRange, TooFast };
    int row = -1;
    Kind kind = OutOfRange;
    int servo = 0;                 // 1..8: the servo out of range, or too fast
    int value = 0;                 // OutOfRange: the frame's value
    double degreesPerSecond = 0.0; // TooFast: infinite when the frame has no time to move
};

struct ProblemLimits
{
    ServoRanges ranges = panelServoRanges();
    double maxDegreesPerSecond = 360.0;
};

// The fastest servo's speed in degrees per second moving from one pose to the other in
// durationMs; infinite for a move in no time (zero or negative duration), 0 for no move.
// fastestServo (may be null) gets the servo number, or 0 when nothing moves.
double moveSpeed(const ServoPose &from, const ServoPose &to, std::int64_t durationMs, int *fastestServo = nullptr);

// The problems of a group in row order: every servo value outside its range, and every
// servo that a frame moves faster than the limit, in servo order. The first frame moves from
// startPose (where the robot stands when the run begins); with loop it also moves from
// the last frame, and the faster of the two counts.
QVector<FrameProblem> findFrameProblems(const QList<ActionInfo> &frames, const ServoPose &startPose,
                                        const ProblemLimits &limits, bool loop);
// The problems of one row alone, as findFrameProblems reports them. Only the first row
// depends on startPose: a change of it needs only that row checked again.
QVector<FrameProblem> findRowProblems(const QList<ActionInfo> &frames, int row, const ServoPose &startPose,
                                      const ProblemLimits &limits, bool loop);

} // namespace PoseMath
