#pragma once

#include <QList>

#include <cstdint>
#include <optional>

// Why a motion tool refused its input. A problem carries what a front end needs to word
// it (which parameter, servo, leg, frame or row, the value and the allowed range) and no
// text of its own: the window and the command line each say it in their own words.
namespace Motion {

enum class Parameter {
    Gait,
    Direction,
    Stride,
    Lift,
    DutyFactor,
    CycleTime,
    FramesPerCycle,
    Cycles,
    BasePose,
    Steps,
    Easing,
    SpeedFactor,
    Rows,
};

struct MotionProblem
{
    enum class Kind {
        // parameter holds value outside minimum..maximum (open at both ends when
        // openInterval, as for the duty factor).
        ParameterOutOfRange,
        // parameter (Gait, Direction or Easing) holds value, the number of no known choice.
        UnknownChoice,
        // The base pose's servo (leg) holds value outside minimum..maximum, its servo range.
        BaseOutOfRange,
        // Frame (1-based) of the generated group would move servo (leg) to value, outside
        // minimum..maximum, its servo range.
        FrameOutOfRange,
        // row (0-based) is not a row of a group of frameCount frames.
        RowOutOfRange,
        // The new duration of row would not fit a duration (64-bit milliseconds); value is
        // its present duration.
        DurationTooLong,
        // Smoothing row (0-based), lasting value ms, into minimum steps would make steps
        // shorter than 1 ms; parameter is Steps.
        FrameTooShort,
    };

    Kind kind = Kind::ParameterOutOfRange;
    // Meaningful for every kind but FrameOutOfRange.
    Parameter parameter = Parameter::Stride;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    bool openInterval = false;
    int servo = 0; // 1..8
    int leg = -1;  // 0..3 in the order of PoseMath::legServos
    int frame = 0; // 1-based
    int row = -1;  // 0-based
    int frameCount = 0;
};

// The first selected row that is not a row of a group of frameCount frames.
std::optional<MotionProblem> checkRows(const QList<int> &rows, int frameCount);
// The rows sorted, each once.
QList<int> sortedRows(const QList<int> &rows);

} // namespace Motion
