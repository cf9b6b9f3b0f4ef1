/*
 * Synthesises a test sound by filling a buffer with an optional steady tone and then adding a
 * short fading click at each time clickTime gives, until one would start past the end.
 */
#include "core/audio/clicktrack.h"

#include <cmath>

MonoAudio ClickTrack::render() const
{
    MonoAudio audio;
    audio.sampleRate = sampleRate;
    audio.samples.assign(std::size_t(lengthSeconds * sampleRate), 0.0f);
    constexpr double pi = 3.14159265358979323846;
    if (bedLevel > 0) {
        for (std::size_t i = 0; i < audio.samples.size(); ++i)
            audio.samples[i] = bedLevel * float(std::sin(2 * pi * 220.0 * double(i) / sampleRate));
    }
    const std::size_t clickLength = std::size_t(0.03 * sampleRate);
    for (int k = 0;; ++k) {
        const double t = clickTime(k);
        const auto start = std::size_t(std::llround(t * sampleRate));
        if (start >= audio.samples.size())
            break;
        // The second condition cuts off a click that runs past the end of the sound.
        for (std::size_t i = 0; i < clickLength && start + i < audio.samples.size(); ++i) {
            const double s = double(i) / sampleRate;
            // Over the 30 ms of a click this falls from 1 to about 0.002, so the cut at its end is
            // barely a step.
            const double envelope = std::exp(-s * 200.0);
            audio.samples[start + i] += float(0.8 * envelope * std::sin(2 * pi * 1500.0 * s));
        }
    }
    return audio;
}
