#include "core/document/mirror.h"

#include <algorithm>
#include <climits>

namespace Mirror {

ActionInfo mirrored(const ActionInfo &frame)
{
    ActionInfo result = frame;
    for (int servo = 1; servo <= ActionInfo::servoCount; ++servo) {
        // A value from a file may lie far outside the sliders' range: saturate rather than wrap.
        const long long value = mirrorSum - static_cast<long long>(frame.servoPos[std::size_t(partner(servo) - 1)]);
        result.servoPos[std::size_t(servo - 1)] = static_cast<int>(std::min<long long>(value, INT_MAX));
    }
    return result;
}

QList<ActionInfo> mirrored(const QList<ActionInfo> &frames)
{
    QList<ActionInfo> result;
    result.reserve(frames.size());
    for (const ActionInfo &frame : frames)
        result << mirrored(frame);
    return result;
}

} // namespace Mirror
