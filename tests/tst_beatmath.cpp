// links: core audio
// Durations against beats (snapping, fitting, scaling) and the music link beside a group.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <numeric>

#include "core/audio/beatmath.h"
#include "core/audio/showfile.h"

using BeatMath::Durations;

// Feeds small groups of frame durations through the BeatMath functions and checks where the frames
// then end, and carries a ShowLink through writing, reading and path resolving. Tables hold inputs
// with their expected results, and the test of the same name runs once for each row. Durations are
// milliseconds, so a frame's end is the sum up to and including it, and that sum is what has to
// meet a beat. The metatype declarations let Durations and the two vectors serve as table columns.
Q_DECLARE_METATYPE(Durations)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Running sums: {480, 530} gives {480, 1010}. A negative duration counts as zero, so the ends
// never go backwards.
std::vector<std::int64_t> endsOf(const Durations &durations)
{
    std::vector<std::int64_t> ends;
    std::int64_t sum = 0;
    for (std::int64_t d : durations)
        ends.push_back(sum += std::max<std::int64_t>(d, 0));
    return ends;
}

} // namespace

// Qt Test pairs each slot with the one named the same plus _data, so both must be renamed
// together.
class BeatMathTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void snap_data();
    void snap();
    void fitEndsOnBeats_data();
    void fitEndsOnBeats();
    void scaleToWholeBeats_data();
    void scaleToWholeBeats();
    void regularBeatsReachBack();
    void beatsFollowTheOffset();
    void showRoundTrip();
    void showPathsStayRelative_data();
    void showPathsStayRelative();
    void movedFolderKeepsTheLink();
    void showRefusesBadText_data();
    void showRefusesBadText();
};

void BeatMathTest::snap_data()
{
    QTest::addColumn<Durations>("durations");
    QTest::addColumn<std::vector<int>>("rows");
    QTest::addColumn<std::vector<double>>("beats");
    QTest::addColumn<Durations>("expected");
    const std::vector<double> half{500, 1000, 1500, 2000, 2500, 3000};
    // The ends 480, 1010 and 1480 go to 500, 1000 and 1500, which makes each frame 500 long.
    QTest::newRow("each to its nearest") << Durations{480, 530, 470} << std::vector<int>{0, 1, 2} << half
                                         << Durations{500, 500, 500};
    // Only row 0 is snapped, from 700 to 500. Row 1 keeps its 300, so its end slides from 1000 to
    // 800 and rests on no beat.
    QTest::newRow("later rows move along") << Durations{700, 300} << std::vector<int>{0} << half << Durations{500, 300};
    // The repeated row 1 must not be moved twice, and the order of the list must not change the
    // result.
    QTest::newRow("rows in any order, once")
        << Durations{480, 530} << std::vector<int>{1, 0, 1} << half << Durations{500, 500};
    // Row 1 runs from 500 to 600. The nearest beat, 500, is its own start and would leave it no
    // time, so it ends at 1000 instead.
    QTest::newRow("nearest not after the start: the next beat")
        << Durations{500, 100} << std::vector<int>{1} << half << Durations{500, 500};
    // Row 1 starts on the last beat, 3000, so no later beat is left to end on and its 200 stays.
    QTest::newRow("no beat after the start: kept")
        << Durations{3000, 200} << std::vector<int>{1} << half << Durations{3000, 200};
    // Beats may be fractions but durations are whole: 333.6 becomes 334.
    QTest::newRow("beats between milliseconds round")
        << Durations{333} << std::vector<int>{0} << std::vector<double>{333.6, 667.2} << Durations{334};
    QTest::newRow("no beats") << Durations{480} << std::vector<int>{0} << std::vector<double>{} << Durations{480};
    // Row 0 adds nothing to the sum, so row 1 starts at 0 and its end goes from 480 to 500.
    QTest::newRow("a row of no time before") << Durations{0, 480} << std::vector<int>{1} << half << Durations{0, 500};
    QTest::newRow("rows beyond the group are passed over")
        << Durations{480} << std::vector<int>{4, -1} << half << Durations{480};
}

void BeatMathTest::snap()
{
    QFETCH(Durations, durations);
    QFETCH(std::vector<int>, rows);
    QFETCH(std::vector<double>, beats);
    QFETCH(Durations, expected);
    QCOMPARE(BeatMath::snapToBeats(durations, rows, beats), expected);
}

void BeatMathTest::fitEndsOnBeats_data()
{
    QTest::addColumn<Durations>("durations");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("bpm");
    QTest::addColumn<double>("perFrame");
    // Round brackets make 40 rows of 100 ms; braces would make two rows, 40 and 100.
    QTest::newRow("140 bpm, whole group") << Durations(40, 100) << 0 << 39 << 140.0 << 1.0;
    QTest::newRow("97 bpm, two beats") << Durations(25, 77) << 0 << 24 << 97.0 << 2.0;
    // The range starts at 120 and half a beat is about 225.56 ms, so row 1 has to end near 345.56.
    // Rows 0 and 6 lie outside and must come back unchanged.
    QTest::newRow("133 bpm, half beats, middle rows") << Durations{120, 5, 5, 5, 5, 5, 999} << 1 << 5 << 133.0 << 0.5;
    QTest::newRow("one frame at 61 bpm") << Durations{10} << 0 << 0 << 61.0 << 1.0;
}

// Every fitted frame ends within 1 ms of its beat counted from the range's start, and the
// rows outside the range keep their durations.
void BeatMathTest::fitEndsOnBeats()
{
    QFETCH(Durations, durations);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, bpm);
    QFETCH(double, perFrame);
    // Milliseconds for one beat: 140 bpm gives about 428.57.
    const double period = 60000.0 / bpm;
    const Durations fitted = BeatMath::fitToPeriod(durations, first, last, period, perFrame);
    QCOMPARE(fitted.size(), durations.size());
    const std::vector<std::int64_t> ends = endsOf(fitted);
    // The rows before the range keep their durations, so the original ends still tell where the
    // range starts.
    const double start = first == 0 ? 0.0 : double(endsOf(durations)[std::size_t(first - 1)]);
    for (int row = 0; row < int(durations.size()); ++row) {
        if (row < first || row > last) {
            QCOMPARE(fitted[std::size_t(row)], durations[std::size_t(row)]);
            continue;
        }
        // Counted from the start of the range rather than from the previous frame, so rounding
        // errors that add up are caught. Forty frames of 429 ms at 140 bpm would end about 17 ms
        // late, though each is off by less than one.
        const double beat = start + (row - first + 1) * perFrame * period;
        QVERIFY2(
            std::abs(double(ends[std::size_t(row)]) - beat) <= 1.0,
            qPrintable(
                QStringLiteral("row %1 ends at %2, its beat at %3").arg(row).arg(ends[std::size_t(row)]).arg(beat)));
        // The time left over has to be spread out: at 140 bpm and one beat a frame, each frame
        // lasts 428 or 429 ms, and no single frame takes up the whole difference.
        QVERIFY(fitted[std::size_t(row)] >= std::int64_t(std::floor(perFrame * period)));
        QVERIFY(fitted[std::size_t(row)] <= std::int64_t(std::ceil(perFrame * period)));
    }
}

void BeatMathTest::scaleToWholeBeats_data()
{
    QTest::addColumn<Durations>("durations");
    QTest::addColumn<double>("periodMs");
    QTest::addColumn<std::int64_t>("span");
    // 1900 / 500 is 3.8, which rounds to four beats.
    QTest::newRow("1900 ms to four beats of 500") << Durations{400, 600, 900} << 500.0 << std::int64_t(2000);
    // 100 / 500 is 0.2 and would round to no beats at all, hence the minimum of one.
    QTest::newRow("short: at least one beat") << Durations{50, 50} << 500.0 << std::int64_t(500);
    // 1332 / 428.571 is about 3.1, so three beats; their 1285.713 ms round to 1286.
    QTest::newRow("odd period") << Durations{333, 333, 333, 333} << 428.571 << std::int64_t(1286);
}

void BeatMathTest::scaleToWholeBeats()
{
    QFETCH(Durations, durations);
    QFETCH(double, periodMs);
    QFETCH(std::int64_t, span);
    const Durations scaled = BeatMath::scaleToWholeBeats(durations, 0, int(durations.size()) - 1, periodMs);
    // The sum must be exact even though the rows are rounded. In the first case they scale to
    // 421.05, 631.58 and 947.37, and whole values still have to add up to 2000.
    QCOMPARE(std::accumulate(scaled.begin(), scaled.end(), std::int64_t(0)), span);
    // One factor for all: the proportions stay within a millisecond of rounding.
    const double factor = double(span) / double(std::accumulate(durations.begin(), durations.end(), std::int64_t(0)));
    for (std::size_t i = 0; i < durations.size(); ++i)
        QVERIFY(std::abs(double(scaled[i]) - double(durations[i]) * factor) <= 1.0);
    // A range of no time stays.
    QCOMPARE(BeatMath::scaleToWholeBeats(Durations{0, 0}, 0, 1, 500.0), (Durations{0, 0}));
}

void BeatMathTest::regularBeatsReachBack()
{
    // At 120 bpm beats are 0.5 s apart. From 1.25 they go back to 0.25, as the next would be
    // before zero, and on to 2.75, as 3.25 lies past the length of 3.
    const std::vector<double> beats = BeatMath::regularBeats(120, 1.25, 3.0);
    QCOMPARE(beats, (std::vector<double>{0.25, 0.75, 1.25, 1.75, 2.25, 2.75}));
    // A tempo of zero or NaN gives no usable distance between beats, so the list is empty.
    QVERIFY(BeatMath::regularBeats(0, 1, 10).empty());
    QVERIFY(BeatMath::regularBeats(std::nan(""), 1, 10).empty());
}

void BeatMathTest::beatsFollowTheOffset()
{
    // Beats come in as seconds and go out as milliseconds with the offset added: 0.5 s is 500,
    // plus 250 is 750. With -500 the first beat lands on 0 and is still kept.
    QCOMPARE(BeatMath::beatsInGroup({0.5, 1.0}, 250), (std::vector<double>{750, 1250}));
    QCOMPARE(BeatMath::beatsInGroup({0.5, 1.0}, -500), (std::vector<double>{0, 500}));
    // 960 is 40 from the beat at 1000, within the reach of 50, so it snaps; 900 is 100 away and
    // comes back as it was.
    QCOMPARE(BeatMath::snapMoment({500, 1000}, 960, 50), 1000.0);
    QCOMPARE(BeatMath::snapMoment({500, 1000}, 900, 50), 900.0);
}

void BeatMathTest::showRoundTrip()
{
    ShowLink link;
    link.audio = QStringLiteral("music/song one.mp3");
    link.offsetMs = -120;
    link.tempo = 128.25;
    link.firstBeat = 0.4;
    link.tempoByHand = true;
    link.beats = {0.4, 0.868, 1.336};
    const ShowFile::ReadResult read = ShowFile::read(ShowFile::write(link));
    QVERIFY2(read.ok, qPrintable(read.error));
    // Compares through ShowLink's own operator, so a new field is covered here only once that
    // operator compares it and a value is set above.
    QVERIFY(read.link == link);
}

void BeatMathTest::showPathsStayRelative_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("stored");
    QTest::newRow("same folder") << "/a/b/dance.rob"
                                 << "/a/b/song.mp3"
                                 << "song.mp3";
    QTest::newRow("below") << "/a/b/dance.rob"
                           << "/a/b/music/song.ogg"
                           << "music/song.ogg";
    QTest::newRow("beside") << "/a/b/dance.rob"
                            << "/a/music/song.flac"
                            << "../music/song.flac";
}

void BeatMathTest::showPathsStayRelative()
{
    QFETCH(QString, group);
    QFETCH(QString, audio);
    QFETCH(QString, stored);
    // Storing and resolving must be inverses. The test creates none of these paths, so the result
    // has to come from the text alone.
    QCOMPARE(ShowFile::storedAudioPath(group, audio), stored);
    QCOMPARE(ShowFile::resolveAudioPath(group, stored), audio);
    // The ending is added to the full name, giving dance.rob.show, not put in place of .rob.
    QCOMPARE(ShowFile::pathFor(group), group + QStringLiteral(".show"));
}

// The folder of a group and its music moved elsewhere: the stored link finds the music there.
void BeatMathTest::movedFolderKeepsTheLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("show/music")));
    const QString group = dir.filePath(QStringLiteral("show/dance.rob"));
    const QString song = dir.filePath(QStringLiteral("show/music/song.wav"));
    // Opening for writing creates the empty file that the last check looks for. The unnamed QFile
    // closes at the end of the statement, so it holds nothing open during the rename.
    QFile(song).open(QIODevice::WriteOnly);
    ShowLink link;
    link.audio = ShowFile::storedAudioPath(group, song);
    QFile show(ShowFile::pathFor(group));
    QVERIFY(show.open(QIODevice::WriteOnly));
    show.write(ShowFile::write(link));
    // Closing writes out what is buffered and lets go of the file before its folder is renamed.
    show.close();
    // After this the old absolute paths lead nowhere, so only a link kept relative to the group
    // can still find the song.
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("show"), QStringLiteral("moved")));
    const QString movedGroup = dir.filePath(QStringLiteral("moved/dance.rob"));
    QFile moved(ShowFile::pathFor(movedGroup));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    const ShowFile::ReadResult read = ShowFile::read(moved.readAll());
    QVERIFY(read.ok);
    const QString found = ShowFile::resolveAudioPath(movedGroup, read.link.audio);
    QCOMPARE(found, dir.filePath(QStringLiteral("moved/music/song.wav")));
    QVERIFY(QFile::exists(found));
}

void BeatMathTest::showRefusesBadText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("beats");
    QTest::newRow("no JSON") << QByteArray("{\"audio\": ") << false << 0;
    QTest::newRow("an array") << QByteArray("[1, 2]") << false << 0;
    QTest::newRow("no audio") << QByteArray("{\"offsetMs\": 3}") << false << 0;
    // A day is 86,400,000 ms, far below 1e12.
    QTest::newRow("offset beyond a day") << QByteArray("{\"audio\": \"a.wav\", \"offsetMs\": 1e12}") << false << 0;
    // Bad beats do not refuse the whole text. The count of two fits 0.5 and 1.0: "x" and null are
    // no numbers, -1 is negative and 0.4 falls behind 0.5.
    QTest::newRow("bad beats dropped") << QByteArray(
                                              "{\"audio\": \"a.wav\", \"beats\": [0.5, \"x\", -1, 0.4, 1.0, null]}")
                                       << true << 2;
}

void BeatMathTest::showRefusesBadText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, beats);
    const ShowFile::ReadResult read = ShowFile::read(text);
    QCOMPARE(read.ok, ok);
    // An error text must be there exactly when reading fails.
    QCOMPARE(read.error.isEmpty(), ok);
    QCOMPARE(int(read.link.beats.size()), beats);
}

// Runs without a window system. The moc file included below is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(BeatMathTest)
#include "tst_beatmath.moc"
