// links: engine
// strider-cli's gait, smooth and speed run as a program: the documents they write, read
// back; bad parameters (exit 2, nothing written); outputs that cannot be written (exit 1,
// the old file kept); and a generated gait downloaded to the robot console simulator.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "core/motion/gait.h"
#include "core/motion/smoothing.h"
#include "tests/support/cliprocess.h"
#include "tests/support/privatemount.h"
#include "tests/support/robotsim.h"

namespace {

// True only if the whole array was accepted. The file is flushed and closed when the function
// returns, so a program started afterwards reads the full content. An older file at the path is
// emptied first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable or missing file gives an empty array, just like an empty one. Callers compare the
// result with known content, so a file that was never written fails there.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads a document back through the library's own reader. One that doesn't parse gives an empty
// list, so callers check the number of frames before they index into it.
QList<ActionInfo> framesOf(const QByteArray &document)
{
    const ActionDocument::ReadResult read = ActionDocument::read({document.constData(), std::size_t(document.size())});
    return read.ok() ? read.frames : QList<ActionInfo>();
}

qint64 totalMs(const QList<ActionInfo> &frames)
{
    qint64 total = 0;
    for (const ActionInfo &frame : frames)
        total += frame.duration;
    return total;
}

QList<qint64> durationsOf(const QList<ActionInfo> &frames)
{
    QList<qint64> durations;
    for (const ActionInfo &frame : frames)
        durations << frame.duration;
    return durations;
}

// Four frames, each servo's values far apart from one frame to the next.
QList<ActionInfo> fixtureFrames()
{
    QList<ActionInfo> frames;
    // The sum is 3001 ms. The last duration is odd and divides by neither 2, 4 nor 10, so the
    // smooth and speed tests also exercise rounding.
    const int durations[] = {300, 600, 900, 1201};
    for (int f = 0; f < 4; ++f) {
        ActionInfo frame;
        frame.duration = durations[f];
        // Servo 1 goes 1200, 1350, 1500, 1650 over the four frames, and each further servo starts
        // one place later in that cycle. A frame mixed up with another, or a servo with its
        // neighbour, therefore shows in the numbers.
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1200 + 150 * ((f + s) % 4);
        frames << frame;
    }
    return frames;
}

// The bytes a group lands in on the robot: the document with CR line ends.
QByteArray storedBytes(const QByteArray &document)
{
    // One byte replaces one byte, so the length stays the same. The copy leaves the caller's
    // document as it was.
    QByteArray bytes = document;
    bytes.replace('\n', '\r');
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first. A slot
// whose name ends in _data fills the table for the slot it is named after, which then runs once
// per row. A failed QCOMPARE or QVERIFY leaves the slot it stands in, so later lines may rely on
// earlier checks.
class CliMotionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void helpForEachCommand();
    void gaitWritesTheSameDocumentToFileAndStdout_data();
    void gaitWritesTheSameDocumentToFileAndStdout();
    void gaitWalksAroundTheBaseFilesFirstFrame();
    void badParametersExit2AndWriteNothing_data();
    void badParametersExit2AndWriteNothing();
    void unwritableOutputExits1_data();
    void unwritableOutputExits1();
    void fullOrReadOnlyDiskKeepsTheOldFile_data();
    void fullOrReadOnlyDiskKeepsTheOldFile();
    void smoothRoundTrip_data();
    void smoothRoundTrip();
    void speedRoundTrip_data();
    void speedRoundTrip();
    void speedRewritesItsOwnInput();
    void generatedGaitDownloadsToTheRobot();

private:
    // Kept out of the slots because it is a helper for the tests. A result holds the exit status
    // and what the program wrote to stdout and stderr.
    CliRun run(const QStringList &arguments, const QString &stdoutFile = QString());

    // One folder for all tests, removed with the object. It is also the working folder of the
    // runs, so a test that adds a file must pick a name that doesn't disturb another test.
    QTemporaryDir m_files;
    // Written once in initTestCase() and then only read. A test that wants to overwrite its input
    // has to work on a copy, as speedRewritesItsOwnInput() does.
    QString m_fixture; // fixtureFrames() as a .rob file
};

// If a check fails here, Qt Test runs none of the tests. That spares a long list of failures that
// all come from a missing program or missing texts.
void CliMotionTest::initTestCase()
{
    // The base has to be set before the tables are loaded from it.
    LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
    LanguageTool::loadTables();
    // The tests build their expected messages from these tables. One text that must exist shows
    // that they were really loaded.
    QVERIFY(!en("cli_help_gait").isEmpty());
    QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath() + QStringLiteral(" is not built")));
    QVERIFY(m_files.isValid());
    m_fixture = m_files.filePath(QStringLiteral("fixture.rob"));
    QVERIFY(writeFile(m_fixture, ActionDocument::write(fixtureFrames()).toUtf8()));
}

// With stdoutFile set, the program's stdout goes straight to that file or device and the result's
// outBytes stay empty. QProcess applies such a redirection only when it starts the process, hence
// the callback that gets the process to set up.
CliRun CliMotionTest::run(const QStringList &arguments, const QString &stdoutFile)
{
    // Run from elsewhere than the source folder: the program finds its texts by itself.
    return runCli(m_files.path(), arguments, cliEnvironment(), 30000, [&stdoutFile](QProcess &process) {
        if (!stdoutFile.isEmpty())
            process.setStandardOutputFile(stdoutFile);
    });
}

void CliMotionTest::helpForEachCommand()
{
    const QString general = en("cli_help");
    // The two spaces put in front below pin the synopsis to its indented place in the general
    // help, so the same words within a sentence would not do.
    for (const char *synopsis : {"gait walk|trot|bound", "smooth FILE --steps K [--curve NAME] [--rows A-B] [-o FILE]",
                                 "speed FILE --factor F [--rows A-B] [-o FILE]"})
        QVERIFY2(general.contains(QStringLiteral("  ") + QLatin1String(synopsis)), synopsis);
    // Help can be asked for after the command, before it, or after a further argument. The third
    // form uses "walk" for smooth and speed too, where it is only a file name that doesn't exist:
    // help must win before any argument is looked at.
    for (const char *command : {"gait", "smooth", "speed"}) {
        const QByteArray key = QByteArray("cli_help_") + command;
        for (const QStringList &arguments :
             {QStringList{command, "--help"}, QStringList{"--help", command}, QStringList{command, "walk", "-h"}}) {
            const CliRun result = run(arguments);
            QCOMPARE(result.status, 0);
            // The whole output is compared, so help is the text for that command and one line end,
            // nothing more.
            QCOMPARE(result.out, en(key.constData()) + QLatin1Char('\n'));
            QCOMPARE(result.err, QString());
        }
        const CliRun chinese =
            run({QStringLiteral("--lang"), QStringLiteral("cn"), QLatin1String(command), QStringLiteral("--help")});
        QCOMPARE(chinese.out, msg(QStringLiteral("cn"), key.constData()) + QLatin1Char('\n'));
        // Without this, a Chinese table that merely repeated the English text would pass the
        // comparison above.
        QVERIFY(msg(QStringLiteral("cn"), key.constData()) != en(key.constData()));
    }
}

// The positions follow from 20 degrees being 222 units, about 11.1 a degree. The hip starts half a
// stride from the middle: a stride of 36 gives 18 degrees or 200 units, so 1700, and a lift of 9
// gives 100, so 1400. The default stride shows as 167 units, which is 15 degrees each way.
void CliMotionTest::gaitWritesTheSameDocumentToFileAndStdout_data()
{
    QTest::addColumn<QStringList>("options");
    // Frames in a cycle times cycles: 12 x 3 = 36 for the walk row, and 4 x 2 = 8 for the bound
    // row, which leaves the number of cycles at its default.
    QTest::addColumn<int>("frames");
    // Cycle time times cycles, exactly. In the walk row 1000 ms doesn't divide by 12 frames, so
    // the single durations have to be rounded in a way that still adds up to 3000.
    QTest::addColumn<qint64>("total");
    // A 0-based index at three quarters of the first cycle: 6 of 8, 9 of 12 and 3 of 4.
    QTest::addColumn<int>("airFrame");                // where the front left foot is highest
    QTest::addColumn<QList<int>>("frontLeftAtStart"); // servos 7 and 8 in the first frame
    QTest::addColumn<QList<int>>("frontLeftInAir");   // ... and at airFrame

    // Trot, 8 frames: the front left leg is half way through its air time at phase 3/4,
    // frame 6: hip back at the middle, linkage 20 degrees up (1500 - 222).
    QTest::newRow("trot, the defaults") << QStringList{"trot"} << 16 << qint64(1600) << 6 << QList<int>{1667, 1500}
                                        << QList<int>{1500, 1278};
    // Walk with a duty of 0.5 over 12 frames: air time from phase 1/2, its middle at 3/4.
    QTest::newRow("walk, every option") << QStringList{"walk",   "--direction", "forward", "--stride", "36",
                                                       "--lift", "9",           "--duty",  "0.5",      "--cycle",
                                                       "1000",   "--frames",    "12",      "--cycles", "3"}
                                        << 36 << qint64(3000) << 9 << QList<int>{1700, 1500} << QList<int>{1500, 1400};
    // Backwards each swing is negated: the front left hip starts behind the middle.
    QTest::newRow("bound backward") << QStringList{"bound", "--direction", "backward", "--frames", "4"} << 8
                                    << qint64(1600) << 3 << QList<int>{1333, 1500} << QList<int>{1500, 1278};
}

// Runs the same options twice. The stdout document is checked in detail; the file then only has to
// match it byte for byte.
void CliMotionTest::gaitWritesTheSameDocumentToFileAndStdout()
{
    QFETCH(QStringList, options);
    QFETCH(int, frames);
    QFETCH(qint64, total);
    QFETCH(int, airFrame);
    QFETCH(QList<int>, frontLeftAtStart);
    QFETCH(QList<int>, frontLeftInAir);

    const CliRun toStdout = run(QStringList{"gait"} + options);
    QCOMPARE(toStdout.err, QString());
    QCOMPARE(toStdout.status, 0);
    const QList<ActionInfo> group = framesOf(toStdout.outBytes);
    // A document that could not be read has no frames and fails here, before first() and at()
    // would reach into an empty list.
    QCOMPARE(group.size(), frames);
    QCOMPARE(totalMs(group), total);
    // Front left: hip servo 7, linkage servo 8.
    QCOMPARE((QList<int>{group.first().servoPos[6], group.first().servoPos[7]}), frontLeftAtStart);
    QCOMPARE((QList<int>{group.at(airFrame).servoPos[6], group.at(airFrame).servoPos[7]}), frontLeftInAir);
    // Written by the editor's own writer.
    QCOMPARE(toStdout.outBytes, ActionDocument::write(group).toUtf8());

    const QString path = m_files.filePath(QStringLiteral("gait.rob"));
    // The path already holds other content, so the run has to replace a file and not just create
    // one.
    QVERIFY(writeFile(path, "an older file"));
    const CliRun toFile = run(QStringList{"gait"} + options + QStringList{"-o", path});
    QCOMPARE(toFile.err, QString());
    QCOMPARE(toFile.status, 0);
    // With -o the document goes to the file alone.
    QCOMPARE(toFile.outBytes, QByteArray());
    QCOMPARE(readFile(path), toStdout.outBytes);
    // Nothing is left beside it.
    QVERIFY(QDir(m_files.path()).entryList({QStringLiteral("gait.rob*")}, QDir::Files) == QStringList{"gait.rob"});
}

void CliMotionTest::gaitWalksAroundTheBaseFilesFirstFrame()
{
    ActionInfo base;
    // Eight different values, none of them 1500, so a servo taken from the wrong place or left at
    // a neutral position can't pass.
    base.servoPos = {1600, 1450, 1400, 1550, 1650, 1350, 1300, 1700};
    ActionInfo other;
    // A second frame far from the first. Only the first may serve as the base pose, so a program
    // that took the last frame or an average would give other positions.
    other.servoPos.fill(2000);
    const QString path = m_files.filePath(QStringLiteral("base.rob"));
    QVERIFY(writeFile(path, ActionDocument::write({base, other}).toUtf8()));

    const CliRun result = run({"gait", "trot", "--base", path});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<ActionInfo> group = framesOf(result.outBytes);
    QCOMPARE(group.size(), 16);
    Motion::GaitParameters expected = Motion::GaitParameters::defaultsFor(Motion::Gait::Trot);
    expected.basePose = base.servoPos;
    // This ties the program to the library, but both could share a mistake. The two positions
    // checked below are worked out by hand.
    QCOMPARE(group, Motion::generateGait(expected).frames);
    // In its first frame the front left foot is on the ground: its linkage at the base's.
    QCOMPARE(group.first().servoPos[7], 1700);
    // The hip is ahead by the same 167 units as in the trot row with the defaults (1667 - 1500),
    // now counted from the base's 1300: 1467.
    QCOMPARE(group.first().servoPos[6], 1300 + 167);
}

// Each row gives the arguments and the exact text expected on stderr, without its last line end.
// Arguments that name no output are run a second time with -o added.
void CliMotionTest::badParametersExit2AndWriteNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // Four places to fill: the option, the lowest and highest value allowed, and the value as it
    // was typed.
    const QString range = LanguageTool::getTranslateStr(QStringLiteral("en"), QStringLiteral("motion_out_of_range"));
    const QString gaitUsage = en(
        "cli_command_usage", "gait walk|trot|bound [--direction forward|backward|left|right] [--stride DEG] "
                             "[--lift DEG] [--duty F] [--cycle MS] [--frames N] [--cycles N] [--base FILE] [-o FILE]");
    const QString smoothUsage = en("cli_command_usage", "smooth FILE --steps K [--curve NAME] [--rows A-B] [-o FILE]");
    const QString speedUsage = en("cli_command_usage", "speed FILE --factor F [--rows A-B] [-o FILE]");
    // Never created, so opening it must fail with the system's own reason.
    const QString missing = m_files.filePath(QStringLiteral("missing.rob"));
    const QString notJson = m_files.filePath(QStringLiteral("not-json.rob"));
    // Cut off after the opening bracket: the file can be read, but it is not valid JSON.
    QVERIFY(writeFile(notJson, "{\"Actions\": ["));

    QTest::newRow("no gait") << QStringList{"gait"} << gaitUsage;
    QTest::newRow("two gaits") << QStringList{"gait", "walk", "trot"} << gaitUsage;
    QTest::newRow("unknown gait") << QStringList{"gait", "gallop"} << en("cli_unknown_gait", "gallop");
    QTest::newRow("unknown direction") << QStringList{"gait", "walk", "--direction", "up"}
                                       << en("cli_unknown_direction", "up");
    QTest::newRow("stride not a number") << QStringList{"gait", "walk", "--stride", "wide"}
                                         << en("cli_bad_number").arg("--stride", "wide");
    QTest::newRow("frames not whole") << QStringList{"gait", "walk", "--frames", "4.5"}
                                      << en("cli_bad_whole_number").arg("--frames", "4.5");
    // Every parameter out of range is named, one line each.
    QTest::newRow("stride and frames out of range")
        << QStringList{"gait", "walk", "--stride", "200", "--frames", "49"}
        << range.arg("--stride", "0", "180", "200") + QLatin1Char('\n') + range.arg("--frames", "4", "48", "49");
    QTest::newRow("lift below 0") << QStringList{"gait", "trot", "--lift", "-1"}
                                  << range.arg("--lift", "0", "90", "-1");
    // The bounds themselves are excluded here, unlike the other ranges, so this row needs a
    // message of its own.
    QTest::newRow("duty of 1") << QStringList{"gait", "trot", "--duty", "1"}
                               << en("motion_out_of_open_range").arg("--duty", "0", "1", "1");
    QTest::newRow("no cycles") << QStringList{"gait", "trot", "--cycles", "0"} << range.arg("--cycles", "1", "50", "0");
    // The lowest cycle time is the number of frames, as each needs at least 1 ms: 10 frames can't
    // fit into 9 ms.
    QTest::newRow("cycle shorter than its frames")
        << QStringList{"gait", "trot", "--frames", "10", "--cycle", "9"} << range.arg("--cycle", "10", "60000", "9");
    // 170 lies within the 0 to 180 allowed for the stride, but half of it is 85 degrees or 944
    // units, and 1500 + 944 = 2444 is above the servo's 2300. The message names frame 1, servo 1,
    // its leg, the value and both limits.
    QTest::newRow("a frame out of its servo's range")
        << QStringList{"gait", "walk", "--stride", "170"}
        << en("motion_frame_out_of_range").arg("1", "1", en("motion_leg_back_right"), "2444", "500", "2300");
    QTest::newRow("base file missing") << QStringList{"gait", "walk", "--base", missing}
                                       << en("file_unreadable", missing + ": No such file or directory");
    QTest::newRow("option given twice") << QStringList{"gait", "walk", "--stride", "30", "--stride", "40"}
                                        << en("cli_repeated_option", "--stride");
    // The short and long spelling count as one option, and the message uses the long one.
    QTest::newRow("output given twice") << QStringList{"gait", "walk", "-o", "a.rob", "--output", "b.rob"}
                                        << en("cli_repeated_option", "--output");
    QTest::newRow("language given twice")
        << QStringList{"--lang", "en", "gait", "walk", "--lang", "en"} << en("cli_repeated_option", "--lang");
    // A known option that gait has no use for gets a different message from an option gait doesn't
    // know, as in the next row.
    QTest::newRow("a port") << QStringList{"gait", "walk", "--port", "/dev/null"}
                            << en("cli_option_not_for_command", "--port");
    QTest::newRow("another command's option")
        << QStringList{"gait", "walk", "--steps", "3"} << en("cli_unknown_option", "--steps");
    QTest::newRow("empty output") << QStringList{"gait", "walk", "-o", ""} << gaitUsage;

    QTest::newRow("smooth without steps") << QStringList{"smooth", m_fixture} << smoothUsage;
    QTest::newRow("smooth without a file") << QStringList{"smooth", "--steps", "3"} << smoothUsage;
    QTest::newRow("eleven steps") << QStringList{"smooth", m_fixture, "--steps", "11"}
                                  << range.arg("--steps", "2", "10", "11");
    // The file is missing as well, yet the message is about the steps. Parameters must be checked
    // before the file is opened.
    QTest::newRow("steps checked before the file")
        << QStringList{"smooth", missing, "--steps", "1"} << range.arg("--steps", "2", "10", "1");
    QTest::newRow("unknown curve") << QStringList{"smooth", m_fixture, "--steps", "3", "--curve", "wobble"}
                                   << en("cli_unknown_curve", "wobble");
    QTest::newRow("row 0") << QStringList{"smooth", m_fixture, "--steps", "3", "--rows", "0-2"}
                           << en("cli_rows_zero", "0-2");
    QTest::newRow("rows backwards") << QStringList{"smooth", m_fixture, "--steps", "3", "--rows", "3-2"}
                                    << en("cli_rows_reversed", "3-2");
    // The fixture has 4 rows, so a range that starts inside the group and ends at 5 is refused
    // whole and not cut to 2-4.
    QTest::newRow("rows beyond the group")
        << QStringList{"smooth", m_fixture, "--steps", "3", "--rows", "2-5"} << en("cli_rows_beyond").arg("2-5").arg(4);
    QTest::newRow("rows not numbers") << QStringList{"smooth", m_fixture, "--steps", "3", "--rows", "two"}
                                      << en("cli_rows_malformed", "two");
    // Steps shorter than 1 ms are refused, not made fewer: the first row too short is named.
    const QString shortFrames = m_files.filePath(QStringLiteral("short.rob"));
    {
        // The durations become 300, 5, 3 and 0 ms. With 4 steps, 5 ms is still enough for row 2,
        // but row 3 has 3 ms for 4 steps and is the one named; row 4 is too short too, but comes
        // later.
        QList<ActionInfo> frames = fixtureFrames();
        frames[1].duration = 5;
        frames[2].duration = 3;
        frames[3].duration = 0;
        QVERIFY(writeFile(shortFrames, ActionDocument::write(frames).toUtf8()));
    }
    // The places are the row counted from 1, its duration, the steps asked for, and the option to
    // change.
    const QString tooShort = LanguageTool::getTranslateStr(QStringLiteral("en"), QStringLiteral("motion_frame_too_short"));
    QTest::newRow("steps under 1 ms") << QStringList{"smooth", shortFrames, "--steps", "4"}
                                      << tooShort.arg("3", "3", "4", "--steps");
    // Only row 4 is chosen, so the check must look at the chosen rows alone: row 3 is not
    // mentioned, though it comes first in the group.
    QTest::newRow("a chosen 0 ms row") << QStringList{"smooth", shortFrames, "--steps", "2", "--rows", "4"}
                                       << tooShort.arg("4", "0", "2", "--steps");
    QTest::newRow("smooth a file that is no document")
        << QStringList{"smooth", notJson, "--steps", "3"} << notJson + ": " + en("file_not_json");

    QTest::newRow("speed without factor") << QStringList{"speed", m_fixture} << speedUsage;
    QTest::newRow("factor 5") << QStringList{"speed", m_fixture, "--factor", "5"}
                              << range.arg("--factor", "0.25", "4", "5");
    QTest::newRow("factor 0.2") << QStringList{"speed", m_fixture, "--factor", "0.2"}
                                << range.arg("--factor", "0.25", "4", "0.2");
    // A number followed by other characters is refused as a whole, not read as 2.
    QTest::newRow("factor not a number") << QStringList{"speed", m_fixture, "--factor", "2x"}
                                         << en("cli_bad_number").arg("--factor", "2x");
    QTest::newRow("speed a missing file") << QStringList{"speed", missing, "--factor", "2"}
                                          << en("file_unreadable", missing + ": No such file or directory");
}

void CliMotionTest::badParametersExit2AndWriteNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // Both ways: to stdout, and to an output file that must stay as it was.
    const CliRun toStdout = run(arguments);
    // Comparing all of stderr also shows that nothing but the expected message was printed.
    QCOMPARE(toStdout.err, error + QLatin1Char('\n'));
    QCOMPARE(toStdout.status, 2);
    QCOMPARE(toStdout.outBytes, QByteArray());

    // These rows bring their own output option. A second one would be refused as repeated and hide
    // the error the row is about.
    if (arguments.contains(QStringLiteral("-o")) || arguments.contains(QStringLiteral("--output")))
        return;
    const QString path = m_files.filePath(QStringLiteral("kept.rob"));
    // Known content in place of a missing file shows both that nothing was written and that the
    // old file was not emptied on opening.
    QVERIFY(writeFile(path, "the old file"));
    const CliRun toFile = run(arguments + QStringList{"-o", path});
    QCOMPARE(toFile.status, 2);
    QCOMPARE(toFile.err, error + QLatin1Char('\n'));
    QCOMPARE(readFile(path), QByteArray("the old file"));
}

void CliMotionTest::unwritableOutputExits1_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<QString>("path");   // as the message names it
    // When it is empty, the test only asks that some reason is given.
    QTest::addColumn<QString>("reason"); // the system's; empty: any

    const QString standardOutput = en("cli_standard_output");
    // On Linux, /dev/full accepts being opened but fails each write for lack of space. The program
    // therefore has to notice a failed write, not just a failed open.
    QTest::newRow("stdout on a full disk")
        << QStringList{"gait", "trot"} << "/dev/full" << standardOutput << en("disk_full");
    QTest::newRow("speed's stdout on a full disk")
        << QStringList{"speed", m_fixture, "--factor", "2"} << "/dev/full" << standardOutput << en("disk_full");
    // No one, root included, makes a file in /proc.
    QTest::newRow("into /proc") << QStringList{"gait", "trot", "-o", "/proc/strider-gait.rob"} << QString()
                                << "/proc/strider-gait.rob" << QString();
    const QString noFolder = m_files.filePath(QStringLiteral("no-such-folder/gait.rob"));
    QTest::newRow("into a missing folder")
        << QStringList{"gait", "trot", "-o", noFolder} << QString() << noFolder << "No such file or directory";
}

void CliMotionTest::unwritableOutputExits1()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stdoutFile);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // Skips just the row at hand; the rows that write to a path still run.
    if (!stdoutFile.isEmpty() && !QFileInfo::exists(stdoutFile))
        QSKIP("this system has no /dev/full");
    const CliRun result = run(arguments, stdoutFile);
    // Status 1 separates a failed write from the bad parameters, which give 2.
    QCOMPARE(result.status, 1);
    QCOMPARE(result.outBytes, QByteArray());
    if (!reason.isEmpty()) {
        QCOMPARE(result.err, en("cli_write_fail", path + QStringLiteral(": ") + reason) + QLatin1Char('\n'));
        return;
    }
    // Some reason follows the path, on the one line.
    const QString prefix = en("cli_write_fail", path + QStringLiteral(": "));
    // The 1 stands for the line end, so at least one character of a reason has to come after the
    // path.
    QVERIFY2(result.err.startsWith(prefix) && result.err.size() > prefix.size() + 1, qPrintable(result.err));
    QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
    QVERIFY(result.err.endsWith(QLatin1Char('\n')));
}

void CliMotionTest::fullOrReadOnlyDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("makeUnwritable"); // shell, with $D the mounted folder
    QTest::addColumn<QString>("reason");
    // Without a count, dd writes until the disk is full and then fails. The "|| true" keeps the
    // script's "set -e" from ending it there.
    QTest::newRow("full disk") << "dd if=/dev/zero of=\"$D/fill\" bs=4096 2>/dev/null || true" << en("disk_full");
    // Room for part of the group only: the disk fills during the write.
    QTest::newRow("disk that fills") << "dd if=/dev/zero of=\"$D/fill\" bs=4096 count=12 2>/dev/null"
                                     << en("disk_full");
    // No fill file here, which is why the test accepts two folder listings at its end.
    QTest::newRow("read-only disk") << "mount -o remount,ro \"$D\""
                                    << "Read-only file system";
}

// Mounts a small disk in a private mount namespace, puts the old group on it, makes it unwritable
// and lets the program try to replace the group. The mount can't be seen from this process and
// goes away with the shell, so the script copies what the checks need to files beside the folder.
void CliMotionTest::fullOrReadOnlyDiskKeepsTheOldFile()
{
    QFETCH(QString, makeUnwritable);
    QFETCH(QString, reason);
    QString why;
    const QString unshare = privateMountTool(&why);
    // Some systems don't let the test make mounts. The reason then goes into the skip message.
    if (unshare.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QByteArray old = ActionDocument::write(fixtureFrames()).toUtf8();
    // "set -e" ends the script if the disk can't be prepared, which shows in the exit code. "set
    // +e" comes before the program runs because it is meant to fail, and its status must still be
    // written down. The files "$D.err", "$D.status" and so on lie next to the mounted folder, as
    // the disk itself can't take them.
    const QString script = QStringLiteral("set -e\n"
                                          "mount -t tmpfs -o size=64k tmpfs \"$D\"\n"
                                          "cat \"$OLD\" > \"$D/group.rob\"\n"
                                          "%1\n"
                                          "set +e\n"
                                          "\"$CLI\" gait walk --cycles 50 -o \"$D/group.rob\" 2>\"$D.err\"\n"
                                          "echo \"status $?\" > \"$D.status\"\n"
                                          "cp \"$D/group.rob\" \"$D.after\"\n"
                                          "ls -A \"$D\" > \"$D.list\"\n")
                               .arg(makeUnwritable);
    const QString folder = dir.filePath(QStringLiteral("disk"));
    // The mount needs an existing folder to sit on.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("old.rob")), old));
    QProcess shell;
    QProcessEnvironment environment = cliEnvironment();
    // Paths reach the script as environment variables and are quoted there, so special characters
    // in them need no escaping.
    environment.insert(QStringLiteral("D"), folder);
    environment.insert(QStringLiteral("OLD"), dir.filePath(QStringLiteral("old.rob")));
    environment.insert(QStringLiteral("CLI"), cliPath());
    shell.setProcessEnvironment(environment);
    // Private propagation keeps the mounts made by the script from showing up in the rest of the
    // system.
    shell.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                          QStringLiteral("sh"), QStringLiteral("-c"), script});
    QVERIFY(shell.waitForFinished(30000));
    // The program's own stderr goes to a file, so text here means that a step of the script
    // failed. It is checked first to show that step's message.
    QCOMPARE(QString::fromUtf8(shell.readAllStandardError()), QString());
    QCOMPARE(shell.exitCode(), 0);

    QCOMPARE(readFile(folder + QStringLiteral(".status")), QByteArray("status 1\n"));
    const QString error = QString::fromUtf8(readFile(folder + QStringLiteral(".err")));
    QCOMPARE(error, en("cli_write_fail", folder + QStringLiteral("/group.rob: ") + reason) + QLatin1Char('\n'));
    QCOMPARE(readFile(folder + QStringLiteral(".after")), old);
    // No temporary file left behind.
    const QByteArray listed = readFile(folder + QStringLiteral(".list"));
    // The group and, in the dd rows, the file that filled the disk. ls sorts by name, so "fill"
    // comes first.
    QVERIFY2(listed == "group.rob\n" || listed == "fill\ngroup.rob\n", listed.constData());
}

// The --rows option counts from 1 and the rows column from 0, so "2-3" stands beside {1, 2}.
void CliMotionTest::smoothRoundTrip_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<int>>("rows"); // 0-based
    QTest::addColumn<int>("steps");
    // The enum's value as an int, turned back into Motion::Easing in the test.
    QTest::addColumn<int>("easing");
    QTest::newRow("rows 2-3, linear") << QStringList{"--steps", "3", "--curve", "linear", "--rows", "2-3"}
                                      << QList<int>{1, 2} << 3 << int(Motion::Easing::Linear);
    // With neither --rows nor --curve, every row is taken and the curve is InOutSine.
    QTest::newRow("all rows, the default curve")
        << QStringList{"--steps", "4"} << QList<int>{0, 1, 2, 3} << 4 << int(Motion::Easing::InOutSine);
    // The curve's name in capitals must be accepted too. Ten steps out of 1201 ms don't come out
    // even, so the total depends on how the remainder is shared out.
    QTest::newRow("row 4, out-back") << QStringList{"--steps", "10", "--curve", "OUT-BACK", "--rows", "4"}
                                     << QList<int>{3} << 10 << int(Motion::Easing::OutBack);
}

void CliMotionTest::smoothRoundTrip()
{
    QFETCH(QStringList, options);
    QFETCH(QList<int>, rows);
    QFETCH(int, steps);
    QFETCH(int, easing);
    const QString path = m_files.filePath(QStringLiteral("smoothed.rob"));
    const CliRun result = run(QStringList{"smooth", m_fixture} + options + QStringList{"-o", path});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<ActionInfo> before = fixtureFrames();
    const QList<ActionInfo> after = framesOf(readFile(path));
    // Each chosen row but the first one of the group became steps; the time stays.
    int expectedCount = before.size();
    // A chosen row is replaced by its steps, so it adds steps - 1. Row 0 has no frame before it to
    // move from and stays single. Rows 2-3 in 3 steps give 4 + 2 + 2 = 8 frames; all rows in 4
    // steps give 4 + 3 x 3 = 13.
    for (const int row : rows)
        expectedCount += row == 0 ? 0 : steps - 1;
    QCOMPARE(after.size(), expectedCount);
    QCOMPARE(totalMs(after), totalMs(before));
    Motion::SmoothingParameters parameters;
    parameters.steps = steps;
    parameters.easing = Motion::Easing(easing);
    QCOMPARE(after, Motion::smoothTransitions(before, rows, parameters).frames);
    if (easing == int(Motion::Easing::Linear)) {
        // Row 2's move from row 1 in thirds: servo 1 from 1350 to 1500, 300 ms each.
        QCOMPARE(before.at(0).servoPos[0], 1200);
        QCOMPARE(before.at(1).servoPos[0], 1350);
        // The way of 150 is split into steps of 50, and the last step lands exactly on row 2's own
        // position. Index 0 is row 1, which was not chosen.
        QCOMPARE((QList<int>{after.at(1).servoPos[0], after.at(2).servoPos[0], after.at(3).servoPos[0]}),
                 (QList<int>{1250, 1300, 1350}));
        // Row 1 keeps its 300 ms, and the 600 ms of row 2 become three steps of 200.
        QCOMPARE(durationsOf(after).mid(0, 4), (QList<qint64>{300, 200, 200, 200}));
    }
}

void CliMotionTest::speedRoundTrip_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<qint64>>("durations");
    QTest::newRow("all rows twice as fast") << QStringList{"--factor", "2"} << QList<qint64>{150, 300, 450, 601};
    QTest::newRow("rows 2-3 at 0.4") << QStringList{"--factor", "0.4", "--rows", "2-3"}
                                     << QList<qint64>{300, 1500, 2250, 1201};
    QTest::newRow("row 4 at 4") << QStringList{"--rows", "4", "--factor", "4"} << QList<qint64>{300, 600, 900, 300};
}

void CliMotionTest::speedRoundTrip()
{
    QFETCH(QStringList, options);
    QFETCH(QList<qint64>, durations);
    const CliRun result = run(QStringList{"speed", m_fixture} + options);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<ActionInfo> after = framesOf(result.outBytes);
    QCOMPARE(durationsOf(after), durations);
    const QList<ActionInfo> before = fixtureFrames();
    QCOMPARE(after.size(), before.size());
    // Only the time may change; each frame's positions must come through as they were.
    for (int row = 0; row < before.size(); ++row)
        QCOMPARE(after.at(row).servoPos, before.at(row).servoPos);
}

// Input and output are the same path, so the program must have read the whole group before it
// replaces the file. A factor of 0.5 doubles each duration, 1201 to 2402.
void CliMotionTest::speedRewritesItsOwnInput()
{
    const QString path = m_files.filePath(QStringLiteral("in-place.rob"));
    QVERIFY(writeFile(path, readFile(m_fixture)));
    const CliRun result = run({"speed", path, "--factor", "0.5", "-o", path});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(durationsOf(framesOf(readFile(path))), (QList<qint64>{600, 1200, 1800, 2402}));
}

// Takes a generated file the whole way: gait writes it, download sends it through the simulator's
// port, and the simulator's stored file is compared with it.
void CliMotionTest::generatedGaitDownloadsToTheRobot()
{
    RobotSim sim;
    QVERIFY(sim.start({}));
    const QString path = m_files.filePath(QStringLiteral("trot.rob"));
    const CliRun gait = run({"gait", "trot", "-o", path});
    QCOMPARE(gait.status, 0);
    const QByteArray document = readFile(path);
    // Makes sure a real group is sent; an empty file could otherwise match an empty one at the
    // end.
    QCOMPARE(framesOf(document).size(), 16);

    const CliRun download = run({"--port", sim.portPath(), "download", path, "--slot", "5"});
    QCOMPARE(download.err, QString());
    QCOMPARE(download.status, 0);
    QCOMPARE(download.out, en("cli_download_done", "5") + QLatin1Char('\n'));
    // Slot 5 is stored as 5.rob. The comparison is byte for byte, with the line ends changed as
    // storedBytes() does it.
    QCOMPARE(sim.robotFile(QStringLiteral("5.rob")), storedBytes(document));
}

QTEST_MAIN(CliMotionTest)
#include "tst_cli_motion.moc"
