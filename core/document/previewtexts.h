#pragma once

#include <QVector>
#include <QMap>
#include <QString>

#include "core/document/posemath.h"

// The pose preview's texts in both languages ("cn", "en"); any other code reads English.
namespace PreviewTexts {

enum Key {
    WindowTitle,
    Play,
    Pause,
    Stop,
    Previous,
    Next,
    Speed,
    SpeedLimit,
    TopView,
    SideView,
    Front,
    Row, // %1 row, %2 rows
    NoFrames,
    Time,       // %1 position, %2 total, in seconds
    OutOfRange, // %1 servo, %2 value, %3 minimum, %4 maximum
    TooFast,    // %1 servo, %2 speed, %3 limit, in degrees per second
    NoTime,     // %1 servo
    Separator,
    RowProblems, // %1 row, %2 its problems
    ProblemRows, // %1 number of rows
    NoProblems,
    PositionTip,
    SpeedTip,
    SpeedLimitTip,
    OneProblemRow,
    KeyCount
};

QString text(const QString &language, Key key);

// One problem in words.
QString describe(const QString &language, const PoseMath::FrameProblem &problem, const PoseMath::ProblemLimits &limits);

// Every row with a problem and its problems in words, in row order.
QMap<int, QString> describeRows(const QString &language, const QVector<PoseMath::FrameProblem> &problems,
                                const PoseMath::ProblemLimits &limits);

} // namespace PreviewTexts
