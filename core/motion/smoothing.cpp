/*
 * Replaces each selected frame by a run of shorter ones that ease from the frame before it to its
 * own position. Steps, easing, rows and durations are checked first, so a refusal carries a
 * problem and no frames. One pass then copies unselected frames, splits selected ones and records
 * where each landed in the new list. Starting positions come from the input list, so neighbouring
 * selected rows do not disturb each other, and the total duration is kept.
 */
#include "core/motion/smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Motion {

namespace {

// An enum can hold a number cast from elsewhere that matches no enumerator.
bool knownEasing(Easing easing)
{
    return std::find(allEasings.begin(), allEasings.end(), easing) != allEasings.end();
}

int eased(int from, int to, double progress, const PoseMath::ServoRange &range)
{
    const double lowest = std::min({double(range.minimum), double(from), double(to)});
    const double highest = std::max({double(range.maximum), double(from), double(to)});
    const double value = double(from) + (double(to) - double(from)) * progress;
    return int(std::lround(std::clamp(value, lowest, highest)));
}

} // namespace

QString easingName(Easing easing)
{
    switch (easing) {
    case Easing::Linear:
        return QStringLiteral("linear");
    case Easing::InOutSine:
        return QStringLiteral("in-out-sine");
    case Easing::InOutQuad:
        return QStringLiteral("in-out-quad");
    case Easing::InOutCubic:
        return QStringLiteral("in-out-cubic");
    case Easing::OutBack:
        return QStringLiteral("out-back");
    }
    return QString();
}

std::optional<Easing> easingFromName(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const Easing easing : allEasings) {
        // Comparing with easingName keeps reading and writing names in step.
        if (trimmed.compare(easingName(easing), Qt::CaseInsensitive) == 0)
            return easing;
    }
    return std::nullopt;
}

QEasingCurve easingCurve(Easing easing)
{
    switch (easing) {
    case Easing::Linear:
        return QEasingCurve(QEasingCurve::Linear);
    case Easing::InOutSine:
        return QEasingCurve(QEasingCurve::InOutSine);
    case Easing::InOutQuad:
        return QEasingCurve(QEasingCurve::InOutQuad);
    case Easing::InOutCubic:
        return QEasingCurve(QEasingCurve::InOutCubic);
    case Easing::OutBack:
        return QEasingCurve(QEasingCurve::OutBack);
    }
    return QEasingCurve(QEasingCurve::Linear);
}

SmoothingResult smoothTransitions(const QList<ActionInfo> &frames, const QList<int> &selectedRows,
                                  const SmoothingParameters &parameters)
{
    SmoothingResult result;
    if (parameters.steps < SmoothingLimits::minSteps || parameters.steps > SmoothingLimits::maxSteps) {
        MotionProblem problem;
        problem.parameter = Parameter::Steps;
        problem.value = parameters.steps;
        problem.minimum = SmoothingLimits::minSteps;
        problem.maximum = SmoothingLimits::maxSteps;
        result.problem = problem;
        return result;
    }
    if (!knownEasing(parameters.easing)) {
        MotionProblem problem;
        problem.kind = MotionProblem::Kind::UnknownChoice;
        problem.parameter = Parameter::Easing;
        problem.value = int(parameters.easing);
        result.problem = problem;
        return result;
    }
    // The assignment is intended: the condition is true when checkRows returned a problem.
    if ((result.problem = checkRows(selectedRows, frames.size())))
        return result;

    // The rows are known to be valid from here on, so at(row) is within the list. The single pass
    // below relies on them being ascending and distinct.
    const QList<int> rows = sortedRows(selectedRows);
    for (const int row : rows) {
        // A duration equal to the steps still passes, with 1 ms each. Row 0 is exempt because it
        // is copied whole.
        if (row > 0 && frames.at(row).duration < parameters.steps) {
            MotionProblem problem;
            problem.kind = MotionProblem::Kind::FrameTooShort;
            problem.parameter = Parameter::Steps;
            problem.row = row;
            problem.frameCount = frames.size();
            problem.value = double(frames.at(row).duration);
            problem.minimum = parameters.steps;
            result.problem = problem;
            return result;
        }
    }

    // The eased progress of step j of the steps.
    const QEasingCurve curve = easingCurve(parameters.easing);
    const int k = parameters.steps;
    // The array has room for index maxSteps; the check of steps above keeps j inside it.
    std::array<double, SmoothingLimits::maxSteps + 1> progress{};
    // The curve is sampled once and shared by all rows and servos. Four steps of InOutQuad give
    // 0.125, 0.5, 0.875 and 1.
    for (int j = 1; j <= k; ++j)
        progress[std::size_t(j)] = curve.valueForProgress(double(j) / double(k));

    int added = 0;
    // One frame becomes k, so k - 1 are added: three rows in 4 steps add 9. Row 0 has no frame
    // before it to ease from.
    for (const int row : rows)
        added += row == 0 ? 0 : k - 1;
    result.frames.reserve(frames.size() + added);
    result.selection.reserve(rows.size());

    int next = 0; // the next selected row, as an index into rows
    for (int row = 0; row < frames.size(); ++row) {
        const ActionInfo &frame = frames.at(row);
        if (next >= rows.size() || rows.at(next) != row) {
            result.frames << frame;
            continue;
        }
        ++next;
        const int first = result.frames.size();
        if (row > 0) {
            const ActionInfo &before = frames.at(row - 1);
            // The first remainder steps last 1 ms longer, so nothing is lost: 10 ms in 4 steps is
            // 3, 3, 2, 2. The remainder is below k, so the last step gets the plain share.
            const std::int64_t share = frame.duration / k;
            const std::int64_t remainder = frame.duration % k;
            for (int j = 1; j < k; ++j) {
                ActionInfo step;
                step.duration = share + (j <= remainder ? 1 : 0);
                const double p = progress[std::size_t(j)];
                for (std::size_t s = 0; s < step.servoPos.size(); ++s)
                    step.servoPos[s] = eased(before.servoPos[s], frame.servoPos[s], p, parameters.ranges[s]);
                result.frames << step;
            }
            // Copying the frame makes the run end exactly on its servo values, free of the curve's
            // rounding.
            ActionInfo last = frame;
            last.duration = share;
            result.frames << last;
        } else {
            result.frames << frame;
        }
        // Both ends are included, in rows of the new list: row 2 in 4 steps, with no selected row
        // before it, spans 2 to 5.
        result.selection << RowSpan{first, int(result.frames.size()) - 1};
    }
    return result;
}

} // namespace Motion
