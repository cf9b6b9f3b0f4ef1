// links: engine cli
// strider-cli on several simulated robots at once: each robot's lines behind its port, the
// summary, the JSON array and the exit status, with one robot failing alone.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "cli/cli_fleet.h"
#include "core/console/fileupload.h"
#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/cliprocess.h"
#include "tests/support/robotsim.h"

namespace {

// What the program wrote, a line an entry.
struct FleetRun
{
    // Differs from 0, 1 and 2, the statuses the tests expect.
    int status = -1;
    QStringList out;
    QStringList err;
};

// The directory does not exist, so opening the port fails. The process id stays the same during
// the run, so repeated calls give the same path.
QString missingDevice()
{
    return QStringLiteral("/nonexistent/ttyNOWHERE%1").arg(QCoreApplication::applicationPid());
}

} // namespace

// init gives each test row two fresh simulators and a new folder, and cleanup removes them, so an
// erased slot or an injected fault does not reach the next row. Tests pass the ports in the order
// of m_sims, which lets jsonArray and rollCall find a robot's entry by its index.
class CliFleetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void linesBehindEachPort_data();
    void linesBehindEachPort();
    void jsonArray_data();
    void jsonArray();
    void oneRobotFailsAlone_data();
    void oneRobotFailsAlone();
    void backupIntoAFolderPerRobot();
    void rollCall();
    void onePortAsBefore();
    void usageErrors_data();
    void usageErrors();

private:
    FleetRun run(QStringList arguments);
    QStringList portOptions() const;

    // Held by pointer, so the simulators themselves are not moved when the vector grows.
    std::vector<std::unique_ptr<RobotSim>> m_sims;
    std::unique_ptr<QTemporaryDir> m_files;
    QString m_group;
    // The group in the form a robot stores it, against which files on the simulators are compared.
    QByteArray m_groupBytes;
};

void CliFleetTest::initTestCase()
{
    // The expected lines are looked up with en(), which needs the tables in this process too.
    LanguageTool::loadTables();
    QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath() + QStringLiteral(" is not built")));
}

// Qt Test calls this before each data row, but after the _data function has built the rows. Paths
// made here are therefore not yet known there, which is why rows write GROUP instead.
void CliFleetTest::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    for (int i = 0; i < 2; ++i) {
        auto sim = std::make_unique<RobotSim>();
        QVERIFY(sim->start({QStringLiteral("--qzbot-ready"), QStringLiteral("--speed"), QStringLiteral("0.02")}));
        m_sims.push_back(std::move(sim));
    }
    QList<ActionInfo> frames(3);
    // Positions 1200, 1300 and 1400 tell the three frames apart.
    for (int i = 0; i < frames.size(); ++i)
        frames[i].servoPos[1] = 1200 + 100 * i;
    const QString document = ActionDocument::write(frames);
    // Uses the program's own conversion for uploads, so a downloaded file can be compared byte for
    // byte.
    m_groupBytes = FileUpload::storedBytes(document);
    m_group = m_files->filePath(QStringLiteral("group.rob"));
    QFile file(m_group);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document.toUtf8());
    // Closed before any run, so that the program finds the whole document on disk.
    file.close();
    // Every robot holds the group in slot 3 to begin with.
    for (const std::unique_ptr<RobotSim> &sim : m_sims) {
        // Written straight into the simulator's folder, so nothing has to be sent over the console
        // for it.
        QFile stored(sim->fsDir() + QStringLiteral("/3.rob"));
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write(m_groupBytes);
    }
}

// Emptying the list matters as much as stopping the robots: init appends, and a second row would
// otherwise run with four.
void CliFleetTest::cleanup()
{
    m_sims.clear();
    m_files.reset();
}

// One --port option for each simulator, in the order of m_sims.
QStringList CliFleetTest::portOptions() const
{
    QStringList options;
    for (const std::unique_ptr<RobotSim> &sim : m_sims)
        options << QStringLiteral("--port") << sim->portPath();
    return options;
}

// Runs the program in English and splits its output into lines. The arguments are taken by value,
// so putting in the path for GROUP leaves the caller's list as it was.
FleetRun CliFleetTest::run(QStringList arguments)
{
    arguments.replaceInStrings(QStringLiteral("GROUP"), m_group);
    const CliRun run = runCli(m_files->path(), QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + arguments,
                              cliEnvironment(), 60000);
    // Empty lines are dropped, so the last entry of out is the last line with text, where the
    // summary is expected.
    return {run.status, run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

void CliFleetTest::linesBehindEachPort_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");     // each robot's result line, behind its port
    QTest::addColumn<QString>("fileLeft"); // "" when slot 3's file must be gone afterwards
    // Slot 4 is empty at first, so finding the group there proves the download. Slot 3 would have
    // held it anyway.
    QTest::newRow("download") << QStringList{QStringLiteral("download"), QStringLiteral("GROUP"),
                                             QStringLiteral("--slot"), QStringLiteral("4")}
                              << en("cli_download_done", QStringLiteral("4")) << QStringLiteral("4.rob");
    QTest::newRow("run") << QStringList{QStringLiteral("run"), QStringLiteral("3")} << en("cli_fleet_started")
                         << QStringLiteral("3.rob");
    QTest::newRow("run and follow") << QStringList{QStringLiteral("run"), QStringLiteral("3"),
                                                   QStringLiteral("--follow")}
                                    << en("cli_fleet_finished") << QStringLiteral("3.rob");
    // Playing leaves the group on the robot in this file and not in a numbered slot.
    QTest::newRow("play") << QStringList{QStringLiteral("play"), QStringLiteral("GROUP")} << en("cli_fleet_finished")
                          << QStringLiteral("runonline.rob");
    // The empty name sends the test to its other branch, which checks that 3.rob is gone.
    QTest::newRow("erase") << QStringList{QStringLiteral("erase"), QStringLiteral("3")}
                           << en("cli_erase_done", QStringLiteral("3")) << QString();
}

// Runs one command on both robots and checks the line for each port, the file left on each robot
// and the summary.
void CliFleetTest::linesBehindEachPort()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QFETCH(QString, fileLeft);
    const FleetRun result = run(portOptions() + arguments);
    QVERIFY2(result.status == 0, qPrintable(result.err.join(QLatin1Char('\n'))));
    for (const std::unique_ptr<RobotSim> &sim : m_sims) {
        // Looks for a whole line, so extra text before the port or after the result fails.
        QVERIFY2(result.out.contains(sim->portPath() + QStringLiteral(": ") + line),
                 qPrintable(result.out.join(QLatin1Char('\n'))));
        if (fileLeft.isEmpty())
            QVERIFY(!QFile::exists(sim->fsDir() + QStringLiteral("/3.rob")));
        else
            QCOMPARE(sim->robotFile(fileLeft), m_groupBytes);
    }
    // The summary begins with the number of robots that succeeded, and the text after it takes the
    // total. Here both are 2; in oneRobotFailsAlone they are 1 and 2.
    QCOMPARE(result.out.last(), QStringLiteral("2") + en("cli_fleet_done", QStringLiteral("2")));
}

void CliFleetTest::jsonArray_data()
{
    // field is a key that a successful robot's object must have for that command.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("field");
    QTest::newRow("pose") << QStringList{QStringLiteral("pose")} << QStringLiteral("positions");
    QTest::newRow("offsets") << QStringList{QStringLiteral("offsets")} << QStringLiteral("deviations");
    QTest::newRow("slots") << QStringList{QStringLiteral("slots")} << QStringLiteral("slots");
    QTest::newRow("run") << QStringList{QStringLiteral("run"), QStringLiteral("3")} << QStringLiteral("verdict");
}

// Two working robots and a missing port third, so the array must show success and failure side by
// side in the order of the options.
void CliFleetTest::jsonArray()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, field);
    const QString missing = missingDevice();
    const FleetRun result =
        run(portOptions() + QStringList{QStringLiteral("--port"), missing, QStringLiteral("--json")} + arguments);
    // One failed robot is enough for status 1, though the other two entries are ok.
    QCOMPARE(result.status, 1);
    // The array must be the only line, with no summary after it to spoil the JSON.
    QCOMPARE(result.out.size(), 1);
    const QJsonArray array = QJsonDocument::fromJson(result.out.first().toUtf8()).array();
    QCOMPARE(array.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject object = array.at(i).toObject();
        QCOMPARE(object.value(QStringLiteral("port")).toString(), m_sims.at(size_t(i))->portPath());
        // Compared as a JSON value, so a missing key or the text "true" does not count as success.
        QCOMPARE(object.value(QStringLiteral("ok")), QJsonValue(true));
        QVERIFY2(object.contains(field), qPrintable(result.out.first()));
    }
    const QJsonObject failing = array.at(2).toObject();
    QCOMPARE(failing.value(QStringLiteral("port")).toString(), missing);
    QCOMPARE(failing.value(QStringLiteral("ok")), QJsonValue(false));
    // A failure may be explained under either key, but one of them must have text.
    QVERIFY(!failing.value(QStringLiteral("error")).toString().isEmpty() ||
            !failing.value(QStringLiteral("reason")).toString().isEmpty());
}

void CliFleetTest::oneRobotFailsAlone_data()
{
    // "traceback" selects the fault in the simulator; any other text makes the test use a port
    // that does not exist.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("okLine");
    const QStringList download{QStringLiteral("download"), QStringLiteral("GROUP"), QStringLiteral("--slot"),
                               QStringLiteral("5")};
    QTest::newRow("traceback on write") << QStringLiteral("traceback") << download
                                        << en("cli_download_done", QStringLiteral("5"));
    QTest::newRow("port that does not open")
        << QStringLiteral("no port") << download << en("cli_download_done", QStringLiteral("5"));
    QTest::newRow("port that does not open, run")
        << QStringLiteral("no port") << QStringList{QStringLiteral("run"), QStringLiteral("3")}
        << en("cli_fleet_started");
}

// Whichever fault is chosen, the other robot must finish its work and report it as usual.
void CliFleetTest::oneRobotFailsAlone()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(QString, okLine);
    QStringList ports = portOptions();
    QString failing = m_sims.at(1)->portPath();
    QString fine = m_sims.at(0)->portPath();
    if (fault == QLatin1String("traceback")) {
        // Makes the second simulator fail on writing, so its port opens but the download does not
        // succeed.
        QVERIFY(m_sims.at(1)->command(QStringLiteral("traceback-on-write 1")));
    } else {
        failing = missingDevice();
        // The missing port comes first, so the test also shows that a failure there does not keep
        // the next robot from running. The second simulator is left out, which keeps the total at
        // 2.
        ports = QStringList{QStringLiteral("--port"), failing, QStringLiteral("--port"), fine};
    }
    const FleetRun result = run(ports + arguments);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains(fine + QStringLiteral(": ") + okLine), qPrintable(result.out.join(QLatin1Char('\n'))));
    bool named = false;
    // The failing port's line must say something after the colon and space, the two characters
    // added to the length.
    for (const QString &line : result.err)
        named = named || (line.startsWith(failing + QStringLiteral(": ")) && line.size() > failing.size() + 2);
    QVERIFY2(named, qPrintable(result.err.join(QLatin1Char('\n'))));
    // Besides the line with the cause, a separate line must state that this robot failed.
    QVERIFY(result.err.contains(en("cli_fleet_failed", failing)));
    QCOMPARE(result.out.last(), QStringLiteral("1") + en("cli_fleet_done", QStringLiteral("2")));
}

// A backup of several robots makes a folder for each, and slot 3 must be in both.
void CliFleetTest::backupIntoAFolderPerRobot()
{
    const QString dir = m_files->filePath(QStringLiteral("backup"));
    const FleetRun result = run(portOptions() + QStringList{QStringLiteral("backup"), dir});
    QVERIFY2(result.status == 0, qPrintable(result.err.join(QLatin1Char('\n'))));
    QStringList devices;
    for (const std::unique_ptr<RobotSim> &sim : m_sims)
        devices << sim->portPath();
    QStringList folders;
    for (const QString &device : devices) {
        // The name depends on the other devices too, so the full list is passed, as it must be to
        // tell apart ports whose last part is the same.
        const QString folder = CliFleet::folderNameOf(device, devices);
        // A slash would turn one folder into nested ones.
        QVERIFY(!folder.contains(QLatin1Char('/')));
        folders << folder;
        QFile file(QDir(dir).filePath(folder + QStringLiteral("/3.rob")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    }
    // The simulators' devices share one name: their folders must not.
    QVERIFY(folders.at(0) != folders.at(1));
}

// One robot answers and one is silent, which is reported as a failure on standard error and with
// status 1.
void CliFleetTest::rollCall()
{
    QVERIFY(m_sims.at(1)->command(QStringLiteral("silent on")));
    const FleetRun result = run(portOptions() + QStringList{QStringLiteral("robots")});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains(m_sims.at(0)->portPath() + QStringLiteral(": ") +
                                 en("cli_robot_answers", QStringLiteral("1"))),
             qPrintable(result.out.join(QLatin1Char('\n'))));
    // The silent robot is named among the errors, while the answering one is on standard output.
    QVERIFY2(result.err.contains(m_sims.at(1)->portPath() + QStringLiteral(": ") + en("cli_robot_silent")),
             qPrintable(result.err.join(QLatin1Char('\n'))));
    // The simulator's banner; the silent console prints none.
    const QString banner = QStringLiteral("MicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version");
    QVERIFY2(result.out.contains(m_sims.at(0)->portPath() + QStringLiteral(": ") + en("cli_robot_banner", banner)),
             qPrintable(result.out.join(QLatin1Char('\n'))));

    // The second simulator is still silent, so the JSON form is checked against the same
    // situation.
    const FleetRun json = run(portOptions() + QStringList{QStringLiteral("--json"), QStringLiteral("robots")});
    QCOMPARE(json.status, 1);
    const QJsonArray robots = QJsonDocument::fromJson(json.out.join(QLatin1Char('\n')).toUtf8()).array();
    QCOMPARE(robots.size(), 2);
    QCOMPARE(robots.at(0)[QStringLiteral("banner")].toString(), banner);
    // The key must be present with a null value; a missing key would be undefined, for which
    // isNull is false.
    QVERIFY(robots.at(1)[QStringLiteral("banner")].isNull());
}

// With a single --port the output stays plain, so scripts that read one robot need not strip a
// port or a summary.
void CliFleetTest::onePortAsBefore()
{
    const FleetRun result = run({QStringLiteral("--port"), m_sims.at(0)->portPath(), QStringLiteral("pose")});
    QCOMPARE(result.status, 0);
    // One line of eight numbers, no port before it and no summary after it.
    QCOMPARE(result.out.size(), 1);
    QCOMPARE(result.out.first().split(QLatin1Char(' ')).size(), 8);
}

// The arguments follow two --port options. The second row would have both robots write to the same
// file.
void CliFleetTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("ports other than all")
        << QStringList{QStringLiteral("--ports"), QStringLiteral("some"), QStringLiteral("pose")};
    QTest::newRow("fetch of several into one file")
        << QStringList{QStringLiteral("fetch"), QStringLiteral("3"), QStringLiteral("-o"), QStringLiteral("one.rob")};
}

void CliFleetTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    // Starting the simulators may have left entries, so the transcripts are emptied to show only
    // what this run sends.
    for (const std::unique_ptr<RobotSim> &sim : m_sims)
        sim->clearTranscript();
    const FleetRun result = run(portOptions() + arguments);
    // A wrong command line gives 2, unlike the 1 for a robot that failed.
    QCOMPARE(result.status, 2);
    // Nothing was sent to any robot.
    for (const std::unique_ptr<RobotSim> &sim : m_sims)
        QVERIFY(sim->transcript().isEmpty());
}

QTEST_GUILESS_MAIN(CliFleetTest)
#include "tst_cli_fleet.moc"
