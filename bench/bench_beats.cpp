// Beat detection and opening a song: the beats found on metronome click tracks (60 to
// 180 BPM, a silence before the first click) and on a made-up drum track against its
// metronome, and how long a 4-minute MP3 takes to decode, outline and analyse. The test
// sounds are made here; the MP3 is encoded with lame or sox when one is installed.
// Prints milliseconds and beats per minute.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/audio/beattracker.h"
#include "core/audio/clicktrack.h"
#include "core/audio/waveform.h"
#include "core/audio/wavfile.h"
#include "engine/audio/audiofile.h"

namespace {

// Measures beat detection against sounds whose beat times are known in advance. Click tracks come
// from ClickTrack, drum tracks from drumTrack, which also hands back the time of each beat it
// places; worstError then compares those times with the ones the analysis finds. The last part
// writes one long drum track as WAV, has outside encoders turn it into other formats and times
// AudioFile::analyse on each file that results. The goals are only printed beside the figures: a
// missed goal does not change the exit status.
constexpr double pi = 3.14159265358979323846;

// The largest distance from a click to the beat nearest it, and from a beat to its click.
double worstError(const std::vector<double> &beats, const std::vector<double> &clicks)
{
    double worst = 0;
    for (double click : clicks) {
        // Stands for "no beat at all": with an empty beat list it stays, and the result is 1e9
        // seconds rather than a deceptive 0. This first pass exposes missed clicks: clicks at 0, 1
        // and 2 s with beats at 0 and 2 s give 1 s.
        double nearest = 1e9;
        for (double beat : beats)
            nearest = std::min(nearest, std::abs(beat - click));
        worst = std::max(worst, nearest);
    }
    // The reverse pass exposes surplus beats, which the first cannot see: clicks at 0 and 1 s with
    // beats at 0, 0.5 and 1 s give 0 there but 0.5 s here.
    for (double beat : beats) {
        double nearest = 1e9;
        for (double click : clicks)
            nearest = std::min(nearest, std::abs(beat - click));
        worst = std::max(worst, nearest);
    }
    return worst;
}

// A drum pattern: kick on every beat, snare on two and four, hi-hat on the eighths, a bass
// line and a little noise, after a silence.
MonoAudio drumTrack(double bpm, double silence, double length, int rate, std::vector<double> *beats)
{
    MonoAudio audio;
    audio.sampleRate = rate;
    audio.samples.assign(std::size_t(length * rate), 0.0f);
    // The fixed seed gives the same noise on every run, so figures from two runs can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const double period = 60.0 / bpm;
    // Mixes a sound into the track from second "at" on; sound receives the time since its own
    // start. Samples are added, so overlapping instruments sum, and whatever would run past the
    // end of the track is cut off.
    const auto add = [&](double at, double seconds, const std::function<double(double)> &sound) {
        const auto start = std::size_t(at * rate);
        for (std::size_t i = 0; i < std::size_t(seconds * rate) && start + i < audio.samples.size(); ++i)
            audio.samples[start + i] += float(sound(double(i) / rate));
    };
    // Each time is computed from k instead of by adding up periods, so rounding errors do not
    // build up over a long track. At 96 BPM, with 1.1 s of silence and 40 s of length, the period
    // is 0.625 s and k runs from 0 to 62: 63 beats.
    for (int k = 0; silence + k * period < length; ++k) {
        const double t = silence + k * period;
        beats->push_back(t);
        add(t, 0.25,
            [](double s) { return 0.7 * std::exp(-s * 18) * std::sin(2 * pi * (55 + 90 * std::exp(-s * 30)) * s); });
        // k counts from 0, so the odd values are beats two and four of the bar.
        if (k % 2 == 1)
            add(t, 0.15, [&](double s) { return 0.35 * std::exp(-s * 30) * noise(random); });
        add(t, 0.04, [&](double s) { return 0.12 * std::exp(-s * 120) * noise(random); });
        add(t + period / 2, 0.04, [&](double s) { return 0.08 * std::exp(-s * 120) * noise(random); });
        // The bass holds one note for two beats and the other for the next two; stopping at 0.9 of
        // the period leaves a gap before the next beat.
        add(t, period * 0.9, [&](double s) { return 0.1 * std::sin(2 * pi * (k % 4 < 2 ? 82.4 : 110.0) * s); });
    }
    return audio;
}

// False when the file cannot be opened and also when fewer bytes than asked were taken.
bool writeWav(const QString &path, const MonoAudio &audio)
{
    const std::vector<char> bytes = WavFile::write(audio);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Holds every sound file made below and removes them when main returns, early returns
    // included.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    std::printf("Beats on click tracks (30 s, 44.1 kHz); goal: every beat within +-20 ms, tempo within +-1 BPM\n");
    std::printf("%8s %10s %10s %12s %10s %8s\n", "BPM", "silence s", "found BPM", "worst ms", "beats", "clicks");
    for (double bpm : {60.0, 90.0, 120.0, 150.0, 180.0}) {
        for (double silence : {0.7, 2.3}) {
            ClickTrack track;
            track.bpm = bpm;
            track.silenceSeconds = silence;
            track.lengthSeconds = 30;
            const BeatAnalysis analysis = analyseBeats(track.render());
            std::vector<double> clicks;
            for (int k = 0; track.clickTime(k) < track.lengthSeconds; ++k)
                clicks.push_back(track.clickTime(k));
            std::printf("%8.0f %10.1f %10.2f %12.1f %10zu %8zu\n", bpm, silence, analysis.tempo,
                        worstError(analysis.beats, clicks) * 1000, analysis.beats.size(), clicks.size());
        }
    }

    std::printf("\nBeats on a made-up drum track (kick, snare, hi-hat eighths, bass; no recorded song here)\n"
                "against its metronome; goal: the grid within +-30 ms\n");
    for (double bpm : {96.0, 128.0}) {
        // drumTrack only appends, so each tempo needs its own empty list.
        std::vector<double> clicks;
        const MonoAudio drums = drumTrack(bpm, 1.1, 40, 44100, &clicks);
        const BeatAnalysis analysis = analyseBeats(drums);
        std::printf("%8.0f BPM: found %.2f BPM, worst %.1f ms over %zu beats (%zu clicks)\n", bpm, analysis.tempo,
                    worstError(analysis.beats, clicks) * 1000, analysis.beats.size(), clicks.size());
    }

    // A 4-minute song: the drum track, 44.1 kHz.
    std::vector<double> clicks;
    const MonoAudio song = drumTrack(118, 0.5, 240, 44100, &clicks);
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    if (!writeWav(wav, song))
        return 1;
    std::printf("\nOpening a 4-minute song (decode, waveform, beats); goal <= 2000 ms\n");
    QStringList files{wav};
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    const QString mp3 = dir.filePath(QStringLiteral("song.mp3"));
    // sox makes the MP3 only where lame is not found. The exit status of either is ignored;
    // whether the file exists decides if it is measured.
    if (!lame.isEmpty())
        QProcess::execute(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), wav, mp3});
    else if (!sox.isEmpty())
        QProcess::execute(sox, {wav, mp3});
    if (QFile::exists(mp3))
        files << mp3;
    else
        std::printf("  no MP3 encoder (lame, sox) here: MP3 not measured\n");
    if (!sox.isEmpty()) {
        for (const char *suffix : {"ogg", "flac"}) {
            const QString out = dir.filePath(QStringLiteral("song.") + QLatin1String(suffix));
            QProcess::execute(sox, {wav, out});
            if (QFile::exists(out))
                files << out;
        }
    }
    for (const QString &file : files) {
        std::vector<qint64> totals;
        AudioFile::Analysis last;
        // Three runs, so that one slow run does not set the figure: 900, 700 and 800 ms sort to
        // 700, 800, 900 and totals[1] is 800. The decode and analysis times come from the third
        // run alone and need not add up to that median.
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer clock;
            clock.start();
            last = AudioFile::analyse(file);
            totals.push_back(clock.elapsed());
        }
        std::sort(totals.begin(), totals.end());
        // An unreadable file is reported and skipped, so the remaining formats are still measured.
        if (!last.ok) {
            std::printf("  %-5s could not be read: %s\n", qPrintable(QFileInfo(file).suffix()), qPrintable(last.error));
            continue;
        }
        std::printf("  %-5s total %5lld ms (median of 3; last: decode %lld ms, waveform and beats %lld ms), "
                    "%.2f BPM, worst beat %.1f ms, %zu beats for %zu clicks\n",
                    qPrintable(QFileInfo(file).suffix()), static_cast<long long>(totals[1]),
                    static_cast<long long>(last.decodeMs), static_cast<long long>(last.analyseMs), last.beats.tempo,
                    worstError(last.beats.beats, clicks) * 1000, last.beats.beats.size(), clicks.size());
        // Comparing both ends tells a constant shift, about equal at the first and last beat, from
        // a tempo error, which grows towards the end.
        std::printf("        first beat %.3f s (click %.3f), last %.3f s (click %.3f; the song ends at %.3f)\n",
                    last.beats.beats.front(), clicks.front(), last.beats.beats.back(), clicks.back(),
                    last.audio.durationSeconds());
    }
    return 0;
}
