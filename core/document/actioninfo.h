#pragma once

#include <array>
#include <cstdint>

// One action frame: a duration in whole milliseconds and the positions of servos 1 to 8.
struct ActionInfo
{
    static constexpr int servoCount = 8;

    std::int64_t duration = 1000;
    std::array<int, servoCount> servoPos{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};

    bool operator==(const ActionInfo &other) const { return duration == other.duration && servoPos == other.servoPos; }
    bool operator!=(const ActionInfo &other) const { return !(*this == other); }
};
