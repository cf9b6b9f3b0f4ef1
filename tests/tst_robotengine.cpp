// links: engine
// labels: threaded
// The robot link and the robot tasks without a window, against the simulated console:
// the handshake off the caller's thread, the bounded read, the loss notice, and the
// typed results of the tasks.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "engine/portlist.h"
#include "core/console/statements.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/sessionwait.h"

namespace {

// Both strings are compared with whole lines of the simulator's transcript, so they must match
// what the session types character for character, the spaces around "=" included.
const QString defaultPose = QStringLiteral("qzbot.set_default_pose(duration = 500)");
const QString readServos = QStringLiteral("qzbot.read_all_servo()");

// Builds the group's text by hand instead of through a JSON writer, because one test compares a
// read-back with it as a whole: indentation, line breaks and the missing newline at the end all
// count. Each frame gets the same duration and eight servo values of 1500, so documentOf(3, 200)
// is a group that runs for 600 ms.
QString documentOf(int frames, int duration)
{
    QString text = QStringLiteral("{\n    \"Actions\": [\n");
    for (int i = 0; i < frames; ++i) {
        text += QStringLiteral("        {\n            \"Duration\": %1,\n            \"Servos\": [\n").arg(duration);
        // The eighth value, s = 7, must have no comma after it, or the list would not be valid
        // JSON.
        for (int s = 0; s < 8; ++s)
            text += QStringLiteral("                1500%1\n").arg(s < 7 ? QStringLiteral(",") : QString());
        // Only frames with another one after them get a comma: with frames = 3 that is i = 0 and i
        // = 1, but not i = 2.
        text += QStringLiteral("            ]\n        }%1\n").arg(i + 1 < frames ? QStringLiteral(",") : QString());
    }
    return text + QStringLiteral("    ]\n}");
}

// Puts a group into a slot by writing the file straight into the simulator's directory, so that
// tests of running a group do not depend on the upload. The simulator must have been started, and
// the group must be stored before the run statement is typed.
void storeGroup(const RobotSim &sim, int slot, const QString &document)
{
    QByteArray stored = document.toUtf8();
    // Stored groups have carriage returns as line ends. One byte replaces one byte, so the size
    // stays that of the UTF-8 text.
    stored.replace('\n', '\r');
    QFile file(QDir(sim.fsDir()).filePath(QStringLiteral("%1.rob").arg(slot)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write would leave half a group in the slot, so the count is checked too. The file is
    // closed when the helper returns, and only then is the content sure to be on disk for the
    // simulator.
    QCOMPARE(file.write(stored), qint64(stored.size()));
}

} // namespace

// Each private slot is a test that Qt Test finds by reflection and runs by itself. Each builds its
// own simulator and its own session or link, so no port, slot file or transcript passes from one
// test to the next. The tests see the session's work through its signals and what was typed
// through the simulator's transcript.
class RobotEngineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test and after each data row, also when a check failed, so no
    // port lister can stay set for the next one.
    void cleanup() { setPortLister({}); }
    void handshakeRunsOffTheCallersThread();
    void handshakeWithoutAnswerSaysSo();
    void readOfAConsoleThatNeverFallsQuietIsBounded();
    void lossIsReportedOncePerLoss();
    void badBytesLoseNoFrameReport();
    void filesReadWhileAGroupRuns();
    void readsReportTypedResults();
    void silentConsoleFailsAtOnce();
    void preparedRunsStartOnReturn();
    void streamedPoseEndsAtTheLatest();
    void overlongReplyIsRefused();
    void onlineRunReportsRowsAndItsEnd();
    void onlineRunOfFramesWithoutTimeEnds();
    void failedUploadEndsTheOnlineRun();
    void closedPortEndsTheOnlineRun();
    // The "_data" ending ties this slot to the test of the same name: Qt Test calls it first to
    // fill the table, then runs the test once for each row.
    void storedRunIsFollowedToItsEnd_data();
    void storedRunIsFollowedToItsEnd();
    void stopEndsFollowingAStoredRun();
};

// This is the one test that starts the simulator without --qzbot-ready. The servo values are not
// all alike, so a result made up of defaults or in the wrong order would show.
void RobotEngineTest::handshakeRunsOffTheCallersThread()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--servos"), QStringLiteral("1600,1400,1500,1500,1700,1300,1500,1500")}));
    RobotSession session;
    SignalLog opened(session, &RobotSession::opened);
    SignalLog finished(session, &RobotSession::handshakeFinished);
    session.connectTo(sim.portPath());
    // The call returns before the port is even open (the handshake's waits alone take
    // more than 0.6 s); the results arrive as signals, tagged with the port.
    QCOMPARE(finished.size(), 0);
    // The waiting macro keeps the event loop turning while it polls. That is needed here, since
    // signals from another thread reach this one only through its event loop.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), sim.portPath());
    QCOMPARE(finished.at(0).at(0).toString(), sim.portPath());
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(finished.at(0).at(2).value<QList<int>>(), (QList<int>{1600, 1400, 1500, 1500, 1700, 1300, 1500, 1500}));
    const QStringList sent = sim.transcript();
    // value(0) gives an empty string for an empty transcript, so the check fails cleanly. It also
    // makes last() below valid, because a failed check leaves the test.
    QCOMPARE(sent.value(0), defaultPose);
    QCOMPARE(sent.last(), readServos);
}

void RobotEngineTest::handshakeWithoutAnswerSaysSo()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--silent")}));
    RobotSession session;
    SignalLog finished(session, &RobotSession::handshakeFinished);
    session.connectTo(sim.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    // The port stays open: the robot may be switched on later.
    QVERIFY(session.isOpen());
}

// Works on a SerialLink directly, without a session, so read() blocks this very thread and its own
// bound is what gets measured.
void RobotEngineTest::readOfAConsoleThatNeverFallsQuietIsBounded()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--chatty")}));
    SerialLink link;
    QVERIFY(link.open(sim.portPath()).ok);
    QElapsedTimer clock;
    clock.start();
    const std::optional<QByteArray> bytes = link.read();
    // Without the bound this read never ends; with it, it ends with what came.
    QVERIFY(bytes.has_value());
    QVERIFY(!bytes->isEmpty());
    // The time is put into the failure message, so a slow machine can be told from a bound that
    // has grown.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // The port is free again for the next unit.
    QVERIFY(link.write(QStringLiteral("print(1)")));
}

void RobotEngineTest::lossIsReportedOncePerLoss()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    // Kept from before the port vanishes, to compare with the port that the loss names.
    const QString device = sim.portPath();
    RobotSession session;
    QVERIFY(SessionWait::open(session, device).ok);
    SignalLog lost(session, &RobotSession::lost);
    QVERIFY(sim.command(QStringLiteral("vanish")));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 3000);
    QCOMPARE(lost.at(0).at(0).toString(), device);
    // Nobody closed the port, and the line keeps failing under later requests: the loss is
    // told once.
    session.readPositions();
    session.readSlots();
    QVERIFY(SessionWait::sync(session));
    // sync() lets the two requests run first, and this delivers signals still queued for this
    // thread. Without both steps a second report could arrive after the count and go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(lost.size(), 1);
}

void RobotEngineTest::badBytesLoseNoFrameReport()
{
    // Bytes that are not UTF-8 in front of a frame marker spoil only themselves.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    SignalLog rows(session, &RobotSession::runProgress);
    SignalLog ended(session, &RobotSession::runEnded);
    bool spoiled = false;
    // The bad bytes are asked for from inside the report of frame 0, so they fall between two
    // markers of a run under way. The flag takes the command's result: it keeps the bytes from
    // being sent twice, and it stays false if the simulator refused, which the check after the run
    // catches.
    QObject::connect(&session, &RobotSession::runProgress, &session, [&](int row) {
        if (row == 0 && !spoiled)
            spoiled = sim.command(QStringLiteral("non-utf8"));
    });
    // At 400 ms a frame, there is time for the bytes to arrive before the marker of frame 1 is
    // due.
    session.startOnlineRun(documentOf(3, 400));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QVERIFY(spoiled);
    QCOMPARE(ended.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::Finished);
    QList<int> seen;
    for (const QVariantList &call : rows.calls())
        seen << call.at(0).toInt();
    // Compares order and number at once: a swallowed marker would give 0, 2 and a repeated one 0,
    // 1, 1, 2.
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
}

void RobotEngineTest::filesReadWhileAGroupRuns()
{
    // A stored group prints its frame markers among the replies of the listing and of a
    // read-back, also inside their echo: both still read right.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    // 60 frames of 50 ms keep the group running for 3 seconds, so that its markers mix with the
    // replies to the listing and the read-back.
    const QString document = documentOf(60, 50);
    // The bytes are made here rather than in storeGroup() because their number is needed below, as
    // the size the listing must report for slot 4.
    QByteArray stored = document.toUtf8();
    stored.replace('\n', '\r');
    {
        QFile file(QDir(sim.fsDir()).filePath(QStringLiteral("4.rob")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    session.setTransferMode(RobotSession::TransferMode::Prompt);
    SignalLog listed(session, &RobotSession::slotsRead);
    SignalLog fetched(session, &RobotSession::fetched);
    SignalLog failed(session, &RobotSession::fetchFailed);
    session.runStored(4);
    // The run request has to be worked off before the files are asked for, so that the group is
    // already started when their replies come.
    QVERIFY(SessionWait::sync(session));
    session.readSlots();
    session.fetch(4);
    // Waits for either outcome, so a failed fetch ends the wait at once instead of using up the 30
    // seconds. The checks below tell which one it was.
    QTRY_COMPARE_WITH_TIMEOUT(fetched.size() + failed.size(), 1, 30000);
    QCOMPARE(listed.size(), 1);
    using Sizes = QMap<int, qint64>;
    QCOMPARE(listed.at(0).at(0).value<Sizes>(), (Sizes{{4, qint64(stored.size())}}));
    QCOMPARE(failed.size(), 0);
    // The file holds carriage returns and the document newlines, so equality also shows that the
    // line ends were turned back.
    QCOMPARE(fetched.at(0).at(1).toString(), document);
    // The group was running all along.
    QVERIFY(sim.transcript().contains(QStringLiteral("qzbot.action_run('4')")));
}

void RobotEngineTest::readsReportTypedResults()
{
    RobotSim sim;
    QVERIFY(
        sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--offsets"), QStringLiteral("1,2,3,4,5,6,7,8,9")}));
    RobotSession tasks;
    QVERIFY(SessionWait::open(tasks, sim.portPath()).ok);
    SignalLog positions(tasks, &RobotSession::positionsRead);
    SignalLog deviations(tasks, &RobotSession::deviationsRead);
    SignalLog failed(tasks, &RobotSession::readFailed);
    tasks.readPositions();
    tasks.readDeviations();
    // Waiting for the deviations is enough: they were asked for second and requests are worked off
    // in order, so the positions must be there by then.
    QTRY_COMPARE_WITH_TIMEOUT(deviations.size(), 1, 10000);
    QCOMPARE(positions.size(), 1);
    QCOMPARE(positions.at(0).at(0).value<QList<int>>().size(), 8);
    // There are nine deviations but eight positions. The nine different values would show a lost,
    // doubled or swapped one.
    QCOMPARE(deviations.at(0).at(0).value<QList<int>>(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(failed.size(), 0);

    // A console that prints nothing usable: each read says so.
    QVERIFY(sim.command(QStringLiteral("silent on")));
    tasks.readPositions();
    tasks.readDeviations();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10000);
    // Both reads fail through the same signal, so the kind it carries is what tells them apart,
    // and the order is that of the requests.
    QCOMPARE(failed.at(0).at(0).value<RobotSession::ReadKind>(), RobotSession::ReadKind::Positions);
    QCOMPARE(failed.at(1).at(0).value<RobotSession::ReadKind>(), RobotSession::ReadKind::Deviations);
    QCOMPARE(positions.size(), 1);
}

void RobotEngineTest::silentConsoleFailsAtOnce()
{
    // A console that says nothing at all: once it has been silent for the stated time after
    // the first statement, the connection says so and later work fails without waiting.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--silent")}));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    SignalLog unanswered(session, &RobotSession::unanswered);
    SignalLog failed(session, &RobotSession::readFailed);
    // Each read waits its bound; together they pass the stated time.
    const int reads = SerialLink::firstAnswerMs / Console::Wait::quickReply + 2;
    // The division rounds down, which is why 2 is added. With 1000 ms and 300 ms, for example, it
    // gives 3 + 2 = 5 reads, and 5 * 300 = 1500 ms is past the limit, where 3 * 300 = 900 ms would
    // not be.
    for (int i = 0; i < reads; ++i)
        session.readPositions();
    // Every read must report its failure, those after the verdict too; the verdict itself comes
    // once, however many reads follow.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), reads, 30000);
    QCOMPARE(unanswered.size(), 1);
    QCOMPARE(unanswered.at(0).at(0).toString(), sim.portPath());
    // The first statement must have reached the transcript before its length is taken as the
    // baseline, or a late entry would look like something typed by the download.
    QVERIFY(sim.waitForStatements(1));
    const int sent = sim.transcript().size();

    SignalLog finished(session, &RobotSession::downloadFinished);
    session.download(1, documentOf(2, 100));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.at(0).at(1).value<RobotSession::TransferOutcome>(), RobotSession::TransferOutcome::NotStored);
    QVERIFY(SessionWait::sync(session));
    QCOMPARE(sim.transcript().size(), sent); // nothing more was typed into the silence
    QCOMPARE(unanswered.size(), 1);
}

void RobotEngineTest::preparedRunsStartOnReturn()
{
    // The run statement is typed without its Return: nothing runs until startPrepared(),
    // then the run is followed as any other.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    storeGroup(sim, 6, documentOf(2, 100));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    SignalLog prepared(session, &RobotSession::runPrepared);
    SignalLog storedRows(session, &RobotSession::storedRunProgress);
    SignalLog storedEnd(session, &RobotSession::storedRunEnded);
    session.prepareStoredRun(6);
    // The signal carries the slot and whether the preparation worked.
    QTRY_COMPARE_WITH_TIMEOUT(prepared.size(), 1, 10000);
    QCOMPARE(prepared.at(0).at(0).toInt(), 6);
    QVERIFY(prepared.at(0).at(1).toBool());
    QVERIFY(SessionWait::sync(session));
    // contains() on the transcript compares whole lines, quotes included. If the form of the run
    // statement changes, this text must change with it, or the check would pass without testing
    // anything.
    QVERIFY(!sim.transcript().contains(QStringLiteral("qzbot.action_run('6')")));
    session.startPrepared();
    QTRY_COMPARE_WITH_TIMEOUT(storedEnd.size(), 1, 20000);
    QCOMPARE(storedEnd.at(0).at(1).value<RobotSession::StoredRunEnd>(), RobotSession::StoredRunEnd::Finished);
    QCOMPARE(storedRows.size(), 2);
    QVERIFY(sim.transcript().contains(QStringLiteral("qzbot.action_run('6')")));

    SignalLog rows(session, &RobotSession::runProgress);
    SignalLog ended(session, &RobotSession::runEnded);
    session.prepareOnlineRun(documentOf(3, 100));
    // The log still holds the entry of the stored run, so the second entry, at index 1, belongs to
    // the online run. It gives 0 in place of a slot.
    QTRY_COMPARE_WITH_TIMEOUT(prepared.size(), 2, 20000);
    QCOMPARE(prepared.at(1).at(0).toInt(), 0);
    QVERIFY(prepared.at(1).at(1).toBool());
    // A prepared online run already counts as running, although its run statement has not been
    // sent off.
    QVERIFY(session.isOnlineRunning());
    QVERIFY(SessionWait::sync(session));
    QVERIFY(!sim.transcript().contains(QStringLiteral("qzbot.action_run(\"runonline\")")));
    QCOMPARE(ended.size(), 0);
    session.startPrepared();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::Finished);
    QList<int> seen;
    for (const QVariantList &call : rows.calls())
        seen << call.at(0).toInt();
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
}

void RobotEngineTest::streamedPoseEndsAtTheLatest()
{
    // Poses faster than the line takes them: the robot ends at the last one, and a pose that
    // was replaced before it went out is never sent.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")}));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    const int poses = 200;
    // Each pose differs from the others: the first servo climbs by one while the eighth falls by
    // one. The last pose, i = 199, has 1699 and 1301, so the positions read back show exactly
    // which pose the robot ended at.
    for (int i = 0; i < poses; ++i)
        session.streamPose({1500 + i, 1500, 1500, 1500, 1500, 1500, 1500, 1500 - i});
    // The stream has to be worked off before the positions are asked for, or the reply could show
    // a pose on the way.
    QVERIFY(SessionWait::sync(session));
    SignalLog read(session, &RobotSession::positionsRead);
    session.readPositions();
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 10000);
    QCOMPARE(read.at(0).at(0).value<QList<int>>(),
             (QList<int>{1500 + poses - 1, 1500, 1500, 1500, 1500, 1500, 1500, 1500 - poses + 1}));
    // With 200 poses the bound is 400 statements. The check asks only that fewer went out, since
    // how many poses get replaced depends on timing.
    int servoStatements = 0;
    for (const QString &line : sim.transcript())
        servoStatements += line.startsWith(QLatin1String("qzbot.set_servo(")) ? 1 : 0;
    // Every pose queued would be 2 statements each (the first 8).
    QVERIFY2(servoStatements < 2 * poses, qPrintable(QString::number(servoStatements)));
}

void RobotEngineTest::overlongReplyIsRefused()
{
    // A reply far beyond what its statement can print is no answer, and the task fails.
    RobotSim sim;
    QStringList values;
    // 3000 values of four characters and 2999 commas make 14999 characters, where a normal reply
    // holds eight values.
    for (int i = 0; i < 3000; ++i)
        values << QStringLiteral("1500");
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    QVERIFY(sim.command(QStringLiteral("set-servos ") + values.join(QLatin1Char(','))));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    SignalLog tooLong(session, &RobotSession::replyTooLong);
    SignalLog failed(session, &RobotSession::readFailed);
    SignalLog read(session, &RobotSession::positionsRead);
    session.readPositions();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    // The task must fail without also handing out positions cut from the long reply, and the
    // reason is told separately, once, with the port.
    QCOMPARE(read.size(), 0);
    QCOMPARE(tooLong.size(), 1);
    QCOMPARE(tooLong.at(0).at(0).toString(), sim.portPath());
}

void RobotEngineTest::onlineRunReportsRowsAndItsEnd()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    RobotSession tasks;
    QVERIFY(SessionWait::open(tasks, sim.portPath()).ok);
    SignalLog rows(tasks, &RobotSession::runProgress);
    SignalLog ended(tasks, &RobotSession::runEnded);
    tasks.startOnlineRun(documentOf(3, 200));
    // The run counts as running as soon as the call returns, before any signal has been delivered.
    QVERIFY(tasks.isOnlineRunning());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::Finished);
    QList<int> seen;
    for (const QVariantList &call : rows.calls())
        seen << call.at(0).toInt();
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
    // The state must already be cleared when the end is reported, so that a receiver of the signal
    // can rely on it.
    QVERIFY(!tasks.isOnlineRunning());
}

void RobotEngineTest::onlineRunOfFramesWithoutTimeEnds()
{
    // Frames of no duration print every marker, the end too, before one read is over.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    RobotSession tasks;
    QVERIFY(SessionWait::open(tasks, sim.portPath()).ok);
    SignalLog ended(tasks, &RobotSession::runEnded);
    // With a duration of 0 there is no pause between markers. The end has to be found in the same
    // bytes as the frames, or the run would wait for output that never comes.
    tasks.startOnlineRun(documentOf(3, 0));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::Finished);
    QVERIFY(!tasks.isOnlineRunning());
}

void RobotEngineTest::failedUploadEndsTheOnlineRun()
{
    RobotSim sim;
    // The simulator answers a write of the upload with a traceback, so the run fails before there
    // is anything to start.
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--traceback-on-write"), QStringLiteral("1")}));
    RobotSession tasks;
    QVERIFY(SessionWait::open(tasks, sim.portPath()).ok);
    SignalLog ended(tasks, &RobotSession::runEnded);
    SignalLog downloads(tasks, &RobotSession::downloadFinished);
    tasks.startOnlineRun(documentOf(2, 200));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::UploadFailed);
    // An online run's upload is no download of a slot: it reports only its end.
    QCOMPARE(downloads.size(), 0);
    QVERIFY(!tasks.isOnlineRunning());
    // After a failed upload the run statement must not be typed at all.
    QVERIFY(!sim.transcript().contains(QStringLiteral("qzbot.action_run(\"runonline\")")));
}

void RobotEngineTest::closedPortEndsTheOnlineRun()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    RobotSession tasks;
    QVERIFY(SessionWait::open(tasks, sim.portPath()).ok);
    SignalLog rows(tasks, &RobotSession::runProgress);
    SignalLog ended(tasks, &RobotSession::runEnded);
    // Two frames of 5 seconds each: the port vanishes while the first one is still running.
    tasks.startOnlineRun(documentOf(2, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 1, 20000);
    QVERIFY(sim.command(QStringLiteral("vanish")));
    // The limit of 5 seconds is shorter than the 10 seconds of the group, so an end that comes in
    // time cannot be the normal one.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(ended.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::PortLost);
    QVERIFY(!tasks.isOnlineRunning());
}

void RobotEngineTest::storedRunIsFollowedToItsEnd_data()
{
    // Names and types here must match the QFETCH lines of the test, and each row must give its
    // values in the order of these columns.
    QTest::addColumn<int>("frames"); // stored in the slot; -1 for none
    QTest::addColumn<int>("duration");
    // A statement typed first, which changes what the run statement does.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<RobotSession::StoredRunEnd>("end");
    QTest::addColumn<QString>("errorLine");
    using End = RobotSession::StoredRunEnd;
    // The last three values are the expected results: the rows reported, the kind of end and the
    // error line, which is empty unless the run failed.
    QTest::newRow("frames apart") << 3 << 150 << QString() << QList<int>{0, 1, 2} << End::Finished << QString();
    // Every marker and the end in one read.
    QTest::newRow("frames of no time") << 3 << 0 << QString() << QList<int>{0, 1, 2} << End::Finished << QString();
    // With -1 nothing is stored, so the console's own error comes back. It names 9.rob, which ties
    // this row to the slot number fixed in the test.
    QTest::newRow("empty slot") << -1 << 0 << QString() << QList<int>() << End::Failed
                                << QStringLiteral("Error: no action group '9.rob'");
    // Replaces the run function in the console by one that divides by zero when called. The group
    // is stored all the same, so the failure comes from the call and not from an empty slot.
    QTest::newRow("traceback") << 2 << 100 << QStringLiteral("qzbot.action_run = lambda name: 1 // 0") << QList<int>()
                               << End::Failed << QStringLiteral("ZeroDivisionError: divide by zero");
    // The console prompts again, and no frame comes.
    QTest::newRow("nothing runs") << 2 << 100
                                  << QStringLiteral("qzbot.action_run = lambda name: print('nothing under', name)")
                                  << QList<int>() << End::NotStarted << QString();
}

void RobotEngineTest::storedRunIsFollowedToItsEnd()
{
    QFETCH(int, frames);
    QFETCH(int, duration);
    QFETCH(QString, before);
    QFETCH(QList<int>, rows);
    QFETCH(RobotSession::StoredRunEnd, end);
    QFETCH(QString, errorLine);
    // Must stay 9, because the expected error of the "empty slot" row names that file.
    const int slot = 9;
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    if (frames > 0)
        storeGroup(sim, slot, documentOf(frames, duration));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    // This needs an open port, and it must be answered before the run is typed, or the run would
    // still meet the unchanged function.
    if (!before.isEmpty())
        QVERIFY(SessionWait::ask(session, before, 5000).has_value());
    SignalLog progress(session, &RobotSession::storedRunProgress);
    SignalLog ended(session, &RobotSession::storedRunEnded);
    // Running and following are two requests: the first types the statement, the second watches
    // what it prints. They must come in this order, with the logs set up beforehand.
    session.runStored(slot);
    session.followStoredRun(slot);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.at(0).at(0).toInt(), slot);
    QCOMPARE(ended.at(0).at(1).value<RobotSession::StoredRunEnd>(), end);
    QCOMPARE(ended.at(0).at(2).toString(), errorLine);
    QList<int> seen;
    // Each report carries the slot first and the row second. For the rows of the table without
    // frames the list must stay empty.
    for (const QVariantList &call : progress.calls()) {
        QCOMPARE(call.at(0).toInt(), slot);
        seen << call.at(1).toInt();
    }
    QCOMPARE(seen, rows);
    // The worker is free for the next request.
    QVERIFY(SessionWait::sync(session, 5000));
}

void RobotEngineTest::stopEndsFollowingAStoredRun()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    storeGroup(sim, 4, documentOf(2, 5000));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    SignalLog progress(session, &RobotSession::storedRunProgress);
    SignalLog ended(session, &RobotSession::storedRunEnded);
    session.runStored(4);
    session.followStoredRun(4);
    // The first frame must have been reported before the stop, so that the stop lands in the
    // middle of the following and not before it began.
    QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 1, 20000);
    session.stopStored();
    // The follow ends long before the group would have (ten seconds), and reports nothing.
    QVERIFY(SessionWait::sync(session, 5000));
    // Delivers whatever is still queued for this thread, so that a wrongly reported end would be
    // counted below.
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 0);
    QCOMPARE(progress.size(), 1);
    // Polled rather than checked once, since the simulator may note the stop a little after the
    // session has sent it.
    QTRY_VERIFY_WITH_TIMEOUT(sim.transcript().contains(QStringLiteral("qzbot.stop_action()")), 5000);
}

// Makes a main() with a QCoreApplication, so the tests need no display but still have the event
// loop that their signals depend on. The moc file is included below because the Q_OBJECT class is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(RobotEngineTest)
#include "tst_robotengine.moc"
