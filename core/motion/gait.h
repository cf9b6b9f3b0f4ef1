#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

#include "core/motion/legangles.h"
#include "core/motion/motionproblem.h"
#include "core/document/actioninfo.h"
#include "core/document/posemath.h"

// A walking pattern as frames. Every leg repeats the same cycle, shifted by its phase
// offset: on the ground for the first dutyFactor of its cycle, its swing sweeping linearly
// from +stride/2 to -stride/2 (the foot moves backwards, pushing the body forwards) with no
// lift; then in the air, swinging back to +stride/2 along a cosine ease while the lift
// rises and falls as lift * sin(pi * u), u the fraction of the air time gone.
//
// A leg with offset o is where the front left leg was o cycles earlier: its phase at frame
// k of N is frac(k/N - o). So in a walk the back right leg lifts a quarter cycle after the
// front left one, the front right half a cycle after, the back left three quarters.
//
// Backward negates every swing. Because the stance is a straight sweep and the air curves
// are symmetric, each leg then moves exactly as it does forwards run backwards in time
// (phase p backwards is phase duty - p forwards), with the same footfall timing.
// Turning on the spot sweeps the two sides opposite ways: to the left, the right legs
// step as forwards and the left legs as backwards (the right side pushes ahead, the body
// turns anticlockwise seen from above); to the right, the other way round.
namespace Motion {

enum class Gait { Walk, Trot, Bound };
enum class Direction { Forward, Backward, Left, Right };

constexpr std::array<Gait, 3> allGaits{Gait::Walk, Gait::Trot, Gait::Bound};
constexpr std::array<Direction, 4> allDirections{Direction::Forward, Direction::Backward, Direction::Left,
                                                 Direction::Right};

// "walk", "trot", "bound"; "forward", "backward", "left", "right". Reading ignores case
// and surrounding spaces; an unknown name gives nothing.
QString gaitName(Gait gait);
std::optional<Gait> gaitFromName(const QString &name);
QString directionName(Direction direction);
std::optional<Direction> directionFromName(const QString &name);

// The leg's phase offset (0, 1/4, 1/2 or 3/4 of a cycle) in a gait; legs as in legangles.h.
double phaseOffset(Gait gait, int leg);
// +1 where the leg steps as in walking forwards, -1 where it steps as backwards.
int sweepSign(Direction direction, int leg);
// Fraction of the cycle a foot is on the ground unless told: 0.75 walking, 0.5 otherwise.
double defaultDutyFactor(Gait gait);

// A leg's angles at phase 0 <= phase < 1 of its own cycle, walking forwards.
LegAngles legAnglesAtPhase(double phase, double strideDegrees, double liftDegrees, double dutyFactor);

namespace GaitLimits {
constexpr double maxStrideDegrees = 180.0;
constexpr double maxLiftDegrees = 90.0;
constexpr int minFramesPerCycle = 4;
constexpr int maxFramesPerCycle = 48;
constexpr int minCycles = 1;
constexpr int maxCycles = 50;
// The shortest cycle gives each frame one millisecond; the longest is a minute.
constexpr int maxCycleMs = 60000;
} // namespace GaitLimits

struct GaitParameters
{
    Gait gait = Gait::Walk;
    Direction direction = Direction::Forward;
    double strideDegrees = 30.0; // swing, peak to peak
    double liftDegrees = 20.0;
    double dutyFactor = 0.75; // strictly between 0 and 1
    int cycleMs = 800;
    int framesPerCycle = 8;
    int cycles = 2;
    ServoPose basePose = PoseMath::straightPose();
    // Where each servo may go; a value outside refuses the gait.
    PoseMath::ServoRanges ranges = PoseMath::panelServoRanges();

    // The defaults for a gait, its duty factor included.
    static GaitParameters defaultsFor(Gait gait);
};

// Every parameter outside its range, in the order of the struct's fields; each servo of
// the base pose outside its servo range counts as one.
QVector<MotionProblem> checkGaitParameters(const GaitParameters &parameters);

// How long frame k (0-based) of each cycle lasts: cycleMs / framesPerCycle whole
// milliseconds, one more on the first (cycleMs % framesPerCycle) frames.
std::int64_t gaitFrameDuration(int cycleMs, int framesPerCycle, int k);

struct GaitResult
{
    QList<ActionInfo> frames; // framesPerCycle * cycles frames; empty when refused
    std::optional<MotionProblem> problem;

    bool ok() const { return !problem.has_value(); }
};

// The gait's frames, or nothing with the first problem: the first parameter out of range,
// else the first servo value out of its range (earliest frame, lowest servo).
GaitResult generateGait(const GaitParameters &parameters);

} // namespace Motion
