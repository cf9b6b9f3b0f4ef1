// links: core audio
#include <QtTest>

#include <cmath>

#include "core/audio/beattracker.h"
#include "core/audio/clicktrack.h"
#include "core/audio/waveform.h"
#include "core/audio/wavfile.h"

// Checks beat analysis, WAV reading and writing, and waveform peaks on sound made in memory, so no
// audio files are needed. MonoAudio, samples with their rate, is what the parts have in common: a
// rendered click track goes to the analysis, a sine goes through the WAV writer and back, and a
// nearly silent stretch goes to the peaks. The click track can tell the time of each click, which
// gives the analysis an exact answer to be measured against.
class BeatsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clickTrackBeats_data();
    void clickTrackBeats();
    void silenceHasNoBeats();
    void wavRoundTrip_data();
    void wavRoundTrip();
    void wavRefusesWhatItCannotRead_data();
    void wavRefusesWhatItCannotRead();
    void waveformRanges();
};

void BeatsTest::clickTrackBeats_data()
{
    QTest::addColumn<double>("bpm");
    QTest::addColumn<double>("silence");
    QTest::addColumn<float>("bed");
    // Five tempos by three silences make 15 rows. Values must match their column's type, so the
    // bed is written 0.0f; a plain 0.0 would be a double.
    for (double bpm : {60.0, 90.0, 120.0, 150.0, 180.0}) {
        for (double silence : {0.4, 1.75, 3.3}) {
            QTest::addRow("%g bpm after %g s", bpm, silence) << bpm << silence << 0.0f;
        }
    }
    QTest::newRow("120 bpm over a quiet tone") << 120.0 << 2.1 << 0.05f;
    QTest::newRow("97.5 bpm") << 97.5 << 1.2 << 0.0f;
}

// Every click is found within 20 ms, nothing is found where no click is, and the tempo is
// within one beat per minute.
void BeatsTest::clickTrackBeats()
{
    QFETCH(double, bpm);
    QFETCH(double, silence);
    QFETCH(float, bed);
    ClickTrack track;
    track.bpm = bpm;
    track.silenceSeconds = silence;
    // Leaves 16 s for clicks whatever the silence, about 16 of them at 60 bpm and 48 at 180.
    track.lengthSeconds = silence + 16;
    track.bedLevel = bed;
    const BeatAnalysis analysis = analyseBeats(track.render());
    QVERIFY2(std::abs(analysis.tempo - bpm) <= 1.0, qPrintable(QString::number(analysis.tempo)));
    QVERIFY(analysis.regular);
    QVERIFY(!analysis.beats.empty());
    // Declared outside the loop because the total is compared with the number of beats at the end.
    int clicks = 0;
    for (int k = 0; track.clickTime(k) < track.lengthSeconds; ++k, ++clicks) {
        const double click = track.clickTime(k);
        // Larger than any distance in these tracks, so the first beat always replaces it.
        double nearest = 1e9;
        for (double beat : analysis.beats)
            nearest = std::min(nearest, std::abs(beat - click));
        QVERIFY2(
            nearest <= 0.020,
            qPrintable(
                QStringLiteral("click %1 at %2 s: nearest beat %3 ms away").arg(k).arg(click).arg(nearest * 1000)));
    }
    for (double beat : analysis.beats) {
        // Finds the click number a beat belongs to: at 120 bpm after 0.4 s, a beat at 1.41 s gives
        // 2.02, so click 2. A negative number means a beat in the leading silence and fails before
        // clickTime is asked.
        const double k = std::round((beat - silence) * bpm / 60.0);
        QVERIFY2(k >= 0 && std::abs(beat - track.clickTime(int(k))) <= 0.020,
                 qPrintable(QStringLiteral("beat at %1 s where no click is").arg(beat)));
    }
    // Two beats close to the same click would pass both loops; equal counts rule that out.
    QCOMPARE(int(analysis.beats.size()), clicks);
}

void BeatsTest::silenceHasNoBeats()
{
    MonoAudio silence;
    silence.sampleRate = 22050;
    silence.samples.assign(22050 * 5, 0.0f);
    const BeatAnalysis analysis = analyseBeats(silence);
    QVERIFY(analysis.beats.empty());
    QCOMPARE(analysis.tempo, 0.0);
    // Audio built by default, with nothing filled in, must give no beats either.
    QVERIFY(analyseBeats(MonoAudio()).beats.empty());
}

void BeatsTest::wavRoundTrip_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("44100") << 44100;
    QTest::newRow("8000") << 8000;
}

void BeatsTest::wavRoundTrip()
{
    QFETCH(int, rate);
    MonoAudio audio;
    audio.sampleRate = rate;
    // The sine peaks at 0.9, below full scale, so these samples must come back without clipping.
    for (int i = 0; i < 1000; ++i)
        audio.samples.push_back(float(std::sin(i * 0.05)) * 0.9f);
    audio.samples.push_back(2.0f); // clipped
    const WavFile::ReadResult read = WavFile::read(WavFile::write(audio));
    QVERIFY2(read.ok, read.error.c_str());
    QCOMPARE(read.audio.sampleRate, rate);
    QCOMPARE(read.audio.samples.size(), audio.samples.size());
    // Leaves out the last sample, which is clipped and checked by itself below. The tolerance is
    // about three steps of 16-bit sound, 1/32768 being roughly 0.00003.
    for (std::size_t i = 0; i + 1 < audio.samples.size(); ++i)
        QVERIFY(std::abs(read.audio.samples[i] - audio.samples[i]) < 1e-4f);
    // 2.0 is beyond full scale and must come back as about 1.0, not wrapped round to a negative
    // value.
    QVERIFY(std::abs(read.audio.samples.back() - 1.0f) < 1e-3f);
}

void BeatsTest::wavRefusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    MonoAudio one;
    one.sampleRate = 8000;
    one.samples = {0.1f, 0.2f};
    const std::vector<char> good = WavFile::write(one);
    // The broken files are altered copies of this good one, so each has a single fault. The
    // offsets below count on the format chunk coming first, with its tag at byte 20 and the sample
    // rate in bytes 24 to 27.
    QByteArray bytes(good.data(), int(good.size()));
    QTest::newRow("not RIFF") << QByteArray("ID3\x03 this is an mp3") << "not a RIFF/WAVE file";
    QByteArray adpcm = bytes;
    adpcm[20] = 2; // format tag 2
    QTest::newRow("compressed") << adpcm << "an encoding other than PCM or 32-bit float";
    // 36 bytes end right after a 16-byte format chunk, before the data chunk begins.
    QTest::newRow("no data") << bytes.left(36) << "no sound data";
    QByteArray noRate = bytes;
    noRate[24] = noRate[25] = noRate[26] = noRate[27] = 0;
    QTest::newRow("no rate") << noRate << "an unusable channel count or sample rate";
}

void BeatsTest::wavRefusesWhatItCannotRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const WavFile::ReadResult read = WavFile::read(std::vector<char>(bytes.begin(), bytes.end()));
    QVERIFY(!read.ok);
    // Compares the full wording, so a changed message in the reader has to be changed in the table
    // too.
    QCOMPARE(QString::fromStdString(read.error), reason);
}

// The outline over any stretch is the true lowest and highest sample there.
void BeatsTest::waveformRanges()
{
    MonoAudio audio;
    audio.sampleRate = 1000;
    // 100 s at 1000 samples a second, which puts the two peaks at 5 s and 70 s.
    audio.samples.assign(100000, 0.0f);
    audio.samples[5000] = 0.5f;
    audio.samples[70000] = -0.75f;
    const WaveformPeaks peaks(audio);
    // Ends half a second before the peak at 5 s; a range widened too far would pick up 0.5.
    QCOMPARE(peaks.range(0, 4.5).second, 0.0f);
    QCOMPARE(peaks.range(4.9, 5.1).second, 0.5f);
    QCOMPARE(peaks.range(0, 100).first, -0.75f);
    QCOMPARE(peaks.range(0, 100).second, 0.5f);
    // Lies between the two peaks and must see neither, though it stops only a second before the
    // low one.
    QCOMPARE(peaks.range(10, 69).first, 0.0f);
    // Wholly past the end of the sound, where the outline is flat zero.
    QCOMPARE(peaks.range(200, 300).first, 0.0f);
}

QTEST_GUILESS_MAIN(BeatsTest)
#include "tst_beats.moc"
