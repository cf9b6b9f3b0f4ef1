/*
 * Counts the chosen frames that move too fast from their neighbour in the full list, whether or
 * not that neighbour is chosen too.
 */
#include "core/motion/pace.h"

#include "core/document/posemath.h"
#include "core/motion/motionproblem.h"

namespace Motion {

int countTooFastRows(const QList<ActionInfo> &frames, const QList<int> &rows, double maxDegreesPerSecond)
{
    int count = 0;
    for (const int row : sortedRows(rows)) {
        // Also keeps both at() calls below within the list.
        if (row <= 0 || row >= frames.size())
            continue;
        const ActionInfo &frame = frames.at(row);
        if (PoseMath::moveSpeed(frames.at(row - 1).servoPos, frame.servoPos, frame.duration) > maxDegreesPerSecond)
            ++count;
    }
    return count;
}

} // namespace Motion
