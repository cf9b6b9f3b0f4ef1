/*
 * Converts beats to the group's milliseconds and recomputes frame durations so that frame ends
 * meet those beats. The functions keep no state: the ones that change durations work on a copy and
 * return it, unchanged where the input is unusable. Both beat snapping functions go through
 * nearestBeat, whose binary search needs the beats in ascending order.
 */
#include "core/audio/beatmath.h"

#include <algorithm>
#include <cmath>

namespace {

std::int64_t timeOf(std::int64_t duration)
{
    return std::max<std::int64_t>(duration, 0);
}

// The sum of the durations before row, so row 0 starts at 0. It does no bounds check; callers make
// sure row lies within the list first.
std::int64_t startOf(const BeatMath::Durations &durations, int row)
{
    std::int64_t start = 0;
    for (int i = 0; i < row; ++i)
        start += timeOf(durations[std::size_t(i)]);
    return start;
}

bool validRange(const BeatMath::Durations &durations, int first, int last)
{
    // The sign of first is tested before the cast: with first <= last it also proves last
    // non-negative, so the conversion to size_t cannot wrap.
    return first >= 0 && first <= last && std::size_t(last) < durations.size();
}

} // namespace

namespace BeatMath {

std::vector<double> beatsInGroup(const std::vector<double> &beatSeconds, std::int64_t offsetMs)
{
    std::vector<double> out;
    out.reserve(beatSeconds.size());
    for (double s : beatSeconds)
        out.push_back(s * 1000.0 + double(offsetMs));
    return out;
}

std::vector<double> regularBeats(double bpm, double firstBeatSeconds, double untilSeconds)
{
    std::vector<double> beats;
    // Written as !(bpm > 0) so that NaN is refused too.
    if (!(bpm > 0) || !std::isfinite(bpm) || !std::isfinite(firstBeatSeconds) || !std::isfinite(untilSeconds))
        return beats;
    const double period = 60.0 / bpm;
    // Also the beats before the first one given that still lie in the sound.
    double start = firstBeatSeconds - std::floor(std::max(firstBeatSeconds, 0.0) / period) * period;
    // Each beat is computed from n rather than by adding the period repeatedly, so rounding errors
    // do not pile up. At 120 bpm with a first beat at 1.3 s, start is 0.3 and the beats run 0.3,
    // 0.8, 1.3. The size test bounds the list for extreme tempos.
    for (double n = 0;; n += 1) {
        const double t = start + n * period;
        if (t > untilSeconds || beats.size() > 1000000)
            break;
        beats.push_back(t);
    }
    return beats;
}

int nearestBeat(const std::vector<double> &beatsMs, double ms)
{
    if (beatsMs.empty())
        return -1;
    const auto after = std::lower_bound(beatsMs.begin(), beatsMs.end(), ms);
    if (after == beatsMs.begin())
        return 0;
    if (after == beatsMs.end())
        return int(beatsMs.size()) - 1;
    const auto before = after - 1;
    // A moment exactly between two beats goes to the earlier one.
    return int((ms - *before <= *after - ms ? before : after) - beatsMs.begin());
}

Durations snapToBeats(const Durations &durations, const std::vector<int> &rows, const std::vector<double> &beatsMs)
{
    Durations out = durations;
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted) {
        if (row < 0 || std::size_t(row) >= out.size())
            continue;
        // Read from out, not durations, so the rows already snapped shift this start.
        const std::int64_t start = startOf(out, row);
        const std::int64_t end = start + timeOf(out[std::size_t(row)]);
        const int nearest = nearestBeat(beatsMs, double(end));
        if (nearest < 0)
            continue;
        std::int64_t target = std::llround(beatsMs[std::size_t(nearest)]);
        if (target <= start) {
            // A beat more than half a millisecond after start rounds to at least start + 1, so the
            // new duration is never zero. With beats 0, 500 and 1000, a first row of 100 ms is
            // nearest to 0, which is not after its start, so it ends at 500.
            const auto after = std::upper_bound(beatsMs.begin(), beatsMs.end(), double(start) + 0.5);
            if (after == beatsMs.end())
                continue;
            target = std::llround(*after);
        }
        out[std::size_t(row)] = target - start;
    }
    return out;
}

Durations fitToPeriod(const Durations &durations, int first, int last, double periodMs, double beatsPerFrame)
{
    Durations out = durations;
    if (!validRange(durations, first, last) || !(periodMs > 0) || !(beatsPerFrame > 0))
        return out;
    const double start = double(startOf(durations, first));
    std::int64_t previousEnd = startOf(durations, first);
    for (int row = first; row <= last; ++row) {
        const double end = start + double(row - first + 1) * beatsPerFrame * periodMs;
        const std::int64_t rounded = std::llround(end);
        // Taking the difference of rounded ends carries the remainder on: from 0 with a 333.4 ms
        // step the ends are 333, 667 and 1000, giving 333, 334 and 333.
        out[std::size_t(row)] = rounded - previousEnd;
        previousEnd = rounded;
    }
    return out;
}

Durations scaleToWholeBeats(const Durations &durations, int first, int last, double periodMs)
{
    Durations out = durations;
    if (!validRange(durations, first, last) || !(periodMs > 0))
        return out;
    std::int64_t span = 0;
    for (int row = first; row <= last; ++row)
        span += timeOf(durations[std::size_t(row)]);
    if (span <= 0)
        return out;
    // A span of 900 ms at a period of 500 is 1.8 beats, rounded to 2, so the factor is 1000 / 900.
    const double beats = std::max(1.0, std::round(double(span) / periodMs));
    const double factor = beats * periodMs / double(span);
    const std::int64_t start = startOf(durations, first);
    std::int64_t sum = 0;
    std::int64_t previousEnd = start;
    for (int row = first; row <= last; ++row) {
        const std::int64_t d = durations[std::size_t(row)];
        if (d <= 0)
            continue;
        sum += d;
        const std::int64_t end = start + std::llround(double(sum) * factor);
        out[std::size_t(row)] = end - previousEnd;
        previousEnd = end;
    }
    return out;
}

double snapMoment(const std::vector<double> &beatsMs, double ms, double reachMs)
{
    const int nearest = nearestBeat(beatsMs, ms);
    if (nearest < 0 || std::abs(beatsMs[std::size_t(nearest)] - ms) > reachMs)
        return ms;
    return beatsMs[std::size_t(nearest)];
}

} // namespace BeatMath
