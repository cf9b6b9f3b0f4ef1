// links: engine
// labels: threaded
// Several simulated robots driven as one fleet: every task on all of them with a verdict
// each, one robot failing alone, and runs started together as the consoles see it.
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "core/console/fileupload.h"
#include "core/document/actiondocument.h"
#include "engine/portlist.h"
#include "engine/robotfleet.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"

namespace {

// The lines exactly as the consoles receive them, quotes included: single ones for a stored group,
// double ones for the online run. They are compared as whole lines, so a change in how the
// statements are written must be repeated here.
const QString storedRun = QStringLiteral("qzbot.action_run('3')");
const QString onlineRun = QStringLiteral("qzbot.action_run(\"runonline\")");
const QString stopStatement = QStringLiteral("qzbot.stop_action()");

// The first servo moves by 10 from frame to frame, so group(4, 200) goes 1000, 1010, 1020, 1030
// with 200 ms for each frame.
QString group(int frames, int durationMs)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = durationMs;
        frame.servoPos[0] = 1000 + 10 * i;
        list << frame;
    }
    return ActionDocument::write(list);
}

// The fleet, its simulators and the verdicts of the last task.
struct FleetFixture
{
    // Their order is the order of the robots in kinds(), and the tests pick single robots by
    // index.
    std::vector<std::unique_ptr<RobotSim>> sims;
    std::unique_ptr<RobotFleet> fleet = std::make_unique<RobotFleet>();
    QMap<QString, RobotFleet::Verdict> verdicts;
    // Gets one entry for each taskFinished signal of the fleet. The tests wait for a size of 1, so
    // clear() has to come between two tasks.
    QList<RobotFleet::Task> finished;
    // The simulators' ports, as the link threads' unplug watch reads them.
    struct Known
    {
        // Guards paths, which start() extends on the test's thread while link threads read it
        // through the port lister.
        std::mutex mutex;
        QStringList paths;
    };
    // Shared with the port lister, which holds its own reference, so the list exists for as long
    // as the lister can be called.
    std::shared_ptr<Known> knownPorts = std::make_shared<Known>();

    // The fleet goes first, while the port lister and the containers its signals write to still
    // exist. Then the lister is removed, so it does not carry over into the next test. The
    // simulators are destroyed last, as members.
    ~FleetFixture()
    {
        fleet.reset();
        setPortLister({});
    }

    // Installs the port lister and connects the signals before start() connects any robot, so
    // neither a look at the ports nor an early verdict is missed.
    FleetFixture()
    {
        // The unplug watch sees a simulated port while its link exists.
        setPortLister([known = knownPorts] {
            std::lock_guard<std::mutex> lock(known->mutex);
            QStringList present;
            for (const QString &path : known->paths) {
                if (QFileInfo::exists(path))
                    present << path;
            }
            return present;
        });
        // A later verdict for the same port replaces the earlier one. With the fleet as context
        // object, the connection ends when the fleet is destroyed.
        QObject::connect(fleet.get(), &RobotFleet::verdictReached, fleet.get(),
                         [this](const QString &port, const RobotFleet::Verdict &verdict) { verdicts[port] = verdict; });
        QObject::connect(fleet.get(), &RobotFleet::taskFinished, fleet.get(),
                         [this](RobotFleet::Task task) { finished << task; });
    }

    // May be called more than once, adding robots with other options to the same fleet. It does
    // not wait for the connections, which is why the tests poll allConnected() next.
    bool start(int count, const QStringList &options = {})
    {
        for (int i = 0; i < count; ++i) {
            auto sim = std::make_unique<RobotSim>();
            if (!sim->start(QStringList{QStringLiteral("--qzbot-ready"), QStringLiteral("--speed"), QStringLiteral("0.05")} +
                            options))
                return false;
            {
                // The path has to be listed before the fleet connects to it. Otherwise the unplug
                // watch could look too early and find the port missing.
                std::lock_guard<std::mutex> lock(knownPorts->mutex);
                knownPorts->paths << sim->portPath();
            }
            fleet->connectRobot(sim->portPath());
            // Comes last because the move leaves sim empty, and the lines above still use it.
            sims.push_back(std::move(sim));
        }
        return true;
    }

    bool allConnected() const
    {
        for (const std::unique_ptr<RobotSim> &sim : sims) {
            const RobotFleet::Robot *robot = fleet->robot(sim->portPath());
            // A negative slotCount means that the slots have not been read yet. Waiting for it as
            // well keeps the first listing out of the way of the task that a test starts next.
            if (!robot || robot->state != RobotFleet::State::Connected || robot->slotCount < 0)
                return false;
        }
        return true;
    }

    // Needed before each further task: an old entry in finished would satisfy the next wait at
    // once, and old verdicts would pass for new ones.
    void clear()
    {
        verdicts.clear();
        finished.clear();
    }

    // The verdict of every robot of the last task, in the robots' order.
    QList<RobotFleet::Verdict::Kind> kinds() const
    {
        // Goes through the simulators instead of the verdicts, so the list has one entry for each
        // simulator. A robot without a verdict appears with the kind of a default Verdict.
        QList<RobotFleet::Verdict::Kind> list;
        for (const std::unique_ptr<RobotSim> &sim : sims)
            list << verdicts.value(sim->portPath()).kind;
        return list;
    }
};

// The expected counterpart of kinds(): all(3, Done) is a list of three times Done.
QList<RobotFleet::Verdict::Kind> all(int count, RobotFleet::Verdict::Kind kind)
{
    return QList<RobotFleet::Verdict::Kind>(count, kind);
}

// The arrival of the first entry with line, on the monotonic clock; -1 when none came.
double arrival(const RobotSim &sim, const QString &line)
{
    // Matches the whole line and stops at the first hit, so a statement sent again later still
    // gives its first time. Tests that need a fresh time clear the transcript beforehand.
    for (const RobotSim::Entry &entry : sim.entries()) {
        if (entry.line == line)
            return entry.monotonic;
    }
    return -1;
}

} // namespace

// Each test builds its own FleetFixture, starts simulators, waits for allConnected() and then
// gives the fleet a task. It judges the result twice: by the verdicts the fleet reports and by
// what the simulators received or stored.
class FleetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyTaskOnEveryRobot_data();
    void everyTaskOnEveryRobot();
    void oneRobotFailsAlone_data();
    void oneRobotFailsAlone();
    void runsStartTogether_data();
    void runsStartTogether();
    void stopBeforeTheStartKeepsRobotsStill();
    void rollCallReadsEachBanner();
};

void FleetTest::everyTaskOnEveryRobot_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one robot") << 1;
    QTest::newRow("two robots") << 2;
    QTest::newRow("eight robots") << 8;
}

// The steps build on each other: the download fills slot 3, both stored runs play it, and the
// erase at the end removes it. A step moved out of this order would find the slot in the wrong
// state.
void FleetTest::everyTaskOnEveryRobot()
{
    QFETCH(int, count);
    FleetFixture fx;
    QVERIFY(fx.start(count));
    QTRY_VERIFY_WITH_TIMEOUT(fx.allConnected(), 20000);
    QCOMPARE(fx.fleet->ports().size(), count);
    const QString document = group(4, 200);

    fx.fleet->downloadAll(3, document);
    // One taskFinished stands for the whole fleet, so the expected size is 1 for eight robots as
    // well.
    QTRY_COMPARE_WITH_TIMEOUT(fx.finished.size(), 1, 20000);
    QCOMPARE(fx.kinds(), all(count, RobotFleet::Verdict::Done));
    for (const std::unique_ptr<RobotSim> &sim : fx.sims) {
        QCOMPARE(sim->robotFile(QStringLiteral("3.rob")), FileUpload::storedBytes(document));
        // The slot count may be updated after the verdict, so it is polled instead of compared at
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(fx.fleet->robot(sim->portPath())->slotCount, 1, 10000);
    }

    fx.clear();
    fx.fleet->runAll(3);
    QTRY_COMPARE_WITH_TIMEOUT(fx.finished.size(), 1, 20000);
    QCOMPARE(fx.kinds(), all(count, RobotFleet::Verdict::Done));
    for (const std::unique_ptr<RobotSim> &sim : fx.sims)
        QVERIFY(sim->transcript().contains(storedRun));

    fx.clear();
    fx.fleet->playAll(document);
    QTRY_COMPARE_WITH_TIMEOUT(fx.finished.size(), 1, 20000);
    // Looks at the verdicts one by one before the lists are compared, so that a failure message
    // carries the port, the reason and the detail.
    for (auto it = fx.verdicts.constBegin(); it != fx.verdicts.constEnd(); ++it)
        QVERIFY2(it->kind == RobotFleet::Verdict::Done,
                 qPrintable(it.key() + QStringLiteral(": ") + QString::number(int(it->reason)) + QLatin1Char(' ') +
                            it->detail));
    QCOMPARE(fx.kinds(), all(count, RobotFleet::Verdict::Done));
    for (const std::unique_ptr<RobotSim> &sim : fx.sims)
        QVERIFY(sim->transcript().contains(onlineRun));

    // A long group, stopped on every robot while it runs.
    for (const std::unique_ptr<RobotSim> &sim : fx.sims)
        QVERIFY(sim->command(QStringLiteral("speed 50")));
    fx.clear();
    // Adds up the ports over all runsStarted signals, so it does not matter whether the robots are
    // announced together or in several groups.
    int started = 0;
    QObject::connect(fx.fleet.get(), &RobotFleet::runsStarted, fx.fleet.get(),
                     [&started](const QStringList &ports) { started += int(ports.size()); });
    fx.fleet->runAll(3);
    QTRY_COMPARE_WITH_TIMEOUT(started, count, 20000);
    // Confirms that the runs are still going. The stop would otherwise meet finished runs and the
    // reason Stopped could not be expected.
    QVERIFY(fx.verdicts.isEmpty());
    fx.fleet->stopAll();
    // Compared without waiting: stopAll() has to finish the task before it returns.
    QCOMPARE(fx.finished.size(), 1);
    for (const std::unique_ptr<RobotSim> &sim : fx.sims) {
        QCOMPARE(fx.verdicts.value(sim->portPath()).reason, RobotFleet::Reason::Stopped);
        QVERIFY(sim->waitForStatements(1));
        // arrival() gives -1 until the stop has come in, which keeps the condition false and the
        // polling going.
        QTRY_VERIFY_WITH_TIMEOUT(arrival(*sim, stopStatement) > arrival(*sim, storedRun), 10000);
    }

    fx.clear();
    fx.fleet->eraseSlotAll(3);
    QTRY_COMPARE_WITH_TIMEOUT(fx.finished.size(), 1, 20000);
    QCOMPARE(fx.kinds(), all(count, RobotFleet::Verdict::Done));
    for (const std::unique_ptr<RobotSim> &sim : fx.sims) {
        QVERIFY(!QFile::exists(sim->fsDir() + QStringLiteral("/3.rob")));
        QTRY_COMPARE_WITH_TIMEOUT(fx.fleet->robot(sim->portPath())->slotCount, 0, 10000);
    }
}

// The enum values travel through the table as int and are cast back in the test.
void FleetTest::oneRobotFailsAlone_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("task");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("reason");
    const auto row = [](const char *name, const char *fault, RobotFleet::Task task, RobotFleet::Verdict::Kind kind,
                        RobotFleet::Reason reason) {
        QTest::newRow(name) << QString::fromLatin1(fault) << int(task) << int(kind) << int(reason);
    };
    row("traceback on write, download", "traceback", RobotFleet::Task::Download, RobotFleet::Verdict::Failed,
        RobotFleet::Reason::NotConfirmed);
    // The same fault as in the row above, with another reason: here the robot that could not take
    // the group is left out of the common start, while the others still run.
    row("traceback on write, online run", "traceback", RobotFleet::Task::Play, RobotFleet::Verdict::Failed,
        RobotFleet::Reason::LeftOut);
    row("pulled cable, download", "vanish", RobotFleet::Task::Download, RobotFleet::Verdict::Failed,
        RobotFleet::Reason::PortLost);
    row("pulled cable, run", "vanish", RobotFleet::Task::Run, RobotFleet::Verdict::Failed,
        RobotFleet::Reason::PortLost);
    row("port that does not open, download", "no port", RobotFleet::Task::Download, RobotFleet::Verdict::Failed,
        RobotFleet::Reason::OpenFailed);
    row("port that does not open, run", "no port", RobotFleet::Task::Run, RobotFleet::Verdict::Failed,
        RobotFleet::Reason::OpenFailed);
}

// Three simulators, the middle one made faulty. For "no port" all three stay healthy and a fourth
// robot is added whose port does not exist. In both cases the healthy ones must end with Done.
void FleetTest::oneRobotFailsAlone()
{
    QFETCH(QString, fault);
    QFETCH(int, task);
    QFETCH(int, kind);
    QFETCH(int, reason);
    FleetFixture fx;
    QVERIFY(fx.start(3));
    QTRY_VERIFY_WITH_TIMEOUT(fx.allConnected(), 20000);
    const QString document = group(30, 200);
    // The run needs a group stored on every robot.
    if (RobotFleet::Task(task) == RobotFleet::Task::Run) {
        // Done before any fault is set up, so this preparation succeeds on all three robots.
        fx.fleet->downloadAll(3, document);
        QTRY_COMPARE_WITH_TIMEOUT(fx.finished.size(), 1, 20000);
        QCOMPARE(fx.kinds(), all(3, RobotFleet::Verdict::Done));
        fx.clear();
    }

    RobotSim &faulty = *fx.sims.at(1);
    // A path inside an existing directory at which nothing is created, so opening it fails.
    const QString missing = fx.sims.front()->fsDir() + QStringLiteral("/no-such-port");
    if (fault == QLatin1String("traceback"))
        QVERIFY(faulty.command(QStringLiteral("traceback-on-write 1")));
    // Slow enough on that robot that the cable goes while the task is still under way.
    if (fault == QLatin1String("vanish"))
        QVERIFY(faulty.command(RobotFleet::Task(task) == RobotFleet::Task::Run ? QStringLiteral("speed 1")
                                                                               : QStringLiteral("baud 9600")));
    if (fault == QLatin1String("no port")) {
        fx.fleet->connectRobot(missing);
        // The fleet keeps an entry for a port that did not open. Waiting for its error makes sure
        // that the task starts with the failure already known.
        QTRY_VERIFY_WITH_TIMEOUT(!fx.fleet->robot(missing)->openError.isEmpty(), 10000);
    }
    // The cable goes while the task is under way on that robot.
    bool pulled = false;
    // Connected before the task starts, so the first progress is not missed. Progress may be
    // reported many times, and pulled makes sure that the cable goes just once.
    QObject::connect(fx.fleet.get(), &RobotFleet::progress, fx.fleet.get(), [&](const QString &port) {
        if (fault == QLatin1String("vanish") && !pulled && port == faulty.portPath()) {
            pulled = true;
            faulty.command(QStringLiteral("vanish"));
        }
    });
    switch (RobotFleet::Task(task)) {
    case RobotFleet::Task::Download:
        fx.fleet->downloadAll(4, document);
        break;
    case RobotFleet::Task::Play:
        fx.fleet->playAll(group(3, 100));
        break;
    case RobotFleet::Task::Run:
        fx.fleet->runAll(3);
        break;
    default:
        QFAIL("no such task in the table");
    }
    // A failed robot must not hold up the end of the task, so a single taskFinished is expected
    // here too.
    QTRY_COMPARE_WITH_TIMEOUT(fx.finished.size(), 1, 30000);

    const QString failing = fault == QLatin1String("no port") ? missing : faulty.portPath();
    QCOMPARE(int(fx.verdicts.value(failing).kind), kind);
    QCOMPARE(int(fx.verdicts.value(failing).reason), reason);
    // With "no port" the failing path matches no simulator, so all three are checked. Otherwise
    // the faulty one is skipped and two remain.
    for (const std::unique_ptr<RobotSim> &sim : fx.sims) {
        if (sim->portPath() == failing)
            continue;
        QCOMPARE(fx.verdicts.value(sim->portPath()).kind, RobotFleet::Verdict::Done);
    }
}

void FleetTest::runsStartTogether_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("stored group") << false;
    QTest::newRow("online run") << true;
}

// Eight robots, half of them with a limited line speed, get ready at different times. The test
// takes the arrival times from all consoles and checks that every start lies after the last
// preparation line of any robot and that the starts lie close together.
void FleetTest::runsStartTogether()
{
    QFETCH(bool, online);
    FleetFixture fx;
    QVERIFY(fx.start(8));
    QTRY_VERIFY_WITH_TIMEOUT(fx.allConnected(), 20000);
    // Robots that take their uploads at different speeds.
    for (std::size_t i = 0; i < fx.sims.size(); ++i)
        QVERIFY(fx.sims.at(i)->command(QStringLiteral("baud %1").arg(i % 2 ? 115200 : 0)));
    const QString document = group(20, 100);
    fx.fleet->downloadAll(3, document);
    QTRY_COMPARE_WITH_TIMEOUT(fx.finished.size(), 1, 20000);
    fx.clear();
    // Removes the lines of the download, which would otherwise be counted among the preparations
    // measured below.
    for (const std::unique_ptr<RobotSim> &sim : fx.sims)
        sim->clearTranscript();

    if (online)
        fx.fleet->playAll(document);
    else
        fx.fleet->runAll(3);
    const QString run = online ? onlineRun : storedRun;
    for (const std::unique_ptr<RobotSim> &sim : fx.sims)
        QTRY_VERIFY_WITH_TIMEOUT(arrival(*sim, run) > 0, 20000);
    // Every run has arrived by now, so the stop cannot change the measurement: the loop below
    // ignores whatever follows the run line.
    fx.fleet->stopAll();

    // No robot's run arrives before every robot had received all it needed first.
    double firstStart = 1e300;
    // Zero lies below the arrival times and 1e300 above them, so the first robot replaces both
    // starting values.
    double lastStart = 0;
    double lastBefore = 0;
    for (const std::unique_ptr<RobotSim> &sim : fx.sims) {
        const double start = arrival(*sim, run);
        firstStart = std::min(firstStart, start);
        lastStart = std::max(lastStart, start);
        // Collects the latest line before the run over all robots, not for each one alone. A slow
        // upload on one robot is thus held against an early start on another.
        for (const RobotSim::Entry &entry : sim->entries()) {
            if (entry.line == run)
                break;
            lastBefore = std::max(lastBefore, entry.monotonic);
        }
    }
    // The times are in seconds. With starts at 10.20 and 10.25 and the last preparation at 10.18,
    // this check passes and the spread below is 0.05, or 50 ms.
    QVERIFY2(
        firstStart > lastBefore,
        qPrintable(
            QStringLiteral("a run started %1 ms before the last preparation").arg((lastBefore - firstStart) * 1000)));
    // Far below what starting them one after another takes; the benchmark measures it.
    QVERIFY2(lastStart - firstStart < 0.5, qPrintable(QStringLiteral("%1 ms").arg((lastStart - firstStart) * 1000)));
}

// Stops the fleet in the gap between prepared and started: the first robot is ready, the second is
// still uploading at 9600 baud. The common start has not been given, so neither console may see
// the run statement.
void FleetTest::stopBeforeTheStartKeepsRobotsStill()
{
    FleetFixture fx;
    QVERIFY(fx.start(2));
    QTRY_VERIFY_WITH_TIMEOUT(fx.allConnected(), 20000);
    // One robot uploads slowly, so the other waits prepared when the stop comes.
    QVERIFY(fx.sims.at(1)->command(QStringLiteral("baud 9600")));
    bool typed = false;
    // Listens to the session of the first robot directly, because the moment it is prepared is
    // what the test waits for. A preparation that fails leaves typed false and lets the wait run
    // out.
    QObject::connect(fx.fleet->session(fx.sims.at(0)->portPath()), &RobotSession::runPrepared, fx.fleet.get(),
                     [&typed](int, bool ok) { typed = ok; });
    fx.fleet->playAll(group(40, 100));
    QTRY_VERIFY_WITH_TIMEOUT(typed, 20000);
    fx.fleet->stopAll();
    // As with running robots, the task must be finished when stopAll() returns. The reason
    // differs, though: Cancelled for a run that had not begun, Stopped for one that had.
    QCOMPARE(fx.finished.size(), 1);
    for (const std::unique_ptr<RobotSim> &sim : fx.sims)
        QCOMPARE(fx.verdicts.value(sim->portPath()).reason, RobotFleet::Reason::Cancelled);
    // The stop reaches the console as a statement of its own, and no run follows it.
    QTRY_VERIFY_WITH_TIMEOUT(arrival(*fx.sims.at(0), stopStatement) > 0, 10000);
    // Checked after the stop has arrived at the first console, so a run sent ahead of it would
    // already be in the transcript.
    QVERIFY(!fx.sims.at(0)->transcript().contains(onlineRun));
    QVERIFY(!fx.sims.at(1)->transcript().contains(onlineRun));
}

void FleetTest::rollCallReadsEachBanner()
{
    FleetFixture fx;
    QVERIFY(fx.start(1));
    // A console without raw mode has no way to show its banner but a soft reset: it shows none.
    QVERIFY(fx.start(1, {QStringLiteral("--no-raw")}));
    // The simulator's banner, as every console of its kind prints it.
    const QString banner = QStringLiteral("MicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version");
    const RobotSim &withRaw = *fx.sims.at(0);
    const RobotSim &withoutRaw = *fx.sims.at(1);
    QTRY_VERIFY_WITH_TIMEOUT(fx.allConnected(), 20000);
    // The banner is expected soon after connecting, before any roll call has been asked for.
    QTRY_COMPARE_WITH_TIMEOUT(fx.fleet->robot(withRaw.portPath())->banner, banner, 10000);

    // Read again at the roll call; both consoles answer afterwards, at their friendly prompt,
    // and neither program was restarted.
    QSet<QString> answered;
    // Connected after both robots are ready, so it records just the changes from here on. The set
    // takes each port once, and two entries therefore mean two different robots.
    QObject::connect(fx.fleet.get(), &RobotFleet::robotChanged, fx.fleet.get(), [&](const QString &port) {
        if (fx.fleet->robot(port)->slotCount >= 0)
            answered << port;
    });
    fx.fleet->rollCall();
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 20000);
    QCOMPARE(fx.fleet->robot(withRaw.portPath())->banner, banner);
    QCOMPARE(fx.fleet->robot(withoutRaw.portPath())->banner, QString());
    // Ctrl-B leaves MicroPython's raw REPL and makes it print its banner, so this mark shows that
    // the banner was obtained in that way.
    QVERIFY(withRaw.transcript().join(QString()).contains(QStringLiteral("<^B>")));
    for (const std::unique_ptr<RobotSim> &sim : fx.sims) {
        const RobotFleet::Robot *robot = fx.fleet->robot(sim->portPath());
        // The control object and the slot count must still be known after the roll call, on the
        // console without raw mode as well.
        QVERIFY(robot->controlObject);
        QCOMPARE(robot->slotCount, 0);
        const QString transcript = sim->transcript().join(QLatin1Char('\n'));
        // At the friendly prompt Ctrl-D is MicroPython's soft reset, which would end the running
        // program and discard its objects.
        QVERIFY2(!transcript.contains(QStringLiteral("<^D>")), qPrintable(transcript));
    }
}

QTEST_GUILESS_MAIN(FleetTest)
#include "tst_fleet.moc"
