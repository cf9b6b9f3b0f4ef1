#pragma once

#include <QString>

#include "core/audio/beattracker.h"
#include "core/audio/waveform.h"
#include "core/audio/wavfile.h"

// Reading a sound file into samples: WAV read directly, everything else (FLAC, OGG, MP3)
// through Qt Multimedia's decoder. Blocks the calling thread, which needs no running event
// loop of its own (a local one runs the decoder).
namespace AudioFile {

struct Decoded
{
    bool ok = false;
    QString error; // the reason in the decoder's words, when not ok
    MonoAudio audio;
};

Decoded decode(const QString &path);

// A sound file made ready for the timeline: decoded, outlined and its beats found.
struct Analysis
{
    bool ok = false;
    QString path;
    QString error;
    MonoAudio audio;
    WaveformPeaks peaks;
    BeatAnalysis beats;
    qint64 decodeMs = 0; // how long each step took
    qint64 analyseMs = 0;
};

Analysis analyse(const QString &path);

} // namespace AudioFile
