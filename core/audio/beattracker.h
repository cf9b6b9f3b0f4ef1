#pragma once

#include <memory>
#include <vector>

#include "core/audio/wavfile.h"

// The tempo and the beats of a piece of music, in seconds from its start.
struct BeatAnalysis
{
    double tempo = 0; // beats per minute; 0 when none was found
    std::vector<double> beats;
    // true when the beats lie on one regular grid (a steady tempo).
    bool regular = false;
};

// Finds the beats of a sound. The raw beats of a tempo tracker lock on only after a few
// seconds and jitter by a hop; where they show a steady tempo, a regular grid is fitted to
// the sound's onsets instead, reaching back to the first sound. Feed the samples in any
// pieces, then take the result; deterministic.
class BeatTracker
{
public:
    explicit BeatTracker(int sampleRate);
    ~BeatTracker();
    BeatTracker(const BeatTracker &) = delete;
    BeatTracker &operator=(const BeatTracker &) = delete;

    void feed(const float *samples, std::size_t count);
    BeatAnalysis finish();

    // The raw beats and onsets found so far, in seconds.
    const std::vector<double> &rawBeats() const;
    const std::vector<double> &onsets() const;

private:
    struct Tracker;
    std::unique_ptr<Tracker> m_tracker;
};

BeatAnalysis analyseBeats(const MonoAudio &audio);

// The regular grid of a steady tempo from the raw beats and onsets of a sound that ends at
// endSeconds; strengths: how loud each onset is. Empty when the sound shows no steady tempo.
BeatAnalysis fitBeatGrid(const std::vector<double> &rawBeats, const std::vector<double> &onsets,
                         const std::vector<double> &strengths, double endSeconds);
