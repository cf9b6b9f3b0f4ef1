// links: engine
// labels: threaded
// The live pose stream of the robot session against the robot console simulator: the pose
// function is defined once per connection, poses asked faster than a slow line carries them
// are replaced by the newest instead of queuing, and the newest always arrives.
#include <QSignalSpy>
#include <QTest>

#include "core/console/statements.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"

namespace {

QList<int> pose(int value)
{
    return QList<int>(8, value);
}

int posesIn(const QStringList &transcript)
{
    int count = 0;
    for (const QString &line : transcript)
        count += line.startsWith(QLatin1String("_sp([")) ? 1 : 0;
    return count;
}

} // namespace

class StreamPoseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<SerialLink::OpenResult>(); }

    void newestReplacesWhatTheLineHasNotTaken()
    {
        RobotSim sim;
        QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("2400")}));
        RobotSession session;
        QVERIFY(open(session, sim));
        for (int value = 1000; value <= 2000; value += 10)
            session.streamPose(pose(value));
        QTRY_VERIFY_WITH_TIMEOUT(
            !sim.transcript().isEmpty() && sim.transcript().last() == Console::streamPose(pose(2000)), 15000);
        const QStringList transcript = sim.transcript();
        QCOMPARE(transcript.first(), Console::defineStreamPose());
        // At most the one already on its way, then the newest: none of the 99 in between.
        QVERIFY2(posesIn(transcript) <= 2, qPrintable(transcript.join(QLatin1Char('\n'))));
        session.shutdownAndWait();
    }

    void definedOncePerConnection()
    {
        RobotSim sim;
        QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
        RobotSession session;
        for (int connection = 0; connection < 2; ++connection) {
            QVERIFY(open(session, sim));
            for (int value : {1400, 1500, 1600}) {
                session.streamPose(pose(value));
                QTRY_VERIFY_WITH_TIMEOUT(sim.transcript().contains(Console::streamPose(pose(value))), 5000);
            }
            // Before the first pose of this connection, and only then.
            QCOMPARE(sim.transcript().count(Console::defineStreamPose()), 1);
            QCOMPARE(sim.transcript().first(), Console::defineStreamPose());
            QSignalSpy closed(&session, &RobotSession::closed);
            session.disconnectFromRobot();
            QVERIFY(closed.wait(5000));
            sim.clearTranscript();
        }
        // A pose for a closed port goes nowhere.
        session.streamPose(pose(1500));
        QCOMPARE(posesIn(sim.transcript()), 0);
        // A pose of the wrong size is never sent.
        QVERIFY(open(session, sim));
        session.streamPose(QList<int>{1500, 1500});
        session.streamPose(pose(1234));
        QTRY_VERIFY_WITH_TIMEOUT(sim.transcript().contains(Console::streamPose(pose(1234))), 5000);
        QCOMPARE(posesIn(sim.transcript()), 1);
        session.shutdownAndWait();
    }

private:
    bool open(RobotSession &session, const RobotSim &sim)
    {
        QSignalSpy opened(&session, &RobotSession::opened);
        session.connectTo(sim.portPath(), false);
        return opened.wait(10000) && session.isOpen();
    }
};

QTEST_GUILESS_MAIN(StreamPoseTest)
#include "tst_streampose.moc"
