#pragma once

#include <QList>

#include "core/document/actioninfo.h"

// Left and right of the robot: servo n and servo n±4 are partners, and a pose is mirrored
// when each servo takes mirrorSum minus its partner's value (the rule the grouping switch
// keeps while the sliders move).
namespace Mirror {

constexpr int mirrorSum = 3000;

// The partner (1 to 8) of servo 1 to 8.
constexpr int partner(int servo)
{
    return servo <= ActionInfo::servoCount / 2 ? servo + ActionInfo::servoCount / 2
                                               : servo - ActionInfo::servoCount / 2;
}

// The frame with left and right swapped; the duration stays. Mirroring twice gives the frame
// back (for values above INT_MIN + 3000, where 3000 - v still fits an int).
ActionInfo mirrored(const ActionInfo &frame);
QList<ActionInfo> mirrored(const QList<ActionInfo> &frames);

} // namespace Mirror
