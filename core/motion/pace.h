#pragma once

#include <QList>

#include "core/document/actioninfo.h"

// Whether the frames a motion tool made can be played at the servos' pace.
namespace Motion {

// How many of the rows (each counted once; rows outside the group are ignored) move a
// servo from the frame before faster than maxDegreesPerSecond. Row 0 is not counted: it
// starts from wherever the robot stands.
int countTooFastRows(const QList<ActionInfo> &frames, const QList<int> &rows, double maxDegreesPerSecond);

} // namespace Motion
