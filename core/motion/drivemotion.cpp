/*
 * Produces servo values for live walking from a command and a running phase. Time enters through
 * advance alone; pose reads the phase without changing it, so repeated calls with the same
 * arguments agree until the next advance. The leg cycle is added to the angles that hold the
 * body's pose, and the sum becomes servo values.
 */
#include "core/motion/drivemotion.h"

#include <algorithm>
#include <cmath>

namespace Motion {

namespace {

// NaN and infinity count as no input, since clamp would let NaN through.
double unit(double v)
{
    return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0;
}

} // namespace

void DriveMotion::advance(const DriveCommand &command, double elapsedMs)
{
    if (!command.moving() || !std::isfinite(elapsedMs)) {
        m_phase = 0.0;
        return;
    }
    // Negative time counts as none. With an 800 ms cycle, 1000 ms from phase 0 is 1.25 cycles and
    // leaves 0.25.
    m_phase = std::fmod(m_phase + std::max(0.0, elapsedMs) / m_cycleMs, 1.0);
}

ServoPose DriveMotion::pose(const DriveCommand &command, const PoseMath::ServoRanges &ranges) const
{
    BodyPose body;
    body.heightMm = std::isfinite(command.heightMm) ? command.heightMm : 0.0;
    body.pitchDegrees = std::isfinite(command.pitchDegrees) ? command.pitchDegrees : 0.0;
    body.rollDegrees = std::isfinite(command.rollDegrees) ? command.rollDegrees : 0.0;
    body.yawDegrees = std::isfinite(command.yawDegrees) ? command.yawDegrees : 0.0;
    LegPose legs = bodyLegPose(body);
    const double forward = unit(command.forward);
    const double turn = unit(command.turn);
    if (forward != 0.0 || turn != 0.0) {
        const double duty = defaultDutyFactor(command.gait);
        for (int leg = 0; leg < PoseMath::legCount; ++leg) {
            // Turning left, the right legs step as forwards and the left legs as backwards.
            const double sweep = std::clamp(forward + turn * sweepSign(Direction::Left, leg), -1.0, 1.0);
            // The floor brings the phase back into 0..1, which legAnglesAtPhase needs: 0.1 - 0.25
            // = -0.15 becomes 0.85.
            double legPhase = m_phase - phaseOffset(command.gait, leg);
            legPhase -= std::floor(legPhase);
            // The sweep's size scales the stride and its sign turns the swing alone, so the foot
            // still lifts upwards. Full forward with a full left turn gives the left legs sweep 0:
            // they step in place.
            LegAngles step = legAnglesAtPhase(legPhase, strideDegrees * std::abs(sweep), liftDegrees, duty);
            if (sweep < 0.0)
                step.swing = -step.swing;
            legs[std::size_t(leg)].swing += step.swing;
            legs[std::size_t(leg)].lift += step.lift;
        }
    }
    ServoPose values = servoValues(PoseMath::straightPose(), legs);
    // Live driving holds a servo at its limit, where bodyPoseServos would refuse the pose.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::clamp(values[i], ranges[i].minimum, ranges[i].maximum);
    return values;
}

} // namespace Motion
