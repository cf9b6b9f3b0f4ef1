#pragma once

#include "core/document/posemath.h"
#include "core/motion/bodypose.h"
#include "core/motion/gait.h"

// Live walking: the gait generator's leg cycle with its phase advancing in real time, scaled
// by what the input asks, on top of the body's height and pitch. Plain logic: the caller
// says how much time has passed.
namespace Motion {

struct DriveCommand
{
    double forward = 0.0; // -1 (back) .. 1 (forwards)
    double turn = 0.0;    // -1 (right) .. 1 (left)
    double heightMm = 0.0;
    double pitchDegrees = 0.0;
    double rollDegrees = 0.0;
    double yawDegrees = 0.0;
    Gait gait = Gait::Walk;

    bool moving() const { return forward != 0.0 || turn != 0.0; }
    bool operator==(const DriveCommand &o) const
    {
        return forward == o.forward && turn == o.turn && heightMm == o.heightMm && pitchDegrees == o.pitchDegrees &&
               rollDegrees == o.rollDegrees && yawDegrees == o.yawDegrees && gait == o.gait;
    }
    bool operator!=(const DriveCommand &o) const { return !(*this == o); }
};

class DriveMotion
{
public:
    static constexpr double strideDegrees = 30.0; // at full speed
    static constexpr double liftDegrees = 20.0;
    static constexpr int defaultCycleMs = 800;

    explicit DriveMotion(int cycleMs = defaultCycleMs) : m_cycleMs(cycleMs > 0 ? cycleMs : defaultCycleMs) {}
    int cycleMs() const { return m_cycleMs; }

    // Advances the phase by elapsedMs when the command moves; a command that does not move
    // brings the legs to a stand at once (the phase starts again).
    void advance(const DriveCommand &command, double elapsedMs);
    // The servo values for the command at the current phase, each kept inside ranges.
    ServoPose pose(const DriveCommand &command,
                   const PoseMath::ServoRanges &ranges = PoseMath::panelServoRanges()) const;
    double phase() const { return m_phase; }

private:
    int m_cycleMs;
    double m_phase = 0.0; // 0 <= phase < 1 of the front left leg's cycle
};

} // namespace Motion
