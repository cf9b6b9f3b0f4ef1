#pragma once

#include <QEasingCurve>
#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

#include "core/motion/motionproblem.h"
#include "core/document/actioninfo.h"
#include "core/document/posemath.h"

// Smooth transitions: the move into each selected frame from the frame before it becomes
// a few steps along an easing curve. The selected frame's time is shared out over its
// steps, so the group lasts as long as before, and its last step is the frame itself.
//
// - Row 0 has no frame before it and stays as it is.
// - A transition starts at the frame before as it was, selected or not, so that selected
//   neighbours smooth one after the other.
// - Step j of K lies at eased(j/K) of the way, each servo rounded to whole microseconds
//   (half away from zero). A curve that overshoots (out-back) is clamped to the servo's
//   range, widened to take in both ends of the move: a step never leaves the range that
//   its two frames keep, and a frame already outside stays as the user made it.
// - Durations: D / K whole milliseconds each, one more on the first D % K steps. A selected
//   frame (other than row 0) shorter than K ms is refused: no step ever lasts less than 1 ms,
//   and the group gets the steps asked for or none at all.
namespace Motion {

enum class Easing { Linear, InOutSine, InOutQuad, InOutCubic, OutBack };

constexpr std::array<Easing, 5> allEasings{Easing::Linear, Easing::InOutSine, Easing::InOutQuad, Easing::InOutCubic,
                                           Easing::OutBack};

// "linear", "in-out-sine", "in-out-quad", "in-out-cubic", "out-back"; reading ignores case
// and surrounding spaces.
QString easingName(Easing easing);
std::optional<Easing> easingFromName(const QString &name);
QEasingCurve easingCurve(Easing easing);

namespace SmoothingLimits {
constexpr int minSteps = 2;
constexpr int maxSteps = 10;
} // namespace SmoothingLimits

struct SmoothingParameters
{
    int steps = 4;
    Easing easing = Easing::InOutSine;
    PoseMath::ServoRanges ranges = PoseMath::panelServoRanges();
};

// The rows of the new group that hold a selected frame: its steps, first..last, the last
// one being the frame itself. A frame left as it is has first == last.
struct RowSpan
{
    int first = 0;
    int last = 0;

    bool operator==(const RowSpan &other) const { return first == other.first && last == other.last; }
};

struct SmoothingResult
{
    QList<ActionInfo> frames;
    // One span per selected row, in row order (duplicates counted once).
    QVector<RowSpan> selection;
    std::optional<MotionProblem> problem;

    bool ok() const { return !problem.has_value(); }
};

// The group with the transitions into the selected rows (any order) smoothed, or nothing
// with the problem: steps outside 2..10, an unknown easing, a row not in the group, or the
// first selected row after row 0 that lasts fewer milliseconds than there are steps.
SmoothingResult smoothTransitions(const QList<ActionInfo> &frames, const QList<int> &selectedRows,
                                  const SmoothingParameters &parameters);

} // namespace Motion
