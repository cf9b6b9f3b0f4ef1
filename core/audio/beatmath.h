#pragma once

#include <cstdint>
#include <vector>

// Frame durations against beats, in whole milliseconds of the group's time. A frame ends
// at the sum of the durations up to and including it; frames of zero or negative
// duration take no time. Beats are given in group milliseconds (a track shifted by an
// offset has its beats shifted with it).
namespace BeatMath {

using Durations = std::vector<std::int64_t>;

// The beats of a track in group milliseconds: a beat at s seconds of the sound lies at
// s * 1000 + offsetMs of the group.
std::vector<double> beatsInGroup(const std::vector<double> &beatSeconds, std::int64_t offsetMs);

// The beats of a steady tempo from a first beat (seconds) to the end, in seconds.
std::vector<double> regularBeats(double bpm, double firstBeatSeconds, double untilSeconds);

// The beat nearest to a moment; -1 when there are none.
int nearestBeat(const std::vector<double> &beatsMs, double ms);

// Each of the given rows (in any order) ends at the beat nearest to its end, taken in row
// order so that a row's start already stands where the rows before it moved; a row whose
// nearest beat is not after its start ends at the first beat after its start, and a row
// with no beat after its start keeps its duration.
Durations snapToBeats(const Durations &durations, const std::vector<int> &rows, const std::vector<double> &beatsMs);

// Rows first..last each last beatsPerFrame beats of periodMs: frame i of the range ends at
// its start + (i + 1) * beatsPerFrame * periodMs, rounded to whole milliseconds, so every
// frame ends within half a millisecond of its beat and the remainders do not add up.
Durations fitToPeriod(const Durations &durations, int first, int last, double periodMs, double beatsPerFrame);

// Rows first..last scaled by one factor so that together they span a whole number of beats
// (at least one), the nearest to their span now; each end rounded as in fitToPeriod.
// Rows of no time keep theirs; a range of no time is left as it is.
Durations scaleToWholeBeats(const Durations &durations, int first, int last, double periodMs);

// The moment nearest to ms that lies on a beat within reachMs, else ms itself.
double snapMoment(const std::vector<double> &beatsMs, double ms, double reachMs);

} // namespace BeatMath
