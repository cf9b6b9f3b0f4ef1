#pragma once

#include "core/audio/wavfile.h"

// A metronome's sound: short decaying clicks at a steady tempo after a silence, for
// measuring and testing beat detection.
struct ClickTrack
{
    double bpm = 120;
    double silenceSeconds = 1.0; // before the first click
    double lengthSeconds = 20;   // the whole sound
    int sampleRate = 44100;
    // A quiet tone under the clicks, so that the sound is not silence between them.
    float bedLevel = 0.0f;

    MonoAudio render() const;
    // The moment of click k (0-based), in seconds.
    double clickTime(int k) const { return silenceSeconds + k * 60.0 / bpm; }
};
