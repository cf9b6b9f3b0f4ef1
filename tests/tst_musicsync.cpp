// links: engine engine_audio
// labels: threaded
// The music kept in time with a robot: started by the first frame report, measured and
// moved at each later one (a table on a clock the test drives), and a run of the console
// simulator followed from start to end on the music player's own silent clock.
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QtTest>

#include "core/document/actiondocument.h"
#include "engine/audio/musicplayer.h"
#include "engine/audio/musicsync.h"
#include "tests/support/sessionwait.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"

namespace {

QList<ActionInfo> framesOf(int count, int duration)
{
    QList<ActionInfo> frames;
    for (int i = 0; i < count; ++i) {
        ActionInfo frame;
        frame.duration = duration;
        frame.servoPos[0] = 1200 + 20 * i;
        frames << frame;
    }
    return frames;
}

} // namespace

class MusicSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playerClockRunsSilently();
    void reportsMeasureAndMoveTheMusic_data();
    void reportsMeasureAndMoveTheMusic();
    void simulatorRunStartsAndStopsTheMusic();
};

void MusicSyncTest::playerClockRunsSilently()
{
    qint64 now = 1000;
    MusicPlayer player;
    player.setClock([&now] { return now; });
    player.setSource(QString(), 0);
    QVERIFY(!player.audible());
    player.play(-300);
    QVERIFY(player.isPlaying());
    now += 500;
    QCOMPARE(player.position(), 200);
    player.pause();
    now += 500;
    QCOMPARE(player.position(), 200);
    player.play(player.position());
    now += 100;
    QCOMPARE(player.position(), 300);
    player.setRate(1.02);
    now += 1000;
    QCOMPARE(player.position(), 1320);
    player.stop();
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.position(), 0);
    QCOMPARE(player.rate(), 1.0);
}

void MusicSyncTest::reportsMeasureAndMoveTheMusic_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QList<qint64>>("reportTimes"); // clock at each report of rows 0, 1, 2...
    QTest::addColumn<QList<qint64>>("drifts");      // measured from row 1 on
    QTest::addColumn<QList<int>>("correctedRows");
    // Frames of 500 ms: row k starts at 500 k on the group's axis.
    QTest::newRow("in time") << qint64(0) << QList<qint64>{0, 500, 1000, 1500} << QList<qint64>{0, 0, 0}
                             << QList<int>{};
    // Late by 30: the music slows to 0.99 and is 5 ms less ahead at the next report.
    QTest::newRow("robot late by 30, then 60")
        << qint64(0) << QList<qint64>{0, 530, 1060} << QList<qint64>{30, 55} << QList<int>{};
    QTest::newRow("robot late by 100: moved")
        << qint64(0) << QList<qint64>{0, 500, 1100, 1600} << QList<qint64>{0, 100, 0} << QList<int>{2};
    QTest::newRow("robot early by 90: moved")
        << qint64(0) << QList<qint64>{0, 410, 910} << QList<qint64>{-90, 0} << QList<int>{1};
    QTest::newRow("music offset by 2 s") << qint64(2000) << QList<qint64>{0, 520} << QList<qint64>{20} << QList<int>{};
}

void MusicSyncTest::reportsMeasureAndMoveTheMusic()
{
    QFETCH(qint64, offset);
    QFETCH(QList<qint64>, reportTimes);
    QFETCH(QList<qint64>, drifts);
    QFETCH(QList<int>, correctedRows);
    qint64 now = 0;
    MusicPlayer player;
    player.setClock([&now] { return now; });
    MusicSync sync(player);
    sync.setFrames(framesOf(8, 500));
    sync.setOffset(offset);
    QSignalSpy started(&sync, &MusicSync::started);
    QSignalSpy measured(&sync, &MusicSync::driftMeasured);
    QSignalSpy corrected(&sync, &MusicSync::corrected);
    for (int row = 0; row < reportTimes.size(); ++row) {
        now = reportTimes.at(row);
        sync.frameReported(row);
        if (row == 0) {
            // The sound's own start lies offset before the group's.
            QCOMPARE(player.position(), -offset);
            QCOMPARE(sync.groupPosition(), 0);
        }
    }
    QCOMPARE(started.size(), 1);
    QCOMPARE(measured.size(), drifts.size());
    for (int i = 0; i < drifts.size(); ++i)
        QCOMPARE(measured.at(i).at(1).toLongLong(), drifts.at(i));
    QCOMPARE(corrected.size(), correctedRows.size());
    for (int i = 0; i < correctedRows.size(); ++i)
        QCOMPARE(corrected.at(i).at(0).toInt(), correctedRows.at(i));
    // After the last report the music stands where the robot is.
    QVERIFY(std::abs(sync.groupPosition() - 500 * (reportTimes.size() - 1)) <= MusicSync::driftTolerance);
    // A report heard late places the robot further into its frame, never beyond it.
    MusicSync late(player);
    late.setFrames(framesOf(8, 500));
    now = 0;
    late.frameReported(2, 40);
    QCOMPARE(late.groupPosition(), 1040);
    now = 520;
    late.frameReported(3, 5000);
    QCOMPARE(late.drift(), 1560 - 2000);
    late.ended();
    // Reports of no row of the group are passed over.
    sync.frameReported(-1);
    sync.frameReported(99);
    QCOMPARE(measured.size(), drifts.size());
    sync.ended();
    QVERIFY(!player.isPlaying());
    QVERIFY(!sync.isRunning());
}

// The robot's run starts the music with its first frame; the music's clock follows the
// robot within the tolerance (or is moved to it) and stops with the run.
void MusicSyncTest::simulatorRunStartsAndStopsTheMusic()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    RobotSession session;
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);
    MusicPlayer player;
    MusicSync sync(player);
    const QList<ActionInfo> frames = framesOf(6, 250);
    sync.setFrames(frames);
    sync.setOffset(-100);
    QObject::connect(&session, &RobotSession::runProgress, &sync, [&](int row) {
        sync.frameReported(row, QDeadlineTimer::current().deadline() - session.lastReportHeardAt());
    });
    QObject::connect(&session, &RobotSession::runEnded, &sync, &MusicSync::ended);
    QSignalSpy started(&sync, &MusicSync::started);
    QSignalSpy measured(&sync, &MusicSync::driftMeasured);
    QSignalSpy corrected(&sync, &MusicSync::corrected);
    QSignalSpy stopped(&sync, &MusicSync::stopped);
    bool playingAtFirst = false;
    qint64 positionAtFirst = -1;
    qint64 ageAtFirst = -1;
    QObject::connect(&sync, &MusicSync::started, &sync, [&] {
        playingAtFirst = player.isPlaying();
        positionAtFirst = player.position();
        ageAtFirst = QDeadlineTimer::current().deadline() - session.lastReportHeardAt();
    });
    session.startOnlineRun(ActionDocument::write(frames));
    QVERIFY(started.wait(20000));
    QVERIFY(playingAtFirst);
    // The sound starts 100 ms in (the offset), plus however long the first report waited
    // on this side before it was heard here.
    QVERIFY(ageAtFirst >= 0);
    QVERIFY2(positionAtFirst >= 100 && positionAtFirst <= 100 + std::min<qint64>(ageAtFirst, 250) + 1,
             qPrintable(QStringLiteral("%1 after a wait of %2 ms").arg(positionAtFirst).arg(ageAtFirst)));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 20000);
    QVERIFY(!player.isPlaying());
    QCOMPARE(measured.size(), frames.size() - 1);
    // Each report either found the music within the tolerance or moved it there.
    for (const QList<QVariant> &call : measured) {
        const qint64 drift = call.at(1).toLongLong();
        bool moved = false;
        for (const QList<QVariant> &fix : corrected)
            moved = moved || fix.at(0).toInt() == call.at(0).toInt();
        QVERIFY2(std::abs(drift) <= MusicSync::driftTolerance || moved, qPrintable(QString::number(drift)));
    }
}

QTEST_GUILESS_MAIN(MusicSyncTest)
#include "tst_musicsync.moc"
