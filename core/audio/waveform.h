#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/audio/wavfile.h"

// The outline of a sound for drawing: the lowest and highest sample of each short bucket,
// and of groups of buckets for a view zoomed out, so that a stretch of any length is
// answered from a few hundred values.
class WaveformPeaks
{
public:
    static constexpr std::size_t samplesPerBucket = 256;
    static constexpr std::size_t bucketsPerGroup = 64;

    WaveformPeaks() = default;
    explicit WaveformPeaks(const MonoAudio &audio);

    bool isEmpty() const { return m_min.empty(); }
    double durationSeconds() const { return m_duration; }
    // The lowest and highest sample between two moments, in seconds; (0, 0) outside the sound.
    std::pair<float, float> range(double fromSeconds, double toSeconds) const;

private:
    double m_bucketSeconds = 0;
    double m_duration = 0;
    std::vector<float> m_min, m_max;           // per bucket
    std::vector<float> m_groupMin, m_groupMax; // per group of buckets
};
