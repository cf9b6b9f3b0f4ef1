// labels: threaded
// links: engine
// strider-cli run as a program against the robot console simulator: what each command
// sends, prints and exits with.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "engine/seriallink.h"
#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/console/statements.h"
#include "tests/support/cliprocess.h"
#include "tests/support/robotsim.h"

namespace {

// Besides answering pose, this is the first statement of the commands that need the control
// object: its reply tells whether qzbot exists. If it does not, importStrider and createQzbot
// follow and the read is repeated.
const QString readPositions = QStringLiteral("qzbot.read_all_servo()");
const QString readOffsets = QStringLiteral("qzbot.read_all_offset()");
const QString importStrider = QStringLiteral("from QZ_Strider import Strider");
const QString createQzbot = QStringLiteral("qzbot = Strider(duration = 500)");
const QString stopStatement = QStringLiteral("qzbot.stop_action()");
// Compared as exact text: the online run is expected with double quotes, the runs of stored slots
// with single ones.
const QString runOnline = QStringLiteral("qzbot.action_run(\"runonline\")");
// Ctrl-C as one character. The erase commands send it first, and the transcript lists it as an
// entry of its own.
const QString interruptLine = QString(QChar(0x03));
// Typed by the test after the program has ended; what stands before it was sent by the program.
const QString sentinel = QStringLiteral("pass");

// Makes one frame for each duration, with positions that climb by 10 from servo to servo and on
// into the next frame: {300, 40} gives 1100 to 1170 and then 1180 to 1250. The hand-written file
// in downloadStoresTheDocument_data() spells out these very numbers, so a change here must be made
// there too.
QList<ActionInfo> framesOf(const QList<int> &durations)
{
    QList<ActionInfo> frames;
    // Counts across the frames, so that neighbouring frames differ. After 80 positions the
    // remainder brings the value back to 1100; the highest one is 1890.
    int step = 0;
    for (const int duration : durations) {
        ActionInfo frame;
        frame.duration = duration;
        // Values inside every servo's range (the narrowest is 1100 to 1900).
        for (int &position : frame.servoPos)
            position = 1100 + (10 * step++) % 800;
        frames << frame;
    }
    return frames;
}

// The bytes a group lands in on the robot: the document with CR line ends.
QByteArray storedBytes(const QString &document)
{
    QByteArray bytes = document.toUtf8();
    // One byte replaces one byte, so the stored file is exactly as long as the document.
    bytes.replace('\n', '\r');
    return bytes;
}

// The upload of the window's tasks: the pieces go into a temporary file, whose size is
// checked before it replaces the target.
QStringList uploadStatements(const QString &fileName, const QString &document)
{
    const QString part = FileUpload::partName(fileName);
    // The order is what the transcript is compared with: import, open, the pieces, close, size,
    // replace. refusedUploadExits1() takes the first four entries as they stand, so a statement
    // added in front would shift its expectation.
    QStringList statements{QStringLiteral("import os"), FileUpload::openStatement(part)};
    for (const QString &chunk : FileUpload::chunks(document))
        statements << FileUpload::writeStatement(chunk);
    statements << FileUpload::closeStatement() << RobotFiles::sizeStatement(part)
               << RobotFiles::replaceStatement(part, fileName);
    return statements;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Truncates, so that a file written again under the same name keeps nothing of its former
    // content. A short write counts as a failure.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A device that does not exist, under a name of its own: Qt locks a port by its name.
QString missingDevice()
{
    // The process id keeps two test runs at the same time from meeting in one lock.
    return QStringLiteral("/nonexistent/ttyNOWHERE%1").arg(QCoreApplication::applicationPid());
}

// A pseudo-terminal for the program's stdin or stderr; the test holds the master side.
class Terminal
{
public:
    // Each step needs the one before it: open the master, grant and unlock, ask for the slave's
    // name, open the slave. Where one fails, m_slaveFd stays -1 and isValid() reports it.
    Terminal()
    {
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test itself.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(ptsname(m_master));
        if (m_master >= 0)
            fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // Held open, so that the terminal outlives the program and its output stays readable.
        if (!m_slave.isEmpty())
            m_slaveFd = ::open(m_slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    }
    ~Terminal()
    {
        if (m_slaveFd >= 0)
            ::close(m_slaveFd);
        if (m_master >= 0)
            ::close(m_master);
    }
    // The slave is opened last, so its descriptor alone vouches for all the earlier steps.
    bool isValid() const { return m_slaveFd >= 0; }
    QString slave() const { return m_slave; }
    // What is written to the master reaches the program as keyboard input. The terminal hands
    // input over by lines, so an answer needs its "\n". True only when every byte was taken.
    bool type(const QByteArray &bytes)
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Collects what the terminal holds at this moment and does not wait for more; call it after
    // the program has ended to get all of its output.
    QByteArray readAll()
    {
        QByteArray bytes;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, int(n));
        return bytes;
    }

private:
    // -1 marks a descriptor that was not opened, which the destructor leaves alone.
    int m_master = -1;
    int m_slaveFd = -1;
    QString m_slave;
};

} // namespace

// Each test runs the real program and compares its exit status, both of its output streams and,
// through sent(), the exact statements that reached the simulator. The statuses expected here are
// 0 for success, 1 for a failure at the robot or while writing the output, 2 for a wrong call, 3
// for a port that does not open, and 128 plus the number after a signal. Texts are compared with
// the language tables through en() and msg(), so a reworded message needs no change in the tests.
class CliTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void verboseTracesTheLink();

    void wrongCallsSendNothing_data();
    void wrongCallsSendNothing();
    void messagesSpeakTheChosenLanguage_data();
    void messagesSpeakTheChosenLanguage();
    void helpAndVersion();
    void portsListsTheSystemPorts();
    void portComesFromOptionEnvironmentOrTheOnlyUsbPort_data();
    void portComesFromOptionEnvironmentOrTheOnlyUsbPort();
    void unopenablePortExits3_data();
    void unopenablePortExits3();
    void refusedNetworkRobotExits3();
    void readsPrintWhatTheRobotReports_data();
    void readsPrintWhatTheRobotReports();
    void noUsableReplyExits1_data();
    void noUsableReplyExits1();
    void downloadStoresTheDocument_data();
    void downloadStoresTheDocument();
    void downloadInEveryMode_data();
    void downloadInEveryMode();
    void refusedUploadExits1_data();
    void refusedUploadExits1();
    void unchangedGroupIsAlreadyStored();
    void progressBarOnlyOnATerminal();
    void runStartsStoredGroup();
    void runOfAnEmptySlotStartsNothing();
    void runFollowPrintsEveryFrameUntilEnd_data();
    void runFollowPrintsEveryFrameUntilEnd();
    void runFollowReportsTheRobotsError_data();
    void runFollowReportsTheRobotsError();
    void runFollowOfAnEmptySlotEnds();
    void relativePortPathWorks();
    void stopSendsTheStop();
    void playRunsOnlineUntilEnd();
    void signalStopsTheRobot_data();
    void signalStopsTheRobot();
    void lostPortEndsTheRun_data();
    void lostPortEndsTheRun();
    void eraseOneRemovesTheSlot();
    void eraseAll_data();
    void eraseAll();

private:
    // setUp is handed the process so that a test can redirect its streams, as the progress bar and
    // the /dev/full checks do.
    CliRun run(const QStringList &arguments, const QProcessEnvironment &environment = cliEnvironment(),
               const std::function<void(QProcess &)> &setUp = {});
    void startCli(QProcess &process, const QStringList &arguments);
    // The default is a console that already has the control object. Pass an empty list for one
    // without it, where the program has to create it or must do without.
    bool startSim(const QStringList &options = {QStringLiteral("--qzbot-ready")});
    QStringList sent(RobotSim &sim);
    bool waitUntilIdle(RobotSim &sim);
    RobotSim *prepareSim(bool fresh, const QStringList &commands);
    QStringList sent() { return sent(*m_sim); }
    QString groupFile(const QString &name, const QList<int> &durations);
    void storeGroup(const QString &slot, const QList<int> &durations);
    bool waitForOutput(QProcess &process, const QString &text, int timeoutMs = 15000);

    // One folder for the whole run, and also the program's working directory. Names are shared
    // between the tests, so a test needs a name of its own or must write its file again.
    QTemporaryDir m_files;
    RobotSim m_shared; // for calls that change nothing on the robot
    // Made anew by init() for each test and each data row, and started by the test itself with the
    // options it needs.
    std::unique_ptr<RobotSim> m_sim;
    QString m_out; // stdout of the last process read by waitForOutput
};

void CliTest::initTestCase()
{
    // The expected texts come from the tables in the source folder.
    LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
    LanguageTool::loadTables();
    // If the tables did not load, the comparisons of messages would set empty texts against each
    // other; better to stop here.
    QVERIFY(!en("cli_no_reply", QStringLiteral("x")).isEmpty());
    QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath() + QStringLiteral(" is not built")));
    QVERIFY(m_files.isValid());
    QVERIFY(m_shared.start({QStringLiteral("--qzbot-ready")}));
}

void CliTest::init()
{
    // Not started yet. The _data functions run before init(), so they cannot use this simulator
    // and prepare files in m_files instead.
    m_sim = std::make_unique<RobotSim>();
    m_out.clear();
}

void CliTest::cleanup()
{
    m_sim.reset();
    // Runs after every data row. The rows leave silence and odd servo or offset values on the
    // shared simulator, and these commands take them back, so that no row depends on the one
    // before it.
    for (const char *command : {"silent off", "set-servos", "set-offsets"})
        QVERIFY(m_shared.command(QString::fromLatin1(command)));
}

bool CliTest::startSim(const QStringList &options)
{
    return m_sim->start(options);
}

// Returns as soon as the program is launched, for tests that act while it runs; they end it with
// finishCli(). Tests that only want the result use run().
void CliTest::startCli(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(cliEnvironment());
    // Run from elsewhere than the source folder: the program finds its texts by itself.
    process.setWorkingDirectory(m_files.path());
    process.start(cliPath(), arguments);
}

CliRun CliTest::run(const QStringList &arguments, const QProcessEnvironment &environment,
                    const std::function<void(QProcess &)> &setUp)
{
    return runCli(m_files.path(), arguments, environment, 30000, setUp);
}

// What the program sent, exactly: a statement typed after it ends the transcript.
QStringList CliTest::sent(RobotSim &sim)
{
    {
        // The test opens the port itself here, so the program must have ended. Failures come back
        // as a marker in the list, so that the caller's comparison prints the cause.
        SerialLink port;
        const SerialLink::OpenResult opened = port.open(sim.portPath());
        if (!opened.ok)
            return {QStringLiteral("<the port did not open: %1>").arg(opened.error)};
        // Answered before the link closes: a console on a TCP port drops what a client
        // that has left still had on its way.
        port.exchange(sentinel, 5000);
        port.close();
    }
    // The transcript may trail behind the port, so it is polled until the sentinel shows up in it.
    QDeadlineTimer deadline(5000);
    QStringList lines;
    while (!(lines = sim.transcript()).contains(sentinel)) {
        if (deadline.hasExpired())
            return {QStringLiteral("<no sentinel>")};
        QTest::qWait(5);
    }
    // Cut at the first sentinel. The sentinel stays in the transcript, so a second call without
    // clearing in between returns the same list again.
    lines = lines.mid(0, lines.indexOf(sentinel));
    return lines;
}

// Types a statement and reads until the console's prompt after it: the console has
// printed everything and prints nothing more until it is sent something.
bool CliTest::waitUntilIdle(RobotSim &sim)
{
    SerialLink port;
    if (!port.open(sim.portPath()).ok)
        return false;
    // The exchange yields a reply once the prompt is back; no reply, or one that is not complete,
    // counts as not idle.
    const std::optional<ConsoleReply> reply = port.exchange(sentinel, 5000);
    port.close();
    // Takes the sentinel out again; left in place, it would make sent() cut the list before the
    // program's first statement.
    sim.clearTranscript();
    return reply && reply->complete();
}

// A console just started without the control object, or the shared one, ready, after
// the control commands.
RobotSim *CliTest::prepareSim(bool fresh, const QStringList &commands)
{
    // The fresh simulator is this test's own and gets none of the commands. In both cases the
    // caller receives a borrowed pointer, or nullptr when the preparation failed.
    if (fresh)
        return startSim({}) ? m_sim.get() : nullptr;
    for (const QString &command : commands) {
        // The console's next output must be the answer to the program, not a late prompt.
        if (command == QLatin1String("non-utf8") && !waitUntilIdle(m_shared))
            return nullptr;
        // The commands steer the simulator from outside and do not pass through the robot's port.
        if (!m_shared.command(command))
            return nullptr;
    }
    // From here on the transcript belongs to the program under test.
    m_shared.clearTranscript();
    return &m_shared;
}

// Writes a group as the editor saves it, one frame for each duration, and returns the path. It
// uses just m_files and no simulator, which lets the _data functions call it.
QString CliTest::groupFile(const QString &name, const QList<int> &durations)
{
    const QString path = m_files.filePath(name);
    writeFile(path, ActionDocument::write(framesOf(durations)).toUtf8());
    return path;
}

// Puts the group straight into the folder behind the simulator's file system, so no upload shows
// in the transcript. The simulator must have been started. The bytes have CR line ends, as after a
// real download.
void CliTest::storeGroup(const QString &slot, const QList<int> &durations)
{
    QVERIFY(writeFile(QDir(m_sim->fsDir()).filePath(slot + QStringLiteral(".rob")),
                      storedBytes(ActionDocument::write(framesOf(durations)))));
}

// Adds new output to m_out and searches all of it, so a text that has already passed is found at
// once. What lands in m_out is missing from the result of finishCli(); the caller joins the two.
// False when the time is up or the program has ended first.
bool CliTest::waitForOutput(QProcess &process, const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_out.contains(text)) {
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return false;
        if (process.waitForReadyRead(50))
            m_out += QString::fromUtf8(process.readAllStandardOutput());
    }
    return true;
}

// ---- calls that never reach the robot ----

void CliTest::wrongCallsSendNothing_data()
{
    // Each row is a call that must fail before the port is used, with the one line expected on the
    // error output.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // A valid group, so that a row using it can fail only for the reason the row names.
    const QString good = groupFile(QStringLiteral("good.rob"), {100});
    const QString broken = m_files.filePath(QStringLiteral("broken.rob"));
    writeFile(broken, "{\"Actions\": [ {\"Duration\": 100, ");
    const QString noActions = m_files.filePath(QStringLiteral("noactions.rob"));
    writeFile(noActions, "{\"Frames\": []}");
    const QString badFrame = m_files.filePath(QStringLiteral("badframe.rob"));
    // The first frame is well formed and the second has three servos instead of eight; the error
    // must therefore name frame 2.
    writeFile(badFrame, "{\"Actions\": [{\"Duration\": 1, \"Servos\": [1,2,3,4,5,6,7,8]}, {\"Duration\": 1, "
                        "\"Servos\": [1,2,3]}]}");
    const QString empty = m_files.filePath(QStringLiteral("empty.rob"));
    writeFile(empty, "{\"Actions\": []}");
    // Beyond the limit of action documents, and above the old one of 16 MiB but below the
    // limit (sparse files: nothing is written).
    const QString huge = m_files.filePath(QStringLiteral("huge.rob"));
    const QString large = m_files.filePath(QStringLiteral("large.rob"));
    for (const auto &[path, size] :
         {std::pair{huge, qint64(129) * 1024 * 1024}, std::pair{large, qint64(17) * 1024 * 1024}}) {
        // Growing a file by resize() fills it with zero bytes. The smaller one must pass the size
        // limit and then fail as JSON, which shows that it was really read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    // Values the robot cannot do: servo 3 ranges 500..2300, servo 2 900..1900.
    const QString servoLow = m_files.filePath(QStringLiteral("servolow.rob"));
    // Frame 1 is in range, so the error must name frame 2, servo 3 and the value -1500.
    writeFile(servoLow, "{\"Actions\": [{\"Duration\": 100, \"Servos\": [1500,1500,1500,1500,1500,1500,1500,1500]}, "
                        "{\"Duration\": 100, \"Servos\": [1500,1500,-1500,1500,1500,1500,1500,1500]}]}");
    const QString servoHigh = m_files.filePath(QStringLiteral("servohigh.rob"));
    // 1901 is one above the top of servo 2 and would still suit servo 3, so a single range for all
    // servos would not catch it.
    writeFile(servoHigh, "{\"Actions\": [{\"Duration\": 100, \"Servos\": [1500,1901,1500,1500,1500,1500,1500,1500]}]}");
    const QString shortFrame = m_files.filePath(QStringLiteral("short.rob"));
    // The error names frame 3, so the duration of 1 in the two frames before it is accepted.
    // Together with the file of duration 0 below, this puts the limit between 0 and 1.
    writeFile(shortFrame, "{\"Actions\": [{\"Duration\": 1, \"Servos\": [1500,1500,1500,1500,1500,1500,1500,1500]}, "
                          "{\"Duration\": 1, \"Servos\": [1500,1500,1500,1500,1500,1500,1500,1500]}, "
                          "{\"Duration\": -5, \"Servos\": [1500,1500,1500,1500,1500,1500,1500,1500]}]}");
    const QString zeroFrame = m_files.filePath(QStringLiteral("zero.rob"));
    writeFile(zeroFrame, "{\"Actions\": [{\"Duration\": 0, \"Servos\": [1500,1500,1500,1500,1500,1500,1500,1500]}]}");
    // The message has three parts: the path, the reason and a closing sentence that nothing was
    // sent.
    const auto notSent = [](const QString &path, const QString &why) {
        return path + QStringLiteral(": ") + why + QLatin1Char(' ') + en("group_not_sent");
    };
    const QString missing = m_files.filePath(QStringLiteral("missing.rob"));
    // Fetches the platform's own reason by failing in the same way. A missing file fails to open;
    // for a path that opens but cannot be read, the reason appears with the first read.
    const auto unreadable = [](const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return en("file_unreadable", path + QStringLiteral(": ") + file.errorString());
        file.read(1);
        return en("file_unreadable", path + QStringLiteral(": ") + file.errorString());
    };
    // Stands for the shared simulator's port, which wrongCallsSendNothing() fills in.
    const QString P = QStringLiteral("PORT");
    // Puts a working port in front of each call, so that the port is not what fails. Rows about
    // the port itself, or with an odd slot value, build their arguments in full.
    const auto row = [&](const char *name, QStringList arguments, const QString &error) {
        QTest::newRow(name) << (QStringList{QStringLiteral("--port"), P} + arguments) << error;
    };
    const auto usage = [](const char *synopsis) { return en("cli_command_usage", QString::fromLatin1(synopsis)); };

    row("no command", {}, en("cli_no_command"));
    row("unknown command", {"dance"}, en("cli_unknown_command", "dance"));
    row("unknown option before the command", {"--fast", "pose"}, en("cli_unknown_option", "--fast"));
    row("unknown option after the command", {"pose", "--fast"}, en("cli_unknown_option", "--fast"));
    // An option that belongs to another command gets one of two messages: after the command it is
    // simply unknown, before it the program says that it does not fit this command.
    row("option of another command", {"pose", "--slot", "3"}, en("cli_unknown_option", "--slot"));
    row("option of another command before the command", {"--slot", "3", "pose"},
        en("cli_option_not_for_command", "--slot"));
    row("transfer option before a command without transfers", {"--force", "run", "3"},
        en("cli_option_not_for_command", "--force"));
    // Both places count together, and giving the same value twice does not excuse the repetition.
    row("option given before and after the command",
        {"--mode", "raw", "download", good, "--slot", "3", "--mode", "raw"}, en("cli_repeated_option", "--mode"));
    row("bad mode before the command", {"--mode", "fast", "download", good, "--slot", "3"}, en("cli_bad_mode", "fast"));
    // Network addresses in their strict form only, refused before anything is opened.
    for (const char *address :
         {"tcp://127.0.0.1:0", "tcp://127.0.0.1:65536", "tcp://127.0.0.1:-1", "tcp://127.0.0.1",
          "tcp://127.0.0.1:", "tcp://robot:23/x", "tcp://me@robot:23", "tcp://my robot:23", "tcp://robot: 23",
          "tcp://2130706433:23", "tcp://127.1:23", "tcp://256.0.0.1:23", "tcp://[::1:23", "tcp://[zz]:23",
          "tcp://robot:023", "tcp://:23", "ws://robot:0", "ws://robot:8266/path", "tcp://robot:23?x=1"}) {
        const QString typed = QString::fromLatin1(address);
        QTest::newRow(qPrintable(QStringLiteral("address [%1]").arg(typed)))
            << QStringList{QStringLiteral("--port"), typed, QStringLiteral("pose")} << en("cli_bad_address", typed);
    }
    // The inner sentence is the English text of Qt's command line parser, set into the program's
    // own message.
    row("option missing its value", {"download", good, "--slot"},
        en("cli_usage_error", "Missing value after '--slot'."));
    row("language not offered", {"--lang", "fr", "pose"}, en("cli_bad_lang", "fr"));
    // An empty value is an error of its own and does not fall through to the environment or to a
    // USB port.
    QTest::newRow("empty port") << QStringList{"pose", "--port", ""} << en("cli_empty_port");
    row("pose with an argument", {"pose", "now"}, usage("pose"));
    row("stop with an argument", {"stop", "3"}, usage("stop"));
    row("download without slot", {"download", good}, usage("download FILE --slot N"));
    row("download without file", {"download", "--slot", "3"}, usage("download FILE --slot N"));
    row("download with two files", {"download", good, good, "--slot", "3"}, usage("download FILE --slot N"));
    for (const char *slot : {"0", "256", "x", "1.5", "07", "-1", "", " 3", "+3", "1e2", "\xef\xbc\x93"}) {
        // Read as UTF-8 because the last entry is not ASCII. A slot is a plain number from 1 to
        // 255: no sign, space, leading zero, fraction or exponent.
        const QString typed = QString::fromUtf8(slot);
        QTest::newRow(qPrintable(QStringLiteral("download slot [%1]").arg(typed)))
            << QStringList{QStringLiteral("--port"), P,    QStringLiteral("download"), good,
                           QStringLiteral("--slot"), typed}
            << en("cli_bad_slot", typed);
    }
    row("run slot 0", {"run", "0"}, en("cli_bad_slot", "0"));
    row("run slot 256", {"run", "256", "--follow"}, en("cli_bad_slot", "256"));
    row("run slot word", {"run", "one"}, en("cli_bad_slot", "one"));
    // As a bare argument, -1 reads as an option and is reported as one; as the value of --slot
    // above, the same text is a bad slot.
    row("run negative slot", {"run", "-1"}, en("cli_unknown_option", "-1"));
    row("run without slot", {"run"}, usage("run N [--follow]"));
    row("run two slots", {"run", "3", "4"}, usage("run N [--follow]"));
    row("erase without slot", {"erase"}, usage("erase N | erase --all [--yes]"));
    row("erase a slot and all", {"erase", "3", "--all", "--yes"}, usage("erase N | erase --all [--yes]"));
    row("erase slot 300", {"erase", "300"}, en("cli_bad_slot", "300"));
    // With nobody to ask, the program wants --yes instead of taking silence for consent.
    // eraseAll() covers the question on a terminal.
    row("erase all without a terminal", {"erase", "--all"}, en("cli_erase_all_needs_yes"));
    row("play without file", {"play", "--loop"}, usage("play FILE [--loop]"));
    row("download missing file", {"download", missing, "--slot", "3"}, unreadable(missing));
    row("download a folder", {"download", m_files.path(), "--slot", "3"}, unreadable(m_files.path()));
    row("download broken JSON", {"download", broken, "--slot", "3"}, broken + ": " + en("file_not_json"));
    row("download without Actions", {"download", noActions, "--slot", "3"}, noActions + ": " + en("file_no_actions"));
    row("download bad frame", {"download", badFrame, "--slot", "3"}, badFrame + ": " + en("file_bad_frame", "2"));
    row("download no frame", {"download", empty, "--slot", "3"}, empty + ": " + en("file_no_frames"));
    // 129 * 1024 * 1024 = 135266304. The message gives the size in MiB and in bytes, then the
    // limit in MiB.
    row("download huge file", {"download", huge, "--slot", "3"},
        huge + ": " +
            en("group_too_large").arg(QStringLiteral("129.0"), QStringLiteral("135266304"), QStringLiteral("128.0")));
    row("download a file above 16 MiB", {"download", large, "--slot", "3"}, large + ": " + en("file_not_json"));
    // The arguments are frame, servo, value, lowest and highest, with frames and servos counted
    // from 1.
    row("download a servo below its range", {"download", servoLow, "--slot", "3"},
        notSent(servoLow, en("group_servo_out_of_range").arg(2).arg(3).arg(-1500).arg(500).arg(2300)));
    row("play a servo above its range", {"play", servoHigh},
        notSent(servoHigh, en("group_servo_out_of_range").arg(1).arg(2).arg(1901).arg(900).arg(1900)));
    row("download a negative duration", {"download", shortFrame, "--slot", "3"},
        notSent(shortFrame, en("group_duration_too_short").arg(3).arg(-5)));
    row("play a duration of 0", {"play", zeroFrame, "--loop"},
        notSent(zeroFrame, en("group_duration_too_short").arg(1).arg(0)));
    row("play missing file", {"play", missing}, unreadable(missing));
    // A FIFO would hold the program forever waiting for a writer.
    const QString fifo = m_files.filePath(QStringLiteral("fifo.rob"));
    // Made by the system's mkfifo tool, so the test needs it on the path.
    QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {fifo}) == 0);
    row("download a FIFO", {"download", fifo, "--slot", "3"},
        en("file_unreadable", fifo + QStringLiteral(": ") + en("cli_not_regular_file")));
    row("repeated option", {"download", good, "--slot", "3", "--slot", "4"}, en("cli_repeated_option", "--slot"));
    // A switch without a value, once before and once after the command, is still a repetition.
    row("repeated common option", {"--json", "pose", "--json"}, en("cli_repeated_option", "--json"));
    row("play broken JSON", {"play", broken, "--loop"}, broken + ": " + en("file_not_json"));
}

void CliTest::wrongCallsSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // The simulator is shared, so statements of earlier rows must go before the check that nothing
    // was sent.
    m_shared.clearTranscript();
    // Anchored at both ends, so that just an argument that is exactly PORT is replaced and not a
    // path that happens to contain the word.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PORT$")), m_shared.portPath());

    const CliRun result = run(arguments);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QString());
    // The whole error output is compared: one message, one line end and nothing else, such as a
    // usage text, after it.
    QCOMPARE(result.err, error + QLatin1Char('\n'));
    // The status alone would not show that the robot was left alone; the transcript does.
    const QStringList statements = sent(m_shared);
    QVERIFY2(statements.isEmpty(), qPrintable(statements.join(QLatin1Char('|'))));
}

void CliTest::messagesSpeakTheChosenLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");

    // Slot 0 is refused before a port is looked for, so these rows need no robot.
    const QStringList call{QStringLiteral("run"), QStringLiteral("0")};
    QTest::newRow("C locale") << call << "C.UTF-8"
                              << "en";
    QTest::newRow("Chinese locale") << call << "zh_CN.UTF-8"
                                    << "cn";
    // Both Chinese locales lead to the one Chinese table; the German row shows that a locale
    // without a table falls back to English.
    QTest::newRow("Taiwanese locale") << call << "zh_TW.UTF-8"
                                      << "cn";
    QTest::newRow("German locale") << call << "de_DE.UTF-8"
                                   << "en";
    QTest::newRow("option over locale") << QStringList{"--lang", "en", "run", "0"} << "zh_CN.UTF-8"
                                        << "en";
    QTest::newRow("option before the command") << QStringList{"--lang", "cn", "run", "0"} << "C.UTF-8"
                                               << "cn";
    QTest::newRow("option after the command") << QStringList{"run", "0", "--lang", "cn"} << "C.UTF-8"
                                              << "cn";
}

void CliTest::messagesSpeakTheChosenLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QProcessEnvironment environment = cliEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables, so the row decides whatever else the
    // environment holds.
    environment.insert(QStringLiteral("LC_ALL"), locale);

    const CliRun result = run(arguments, environment);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.err, msg(language, "cli_bad_slot", QStringLiteral("0")) + QLatin1Char('\n'));
}

void CliTest::helpAndVersion()
{
    // The expected version is read from the project line of the build file, so raising it there
    // needs no change here.
    QFile cmake(QStringLiteral(STRIDER_SOURCE_DIR "/CMakeLists.txt"));
    QVERIFY(cmake.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch version = QRegularExpression(QStringLiteral("project\\(Strider VERSION ([0-9.]+)"))
                                                .match(QString::fromUtf8(cmake.readAll()));
    QVERIFY(version.hasMatch());

    CliRun result = run({QStringLiteral("--version")});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QStringLiteral("strider-cli %1\n").arg(version.captured(1)));

    const QString help = en("cli_help");
    // The two spaces are the indent of the command list, so a command named just in running text
    // does not count.
    for (const char *command : {"ports", "pose", "offsets", "download FILE --slot N", "run N [--follow]", "stop",
                                "play FILE [--loop]", "erase N | erase --all"})
        QVERIFY2(help.contains(QStringLiteral("  ") + QLatin1String(command)), command);
    for (const QStringList &arguments : {QStringList{"--help"}, QStringList{"-h"}}) {
        result = run(arguments);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, help + QLatin1Char('\n'));
        QCOMPARE(result.err, QString());
    }
    // Every command takes --help: its own usage line, then the whole help.
    const QList<QPair<const char *, const char *>> commands{{"ports", "ports"},
                                                            {"pose", "pose"},
                                                            {"download", "download FILE --slot N"},
                                                            {"run", "run N [--follow]"},
                                                            {"erase", "erase N | erase --all [--yes]"},
                                                            {"slots", "slots [--json]"},
                                                            {"fetch", "fetch N [-o FILE]"},
                                                            {"backup", "backup DIR"}};
    // The first part of each pair is typed, the second is the synopsis expected on the usage line.
    // That line is followed by an empty one and then the whole help.
    for (const auto &command : commands) {
        result = run({QLatin1String(command.first), QStringLiteral("--help")});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.err, QString());
        QVERIFY2(result.out.startsWith(en("cli_command_usage", QLatin1String(command.second)) + QStringLiteral("\n\n") +
                                       help),
                 qPrintable(result.out));
    }
    // This command prints a help text of its own in place of the usage line and the general help.
    result = run({QStringLiteral("gait"), QStringLiteral("--help")});
    QCOMPARE(result.out, en("cli_help_gait") + QLatin1Char('\n'));
    // Help that cannot be written is no success.
    result = run({QStringLiteral("--help")}, cliEnvironment(),
                 [](QProcess &process) { process.setStandardOutputFile(QStringLiteral("/dev/full")); });
    // /dev/full refuses every write as if the disk were full, so the program has to notice that
    // its output was lost.
    QCOMPARE(result.status, 1);
    result = run({QStringLiteral("--lang"), QStringLiteral("cn"), QStringLiteral("--help")});
    QCOMPARE(result.out, msg(QStringLiteral("cn"), "cli_help") + QLatin1Char('\n'));
}

void CliTest::portsListsTheSystemPorts()
{
    // The list is taken here and again by the program, so the comparison holds as long as no
    // device comes or goes in between. With no ports at all the test still checks an empty array
    // and empty output.
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QStringList devices;
    for (const QSerialPortInfo &info : ports)
        devices << info.systemLocation();

    CliRun result = run({QStringLiteral("ports"), QStringLiteral("--json")});
    QCOMPARE(result.status, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isArray());
    QStringList listed;
    // Four lowercase digits with leading zeros kept. A port without USB ids has null there, which
    // the loop accepts too.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{4}$"));
    for (const QJsonValue &value : document.array()) {
        const QJsonObject port = value.toObject();
        // QJsonObject gives its keys sorted, so the expected names stand in alphabetical order and
        // any extra or missing key fails.
        QCOMPARE(port.keys(), (QStringList{"description", "device", "manufacturer", "productId", "vendorId"}));
        for (const char *key : {"vendorId", "productId"}) {
            const QJsonValue id = port.value(QLatin1String(key));
            QVERIFY(id.isNull() || hex.match(id.toString()).hasMatch());
        }
        listed << port.value(QStringLiteral("device")).toString();
    }
    // Compared as lists, so the order of the ports counts as well.
    QCOMPARE(listed, devices);

    result = run({QStringLiteral("ports")});
    QCOMPARE(result.status, 0);
    QStringList lines = result.out.split(QLatin1Char('\n'));
    // The output ends with a line end, so the last piece of the split is empty. Without ports the
    // split gives just that one empty piece, and no lines remain.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), devices.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        // Four fields between tabs even where a port lacks some of its details; the device comes
        // first.
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.first(), devices.at(i));
    }
}

void CliTest::portComesFromOptionEnvironmentOrTheOnlyUsbPort_data()
{
    // SIM stands for the shared simulator's port. An empty option or environment means that it is
    // not given at all.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString nowhere = missingDevice();
    QTest::newRow("environment") << QString() << "SIM" << 0 << QString();
    QTest::newRow("option over environment") << "SIM" << nowhere << 0 << QString();
    QTest::newRow("bad option over good environment")
        << nowhere << "SIM" << 3 << en("serial_erro_tip", nowhere + QStringLiteral(": No such file or directory"));

    QStringList usb;
    QStringList present;
    // Mirrors the program's choice: just ttyUSB and ttyACM devices qualify, while the message for
    // no match lists all the ports present.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        present << info.systemLocation();
        if (info.portName().startsWith(QLatin1String("ttyUSB")) || info.portName().startsWith(QLatin1String("ttyACM")))
            usb << info.systemLocation();
    }
    QString error;
    // Several USB ports are an error that names them, because the program does not pick one.
    // Otherwise the text depends on whether there are other ports or none.
    if (usb.size() > 1)
        error = en("cli_many_ports", usb.join(QStringLiteral(", ")));
    else if (!present.isEmpty())
        error = en("cli_no_usb_port", present.join(QStringLiteral(", ")));
    else
        error = en("cli_no_port");
    // With exactly one USB port here the program would talk to it.
    if (usb.size() != 1)
        QTest::newRow("neither, without a single USB port") << QString() << QString() << 2 << error;
}

void CliTest::portComesFromOptionEnvironmentOrTheOnlyUsbPort()
{
    QFETCH(QString, option);
    QFETCH(QString, environment);
    QFETCH(int, status);
    QFETCH(QString, error);
    m_shared.clearTranscript();
    // A replacement within the text leaves the other values, such as the missing device, as they
    // are.
    option.replace(QStringLiteral("SIM"), m_shared.portPath());
    environment.replace(QStringLiteral("SIM"), m_shared.portPath());

    QProcessEnvironment variables = cliEnvironment();
    // An empty value would still be a variable that is set; the row without one leaves it out.
    if (!environment.isEmpty())
        variables.insert(QStringLiteral("STRIDER_PORT"), environment);
    QStringList arguments{QStringLiteral("pose")};
    if (!option.isEmpty())
        arguments << QStringLiteral("--port") << option;
    const CliRun result = run(arguments, variables);
    QCOMPARE(result.status, status);
    if (status == 0) {
        QCOMPARE(result.out, QStringLiteral("1500 1500 1500 1500 1500 1500 1500 1500\n"));
        QCOMPARE(sent(m_shared), QStringList{readPositions});
    } else {
        QCOMPARE(result.err, error + QLatin1Char('\n'));
        // Matters most for the bad option over a good environment: the program must not turn to
        // the robot that the variable names.
        QCOMPARE(sent(m_shared), QStringList());
    }
}

void CliTest::unopenablePortExits3_data()
{
    QTest::addColumn<QString>("device");
    // Three ways to fail: nothing there, a regular file that is no terminal, and a folder.
    QTest::newRow("missing device") << missingDevice();
    const QString plain = m_files.filePath(QStringLiteral("not-a-port"));
    writeFile(plain, "x");
    QTest::newRow("plain file") << plain;
    QTest::newRow("folder") << m_files.path();
}

void CliTest::unopenablePortExits3()
{
    QFETCH(QString, device);
    // Three commands of different kinds, a read, a stop and a file command, have to report the
    // failed open alike. erase needs a slot, or it would fail as a wrong call with status 2.
    for (const char *command : {"pose", "stop", "erase"}) {
        QStringList arguments{QStringLiteral("--port"), device, QString::fromLatin1(command)};
        if (arguments.last() == QLatin1String("erase"))
            arguments << QStringLiteral("4");
        const CliRun result = run(arguments);
        QCOMPARE(result.status, 3);
        QCOMPARE(result.out, QString());
        // The device and the platform's reason, which follows it.
        const QString prefix = en("serial_erro_tip", device + QStringLiteral(": "));
        // One character beyond the prefix is the line end, so the size check demands that a reason
        // follows the device.
        QVERIFY2(result.err.startsWith(prefix) && result.err.size() > prefix.size() + 1, qPrintable(result.err));
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
    }
}

void CliTest::refusedNetworkRobotExits3()
{
    // A loopback port nobody listens on: free a moment ago.
    quint16 port = 0;
    {
        // The system picks a free port. The server closes at the end of this block, so the
        // program's connection meets a port that nobody listens on.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    const CliRun result = run({QStringLiteral("--port"), QStringLiteral("tcp://") + address, QStringLiteral("pose")});
    QCOMPARE(result.status, 3);
    // A connection, not a serial port, and the address named once.
    const QString prefix = en("network_open_fail", address + QStringLiteral(": "));
    QVERIFY2(result.err.startsWith(prefix) && result.err.size() > prefix.size() + 1, qPrintable(result.err));
    // The reason must not repeat the address that the message has already given.
    QCOMPARE(result.err.count(address), 1);
}

// ---- reads ----

void CliTest::readsPrintWhatTheRobotReports_data()
{
    QTest::addColumn<bool>("fresh"); // a console just started, without the control object
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("statements");

    // Eight different values, so that a swapped or missing servo shows in the output.
    const QStringList servos{"set-servos 1510,1620,1730,1840,1450,1360,1270,1180"};
    const QStringList offsets{"set-offsets 1,-2,3,-4,5,-6,7,-8,9"};
    QTest::newRow("pose") << false << servos << QStringList{"pose"} << "1510 1620 1730 1840 1450 1360 1270 1180\n"
                          << QStringList{readPositions};
    QTest::newRow("pose json") << false << servos << QStringList{"--json", "pose"}
                               << "{\"positions\":[1510,1620,1730,1840,1450,1360,1270,1180]}\n"
                               << QStringList{readPositions};
    // The first read fails without the control object, so the program imports, creates and reads
    // again; the second reply is the one printed.
    QTest::newRow("pose of a console without the control object")
        << true << QStringList() << QStringList{"pose"} << "1500 1500 1500 1500 1500 1500 1500 1500\n"
        << QStringList{readPositions, importStrider, createQzbot, readPositions};
    // Nine values come back: the first eight are the servos' deviations, the ninth is the angle
    // offset on a line of its own. The read of the positions before it is the check for the
    // control object.
    QTest::newRow("offsets") << false << offsets << QStringList{"offsets"}
                             << en("cli_deviations") + ": 1 -2 3 -4 5 -6 7 -8\n" + en("cli_angle_offset") + ": 9\n"
                             << QStringList{readPositions, readOffsets};
    QTest::newRow("offsets json") << false << offsets << QStringList{"offsets", "--json"}
                                  << "{\"angleOffset\":9,\"deviations\":[1,-2,3,-4,5,-6,7,-8]}\n"
                                  << QStringList{readPositions, readOffsets};
    // The check and the creation come first, and its own read follows just once, after the object
    // exists.
    QTest::newRow("offsets of a console without the control object")
        << true << QStringList() << QStringList{"--json", "offsets"}
        << "{\"angleOffset\":0,\"deviations\":[0,0,0,0,0,0,0,0]}\n"
        << QStringList{readPositions, importStrider, createQzbot, readPositions, readOffsets};
}

void CliTest::readsPrintWhatTheRobotReports()
{
    QFETCH(bool, fresh);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QStringList, statements);
    // For a fresh console this is m_sim, otherwise the shared simulator, so the port and the
    // transcript below must come from this pointer.
    RobotSim *sim = prepareSim(fresh, commands);
    QVERIFY(sim);

    const CliRun result = run(arguments + QStringList{QStringLiteral("--port"), sim->portPath()});
    // Creating the control object on the way is not worth a message: the error output stays empty
    // in the fresh rows too.
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, output);
    if (arguments.contains(QStringLiteral("--json"))) {
        QJsonParseError error;
        // A text that does not parse gives a null document, so this fails for broken JSON as well.
        QVERIFY(QJsonDocument::fromJson(result.out.toUtf8(), &error).isObject());
    }
    QCOMPARE(sent(*sim), statements);
}

void CliTest::noUsableReplyExits1_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("statements");

    // A valid group, so that play gets past the file checks and really asks the robot.
    const QString group = groupFile(QStringLiteral("reply.rob"), {100});
    // With a silent robot each command stops after its first unanswered statement. That matters
    // most for run and play, which must not start anything blindly.
    const QStringList silent{"silent on"};
    QTest::newRow("pose, silent") << silent << QStringList{"pose"} << QStringList{readPositions};
    QTest::newRow("offsets, silent") << silent << QStringList{"offsets"} << QStringList{readPositions};
    QTest::newRow("run, silent") << silent << QStringList{"run", "3", "--follow"} << QStringList{readPositions};
    QTest::newRow("stop, silent") << silent << QStringList{"stop"} << QStringList{readPositions};
    QTest::newRow("play, silent") << silent << QStringList{"play", group} << QStringList{readPositions};
    QTest::newRow("pose, not UTF-8") << QStringList{"non-utf8"} << QStringList{"pose"} << QStringList{readPositions};
    // The check's list is too short for a pose: one more read through the tasks decides.
    QTest::newRow("pose, three servos") << QStringList{"set-servos 1,2,3"} << QStringList{"pose"}
                                        << QStringList{readPositions, readPositions};
    // Nine values satisfy the check but are no pose of eight, and here no second read follows.
    QTest::newRow("pose, nine servos") << QStringList{"set-servos 1500,1500,1500,1500,1500,1500,1500,1500,1500"}
                                       << QStringList{"pose"} << QStringList{readPositions};
    // The check passes, since the servos are in order; it is the second reply that is too short
    // for nine offsets.
    QTest::newRow("offsets, two values") << QStringList{"set-offsets 1,2"} << QStringList{"offsets"}
                                         << QStringList{readPositions, readOffsets};
}

void CliTest::noUsableReplyExits1()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, statements);
    RobotSim *sim = prepareSim(false, commands);
    QVERIFY(sim);

    const CliRun result = run(QStringList{QStringLiteral("--port"), sim->portPath()} + arguments);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    // Silence, bytes that are not UTF-8 and lists of the wrong length all end in the same message,
    // which names the port.
    QCOMPARE(result.err, en("cli_no_reply", sim->portPath()) + QLatin1Char('\n'));
    QCOMPARE(sent(*sim), statements);
}

// ---- downloads ----

void CliTest::downloadStoresTheDocument_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("document");

    // The document as the editor writes it. Both rows expect it on the robot, whatever layout the
    // file had.
    const QString two = ActionDocument::write(framesOf({300, 40}));
    QTest::newRow("saved by the editor") << two.toUtf8() << "7" << two;
    // Any layout of the same frames is stored as the editor would write it.
    QTest::newRow("written by hand") << QByteArray("{ \"Actions\" : [ {\"Servos\":[1100,1110,1120,1130,1140,1150,1160,"
                                                   "1170],\"Duration\":300},\r\n{\"Duration\":40,\"Servos\":[1180,"
                                                   "1190,1200,1210,1220,1230,1240,1250]} ] }\r\n")
                                     << "255" << two;
}

void CliTest::downloadStoresTheDocument()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, slot);
    QFETCH(QString, document);
    // Started without the control object, so that a needless import or creation would show in the
    // transcript.
    QVERIFY(startSim({}));
    const QString path = m_files.filePath(QStringLiteral("download.rob"));
    QVERIFY(writeFile(path, file));

    // By statements at the prompt, one piece at a time.
    const CliRun result = run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("download"), path,
                               QStringLiteral("--slot"), slot, QStringLiteral("--mode"), QStringLiteral("prompt")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, en("cli_download_done", slot) + QLatin1Char('\n'));
    // A file command needs no control object: only the upload's statements.
    QCOMPARE(sent(), uploadStatements(slot + QStringLiteral(".rob"), document));
    // The bytes on the robot are checked as well as the statements, with CR where the document has
    // line feeds.
    QCOMPARE(m_sim->robotFile(slot + QStringLiteral(".rob")), storedBytes(document));
}

void CliTest::downloadInEveryMode_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<int>("status");
    // How the programs went ("raw-paste", "raw", or "" by statements), and whether compressed.
    QTest::addColumn<QString>("went");
    QTest::addColumn<bool>("compressed");
    const QStringList none;
    // Left to itself the program takes raw-paste and compresses; the rows after it change one
    // choice at a time.
    QTest::newRow("auto") << none << none << 0 << "raw-paste" << true;
    QTest::newRow("auto, uncompressed") << QStringList{"--no-compress"} << none << 0 << "raw-paste" << false;
    QTest::newRow("paste") << QStringList{"--mode", "paste"} << none << 0 << "raw-paste" << true;
    QTest::newRow("raw") << QStringList{"--mode", "raw"} << none << 0 << "raw" << true;
    // The prompt compresses too where the console inflates.
    QTest::newRow("prompt") << QStringList{"--mode", "prompt"} << none << 0 << "" << true;
    QTest::newRow("prompt, uncompressed")
        << QStringList{"--mode", "prompt", "--no-compress"} << none << 0 << "" << false;
    // auto falls back to raw mode here, while the same console makes an explicit paste fail in the
    // next row. A mode asked for by name is not replaced.
    QTest::newRow("auto, console without raw-paste") << none << QStringList{"--no-raw-paste"} << 0 << "raw" << true;
    // A mode the console does not have stores nothing, and says which is missing.
    QTest::newRow("paste, console without raw-paste")
        << QStringList{"--mode", "paste"} << QStringList{"--no-raw-paste"} << 1 << "" << false;
    QTest::newRow("paste, console without raw mode")
        << QStringList{"--mode", "paste"} << QStringList{"--no-raw"} << 1 << "" << false;
    QTest::newRow("raw, console without raw mode")
        << QStringList{"--mode", "raw"} << QStringList{"--no-raw"} << 1 << "" << false;
    // A refused write ends the upload; the slot stays empty and no temporary file is left.
    QTest::newRow("auto, refused write") << none << QStringList{"--traceback-on-write", "2"} << 1 << "raw-paste"
                                         << true;
    // The transfer options stand before the command as well as after it.
    QTest::newRow("raw, before the command") << QStringList{"<", "--mode", "raw"} << none << 0 << "raw" << true;
    // Also covers the spelling with an equals sign.
    QTest::newRow("uncompressed raw, before the command")
        << QStringList{"<", "--no-compress", "--mode=raw"} << none << 0 << "raw" << false;
    QTest::newRow("paste before, uncompressed after")
        << QStringList{"<", "--mode", "paste", ">", "--no-compress"} << none << 0 << "raw-paste" << false;
}

void CliTest::downloadInEveryMode()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, simOptions);
    QFETCH(int, status);
    QFETCH(QString, went);
    QFETCH(bool, compressed);
    QVERIFY(startSim(QStringList{QStringLiteral("--qzbot-ready")} + simOptions));
    // Fifty frames make a document long enough to be worth compressing; the two frames of
    // downloadStoresTheDocument() go up as plain pieces even without --no-compress.
    const QList<int> durations = QVector<int>(50, 120).toList();
    const QString path = groupFile(QStringLiteral("modes.rob"), durations);
    const QString document = ActionDocument::write(framesOf(durations));

    // "<" puts the options after it before the command, ">" after it again.
    QStringList before;
    QStringList after;
    // Options go after the command until a marker says otherwise, so rows without markers need
    // none.
    QStringList *into = &after;
    for (const QString &option : options) {
        if (option == QLatin1String("<"))
            into = &before;
        else if (option == QLatin1String(">"))
            into = &after;
        else
            *into << option;
    }
    const CliRun result =
        run(QStringList{QStringLiteral("--port"), m_sim->portPath()} + before +
            QStringList{QStringLiteral("download"), path, QStringLiteral("--slot"), QStringLiteral("5")} + after);
    QCOMPARE(result.status, status);
    // A console without raw mode has no paste mode either, so the text follows the mode that was
    // asked for. The other failures are a missing paste mode and a write that the robot refused.
    QString error;
    if (simOptions.contains(QStringLiteral("--no-raw")))
        error = en(after.contains(QStringLiteral("paste")) ? "cli_no_paste_mode" : "cli_no_raw_mode");
    else if (simOptions.contains(QStringLiteral("--no-raw-paste")) && after.contains(QStringLiteral("paste")))
        error = en("cli_no_paste_mode");
    else if (status != 0)
        error = en("cli_download_fail", QStringLiteral("5"));
    QCOMPARE(result.err, status == 0 ? QString() : error + QLatin1Char('\n'));
    // robotFile() is expected to be empty for a slot that was not stored, so a half-written group
    // fails here.
    QCOMPARE(m_sim->robotFile(QStringLiteral("5.rob")), status == 0 ? storedBytes(document) : QByteArray());
    QVERIFY(!QFile::exists(QDir(m_sim->fsDir()).filePath(QStringLiteral("5.rob.part"))));
    bool programs = false;
    bool inflated = false;
    for (const RobotSim::Entry &entry : m_sim->entries()) {
        // Entries with a kind and lines that do not name the temporary file are no part of the
        // upload.
        if (!entry.kind.isEmpty() || !entry.line.contains(QLatin1String("5.rob.part")))
            continue;
        QCOMPARE(entry.mode, went);
        programs = true;
        // This call marks a piece that is unpacked on the robot; one such line is enough to count
        // the upload as compressed.
        inflated = inflated || entry.line.contains(QLatin1String("a2b_base64("));
    }
    // Three cases: the prompt rows have no mode name but status 0, so lines must be found; the
    // refused write has status 1 but a mode name, so they must be found too; a console without the
    // wanted mode has neither, so there must be none.
    QCOMPARE(programs, !went.isEmpty() || status == 0);
    QCOMPARE(inflated, compressed);
}

void CliTest::unchangedGroupIsAlreadyStored()
{
    QVERIFY(startSim({QStringLiteral("--qzbot-ready")}));
    const QString path = groupFile(QStringLiteral("same.rob"), QVector<int>(30, 150).toList());
    const QStringList download{QStringLiteral("--port"), m_sim->portPath(),  QStringLiteral("download"), path,
                               QStringLiteral("--slot"), QStringLiteral("5")};
    const CliRun first = run(download);
    QCOMPARE(first.status, 0);
    QCOMPARE(first.out, en("cli_download_done", QStringLiteral("5")) + QLatin1Char('\n'));
    // The first download's own rename would otherwise break the check below.
    m_sim->clearTranscript();

    // Told, on standard output, with success; and how it was found, with --verbose.
    const CliRun again = run(QStringList{QStringLiteral("--verbose")} + download);
    QCOMPARE(again.status, 0);
    QCOMPARE(again.out, en("download_already_stored", QStringLiteral("5")) + QLatin1Char('\n'));
    QVERIFY2(again.err.contains(QLatin1String("already holds")), qPrintable(again.err));
    // An upload ends by renaming its temporary file over the slot, so the absence of a rename
    // shows that the slot was left as it was.
    for (const RobotSim::Entry &entry : m_sim->entries())
        QVERIFY(!entry.line.contains(QLatin1String("os.rename(")));

    // The same bytes are stored already, and --force sends them all the same; the message is again
    // the one of a real download.
    const CliRun forced = run(download + QStringList{QStringLiteral("--force"), QStringLiteral("--verbose")});
    QCOMPARE(forced.status, 0);
    QCOMPARE(forced.out, en("cli_download_done", QStringLiteral("5")) + QLatin1Char('\n'));
    // The trace names the way chosen.
    QVERIFY2(forced.err.contains(QLatin1String("deflate")), qPrintable(forced.err));
    // The file is expected whole after the forced upload, with the same content as before.
    QCOMPARE(m_sim->robotFile(QStringLiteral("5.rob")),
             storedBytes(ActionDocument::write(framesOf(QVector<int>(30, 150).toList()))));
}

void CliTest::refusedUploadExits1_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fileName");   // on the robot
    QTest::addColumn<QStringList>("before"); // statements before the upload
    QTest::addColumn<QString>("error");

    const QString path = groupFile(QStringLiteral("fails.rob"), {100, 100});
    QTest::newRow("download") << QStringList{"download", path, "--slot", "9", "--mode", "prompt"} << "9.rob"
                              << QStringList() << en("cli_download_fail", QStringLiteral("9"));
    // play needs the control object for the run that follows, so its check comes before the
    // upload; download is a pure file command and sends nothing first.
    QTest::newRow("play") << QStringList{"play", path, "--mode=prompt"} << "runonline.rob" << QStringList{readPositions}
                          << en("cli_upload_fail");
}

void CliTest::refusedUploadExits1()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fileName);
    QFETCH(QStringList, before);
    QFETCH(QString, error);
    // The robot answers the second write with a traceback, so the upload breaks off after one good
    // piece.
    QVERIFY(startSim({QStringLiteral("--qzbot-ready"), QStringLiteral("--traceback-on-write"), QStringLiteral("2")}));
    // Must be built from the same durations as the file in the _data function, since the expected
    // pieces are cut from it.
    const QString document = ActionDocument::write(framesOf({100, 100}));

    const CliRun result = run(QStringList{QStringLiteral("--port"), m_sim->portPath()} + arguments);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, error + QLatin1Char('\n'));
    // The upload ends at the piece the robot refused, its temporary file goes, and
    // nothing runs.
    const QStringList expected =
        before + uploadStatements(fileName, document).mid(0, 4) +
        QStringList{FileUpload::closeStatement(), RobotFiles::removeStatement(FileUpload::partName(fileName))};
    // The first four statements are the import, the open, the accepted piece and the refused one.
    // Then come the close and the removal; the size check and the replacement must be missing, and
    // for play the run as well.
    QCOMPARE(sent(), expected);
    // The target is touched only by the replacement at the end, so a failed upload leaves no group
    // under its name.
    QVERIFY(m_sim->robotFile(fileName).isEmpty());
}

void CliTest::progressBarOnlyOnATerminal()
{
    QVERIFY(startSim({}));
    const QString path = groupFile(QStringLiteral("bar.rob"), {100});
    // The bar counts the pieces of the upload, so the expected numbers are derived from the same
    // split.
    const int pieces = FileUpload::chunks(ActionDocument::write(framesOf({100}))).size();
    const QStringList arguments{
        QStringLiteral("--port"), m_sim->portPath(),   QStringLiteral("download"), path,
        QStringLiteral("--slot"), QStringLiteral("2"), QStringLiteral("--mode"),   QStringLiteral("prompt")};

    Terminal terminal;
    QVERIFY(terminal.isValid());
    // Just the error output goes to the terminal; that is the stream the program looks at for the
    // bar.
    CliRun result =
        run(arguments, cliEnvironment(), [&](QProcess &process) { process.setStandardErrorFile(terminal.slave()); });
    QCOMPARE(result.status, 0);
    // Read after the program has ended. The terminal keeps the output because the test holds its
    // slave side open.
    const QByteArray shown = terminal.readAll();
    // The finished bar: 30 marks, 100% and the last piece of all, drawn from the start of the line
    // by the carriage return.
    QVERIFY2(
        shown.contains(QStringLiteral("\r[%1] 100% %2/%2").arg(QString(30, QLatin1Char('#'))).arg(pieces).toUtf8()),
        shown.constData());
    // The bar after the first piece. The percentage is a whole number padded to three places: with
    // three pieces, 100 / 3 gives " 33% 1/3".
    QVERIFY2(shown.contains(QStringLiteral("] %1% 1/%2").arg(100 / pieces, 3).arg(pieces).toUtf8()), shown.constData());

    // The same download with the error output not on a terminal: no bar, not even an empty line.
    result = run(arguments);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());
}

void CliTest::verboseTracesTheLink()
{
    // Quiet by default; --verbose traces each statement and the verdict of its reply.
    QVERIFY(startSim());
    const CliRun quiet = run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("pose")});
    QCOMPARE(quiet.status, 0);
    QCOMPARE(quiet.err, QString());
    const CliRun traced =
        run({QStringLiteral("--verbose"), QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("pose")});
    QCOMPARE(traced.status, 0);
    // The trace goes to the error output, so scripts that read the result are not disturbed by
    // --verbose.
    QCOMPARE(traced.out, quiet.out);
    // The line end is shown escaped, as backslash letters, so each statement stays on one line of
    // the trace.
    QVERIFY2(traced.err.contains(QStringLiteral("strider.link: sent qzbot.read_all_servo()\\r\\n")),
             qPrintable(traced.err));
    QVERIFY2(traced.err.contains(QStringLiteral("strider.link: reply ")), qPrintable(traced.err));
}

// ---- stored and online runs ----

void CliTest::runStartsStoredGroup()
{
    QVERIFY(startSim());
    // Stored under slot 3, so that the listing names it and the run is allowed.
    storeGroup(QStringLiteral("3"), {100});

    const CliRun result =
        run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("run"), QStringLiteral("3")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QString());
    // The inventory first (an empty slot is not run), then the run, answered by the console.
    QCOMPARE(sent(), (QStringList{readPositions, Console::importOs(), RobotFiles::listingStatement(),
                                  QStringLiteral("qzbot.action_run('3')")}));
}

void CliTest::runOfAnEmptySlotStartsNothing()
{
    QVERIFY(startSim());
    storeGroup(QStringLiteral("3"), {100});

    const CliRun result =
        run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("run"), QStringLiteral("9")});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, en("cli_slot_empty", QStringLiteral("9")) + QLatin1Char('\n'));
    // The refusal comes from the listing; the robot must not even be asked to run the slot.
    QVERIFY(!sent().contains(QStringLiteral("qzbot.action_run('9')")));
}

void CliTest::runFollowPrintsEveryFrameUntilEnd_data()
{
    // These groups are put on the robot directly, which is why a duration of 0 is possible here
    // although the program refuses to send one.
    QTest::addColumn<QList<int>>("durations");
    QTest::newRow("frames apart") << QList<int>{150, 150, 150};
    // The robot reports all of them at once: one read holds every marker and the end.
    QTest::newRow("frames of no time") << QList<int>{0, 0, 0};
}

void CliTest::runFollowPrintsEveryFrameUntilEnd()
{
    QFETCH(QList<int>, durations);
    QVERIFY(startSim());
    storeGroup(QStringLiteral("12"), durations);

    const CliRun result = run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("run"), QStringLiteral("12"),
                               QStringLiteral("--follow")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    // One line for each frame, counted from 1, and no frame lost when all the markers arrive in a
    // single read.
    QCOMPARE(result.out, QStringLiteral("1\n2\n3\n"));
    // Unlike a plain run, --follow sends no listing first, because the robot's reports already
    // show whether the group runs.
    QCOMPARE(sent(), (QStringList{readPositions, QStringLiteral("qzbot.action_run('12')")}));
}

void CliTest::runFollowReportsTheRobotsError_data()
{
    // before: a statement typed first, which changes what the run statement does.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("errorLine");
    // The simulator's own words for a missing group, passed on to the user as they are.
    QTest::newRow("empty slot") << QString() << "Error: no action group '9.rob'";
    // A traceback: its last line names the error.
    QTest::newRow("traceback") << "qzbot.action_run = lambda name: 1 // 0"
                               << "ZeroDivisionError: divide by zero";
}

void CliTest::runFollowReportsTheRobotsError()
{
    QFETCH(QString, before);
    QFETCH(QString, errorLine);
    QVERIFY(startSim());
    if (!before.isEmpty()) {
        // The test's link is opened and closed before the program starts, since both use the same
        // port.
        SerialLink port;
        QVERIFY(port.open(m_sim->portPath()).ok);
        QVERIFY(port.write(before));
        // Waits until the statement has left, so that closing the port does not cut it off.
        QVERIFY(port.drain());
        port.close();
        // The replacement must have been executed before the program sends its run, or the
        // original action_run would answer.
        QVERIFY(m_sim->waitForStatements(1));
    }
    const CliRun result = run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("run"), QStringLiteral("9"),
                               QStringLiteral("--follow")});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    // Of a traceback just the last line appears in the message, not the lines that lead up to it.
    QCOMPARE(result.err, en("cli_robot_error", errorLine) + QLatin1Char('\n'));
}

void CliTest::runFollowOfAnEmptySlotEnds()
{
    // Firmware whose word for a missing group holds no "Error": the prompt comes back, no
    // frame follows, and the inventory shows the slot empty.
    QVERIFY(startSim());
    {
        SerialLink port;
        QVERIFY(port.open(m_sim->portPath()).ok);
        // The replacement prints a harmless sentence and returns, so neither an error nor a frame
        // marker tells the program what happened.
        QVERIFY(port.write(QStringLiteral("qzbot.action_run = lambda name: print('nothing stored under', name)")));
        QVERIFY(port.drain());
        port.close();
    }
    QVERIFY(m_sim->waitForStatements(1));
    const CliRun result = run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("run"), QStringLiteral("9"),
                               QStringLiteral("--follow")});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    // The same message as for a plain run of an empty slot, although this time it is found out
    // after the run statement.
    QCOMPARE(result.err, en("cli_slot_empty", QStringLiteral("9")) + QLatin1Char('\n'));
}

void CliTest::relativePortPathWorks()
{
    QVERIFY(startSim());
    // A network console's address is no path: it passes through as it is.
    const QString relative = SerialLink::isNetworkName(m_sim->portPath())
                                 ? m_sim->portPath()
                                 : QDir(m_files.path()).relativeFilePath(m_sim->portPath());
    // Guards the test itself: with an absolute path it would prove nothing. The path is relative
    // to m_files because the program runs in that folder.
    QVERIFY(SerialLink::isNetworkName(relative) || QDir::isRelativePath(relative));
    const CliRun result = run({QStringLiteral("--port"), relative, QStringLiteral("pose")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QStringLiteral("1500 1500 1500 1500 1500 1500 1500 1500\n"));
}

void CliTest::stopSendsTheStop()
{
    QVERIFY(startSim({}));
    const CliRun result = run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("stop")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QString());
    // The stop is a method of the control object, so on a console without one the object has to be
    // created first, and only then can the stop be sent.
    QCOMPARE(sent(), (QStringList{readPositions, importStrider, createQzbot, readPositions, stopStatement}));
}

void CliTest::playRunsOnlineUntilEnd()
{
    QVERIFY(startSim());
    const QString path = groupFile(QStringLiteral("play.rob"), {150, 150, 150});
    // The same durations as in the file, since both the expected statements and the expected bytes
    // come from this text.
    const QString document = ActionDocument::write(framesOf({150, 150, 150}));

    const CliRun result = run(
        {QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("play"), path, QStringLiteral("--mode=prompt")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QStringLiteral("1\n2\n3\n"));
    // The check comes first, then the upload under the name of the online group, and the run last,
    // when the whole file is in place.
    QCOMPARE(sent(), QStringList{readPositions} + uploadStatements(QStringLiteral("runonline.rob"), document) +
                         QStringList{runOnline});
    // The uploaded group remains on the robot after the run has ended.
    QCOMPARE(m_sim->robotFile(QStringLiteral("runonline.rob")), storedBytes(document));
}

void CliTest::signalStopsTheRobot_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("arguments");
    // "out:TEXT" on stdout, "sent:STATEMENT" at the robot, "paste:TEXT" in a raw-paste piece
    QTest::addColumn<QString>("waitFor");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("output");

    // For the rows that wait for a frame, the upload may be as fast as it likes.
    const QStringList ready{"--qzbot-ready"};
    const QString loop = groupFile(QStringLiteral("loop.rob"), {150, 150, 150});
    // Frames of 3000 ms leave ample time to send the signal while frame 1 still runs, so a second
    // frame in the output means that the stop came too late.
    const QString longGroup = groupFile(QStringLiteral("long.rob"), {3000, 3000});
    // A loop's restart shows frame 1 once, as the robot reports it.
    QTest::newRow("play --loop, Ctrl-C in the second pass")
        << ready << QStringList{"play", loop, "--loop"} << "out:1\n2\n3\n1\n2\n"
        << int(SIGINT) << "1\n2\n3\n1\n2\n";
    QTest::newRow("play, SIGTERM during the run") << ready << QStringList{"play", longGroup} << "out:1\n"
                                                  << int(SIGTERM) << "1\n";
    // A line at the robot's own rate keeps the upload of many frames going for a while.
    const QString manyFrames = groupFile(QStringLiteral("many.rob"), QVector<int>(40, 3000).toList());
    // Waits for the statement that opens the temporary file, so the signal falls into the upload.
    // No frame has run yet, hence the empty output.
    QTest::newRow("play, Ctrl-C during the upload")
        << QStringList{"--qzbot-ready", "--baud", "115200"}
        << QStringList{"play", manyFrames, "--mode", "prompt", "--no-compress"}
        << QStringLiteral("sent:") + FileUpload::openStatement(FileUpload::partName(QStringLiteral("runonline.rob")))
        << int(SIGINT) << "";
    // As programs in raw-paste mode, uncompressed so that the upload lasts: the stop comes
    // once the cancelled upload has taken its temporary file away and left raw mode.
    const QString manyMore = groupFile(QStringLiteral("more.rob"), QVector<int>(200, 3000).toList());
    QTest::newRow("play, Ctrl-C during the raw-paste upload")
        << QStringList{"--qzbot-ready", "--baud", "115200"}
        << QStringList{"play", manyMore, "--mode", "paste", "--no-compress"}
        << QStringLiteral("paste:open('runonline.rob.part','ab')") << int(SIGINT) << "";
    // Slot 4 is stored by the test function, because the simulator does not exist yet while the
    // rows are built.
    QTest::newRow("run --follow, Ctrl-C") << ready << QStringList{"run", "4", "--follow"} << "out:1\n"
                                          << int(SIGINT) << "1\n";
}

void CliTest::signalStopsTheRobot()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, arguments);
    QFETCH(QString, waitFor);
    QFETCH(int, signal);
    QFETCH(QString, output);
    QVERIFY(startSim(simOptions));
    // Needed by the run row; the play rows leave it alone.
    storeGroup(QStringLiteral("4"), {3000, 3000});

    QProcess process;
    startCli(process, QStringList{QStringLiteral("--port"), m_sim->portPath()} + arguments);
    QVERIFY(process.waitForStarted(10000));
    // Takes the text after the first colon; the tag in front of it selects one of the three ways
    // of waiting below.
    const QString what = waitFor.mid(waitFor.indexOf(QLatin1Char(':')) + 1);
    if (waitFor.startsWith(QLatin1String("out:"))) {
        QVERIFY2(waitForOutput(process, what), qPrintable(m_out + process.readAllStandardError()));
    } else if (waitFor.startsWith(QLatin1String("paste:"))) {
        // Looks at the entries instead of the transcript because the mode counts too: the line
        // must have arrived in raw-paste.
        const auto pasted = [&] {
            for (const RobotSim::Entry &entry : m_sim->entries()) {
                if (entry.mode == QLatin1String("raw-paste") && entry.line.contains(what))
                    return true;
            }
            return false;
        };
        QDeadlineTimer deadline(15000);
        while (!pasted() && !deadline.hasExpired())
            QTest::qWait(5);
        QVERIFY2(pasted(), process.readAllStandardError().constData());
    } else {
        QDeadlineTimer deadline(15000);
        while (!m_sim->transcript().contains(what) && !deadline.hasExpired())
            QTest::qWait(5);
        QVERIFY2(m_sim->transcript().contains(what), process.readAllStandardError().constData());
    }
    // Sent to the program alone, at the moment the row has waited for.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    const CliRun result = finishCli(process);
    // 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15, as shells report it.
    QVERIFY2(result.status == 128 + signal,
             qPrintable(QStringLiteral("exit %1, stderr:\n%2").arg(result.status).arg(result.err)));
    // The first part was read while waiting, the rest after the signal; together they must show no
    // frame beyond those expected.
    QCOMPARE(m_out + result.out, output);
    QCOMPARE(result.err, en("cli_stopped") + QLatin1Char('\n'));

    // No start of the run comes after the stop; an upload cut by it takes its temporary
    // file away after the stop, which goes first so that the robot stops at once.
    const QStringList statements = sent();
    // Exactly one stop: none would leave the robot moving, and a second would mean that the signal
    // was handled twice.
    QCOMPARE(statements.count(stopStatement), 1);
    // After the stop the program may still tidy up files, but it may send nothing more to the
    // control object.
    const QStringList afterStop = statements.mid(statements.indexOf(stopStatement) + 1);
    QVERIFY2(!afterStop.contains(runOnline), qPrintable(statements.join(QLatin1Char('\n'))));
    for (const QString &statement : afterStop)
        QVERIFY2(!statement.startsWith(QLatin1String("qzbot.")), qPrintable(statement));
    // The upload rows: the run was not started, and neither the target nor the temporary file
    // remains on the robot.
    if (output.isEmpty()) {
        QVERIFY(!statements.contains(runOnline));
        QVERIFY(m_sim->robotFile(QStringLiteral("runonline.rob")).isEmpty());
        QVERIFY(m_sim->robotFile(QStringLiteral("runonline.rob.part")).isEmpty());
    }
}

void CliTest::lostPortEndsTheRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Long frames, so that the port disappears while the group still runs and not after its end.
    const QString longGroup = groupFile(QStringLiteral("lost.rob"), {3000, 3000});
    QTest::newRow("play") << QStringList{"play", longGroup};
    QTest::newRow("run --follow") << QStringList{"run", "4", "--follow"};
}

void CliTest::lostPortEndsTheRun()
{
    QFETCH(QStringList, arguments);
    QVERIFY(startSim());
    storeGroup(QStringLiteral("4"), {3000, 3000});

    QProcess process;
    startCli(process, QStringList{QStringLiteral("--port"), m_sim->portPath()} + arguments);
    QVERIFY(process.waitForStarted(10000));
    // Frame 1 on the output shows that the program is following the run, so the loss hits it there
    // and not while it opens the port.
    QVERIFY2(waitForOutput(process, QStringLiteral("1\n")), qPrintable(m_out + process.readAllStandardError()));
    // Takes the simulator's port away while the program has it open.
    QVERIFY(m_sim->command(QStringLiteral("vanish")));
    const CliRun result = finishCli(process);
    // Status 1 and not 3: 3 is for a port that could not be opened in the first place.
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, en("cli_port_lost", m_sim->portPath()) + QLatin1Char('\n'));
}

// ---- erasing ----

void CliTest::eraseOneRemovesTheSlot()
{
    QVERIFY(startSim({}));
    storeGroup(QStringLiteral("5"), {100});
    // A second group, so that erasing more than the slot asked for is noticed.
    storeGroup(QStringLiteral("6"), {100});

    const CliRun result =
        run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("erase"), QStringLiteral("5")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, en("cli_erase_done", QStringLiteral("5")) + QLatin1Char('\n'));
    // No check for the control object: after the interrupt, which frees a busy console, just the
    // import and one removal are sent.
    QCOMPARE(sent(), (QStringList{interruptLine, QStringLiteral("import os"),
                                  RobotFiles::removeStatement(QStringLiteral("5.rob"))}));
    QVERIFY(m_sim->robotFile(QStringLiteral("5.rob")).isEmpty());
    QVERIFY(!m_sim->robotFile(QStringLiteral("6.rob")).isEmpty());

    // The slot is empty now; erasing it again is a failure with its own message, not a silent
    // success.
    const CliRun again =
        run({QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("erase"), QStringLiteral("5")});
    QCOMPARE(again.status, 1);
    QCOMPARE(again.out, QString());
    QCOMPARE(again.err, en("cli_slot_empty", QStringLiteral("5")) + QLatin1Char('\n'));
}

void CliTest::eraseAll_data()
{
    // Either y or YES is accepted; a bare Enter counts as no, so that nothing is erased by
    // accident.
    QTest::addColumn<QString>("how"); // "yes", or the answer typed on a terminal
    QTest::addColumn<bool>("erases");
    QTest::newRow("--yes without a terminal") << "yes" << true;
    QTest::newRow("terminal, y") << "y\n" << true;
    QTest::newRow("terminal, YES") << "YES\n" << true;
    QTest::newRow("terminal, n") << "n\n" << false;
    QTest::newRow("terminal, just Enter") << "\n" << false;
}

void CliTest::eraseAll()
{
    QFETCH(QString, how);
    QFETCH(bool, erases);
    QVERIFY(startSim({}));
    storeGroup(QStringLiteral("1"), {100});
    storeGroup(QStringLiteral("2"), {100});
    // Not an action group, so it has to survive the erasing of all groups.
    QVERIFY(writeFile(QDir(m_sim->fsDir()).filePath(QStringLiteral("notes.txt")), "kept"));

    QStringList arguments{QStringLiteral("--port"), m_sim->portPath(), QStringLiteral("erase"),
                          QStringLiteral("--all")};
    // The question ends in a space and no line end, because the answer is typed on the same line.
    const QString prompt = how == QLatin1String("yes") ? QString() : en("cli_confirm_erase_all") + QLatin1Char(' ');
    CliRun result;
    if (how == QLatin1String("yes")) {
        result = run(arguments + QStringList{QStringLiteral("--yes")});
    } else {
        Terminal terminal;
        QVERIFY(terminal.isValid());
        QProcess process;
        process.setStandardInputFile(terminal.slave());
        // waitForReadyRead() watches the current read channel only, and the question comes on the
        // error output.
        process.setReadChannel(QProcess::StandardError);
        startCli(process, arguments);
        // The answer is typed once the question stands.
        QByteArray asked;
        QDeadlineTimer deadline(15000);
        // Also ends when the program exits without asking, so that such a failure is reported at
        // once instead of after the whole wait.
        while (!asked.contains(prompt.toUtf8()) && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            if (process.waitForReadyRead(50))
                asked += process.readAllStandardError();
        }
        // Equality and not just containment: nothing may stand before or after the question.
        QVERIFY2(asked == prompt.toUtf8(), asked.constData());
        QVERIFY(terminal.type(how.toUtf8()));
        result = finishCli(process);
        // The question has already been read from the stream; put back in front, it lets the
        // checks below treat both ways alike.
        result.err.prepend(QString::fromUtf8(asked));
    }
    QCOMPARE(result.status, 0);
    const QStringList statements = sent();
    // Saying no is a normal end with status 0. The statements must be empty, so the question comes
    // before anything is sent to the robot, even the interrupt.
    if (!erases) {
        QCOMPARE(result.err, prompt + en("cli_nothing_erased") + QLatin1Char('\n'));
        QCOMPARE(result.out, QString());
        QCOMPARE(statements, QStringList());
        QVERIFY(!m_sim->robotFile(QStringLiteral("1.rob")).isEmpty());
        return;
    }
    QCOMPARE(result.err, prompt);
    QCOMPARE(result.out, en("delete_all_file_success") + QLatin1Char('\n'));
    // The listing decides what is removed, so it has to come before the first removal.
    QCOMPARE(statements.mid(0, 3),
             (QStringList{interruptLine, QStringLiteral("import os"), RobotFiles::listingStatement()}));
    QStringList removals = statements.mid(3);
    // The order of the removals follows the robot's listing and is left open, so both sides are
    // compared sorted.
    removals.sort();
    QCOMPARE(removals, (QStringList{RobotFiles::removeStatement(QStringLiteral("1.rob")),
                                    RobotFiles::removeStatement(QStringLiteral("2.rob"))}));
    QVERIFY(m_sim->robotFile(QStringLiteral("2.rob")).isEmpty());
    QVERIFY(m_sim->robotFile(QStringLiteral("1.rob")).isEmpty());
    QCOMPARE(m_sim->robotFile(QStringLiteral("notes.txt")), QByteArray("kept"));
}

QTEST_MAIN(CliTest)
#include "tst_cli.moc"
