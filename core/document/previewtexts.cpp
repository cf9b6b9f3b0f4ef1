/*
 * Supplies the preview's labels and turns frame problems into sentences, in Chinese or English.
 * The strings live in one table indexed by Key, so table and enum must change together.
 * describeRows builds each row's line from describe, which picks a template through text and fills
 * in its placeholders.
 */
#include "core/document/previewtexts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace PreviewTexts {

namespace {

// Both strings need the same placeholders, since describe fills either one with the same
// arguments.
struct Entry
{
    const char *en;
    const char *cn;
};

// In the order of Key.
constexpr std::array<Entry, KeyCount> table{{
    {"Pose preview", "动作预览"},
    {"Play", "播放"},
    {"Pause", "暂停"},
    {"Stop", "停止"},
    {"Previous frame", "上一帧"},
    {"Next frame", "下一帧"},
    {"Speed", "速度"},
    {"Speed limit", "速度上限"},
    {"Top view", "俯视图"},
    {"Side view (right)", "侧视图（右侧）"},
    {"Front", "前"},
    {"Row %1 / %2", "第 %1 / %2 帧"},
    {"No frames", "没有动作帧"},
    {"%1 s / %2 s", "%1 秒 / %2 秒"},
    {"servo %1: %2 outside %3..%4", "舵机%1：%2 超出 %3..%4"},
    {"servo %1: %2°/s, over the limit of %3°/s", "舵机%1：%2°/s，超过上限 %3°/s"},
    {"servo %1: moves in no time", "舵机%1：没有时间完成转动"},
    {"; ", "；"},
    {"Row %1: %2", "第 %1 帧：%2"},
    {"%1 rows with problems", "%1 帧有问题"},
    {"No problems", "没有问题"},
    {"Where the playback is in the whole group: drag to jump to any moment",
     "播放在整个动作组中的位置：拖动可跳到任意时刻"},
    {"Playback speed: 0.25 to 4 times the robot's pace", "播放速度：机器人速度的 0.25 到 4 倍"},
    {"Fastest servo move allowed, in degrees per second: faster frames are marked in red",
     "允许的舵机最快转速（度/秒）：更快的帧以红色标出"},
    {"1 row with problems", "1 帧有问题"},
}};

// Rounds to whole degrees, so 312.6 reads 313.
QString speedText(double degreesPerSecond)
{
    return QString::number(degreesPerSecond, 'f', 0);
}

} // namespace

QString text(const QString &language, Key key)
{
    // Key is a plain enum, so KeyCount itself or a cast integer can arrive here; it gives an empty
    // string instead of an index past the table.
    if (key < 0 || key >= KeyCount)
        return QString();
    const Entry &entry = table[std::size_t(key)];
    return QString::fromUtf8(language == QLatin1String("cn") ? entry.cn : entry.en);
}

QString describe(const QString &language, const PoseMath::FrameProblem &problem, const PoseMath::ProblemLimits &limits)
{
    if (problem.kind == PoseMath::FrameProblem::OutOfRange) {
        // Servos count from 1 and the ranges from 0. The clamp only protects the lookup: the
        // message still shows the number as given.
        const PoseMath::ServoRange range =
            limits.ranges[std::size_t(std::clamp(problem.servo, 1, PoseMath::servoCount) - 1)];
        return text(language, OutOfRange).arg(problem.servo).arg(problem.value).arg(range.minimum).arg(range.maximum);
    }
    // An infinite speed has no usable figure to print, so it must be caught before the TooFast
    // text.
    if (std::isinf(problem.degreesPerSecond))
        return text(language, NoTime).arg(problem.servo);
    return text(language, TooFast)
        .arg(problem.servo)
        .arg(speedText(problem.degreesPerSecond), speedText(limits.maxDegreesPerSecond));
}

QMap<int, QString> describeRows(const QString &language, const QVector<PoseMath::FrameProblem> &problems,
                                const PoseMath::ProblemLimits &limits)
{
    QMap<int, QString> rows;
    const QString separator = text(language, Separator);
    for (const PoseMath::FrameProblem &problem : problems) {
        // The first problem of a row creates an empty line here. The map sorts by row, while
        // problems within a row keep their input order.
        QString &line = rows[problem.row];
        if (!line.isEmpty())
            line += separator;
        line += describe(language, problem, limits);
    }
    return rows;
}

} // namespace PreviewTexts
