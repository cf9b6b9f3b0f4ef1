/*
 * Words a motion problem by picking a message key from its kind and filling in its numbers and
 * names. Sentences come from one callback and parameter names from the other, so language and
 * front end stay the caller's choice. Each kind fixes the order of its arguments, which the texts'
 * placeholders must follow in every language.
 */
#include "core/motion/motiontexts.h"

#include <cmath>

namespace Motion {

QString legName(int leg, const MessageLookup &message)
{
    switch (leg) {
    case 0:
        return message(QStringLiteral("motion_leg_front_left"));
    case 1:
        return message(QStringLiteral("motion_leg_back_left"));
    case 2:
        return message(QStringLiteral("motion_leg_front_right"));
    case 3:
        return message(QStringLiteral("motion_leg_back_right"));
    // Includes -1, the leg of a problem that concerns none.
    default:
        return QString();
    }
}

QString numberText(double value)
{
    // The size check must come before the cast, as a double beyond 64 bits has no defined
    // conversion. 1500.0 gives "1500", while 1e15 falls through to "1e+15".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 6);
}

QString describeProblem(const MotionProblem &problem, const ParameterNames &names, const MessageLookup &message)
{
    const QString value = numberText(problem.value);
    const QString minimum = numberText(problem.minimum);
    const QString maximum = numberText(problem.maximum);
    switch (problem.kind) {
    case MotionProblem::Kind::ParameterOutOfRange:
        // Both range texts take the same arguments; they differ in whether the limits themselves
        // are allowed.
        if (problem.openInterval)
            return message(QStringLiteral("motion_out_of_open_range"))
                .arg(names(problem.parameter), minimum, maximum, value);
        return message(QStringLiteral("motion_out_of_range")).arg(names(problem.parameter), minimum, maximum, value);
    case MotionProblem::Kind::UnknownChoice:
        return message(QStringLiteral("motion_unknown_choice")).arg(names(problem.parameter));
    case MotionProblem::Kind::BaseOutOfRange:
        // One arg call with several strings fills the placeholders in a single pass, so a percent
        // sign inside a leg's name is not taken for a placeholder.
        return message(QStringLiteral("motion_base_out_of_range"))
            .arg(QString::number(problem.servo), legName(problem.leg, message), value, minimum, maximum);
    case MotionProblem::Kind::FrameOutOfRange:
        // The frame already counts from 1, unlike the rows below, which need + 1.
        return message(QStringLiteral("motion_frame_out_of_range"))
            .arg(QString::number(problem.frame), QString::number(problem.servo), legName(problem.leg, message), value,
                 minimum, maximum);
    case MotionProblem::Kind::RowOutOfRange:
        return message(QStringLiteral("motion_row_out_of_range"))
            .arg(QString::number(problem.row + 1), QString::number(problem.frameCount));
    case MotionProblem::Kind::DurationTooLong:
        return message(QStringLiteral("motion_duration_too_long")).arg(QString::number(problem.row + 1), value);
    case MotionProblem::Kind::FrameTooShort:
        // Here minimum carries the number of steps asked for, not a limit of the value.
        return message(QStringLiteral("motion_frame_too_short"))
            .arg(QString::number(problem.row + 1), value, minimum, names(problem.parameter));
    }
    // Reached when kind holds no listed value; without a default label, compilers can warn about a
    // kind left out above.
    return QString();
}

} // namespace Motion
