/*
 * Vets a group of frames by size and then by content, and turns the outcome into words. Each check
 * returns a Problem that stays None unless a limit is broken, and checking stops at the first
 * fault, so a result describes one fault at most. describe() then reads the fields that belong to
 * its kind.
 */
#include "core/document/groupcheck.h"

#include "core/document/posemath.h"

namespace GroupCheck {

Problem checkSize(std::int64_t bytes)
{
    Problem problem;
    // A document of exactly 134217728 bytes still passes; one byte more is TooLarge.
    if (bytes > maxDocumentBytes) {
        problem.kind = Problem::TooLarge;
        problem.value = bytes;
    }
    return problem;
}

Problem checkFrames(const QList<ActionInfo> &frames)
{
    const PoseMath::ServoRanges ranges = PoseMath::panelServoRanges();
    Problem problem;
    for (int row = 0; row < frames.size(); ++row) {
        const ActionInfo &frame = frames.at(row);
        // Servos come before the duration, so a frame with both faults reports OutOfRange.
        for (int servo = 0; servo < ActionInfo::servoCount; ++servo) {
            const int value = frame.servoPos[std::size_t(servo)];
            const PoseMath::ServoRange &range = ranges[std::size_t(servo)];
            if (value < range.minimum || value > range.maximum) {
                problem.kind = Problem::OutOfRange;
                problem.frame = row + 1;
                problem.servo = servo + 1;
                problem.value = value;
                problem.minimum = range.minimum;
                problem.maximum = range.maximum;
                return problem;
            }
        }
        if (frame.duration < 1) {
            problem.kind = Problem::TooShort;
            problem.frame = row + 1;
            problem.value = frame.duration;
            return problem;
        }
    }
    return problem;
}

Problem checkGroup(const QList<ActionInfo> &frames, std::int64_t documentBytes)
{
    const Problem size = checkSize(documentBytes);
    return size.ok() ? checkFrames(frames) : size;
}

QString mebibytes(std::int64_t bytes)
{
    // Rounding hides a small excess: 134217729 bytes reads "128.0", just like the limit, and only
    // the exact count that describe() adds tells them apart.
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString describe(const Problem &problem, const std::function<QString(const QString &)> &lookUp)
{
    const auto &message = lookUp;
    switch (problem.kind) {
    case Problem::None:
        return QString();
    case Problem::TooLarge:
        return message(QStringLiteral("group_too_large"))
            .arg(mebibytes(problem.value), QString::number(problem.value), mebibytes(maxDocumentBytes));
    case Problem::OutOfRange:
        // Each arg() fills the lowest numbered placeholder still left, so this order fixes the
        // meaning of %1 to %5 in the texts.
        return message(QStringLiteral("group_servo_out_of_range"))
            .arg(problem.frame)
            .arg(problem.servo)
            .arg(problem.value)
            .arg(problem.minimum)
            .arg(problem.maximum);
    case Problem::TooShort:
        return message(QStringLiteral("group_duration_too_short")).arg(problem.frame).arg(problem.value);
    }
    return QString();
}

} // namespace GroupCheck
