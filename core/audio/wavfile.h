#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sound as the analysis takes it: one channel of samples in -1..1 at a sample rate.
struct MonoAudio
{
    int sampleRate = 0;
    std::vector<float> samples;

    double durationSeconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// RIFF/WAVE files of integer PCM (8, 16, 24 or 32 bits) or 32-bit float, read without any
// decoder plugin; every channel is mixed down to one.
namespace WavFile {

struct ReadResult
{
    bool ok = false;
    std::string error; // why the bytes are no usable WAVE file, when not ok
    MonoAudio audio;
};

// true when the bytes start like a RIFF/WAVE file (the rest may still be unusable).
bool looksLikeWav(const std::vector<char> &bytes);
ReadResult read(const std::vector<char> &bytes);

// A 16-bit mono file of the samples, clipped to -1..1.
std::vector<char> write(const MonoAudio &audio);

} // namespace WavFile
