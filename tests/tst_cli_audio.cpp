// links: core audio
// strider-cli's beats and fit run as a program: the beats of a click track in text and
// JSON, a group fitted to a tempo, and the errors (bad or missing audio named with the
// decoder's reason, exit 2, nothing written).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "core/audio/clicktrack.h"
#include "core/audio/wavfile.h"
#include "core/document/actiondocument.h"
#include "tests/support/cliprocess.h"

namespace {

// Puts the language option before the subcommand, because the tests compare messages such as
// "Usage: strider-cli fit" literally in English.
CliRun runInEnglish(const QStringList &arguments)
{
    return runCli(QString(), QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + arguments, cliEnvironment(),
                  60000);
}

// True only if the file opened and took all the bytes. Truncate drops older contents, and the file
// is closed when the function returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A document that does not parse gives an empty list instead of a failure, so callers have to
// check the frame count. fitToASong does so by asking for 12 frames.
QList<ActionInfo> framesOf(const QByteArray &document)
{
    // Reads from a view into the caller's bytes, without a copy being made here.
    const ActionDocument::ReadResult read = ActionDocument::read({document.constData(), std::size_t(document.size())});
    return read.ok() ? read.frames : QList<ActionInfo>();
}

} // namespace

// initTestCase prepares one song and one 12-frame group, which the tests then only read. The _data
// functions build their rows from m_group and m_song, so they rely on initTestCase having run,
// which Qt Test does first.
class CliAudioTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void beatsOfAClickTrack();
    void fitToBpm_data();
    void fitToBpm();
    void fitToASong();
    void errors_data();
    void errors();

private:
    QTemporaryDir m_dir;
    QString m_song;
    QString m_group;
    // Kept after rendering because its clickTime gives the expected time of each beat.
    ClickTrack m_track;
};

// A failed check here makes Qt Test skip the test functions, so none of them runs without the song
// or the group.
void CliAudioTest::initTestCase()
{
    QVERIFY(QFileInfo(cliPath()).isExecutable());
    QVERIFY(m_dir.isValid());
    // At 100 BPM the clicks are 60000 / 100 = 600 ms apart, the figure fitToASong expects. Even
    // without the 0.9 s of silence, 12 s leaves room for about 18 beats, enough for the ten that
    // beatsOfAClickTrack needs and the 12 frames to be fitted.
    m_track.bpm = 100;
    m_track.silenceSeconds = 0.9;
    m_track.lengthSeconds = 12;
    m_track.sampleRate = 22050;
    // The space in the name also checks that such a path reaches the program as one argument.
    m_song = m_dir.filePath(QStringLiteral("click 100.wav"));
    const std::vector<char> wav = WavFile::write(m_track.render());
    QVERIFY(writeFile(m_song, QByteArray(wav.data(), int(wav.size()))));
    QList<ActionInfo> frames;
    // Durations run 150, 187 and so on up to 557, so no frame starts out at 600 ms and an unfitted
    // group cannot pass fitToASong. The first servo goes from 1000 to 1110 in steps of 10, which
    // makes a lost or swapped frame visible.
    for (int i = 0; i < 12; ++i) {
        ActionInfo frame;
        frame.duration = 150 + 37 * i;
        frame.servoPos[0] = 1000 + 10 * i;
        frames << frame;
    }
    m_group = m_dir.filePath(QStringLiteral("group.rob"));
    QVERIFY(writeFile(m_group, ActionDocument::write(frames).toUtf8()));
}

// Runs the command twice, for text and for JSON, and checks one output against the other as well
// as against the rendered track.
void CliAudioTest::beatsOfAClickTrack()
{
    const CliRun text = runInEnglish({QStringLiteral("beats"), m_song});
    QCOMPARE(text.status, 0);
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // At least ten beats must follow the tempo, otherwise the loop below could pass with nothing
    // to compare.
    QVERIFY(lines.size() > 10);
    // The estimate may fall slightly to either side of 100: 100.04 and 99.993 pass, 99.98 and
    // 100.1 do not.
    QVERIFY2(lines.first().startsWith(QStringLiteral("Tempo: 100.0")) ||
                 lines.first().startsWith(QStringLiteral("Tempo: 99.99")),
             qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith(QStringLiteral(" BPM")));
    const CliRun json = runInEnglish({QStringLiteral("beats"), m_song, QStringLiteral("--json")});
    QCOMPARE(json.status, 0);
    // Output that is not JSON gives an empty object, whose tempo reads as 0 and fails the next
    // check.
    const QJsonObject object = QJsonDocument::fromJson(json.outBytes).object();
    QVERIFY(std::abs(object.value(QStringLiteral("tempo")).toDouble() - 100.0) < 0.5);
    const QJsonArray beats = object.value(QStringLiteral("beats")).toArray();
    // The same beats in both forms, three decimals, each on a click.
    QCOMPARE(beats.size(), lines.size() - 1);
    // Beat k stands on text line k + 1, after the tempo.
    for (int k = 0; k < beats.size(); ++k) {
        QCOMPARE(lines.at(k + 1), QString::number(beats.at(k).toDouble(), 'f', 3));
        // Beat k must match click k to within 20 ms. A missed first click would put the beats
        // after it 600 ms off.
        QVERIFY(std::abs(beats.at(k).toDouble() - m_track.clickTime(k)) <= 0.020);
    }
    // Seconds with exactly three decimals.
    QVERIFY(QRegularExpression(
                QStringLiteral("^\\{\"tempo\": \\d+\\.\\d{3}, \"beats\": \\[(\\d+\\.\\d{3}, )+\\d+\\.\\d{3}\\]\\}\n$"))
                .match(json.out)
                .hasMatch());
}

void CliAudioTest::fitToBpm_data()
{
    // first and last are the zero-based rows that the options select, and bpm and perFrame repeat
    // the numbers in the options. A change to one needs the same change to the other.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<double>("bpm");
    QTest::addColumn<double>("perFrame");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("one beat each") << QStringList{"--bpm", "140"} << 140.0 << 1.0 << 0 << 11;
    // --rows counts from one and includes both ends, so 3-7 is rows 2 to 6 here. Two beats at 97.5
    // BPM last 2 * 60000 / 97.5 = 1230.77 ms, which no whole number of milliseconds meets exactly.
    QTest::newRow("two beats, rows 3-7") << QStringList{"--bpm", "97.5", "--beats-per-frame", "2", "--rows", "3-7"}
                                         << 97.5 << 2.0 << 2 << 6;
}

// Compares the fitted file with the group frame by frame: positions stay, durations outside the
// range stay, and frames inside it end on the beat.
void CliAudioTest::fitToBpm()
{
    QFETCH(QStringList, options);
    QFETCH(double, bpm);
    QFETCH(double, perFrame);
    QFETCH(int, first);
    QFETCH(int, last);
    const QString output = m_dir.filePath(QStringLiteral("fitted.rob"));
    const CliRun run = runInEnglish(QStringList{QStringLiteral("fit"), m_group} + options + QStringList{"-o", output});
    QCOMPARE(run.status, 0);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QFile original(m_group);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QList<ActionInfo> before = framesOf(original.readAll());
    const QList<ActionInfo> after = framesOf(file.readAll());
    QCOMPARE(after.size(), before.size());
    // The beat grid begins where the untouched frames before the range end. For rows 3-7 that is
    // 150 + 187 = 337 ms.
    qint64 start = 0;
    for (int row = 0; row < first; ++row)
        start += before.at(row).duration;
    qint64 end = start;
    for (int row = 0; row < after.size(); ++row) {
        QCOMPARE(after.at(row).servoPos, before.at(row).servoPos);
        if (row < first || row > last) {
            QCOMPARE(after.at(row).duration, before.at(row).duration);
            continue;
        }
        end += after.at(row).duration;
        // The target is counted from the start of the range, not from the previous frame, so
        // rounding must not add up. At 140 BPM a beat is 428.57 ms; frames of 429 ms throughout
        // would be 1.29 ms late by the third and fail.
        const double beat = double(start) + (row - first + 1) * perFrame * 60000.0 / bpm;
        QVERIFY2(std::abs(double(end) - beat) <= 1.0, qPrintable(QString::number(row)));
    }
}

// Without -o the fitted group comes on standard output, so it is read from there.
void CliAudioTest::fitToASong()
{
    const CliRun run = runInEnglish({QStringLiteral("fit"), m_group, QStringLiteral("--to"), m_song});
    QCOMPARE(run.status, 0);
    const QList<ActionInfo> after = framesOf(run.outBytes);
    QCOMPARE(after.size(), 12);
    // Beats of the 100 BPM song are 600 ms apart; 1 ms either way allows for rounding.
    for (const ActionInfo &frame : after)
        QVERIFY2(frame.duration == 600 || frame.duration == 599 || frame.duration == 601,
                 qPrintable(QString::number(frame.duration)));
}

// The rows hold full paths, so the broken sound files are made here, before the rows that name
// them.
void CliAudioTest::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("createsOutput");
    // Never created, so the path names a file that does not exist.
    const QString missing = m_dir.filePath(QStringLiteral("gone.mp3"));
    const QString noise = m_dir.filePath(QStringLiteral("noise.ogg"));
    writeFile(noise, QByteArray("this is not a sound file at all"));
    const QString cutWav = m_dir.filePath(QStringLiteral("cut.wav"));
    // The length is given because the size field holds zero bytes, at the first of which the array
    // would otherwise end. The 16 bytes stop right after the name of the format chunk, with no
    // size or contents.
    writeFile(cutWav, QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16));
    const QString out = m_dir.filePath(QStringLiteral("never.rob"));
    QTest::newRow("beats: missing") << QStringList{"beats", missing}
                                    << "Could not read the sound file " + missing + ": no such file" << false;
    // Only the text before the decoder's reason is fixed, so the reason itself may change.
    QTest::newRow("beats: no sound") << QStringList{"beats", noise} << "Could not read the sound file " + noise + ": "
                                     << false;
    QTest::newRow("beats: broken WAV") << QStringList{"beats", cutWav}
                                       << "Could not read the sound file " + cutWav + ": no format chunk" << false;
    QTest::newRow("beats: no song") << QStringList{"beats"} << "Usage: strider-cli beats SONG [--json]" << false;
    QTest::newRow("fit: missing song") << QStringList{"fit", m_group, "--to", missing, "-o", out}
                                       << "Could not read the sound file " + missing + ": no such file" << false;
    // --to and --bpm exclude each other, and the next row shows that one of them is required.
    QTest::newRow("fit: both tempos") << QStringList{"fit", m_group, "--to", m_song, "--bpm", "120", "-o", out}
                                      << "Usage: strider-cli fit" << false;
    QTest::newRow("fit: no tempo") << QStringList{"fit", m_group, "-o", out} << "Usage: strider-cli fit" << false;
    QTest::newRow("fit: bpm not a number")
        << QStringList{"fit", m_group, "--bpm", "fast", "-o", out} << "--bpm needs a number, not \"fast\"." << false;
    QTest::newRow("fit: bpm out of range")
        << QStringList{"fit", m_group, "--bpm", "0", "-o", out} << "--bpm must be from 20 to 400, not 0." << false;
    // The group has 12 rows, so the range starts inside it and ends beyond it. The message need
    // only quote the range.
    QTest::newRow("fit: rows beyond") << QStringList{"fit", m_group, "--bpm", "120", "--rows", "5-40", "-o", out}
                                      << "5-40" << false;
    QTest::newRow("fit: port refused") << QStringList{"--port", "/dev/null", "fit", m_group, "--bpm", "120"} << "--port"
                                       << false;
}

// An error must exit with 2, explain itself on standard error and leave standard output empty.
void CliAudioTest::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, createsOutput);
    const CliRun run = runInEnglish(arguments);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // The rows share this output path, so a file wrongly written by one row would also fail the
    // rows after it.
    QCOMPARE(QFile::exists(m_dir.filePath(QStringLiteral("never.rob"))), createsOutput);
}

QTEST_GUILESS_MAIN(CliAudioTest)
#include "tst_cli_audio.moc"
