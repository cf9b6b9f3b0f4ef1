/*
 * Turns gait parameters into servo frames, or into the first problem that prevents them.
 * generateGait checks the parameters, computes the poses of a single cycle from each leg's phase,
 * checks every pose against the servo ranges, then repeats the cycle as often as asked. The enum
 * lists serve both the reading of names and the check for unknown values, so a new gait or
 * direction must be added there as well as to the switches.
 */
#include "core/motion/gait.h"

#include <algorithm>
#include <cmath>

namespace Motion {

namespace {

constexpr double pi = 3.14159265358979323846;

// Phase offsets in quarter cycles, legs in PoseMath order: front left, back left, front
// right, back right. Quarters keep the phases exact, so legs a whole number of frames apart
// get the very same angles.
int offsetQuarters(Gait gait, int leg)
{
    static constexpr std::array<int, 4> walk{0, 3, 2, 1};
    // Legs with equal numbers move together: trot pairs the diagonals, 0 with 3 and 1 with 2,
    // while bound pairs the front legs 0 and 2 against the back legs 1 and 3.
    static constexpr std::array<int, 4> trot{0, 2, 2, 0};
    static constexpr std::array<int, 4> bound{0, 2, 0, 2};
    const std::size_t i = std::size_t(std::clamp(leg, 0, PoseMath::legCount - 1));
    switch (gait) {
    case Gait::Walk:
        return walk[i];
    case Gait::Trot:
        return trot[i];
    case Gait::Bound:
        return bound[i];
    }
    return 0;
}

// An enum variable can hold a cast integer that names no gait, which the switches would quietly
// treat as a default.
bool knownGait(Gait gait)
{
    return std::find(allGaits.begin(), allGaits.end(), gait) != allGaits.end();
}

bool knownDirection(Direction direction)
{
    return std::find(allDirections.begin(), allDirections.end(), direction) != allDirections.end();
}

// With open set, the limits themselves are refused too.
MotionProblem outOfRange(Parameter parameter, double value, double minimum, double maximum, bool open = false)
{
    MotionProblem problem;
    problem.kind = MotionProblem::Kind::ParameterOutOfRange;
    problem.parameter = parameter;
    problem.value = value;
    problem.minimum = minimum;
    problem.maximum = maximum;
    problem.openInterval = open;
    return problem;
}

bool within(double value, double minimum, double maximum)
{
    return value >= minimum && value <= maximum; // false for NaN
}

// Stops at the lowest-numbered servo outside its range, so one pose yields at most one problem.
// The kind is FrameOutOfRange; the base pose check overwrites it.
std::optional<MotionProblem> servoOutOfRange(const ServoPose &pose, const PoseMath::ServoRanges &ranges)
{
    for (int servo = 1; servo <= PoseMath::servoCount; ++servo) {
        const int value = pose[std::size_t(servo - 1)];
        const PoseMath::ServoRange range = ranges[std::size_t(servo - 1)];
        if (value < range.minimum || value > range.maximum) {
            MotionProblem problem;
            problem.kind = MotionProblem::Kind::FrameOutOfRange;
            problem.servo = servo;
            problem.leg = PoseMath::legOfServo(servo);
            problem.value = value;
            problem.minimum = range.minimum;
            problem.maximum = range.maximum;
            return problem;
        }
    }
    return std::nullopt;
}

// Compares against nameOf's own output, so reading and writing a name cannot drift apart.
template <typename Enum, std::size_t n>
std::optional<Enum> fromName(const QString &name, const std::array<Enum, n> &all, QString (*nameOf)(Enum))
{
    const QString trimmed = name.trimmed();
    for (const Enum value : all) {
        if (trimmed.compare(nameOf(value), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString gaitName(Gait gait)
{
    switch (gait) {
    case Gait::Walk:
        return QStringLiteral("walk");
    case Gait::Trot:
        return QStringLiteral("trot");
    case Gait::Bound:
        return QStringLiteral("bound");
    }
    return QString();
}

std::optional<Gait> gaitFromName(const QString &name)
{
    return fromName(name, allGaits, gaitName);
}

QString directionName(Direction direction)
{
    switch (direction) {
    case Direction::Forward:
        return QStringLiteral("forward");
    case Direction::Backward:
        return QStringLiteral("backward");
    case Direction::Left:
        return QStringLiteral("left");
    case Direction::Right:
        return QStringLiteral("right");
    }
    return QString();
}

std::optional<Direction> directionFromName(const QString &name)
{
    return fromName(name, allDirections, directionName);
}

double phaseOffset(Gait gait, int leg)
{
    return offsetQuarters(gait, leg) / 4.0;
}

// The sign is applied to the swing alone; the lift is the same in every direction.
int sweepSign(Direction direction, int leg)
{
    const bool left = PoseMath::legServos(leg).left;
    switch (direction) {
    case Direction::Forward:
        return 1;
    case Direction::Backward:
        return -1;
    case Direction::Left:
        return left ? -1 : 1;
    case Direction::Right:
        return left ? 1 : -1;
    }
    return 1;
}

double defaultDutyFactor(Gait gait)
{
    return gait == Gait::Walk ? 0.75 : 0.5;
}

GaitParameters GaitParameters::defaultsFor(Gait gait)
{
    GaitParameters parameters;
    parameters.gait = gait;
    parameters.dutyFactor = defaultDutyFactor(gait);
    return parameters;
}

// dutyFactor must lie strictly between 0 and 1, as both it and 1 - dutyFactor are divisors. The
// two branches meet at -stride/2 when the foot lifts and at +stride/2 when the cycle wraps, so the
// swing never jumps.
LegAngles legAnglesAtPhase(double phase, double strideDegrees, double liftDegrees, double dutyFactor)
{
    const double half = strideDegrees / 2.0;
    LegAngles angles;
    if (phase < dutyFactor) {
        // With stride 30 and duty 0.75, phase 0 gives 15 and phase 0.375 gives 0.
        angles.swing = half - strideDegrees * phase / dutyFactor;
        return angles;
    }
    // With duty 0.75, phase 0.875 gives u = 0.5: the swing is back at 0 and the lift is at its
    // full height.
    const double u = (phase - dutyFactor) / (1.0 - dutyFactor);
    angles.swing = -half + strideDegrees * (1.0 - std::cos(pi * u)) / 2.0;
    angles.lift = liftDegrees * std::sin(pi * u);
    return angles;
}

QVector<MotionProblem> checkGaitParameters(const GaitParameters &p)
{
    using namespace GaitLimits;
    // Problems are collected, not cut short, and their order matters: generateGait reports the
    // first.
    QVector<MotionProblem> problems;
    if (!knownGait(p.gait)) {
        MotionProblem problem;
        problem.kind = MotionProblem::Kind::UnknownChoice;
        problem.parameter = Parameter::Gait;
        problem.value = int(p.gait);
        problems << problem;
    }
    if (!knownDirection(p.direction)) {
        MotionProblem problem;
        problem.kind = MotionProblem::Kind::UnknownChoice;
        problem.parameter = Parameter::Direction;
        problem.value = int(p.direction);
        problems << problem;
    }
    if (!within(p.strideDegrees, 0.0, maxStrideDegrees))
        problems << outOfRange(Parameter::Stride, p.strideDegrees, 0.0, maxStrideDegrees);
    if (!within(p.liftDegrees, 0.0, maxLiftDegrees))
        problems << outOfRange(Parameter::Lift, p.liftDegrees, 0.0, maxLiftDegrees);
    // Written as a negated condition so that NaN is refused as well.
    if (!(p.dutyFactor > 0.0 && p.dutyFactor < 1.0))
        problems << outOfRange(Parameter::DutyFactor, p.dutyFactor, 0.0, 1.0, true);
    // A cycle needs a millisecond per frame; against an impossible frame count the nearest
    // possible one is the measure.
    const int shortestCycle = std::clamp(p.framesPerCycle, minFramesPerCycle, maxFramesPerCycle);
    // With 8 frames the cycle needs at least 8 ms; a refused count of 100 is measured as 48.
    if (p.cycleMs < shortestCycle || p.cycleMs > maxCycleMs)
        problems << outOfRange(Parameter::CycleTime, p.cycleMs, shortestCycle, maxCycleMs);
    if (p.framesPerCycle < minFramesPerCycle || p.framesPerCycle > maxFramesPerCycle)
        problems << outOfRange(Parameter::FramesPerCycle, p.framesPerCycle, minFramesPerCycle, maxFramesPerCycle);
    if (p.cycles < minCycles || p.cycles > maxCycles)
        problems << outOfRange(Parameter::Cycles, p.cycles, minCycles, maxCycles);
    if (std::optional<MotionProblem> base = servoOutOfRange(p.basePose, p.ranges)) {
        base->kind = MotionProblem::Kind::BaseOutOfRange;
        base->parameter = Parameter::BasePose;
        problems << *base;
    }
    return problems;
}

std::int64_t gaitFrameDuration(int cycleMs, int framesPerCycle, int k)
{
    if (framesPerCycle <= 0)
        return 0;
    // Spreads the remainder so that the cycle sums exactly to cycleMs: 1000 ms over 48 frames
    // gives 40 frames of 21 ms and 8 of 20 ms.
    return cycleMs / framesPerCycle + (k < cycleMs % framesPerCycle ? 1 : 0);
}

GaitResult generateGait(const GaitParameters &p)
{
    GaitResult result;
    const QVector<MotionProblem> problems = checkGaitParameters(p);
    if (!problems.isEmpty()) {
        result.problem = problems.first();
        return result;
    }

    const int n = p.framesPerCycle;
    QVector<ServoPose> cycle;
    cycle.reserve(n);
    for (int k = 0; k < n; ++k) {
        // Each frame starts again from the base pose, so angles never build up from one frame to
        // the next.
        ServoPose pose = p.basePose;
        for (int leg = 0; leg < PoseMath::legCount; ++leg) {
            // frac(k/N - quarters/4) in units of 1/(4N), kept whole so that it is exact.
            const int units = ((4 * k - offsetQuarters(p.gait, leg) * n) % (4 * n) + 4 * n) % (4 * n);
            // In a walk with n = 8, leg 1 has 3 quarters, so at k = 2 the sum is 8 - 24 = -16. C++
            // keeps the minus sign in a remainder, hence the added 4n and second modulo: 16 of 32
            // units, phase 0.5.
            const double phase = double(units) / double(4 * n);
            LegAngles angles = legAnglesAtPhase(phase, p.strideDegrees, p.liftDegrees, p.dutyFactor);
            angles.swing *= sweepSign(p.direction, leg);
            setLegAngles(pose, p.basePose, leg, angles);
        }
        // Checked before any frame is stored, so a refused gait returns an empty list.
        if (std::optional<MotionProblem> problem = servoOutOfRange(pose, p.ranges)) {
            // Problem frames count from 1, while k counts from 0.
            problem->frame = k + 1;
            result.problem = problem;
            return result;
        }
        cycle << pose;
    }

    // The checked limits keep this product to at most 48 * 50 = 2400.
    result.frames.reserve(n * p.cycles);
    for (int c = 0; c < p.cycles; ++c) {
        for (int k = 0; k < n; ++k) {
            ActionInfo frame;
            frame.duration = gaitFrameDuration(p.cycleMs, n, k);
            // Later cycles reuse the checked poses, so every cycle is identical and needs no
            // second range check.
            frame.servoPos = cycle.at(k);
            result.frames << frame;
        }
    }
    return result;
}

} // namespace Motion
