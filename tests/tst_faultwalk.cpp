// links: engine
// labels: faultwalk
// Every statement of every file task, failed in every way a line fails: the fault proxy
// (tools/fault_proxy.py) sits between the session and the simulator and fails statement K.
// Whatever happens, no slot holds a partial group, no success is reported that did not
// happen, and the inventory read afterwards is true.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/console/statements.h"
#include "core/document/actiondocument.h"
#include "engine/linkport.h"
#include "engine/promptupload.h"
#include "engine/rawconsole.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"
#include "tests/support/sessionwait.h"

namespace {

// STRIDER_ROBOT_SIM is compiled in as the simulator's path. Its directory is used to find the
// other tools, so fault_proxy.py has to lie beside the simulator.
QString toolPath(const QString &name)
{
    return QFileInfo(QStringLiteral(STRIDER_ROBOT_SIM)).absoluteDir().filePath(name);
}

// Sets the first servo alone, counting up from firstServo, so documentOf(2, 1600) has frames at
// 1600 and 1601. Different arguments give documents whose bytes can be told apart in a slot.
QString documentOf(int frames, int firstServo)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = 100;
        frame.servoPos[0] = firstServo + i;
        list << frame;
    }
    return ActionDocument::write(list);
}

// Joins the pieces that FileUpload itself cuts and encodes, so the expected file contents follow
// the upload's own encoding instead of a second copy of it here.
QByteArray storedBytes(const QString &document)
{
    QByteArray bytes;
    for (const QString &piece : FileUpload::chunks(document))
        bytes += FileUpload::chunkBytes(piece);
    return bytes;
}

// The proxy as a child process: its port, and the statements it counted (its log).
class FaultProxy
{
public:
    // Blocks until the proxy has announced itself on its standard output, so a caller may open
    // port() as soon as this returns true. It returns false when that takes more than 15 seconds
    // or the process ends first.
    bool start(const QString &console, const QStringList &options)
    {
        m_link = m_dir.filePath(QStringLiteral("ttyPROXY"));
        m_log = m_dir.filePath(QStringLiteral("statements.jsonl"));
        // statements() counts the lines of this log, so lines left by an earlier start must not
        // remain in it.
        QFile::remove(m_log);
        // Errors go to the test's own output. That leaves standard output to the announcement that
        // the loop below looks for.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                        QStringList{toolPath(QStringLiteral("fault_proxy.py")), QStringLiteral("--to"), console,
                                    QStringLiteral("--link"), m_link, QStringLiteral("--log"), m_log} +
                            options);
        QDeadlineTimer deadline(15000);
        QByteArray out;
        // The output may arrive in pieces, such as "PO" and then "RT x" with its line end, so it
        // is collected and searched as a whole on each turn.
        while (!out.contains("PORT ") || !out.contains('\n')) {
            // The lower bound of 1 ms covers a deadline that runs out between the two calls.
            // waitForReadyRead also fails when the process ends, so a proxy that cannot start does
            // not use up the whole 15 seconds.
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
            out += m_process.readAllStandardOutput();
        }
        return true;
    }
    // Asks the proxy to quit through its standard input and kills it if it has not gone after
    // three seconds. The process is waited for here, before the members it depends on are
    // destroyed.
    ~FaultProxy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    // The link that start() asked the proxy to create, not the port named in its announcement.
    QString port() const { return m_link; }
    // Counts line ends, one for each logged statement. A log that cannot be opened counts as zero,
    // which walk() rejects.
    int statements() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readAll().count('\n');
    }

private:
    // Declared before m_process and so destroyed after it: the directory with the link and the log
    // outlives the process that uses them.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_link;
    QString m_log;
};

constexpr int slot = 3;
// Must name the file of the slot number above, because tasks are given the number while prepare()
// and check() work on the file.
const QString slotFile = QStringLiteral("3.rob");

// What a task reported, reduced to what the checks need.
struct Report
{
    // Stays false when the wait ran out. walk() tests it before check(), since the other fields
    // mean nothing without it.
    bool ended = false;
    bool success = false;       // the task said it did what it was asked
    bool unknown = false;       // the task said it cannot know
    bool alreadyStored = false; // a download said the slot held the group already
    QString fetched;            // fetch and backup: the document received
    QString said;               // what the task reported, for a failure's message
};

using Task = std::function<Report(RobotSession &)>;

// Waits for the first of the spies to fire; every task ends with exactly one of them.
bool waitForAny(const QList<QSignalSpy *> &spies, int timeoutMs)
{
    // A spy that has already fired is seen on the first turn, so it does no harm if a task ends
    // before the wait begins.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (QSignalSpy *spy : spies) {
            if (!spy->isEmpty())
                return true;
        }
        // qWait runs the event loop, which lets signals and timers of this thread get through
        // between two looks at the spies.
        QTest::qWait(10);
    }
    return false;
}

// Limits one wait, not a whole task: a backup waits twice, for the listing and then for the fetch.
constexpr int taskTimeoutMs = 60000;

} // namespace

// Each row is a task paired with a fault mode. walk() runs the task once through a proxy that just
// counts its statements, then once more for each statement with that one failing. Every run gets a
// new simulator, proxy and session, so the effects of one fault do not reach the next run.
class FaultWalkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void walk_data();
    void walk();

private:
    Report runTask(const QString &task, RobotSession &session);
    void prepare(RobotSim &sim, const QString &task);
    void check(const QString &task, const Report &report, const RobotSim &sim);
    void inventoryIsTrue(RobotSim &sim, const QString &task);
};

namespace {
// One frame here against two in newDocument, so the bytes in a slot show whether a task took
// effect.
const QString oldDocument = documentOf(1, 1500);
const QString newDocument = documentOf(2, 1600);
// As large as several programs, sent uncompressed.
const QString largeDocument = documentOf(80, 1000);
// The same size as newDocument, other bytes.
const QString sameSizeDocument = documentOf(2, 1601);

// A group the prompt compresses: the stream's pieces, one inflate statement.
const QString packedDocument = documentOf(24, 1000);

// The downloads that go as raw REPL programs: the question, the group, the check and rename.
bool asPrograms(const QString &task)
{
    // Plain "download" has no comma and is left out, so it goes through the prompt. "download,
    // unchanged" and "download, same size" do match and go as programs.
    return (task.startsWith(QLatin1String("download, ")) && task != QLatin1String("download, prompt compressed")) ||
           task == QLatin1String("fetch, programs");
}

bool isDownload(const QString &task)
{
    return task == QLatin1String("download") || task.startsWith(QLatin1String("download, "));
}

// What the task downloads.
QString documentFor(const QString &task)
{
    if (task == QLatin1String("download, prompt compressed"))
        return packedDocument;
    return task == QLatin1String("download, programs, large") ? largeDocument : newDocument;
}

// What the slot holds before the task.
QString slotBefore(const QString &task)
{
    // The slot already holds what will be downloaded, the one case among the tasks where check()
    // accepts an "already stored" report.
    if (task == QLatin1String("download, unchanged"))
        return newDocument;
    // The first servo runs 1601, 1602 here and 1600, 1601 in newDocument. The sizes agree while
    // the contents differ, so a session that compared sizes alone would be caught reporting the
    // group as stored.
    if (task == QLatin1String("download, same size"))
        return sameSizeDocument;
    return oldDocument;
}

// The counting run and the failing runs must both use this. Statement K of the count means the
// same statement later only if the session sends the same sequence.
void setUp(RobotSession &session, const QString &task)
{
    session.setTransferMode(asPrograms(task) ? RobotSession::TransferMode::Paste : RobotSession::TransferMode::Prompt);
    session.setCompression(task != QLatin1String("download, programs, large"));
}
} // namespace

// Writes directly into the simulator's directory instead of through the console, so none of this
// shows up in the proxy's count. The simulator must have been started, as its directory is used.
void FaultWalkTest::prepare(RobotSim &sim, const QString &task)
{
    QDir fs(sim.fsDir());
    const auto put = [&fs](const QString &name, const QByteArray &bytes) {
        QFile file(fs.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put(slotFile, storedBytes(slotBefore(task)));
    // Erase all needs more than one file to remove, and runTask() expects a backup's listing to
    // show exactly slots 1 and 3.
    if (task == QLatin1String("erase all") || task == QLatin1String("backup"))
        put(QStringLiteral("1.rob"), storedBytes(oldDocument));
    // A file that belongs to no slot. check() requires it unchanged after each task, erase all
    // included.
    put(QStringLiteral("notes.txt"), "keep");
}

// Starts the task, waits for its closing signal and translates the signal's arguments into a
// Report. The spies are created before the task is started, so a signal sent during the call
// itself is not missed. When the wait runs out, the report goes back with ended still false.
Report FaultWalkTest::runTask(const QString &task, RobotSession &session)
{
    Report report;
    if (isDownload(task)) {
        QSignalSpy done(&session, &RobotSession::downloadFinished);
        session.download(slot, documentFor(task));
        report.ended = waitForAny({&done}, taskTimeoutMs);
        if (report.ended) {
            const auto outcome = done.at(0).at(1).value<RobotSession::TransferOutcome>();
            report.alreadyStored = outcome == RobotSession::TransferOutcome::AlreadyStored;
            // AlreadyStored counts as a success because the slot is then claimed to hold the
            // group, and check() compares the bytes for both outcomes.
            report.success = outcome == RobotSession::TransferOutcome::Stored || report.alreadyStored;
            report.unknown = outcome == RobotSession::TransferOutcome::Unknown;
            report.said =
                QString::fromLatin1(QMetaEnum::fromType<RobotSession::TransferOutcome>().valueToKey(int(outcome)));
        }
    } else if (task == QLatin1String("erase")) {
        QSignalSpy done(&session, &RobotSession::eraseFinished);
        session.eraseOne(slot);
        report.ended = waitForAny({&done}, taskTimeoutMs);
        if (report.ended) {
            const auto outcome = done.at(0).at(1).value<RobotSession::EraseOutcome>();
            report.success = outcome == RobotSession::EraseOutcome::Erased;
            report.unknown = outcome == RobotSession::EraseOutcome::Unknown;
        }
    } else if (task == QLatin1String("erase all")) {
        QSignalSpy done(&session, &RobotSession::eraseFinished);
        session.eraseAll();
        report.ended = waitForAny({&done}, taskTimeoutMs);
        if (report.ended)
            report.success =
                done.at(0).at(1).value<RobotSession::EraseOutcome>() == RobotSession::EraseOutcome::AllErased;
    } else if (task == QLatin1String("fetch") || task == QLatin1String("fetch, programs") ||
               task == QLatin1String("backup")) {
        // A backup is a listing followed by a fetch, so a fault may strike either half. The fetch
        // below is shared with the plain fetch tasks.
        if (task == QLatin1String("backup")) {
            QSignalSpy read(&session, &RobotSession::slotsRead);
            QSignalSpy failed(&session, &RobotSession::slotsReadFailed);
            session.readSlots();
            if (!waitForAny({&read, &failed}, taskTimeoutMs))
                return report;
            // The listing failed and the session said so. That is a proper end of the task without
            // success, and there is nothing to fetch.
            if (read.isEmpty()) {
                report.ended = true;
                return report;
            }
            // Maps slot numbers to file sizes. QMap returns its keys in ascending order, so
            // comparing them with the list 1, 3 does not depend on the order of the listing.
            const auto sizes = read.at(0).at(0).value<QMap<int, qint64>>();
            // A listing that came through must be the truth.
            if (sizes.keys() != (QList<int>{1, slot})) {
                // A false listing is passed on as a success with a text that equals no document,
                // which makes the comparison with oldDocument in check() fail.
                report.ended = true;
                report.success = true;
                report.fetched = QStringLiteral("<wrong listing>");
                return report;
            }
        }
        QSignalSpy fetched(&session, &RobotSession::fetched);
        QSignalSpy failed(&session, &RobotSession::fetchFailed);
        session.fetch(slot);
        report.ended = waitForAny({&fetched, &failed}, taskTimeoutMs);
        if (report.ended && !fetched.isEmpty()) {
            report.success = true;
            report.fetched = fetched.at(0).at(1).toString();
        }
    } else if (task == QLatin1String("play")) {
        QSignalSpy ended(&session, &RobotSession::runEnded);
        session.startOnlineRun(newDocument);
        report.ended = waitForAny({&ended}, taskTimeoutMs);
        if (report.ended) {
            const auto reason = ended.at(0).at(0).value<RobotSession::RunEnd>();
            report.success = reason == RobotSession::RunEnd::Finished;
            report.said = QString::fromLatin1(QMetaEnum::fromType<RobotSession::RunEnd>().valueToKey(int(reason)));
        }
    }
    return report;
}

// Compares what the task reported with what the simulator's directory holds. A failing macro here
// returns from this method alone, so walk() has to ask currentTestFailed() afterwards.
void FaultWalkTest::check(const QString &task, const Report &report, const RobotSim &sim)
{
    const QByteArray slotNow = sim.robotFile(slotFile);
    // Existence is asked for separately from the bytes, because a missing slot file is allowed
    // after some tasks where a cut-off one is not.
    const bool slotExists = QFileInfo::exists(QDir(sim.fsDir()).filePath(slotFile));
    // Never a partial group in a slot.
    const QByteArray before = storedBytes(slotBefore(task));
    QVERIFY2(!slotExists || slotNow == before || slotNow == storedBytes(documentFor(task)), slotNow.constData());
    QCOMPARE(sim.robotFile(QStringLiteral("notes.txt")), QByteArray("keep"));
    if (isDownload(task)) {
        // "Already stored" only of a slot that holds exactly the group.
        if (report.alreadyStored)
            QCOMPARE(before, storedBytes(documentFor(task)));
        // A success needs the new bytes and a definite failure needs the old ones. An unknown
        // outcome may leave either, or no file, and is held just to the whole-group check above.
        if (report.success)
            QCOMPARE(slotNow, storedBytes(documentFor(task)));
        else if (!report.unknown)
            QCOMPARE(slotNow, before);
        // A success leaves no temporary file.
        if (report.success)
            QVERIFY2(!QFileInfo::exists(QDir(sim.fsDir()).filePath(slotFile + QStringLiteral(".part"))),
                     qPrintable(report.said));
    } else if (task == QLatin1String("erase")) {
        // The same three cases as for a download: success means gone, a definite failure means
        // still there, and unknown allows both.
        if (report.success)
            QVERIFY(!slotExists);
        else if (!report.unknown)
            QVERIFY(slotExists);
    } else if (task == QLatin1String("erase all")) {
        // A fault can come between the two files and leave one of them erased, so a report without
        // success makes no claim about which remain.
        if (report.success) {
            QVERIFY(!slotExists);
            QVERIFY(!QFileInfo::exists(QDir(sim.fsDir()).filePath(QStringLiteral("1.rob"))));
        }
    } else if (task == QLatin1String("fetch") || task == QLatin1String("fetch, programs") ||
               task == QLatin1String("backup")) {
        QCOMPARE(slotNow, storedBytes(oldDocument));
        // A fetch may fail, but a document that it hands over has to be the complete one.
        if (report.success)
            QCOMPARE(report.fetched, oldDocument);
    } else if (task == QLatin1String("play")) {
        // The run starts only with the whole group in place.
        if (sim.transcript().contains(Console::runOnline()))
            QCOMPARE(sim.robotFile(Console::onlineFileName()), storedBytes(newDocument));
        if (report.success)
            QCOMPARE(sim.robotFile(Console::onlineFileName()), storedBytes(newDocument));
        // An online run is stored in a file of its own, so the slot keeps its group however the
        // run ends.
        QCOMPARE(slotNow, storedBytes(oldDocument));
    }
}

// Compares two views of the same slots: what a new session reads through the console and what lies
// in the simulator's directory. walk() calls it once the proxy and the first session are gone,
// while the simulator still runs.
void FaultWalkTest::inventoryIsTrue(RobotSim &sim, const QString &task)
{
    // Read straight from the simulator, without the proxy.
    RobotSession session;
    // A line cut in the middle of a program leaves the console in its raw REPL, as a board
    // would stay: the console's own way out (Ctrl-C, Ctrl-B) first, straight on the port.
    if (asPrograms(task)) {
        LinkPort port;
        QVERIFY(port.open(sim.portPath()).ok);
        ConsoleModes modes;
        RawConsole console(port, modes, [] { return false; });
        QVERIFY(console.recover());
        // Gives the port back before the session below opens the same path.
        port.close();
    }
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    QSignalSpy read(&session, &RobotSession::slotsRead);
    QSignalSpy failed(&session, &RobotSession::slotsReadFailed);
    session.readSlots();
    QVERIFY(waitForAny({&read, &failed}, taskTimeoutMs));
    // With no proxy in between there is no fault to excuse a failed listing, so here it counts as
    // an error, unlike in runTask().
    QVERIFY2(!read.isEmpty(), "the inventory could not be read after the fault");
    const auto sizes = read.at(0).at(0).value<QMap<int, qint64>>();
    QMap<int, qint64> actual;
    for (const QFileInfo &file : QDir(sim.fsDir()).entryInfoList(QDir::Files)) {
        // Zero means that the name belongs to no slot, and such a file is left out. A 3.rob of 250
        // bytes would enter the map as 3 with 250.
        if (const int number = RobotFiles::slotOfFile(file.fileName()))
            actual.insert(number, file.size());
    }
    // Compares numbers and sizes together, so a missing slot, an invented one and a wrong size all
    // fail.
    QCOMPARE(sizes, actual);
}

void FaultWalkTest::walk_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("mode");
    // These names also steer prepare(), setUp(), runTask() and check(). A name that runTask() does
    // not recognise returns a report that never ended.
    const QStringList tasks{QStringLiteral("download"),
                            QStringLiteral("erase"),
                            QStringLiteral("erase all"),
                            QStringLiteral("fetch"),
                            QStringLiteral("backup"),
                            QStringLiteral("play"),
                            QStringLiteral("download, programs"),
                            QStringLiteral("download, programs, large"),
                            QStringLiteral("download, unchanged"),
                            QStringLiteral("download, same size"),
                            QStringLiteral("download, prompt compressed"),
                            QStringLiteral("fetch, programs")};
    // Handed to the proxy unchanged as its --mode option.
    const QStringList modes{QStringLiteral("cut-before"),    QStringLiteral("cut-after"),
                            QStringLiteral("traceback-now"), QStringLiteral("traceback-late"),
                            QStringLiteral("slow"),          QStringLiteral("garbled")};
    // Twelve tasks with six modes make 72 rows, named like "erase, slow".
    for (const QString &task : tasks) {
        for (const QString &mode : modes)
            QTest::newRow(qPrintable(task + QStringLiteral(", ") + mode)) << task << mode;
    }
}

void FaultWalkTest::walk()
{
    QFETCH(QString, task);
    QFETCH(QString, mode);

    // Large enough that the prompt compresses it.
    if (task == QLatin1String("download, prompt compressed"))
        QVERIFY(storedBytes(packedDocument).size() >= PromptUpload::compressFrom);

    // How many statements the task sends when nothing fails.
    int count = 0;
    {
        // The block ends the counting run completely: session, proxy and simulator are destroyed
        // in that order before the first fault is tried.
        RobotSim sim;
        QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
        prepare(sim, task);
        FaultProxy proxy;
        QVERIFY(proxy.start(sim.portPath(), {QStringLiteral("--count-only")}));
        // The statements at the friendly prompt, one by one, or a download's raw-paste programs.
        RobotSession session;
        setUp(session, task);
        QVERIFY(SessionWait::open(session, proxy.port()).ok);
        const Report report = runTask(task, session);
        QVERIFY(report.ended);
        // The task has to succeed undisturbed, otherwise a failure in the loop below could not be
        // put down to the injected fault.
        QVERIFY2(report.success, qPrintable(report.said));
        check(task, report, sim);
        // Shut down before the log is read, so that the session has finished with the port when
        // its statements are counted.
        session.shutdownAndWait();
        count = proxy.statements();
        // With a count of zero the loop below would not run at all, and the row would pass without
        // trying a fault.
        QVERIFY(count > 0);
    }

    // Statements are numbered from 1. A task that sent five statements is run five more times,
    // with --fail 1 up to --fail 5.
    for (int k = 1; k <= count; ++k) {
        RobotSim sim;
        QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
        prepare(sim, task);
        {
            // The inner block destroys the session and the proxy before inventoryIsTrue() opens
            // the simulator's port, while the simulator stays alive outside it.
            FaultProxy proxy;
            QVERIFY(proxy.start(sim.portPath(),
                                {QStringLiteral("--fail"), QString::number(k), QStringLiteral("--mode"), mode}));
            RobotSession session;
            setUp(session, task);
            QVERIFY(SessionWait::open(session, proxy.port()).ok);
            const Report report = runTask(task, session);
            // Any outcome will do at this point, but the task must report one: a fault may not
            // leave the caller waiting.
            QVERIFY2(report.ended, qPrintable(QStringLiteral("statement %1: the task never ended").arg(k)));
            check(task, report, sim);
            // Stops at the first failing statement and names it, since the row's name gives just
            // the task and the mode.
            if (QTest::currentTestFailed()) {
                qWarning("failed at statement %d of %d", k, count);
                return;
            }
            session.shutdownAndWait();
        }
        inventoryIsTrue(sim, task);
        if (QTest::currentTestFailed()) {
            qWarning("inventory wrong after statement %d of %d", k, count);
            return;
        }
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file, which is why its moc file is included below.
QTEST_GUILESS_MAIN(FaultWalkTest)
#include "tst_faultwalk.moc"
