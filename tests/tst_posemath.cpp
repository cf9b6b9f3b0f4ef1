// links: core
// The pose preview's logic without a window: servo values to angles, the legs'
// geometry, the group's timeline, playback against a clock the test moves, the checks
// of a group, and the texts of both languages.
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/document/playback.h"
#include "core/document/posemath.h"
#include "core/document/previewtexts.h"

// Exercises PoseMath, FrameTimeline, GroupPlayback and PreviewTexts with Qt Test against numbers
// worked out by hand. Functions without state are mostly fed from tables: a _data slot fills
// columns and the test slot of the same name fetches them, so column names and types must agree in
// both. Playback tests go through Driven, whose now is the clock GroupPlayback reads: a test sets
// now, calls tick or a command such as pause, then reads position, row and pose. The slots share
// no state, since each builds its own frames and its own Driven.
Q_DECLARE_METATYPE(QList<ActionInfo>)

using PoseMath::FrameProblem;

namespace {

// Adding anything positive to this value overflows a signed 64-bit integer, which is undefined
// behaviour, so it serves to show that sums, speeds and midpoints stay within range.
constexpr qint64 maxDuration = std::numeric_limits<qint64>::max();

// Gives all servos the same value, so one number describes the pose and firstValue can stand for
// the whole of it.
ActionInfo frame(qint64 duration, int value)
{
    ActionInfo f;
    f.duration = duration;
    f.servoPos.fill(value);
    return f;
}

// Servos are numbered from 1 as on the panel, while the array starts at 0, hence the minus one.
// Servos not listed keep the default of ActionInfo; problems_data relies on that being 1500, as
// its frame of 0 ms with servo 8 at 1501 is expected to report servo 8 alone.
ActionInfo frameWith(qint64 duration, std::initializer_list<std::pair<int, int>> servoValues)
{
    ActionInfo f;
    f.duration = duration;
    for (const auto &sv : servoValues)
        f.servoPos[std::size_t(sv.first - 1)] = sv.second;
    return f;
}

// The values rise by 100 from frame to frame (1000, 1100, 1200), but tests using this helper look
// at durations, starts and rows, not at poses.
QList<ActionInfo> framesOf(const QList<qint64> &durations)
{
    QList<ActionInfo> frames;
    for (int i = 0; i < durations.size(); ++i)
        frames << frame(durations.at(i), 1000 + 100 * i);
    return frames;
}

ServoPose poseOf(int value)
{
    ServoPose pose{};
    pose.fill(value);
    return pose;
}

// A clock the test moves by hand, and the rows played with the time each was reported.
struct Driven
{
    qint64 now = 0;
    GroupPlayback playback;
    QList<int> rows;
    QList<qint64> rowTimes;
    int finished = 0;
    // Stays -1 until the finished signal, so a test can tell an end at time 0 from no end.
    qint64 finishedAt = -1;

    Driven()
    {
        // The lambdas here capture this, so a Driven has to stay where it was built. The clock is
        // set before any test can call play, so playback never starts on another time source.
        playback.setClock([this] { return now; });
        // Without a context object the lambda runs directly inside the emit, so now is still the
        // reading of the tick or command that reported the row.
        QObject::connect(&playback, &GroupPlayback::rowPlaying, [this](int row) {
            rows << row;
            rowTimes << now;
        });
        QObject::connect(&playback, &GroupPlayback::finished, [this] {
            ++finished;
            finishedAt = now;
        });
    }
    // Ticks at the drawing rate until the clock reads until.
    void runTo(qint64 until, qint64 step = GroupPlayback::tickIntervalMs)
    {
        while (now < until) {
            // The last step is cut short so that the clock lands exactly on until: from 50 to 450
            // the final tick reads 450 whatever the step. If now has already reached until, no
            // tick is made.
            now = std::min(now + step, until);
            playback.tick();
        }
    }
};

double firstValue(const ServoPoseF &pose)
{
    return pose[0];
}

} // namespace

// Qt Test finds the private slots through the meta object and runs them in the order declared
// here. A slot ending in _data is not a test itself but runs before its namesake and supplies the
// rows, so the two must be renamed together.
class TestPoseMath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void servoAngle_data();
    void servoAngle();
    void legsSitAsOnTheServoPanel();
    void legAngles_data();
    void legAngles();
    void mirroredValuesGiveASymmetricPose();
    void footFollowsSwingAndLift();
    void interpolate_data();
    void interpolate();

    void timelineStartsAtSumOfEarlierDurations_data();
    void timelineStartsAtSumOfEarlierDurations();
    void timelineRowAt_data();
    void timelineRowAt();
    void timelineProgressWithoutOverflow();

    void playbackMovesLinearlyFromOriginThroughFrames();
    void playbackReportsRowsWithinOneTick_data();
    void playbackReportsRowsWithinOneTick();
    void positionComesFromClockNotFromTicks();
    void speedChangeKeepsTimeAlreadyPlayed();
    void loopWrapsToFirstFrameMovingFromLast();
    void withoutLoopPlaybackStopsAtLastPose();
    void loopOfNoTimePlaysOnceAndStops();
    void startRowMovesFromOrigin();
    void pauseHoldsPositionAndResumes();
    void stepsShowFrameTargets();
    void seekMovesFromPreviousFrame();
    void hugeDurationsPlayWithoutOverflow();
    void framesChangedWhilePlaying();

    void moveSpeed_data();
    void moveSpeed();
    void problems_data();
    void problems();

    void textsCompleteInBothLanguages();
    void problemTextsGroupedByRow();
};

void TestPoseMath::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant and needs the type known by then. Registering
    // here puts it before the first test; withoutLoopPlaybackStopsAtLastPose reads the state back
    // from such a spy.
    qRegisterMetaType<GroupPlayback::State>();
}

// ---- angles and geometry ----

void TestPoseMath::servoAngle_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("degrees");

    QTest::newRow("straight") << 1500.0 << 0.0 << 0.0;
    QTest::newRow("+1000 us is 90") << 2500.0 << 0.0 << 90.0;
    QTest::newRow("-1000 us is -90") << 500.0 << 0.0 << -90.0;
    QTest::newRow("half way") << 1000.0 << 0.0 << -45.0;
    QTest::newRow("one step of 100") << 1600.0 << 0.0 << 9.0;
    QTest::newRow("deviation alone") << 1500.0 << 100.0 << 9.0;
    QTest::newRow("deviation cancels") << 1400.0 << 100.0 << 0.0;
    QTest::newRow("negative deviation") << 1500.0 << -100.0 << -9.0;
    // The angle is not cut off at 90 degrees: 2500 + 100 - 1500 = 1100 us, and 1100 * 0.09 = 99.
    QTest::newRow("top with deviation") << 2500.0 << 100.0 << 99.0;
    QTest::newRow("bottom with deviation") << 500.0 << -100.0 << -99.0;
    QTest::newRow("between whole values") << 1500.5 << 0.0 << 0.045;
    // Value and deviation have to be added as doubles, because INT_MAX + INT_MAX does not fit in
    // an int.
    QTest::newRow("largest int twice") << double(INT_MAX) << double(INT_MAX)
                                       << (2.0 * INT_MAX - 1500.0) * PoseMath::degreesPerMicrosecond;
    QTest::newRow("smallest int twice") << double(INT_MIN) << double(INT_MIN)
                                        << (2.0 * INT_MIN - 1500.0) * PoseMath::degreesPerMicrosecond;
}

void TestPoseMath::servoAngle()
{
    QFETCH(double, value);
    QFETCH(double, deviation);
    QFETCH(double, degrees);
    // QCOMPARE on doubles is relative and useless against an expected 0, so the tolerance has a
    // floor of 1e-9 degrees and grows with the angle beyond 1. For the largest int twice, about
    // 3.87e8 degrees, it allows some 0.39.
    QVERIFY2(std::abs(PoseMath::servoAngle(value, deviation) - degrees) <= 1e-9 * std::max(1.0, std::abs(degrees)),
             qPrintable(QString::number(PoseMath::servoAngle(value, deviation))));
}

void TestPoseMath::legsSitAsOnTheServoPanel()
{
    // Front left 7 and 8, back left 5 and 6, front right 3 and 4, back right 1 and 2.
    const struct
    {
        // The array index is the leg number: 0 is front left, 1 back left, 2 front right, 3 back
        // right. mirroredValuesGiveASymmetricPose pairs its legs by the same numbers, so a new
        // order must change both tests.
        int hip, linkage;
        bool left, front;
    } expected[] = {{7, 8, true, true}, {5, 6, true, false}, {3, 4, false, true}, {1, 2, false, false}};
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        const PoseMath::LegServos s = PoseMath::legServos(leg);
        QCOMPARE(s.hip, expected[leg].hip);
        QCOMPARE(s.linkage, expected[leg].linkage);
        QCOMPARE(s.left, expected[leg].left);
        QCOMPARE(s.front, expected[leg].front);
        // legOfServo must undo legServos for both servos of the leg; legAngles uses it to tell
        // which leg a servo should move.
        QCOMPARE(PoseMath::legOfServo(s.hip), leg);
        QCOMPARE(PoseMath::legOfServo(s.linkage), leg);

        // The mirror partner (n + 4 or n - 4) has the same role on the other side.
        const int partner = s.hip <= 4 ? s.hip + 4 : s.hip - 4;
        // For leg 0 the hip is servo 7, its partner servo 3, and legOfServo(3) is leg 2: also a
        // front leg, but on the right.
        const PoseMath::LegServos other = PoseMath::legServos(PoseMath::legOfServo(partner));
        QCOMPARE(other.hip, partner);
        QCOMPARE(other.front, s.front);
        QVERIFY(other.left != s.left);

        const PoseMath::Point3 hip = PoseMath::hipPosition(leg);
        // Fixes the axes that the geometry tests rely on: x is negative on the left and y is
        // positive towards the front.
        QCOMPARE(hip.x < 0, s.left);
        QCOMPARE(hip.y > 0, s.front);
    }
    // Servo numbers run from 1 to 8; the neighbours 0 and 9 belong to no leg and must give -1, not
    // a usable index.
    QCOMPARE(PoseMath::legOfServo(0), -1);
    QCOMPARE(PoseMath::legOfServo(9), -1);
}

void TestPoseMath::legAngles_data()
{
    QTest::addColumn<int>("servo");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("deviation");
    // Positive swing is forward and positive lift is up on both sides of the robot. The servo's
    // own angle therefore changes sign for right hips and left linkages: servo 3 at 1600 stands at
    // +9 degrees but swings its leg by -9.
    QTest::addColumn<double>("swing");
    QTest::addColumn<double>("lift");

    // The panel: a larger value swings a right leg back and lifts its foot, swings a left
    // leg forward and lowers its foot.
    QTest::newRow("hip 3 larger: back") << 3 << 1600 << 0 << -9.0 << 0.0;
    QTest::newRow("hip 1 smaller: front") << 1 << 1400 << 0 << 9.0 << 0.0;
    QTest::newRow("linkage 4 larger: up") << 4 << 1600 << 0 << 0.0 << 9.0;
    QTest::newRow("linkage 2 smaller: down") << 2 << 1400 << 0 << 0.0 << -9.0;
    QTest::newRow("hip 7 larger: front") << 7 << 1600 << 0 << 9.0 << 0.0;
    QTest::newRow("hip 5 smaller: back") << 5 << 1400 << 0 << -9.0 << 0.0;
    QTest::newRow("linkage 8 larger: down") << 8 << 1600 << 0 << 0.0 << -9.0;
    QTest::newRow("linkage 6 smaller: up") << 6 << 1400 << 0 << 0.0 << 9.0;
    // Deviation takes part before the sign of the side is applied: 1500 + 100 is +9 degrees at the
    // servo, and a right hip turns that into a swing of -9.
    QTest::newRow("deviation turns hip 1") << 1 << 1500 << 100 << -9.0 << 0.0;
    QTest::newRow("deviation cancels value") << 8 << 1600 << -100 << 0.0 << 0.0;
}

void TestPoseMath::legAngles()
{
    QFETCH(int, servo);
    QFETCH(int, value);
    QFETCH(int, deviation);
    QFETCH(double, swing);
    QFETCH(double, lift);

    // Starting from the straight pose with zero deviations leaves one servo out of place, so any
    // angle found on another leg, or on the other joint of the same leg, comes from a wrong
    // mapping.
    ServoPose pose = PoseMath::straightPose();
    pose[std::size_t(servo - 1)] = value;
    ServoPose deviations{};
    deviations[std::size_t(servo - 1)] = deviation;
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        const PoseMath::LegAngles angles = PoseMath::legAngles(leg, PoseMath::toPoseF(pose), deviations);
        const bool moved = leg == PoseMath::legOfServo(servo);
        // One is added to both sides because QCOMPARE compares doubles relatively: against an
        // expected 0 even a tiny rounding remainder would fail. The same trick is used for
        // coordinates further down.
        QCOMPARE(angles.swing + 1.0, (moved ? swing : 0.0) + 1.0);
        QCOMPARE(angles.lift + 1.0, (moved ? lift : 0.0) + 1.0);
    }
}

void TestPoseMath::mirroredValuesGiveASymmetricPose()
{
    // What the panel's grouping writes: servo n + 4 gets 3000 minus servo n.
    const ServoPose right{1234, 1789, 1611, 1050, 0, 0, 0, 0};
    ServoPose pose = right;
    // 3000 minus the value is the reflection about 1500. Servo 1 at 1234 gives servo 5 the value
    // 1766, that is -23.94 and +23.94 degrees; as right hips change sign, both back legs swing
    // forward by 23.94.
    for (std::size_t i = 0; i < 4; ++i)
        pose[i + 4] = 3000 - right[i];
    const ServoPoseF poseF = PoseMath::toPoseF(pose);
    const std::pair<int, int> mirrored[] = {{0, 2}, {1, 3}}; // front left/right, back left/right
    for (const auto &legs : mirrored) {
        // The empty braces mean zero deviations. A deviation on one side alone would break the
        // symmetry that the test expects.
        const PoseMath::LegAngles left = PoseMath::legAngles(legs.first, poseF, {});
        const PoseMath::LegAngles rightAngles = PoseMath::legAngles(legs.second, poseF, {});
        QCOMPARE(left.swing, rightAngles.swing);
        QCOMPARE(left.lift, rightAngles.lift);
        const PoseMath::Point3 a = PoseMath::footPosition(legs.first, left);
        const PoseMath::Point3 b = PoseMath::footPosition(legs.second, rightAngles);
        QCOMPARE(a.x, -b.x);
        QCOMPARE(a.y, b.y);
        QCOMPARE(a.z, b.z);
    }
}

void TestPoseMath::footFollowsSwingAndLift()
{
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        const PoseMath::Point3 hip = PoseMath::hipPosition(leg);
        // Empty braces are a swing and lift of 0. That is the straight leg, not a horizontal one:
        // it already points 30 degrees down, and lift is counted from there.
        const PoseMath::Point3 rest = PoseMath::footPosition(leg, {});
        // Straight: outwards and below the hip, neither forward nor back.
        QCOMPARE(rest.x < hip.x, PoseMath::legServos(leg).left);
        QVERIFY(rest.z < hip.z);
        QCOMPARE(rest.y + 1.0, hip.y + 1.0);

        const PoseMath::Point3 forward = PoseMath::footPosition(leg, {30.0, 0.0});
        const PoseMath::Point3 back = PoseMath::footPosition(leg, {-30.0, 0.0});
        const PoseMath::Point3 up = PoseMath::footPosition(leg, {0.0, 30.0});
        QVERIFY(forward.y > rest.y);
        QVERIFY(back.y < rest.y);
        QVERIFY(up.z > rest.z);
        QCOMPARE(up.z + 1.0, hip.z + 1.0); // rest is 30 degrees below the horizontal

        // The leg keeps its length whatever the angles.
        for (const PoseMath::LegAngles angles :
             {PoseMath::LegAngles{}, PoseMath::LegAngles{70.0, -40.0}, PoseMath::LegAngles{-90.0, 99.0}}) {
            // The angles include swing and lift together as well as values past a right angle; 99
            // degrees is what a servo at 2500 with a deviation of 100 reaches.
            const PoseMath::Point3 foot = PoseMath::footPosition(leg, angles);
            const double length = std::hypot(foot.x - hip.x, foot.y - hip.y, foot.z - hip.z);
            // The leg is the unit of length, so linkageAlongLeg, compared below, is at the same
            // time the share of the leg at which the linkage sits.
            QVERIFY(std::abs(length - 1.0) < 1e-12);
            const PoseMath::Point3 linkage = PoseMath::linkagePosition(leg, angles);
            const double along = std::hypot(linkage.x - hip.x, linkage.y - hip.y, linkage.z - hip.z);
            QVERIFY(std::abs(along - PoseMath::linkageAlongLeg) < 1e-12);
        }
    }
}

void TestPoseMath::interpolate_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("expected");

    QTest::newRow("start") << 0.0 << 1000.0;
    QTest::newRow("midpoint") << 0.5 << 1500.0;
    QTest::newRow("quarter") << 0.25 << 1250.0;
    QTest::newRow("end") << 1.0 << 2000.0;
    // Fractions outside 0..1 stop at the nearer end, so a pose never overshoots its target.
    QTest::newRow("beyond the end") << 1.5 << 2000.0;
    QTest::newRow("before the start") << -1.0 << 1000.0;
    // NaN fails every ordered comparison, so a clamp built from plain comparisons can let it
    // through and spoil the pose. The start pose is expected instead.
    QTest::newRow("not a number") << std::nan("") << 1000.0;
}

void TestPoseMath::interpolate()
{
    QFETCH(double, fraction);
    QFETCH(double, expected);
    ServoPoseF from = PoseMath::toPoseF(poseOf(1000));
    ServoPoseF to = PoseMath::toPoseF(poseOf(2000));
    // One servo moving the other way shows the direction is per servo.
    to[5] = 0;
    const ServoPoseF pose = PoseMath::interpolate(from, to, fraction);
    QCOMPARE(pose[0], expected);
    // Servo 6 goes from 1000 to 0 while the others go from 1000 to 2000, so it must lose what they
    // gain. At a fraction of 0.25 that is 750 against 1250.
    QCOMPARE(pose[5], 1000.0 - (expected - 1000.0));
}

// ---- timeline ----

void TestPoseMath::timelineStartsAtSumOfEarlierDurations_data()
{
    QTest::addColumn<QList<qint64>>("durations");
    QTest::addColumn<QList<qint64>>("starts");
    QTest::addColumn<qint64>("total");

    QTest::newRow("empty") << QList<qint64>{} << QList<qint64>{} << qint64(0);
    QTest::newRow("one") << QList<qint64>{250} << QList<qint64>{0} << qint64(250);
    QTest::newRow("sums") << QList<qint64>{100, 200, 300} << QList<qint64>{0, 100, 300} << qint64(600);
    QTest::newRow("zero and negative take no time")
        << QList<qint64>{100, 0, -50, 200} << QList<qint64>{0, 100, 100, 100} << qint64(300);
    // The smallest qint64 has no positive counterpart, so it must be treated as no time without
    // negating it; the frame after it still starts at 0.
    QTest::newRow("largest negative") << QList<qint64>{std::numeric_limits<qint64>::min(), 10} << QList<qint64>{0, 0}
                                      << qint64(10);
    // Once the sum reaches the largest qint64 it stays there, so later frames start and end at the
    // same position rather than at a negative one.
    QTest::newRow("huge sums stop at the largest")
        << QList<qint64>{maxDuration, 1, maxDuration} << QList<qint64>{0, maxDuration, maxDuration} << maxDuration;
    // The limit must not cut in early. The largest qint64 is odd, so its half rounds down, and
    // half plus half plus one is exactly the largest value.
    QTest::newRow("two halves fit") << QList<qint64>{maxDuration / 2, maxDuration / 2 + 1}
                                    << QList<qint64>{0, maxDuration / 2} << maxDuration;
}

void TestPoseMath::timelineStartsAtSumOfEarlierDurations()
{
    QFETCH(QList<qint64>, durations);
    QFETCH(QList<qint64>, starts);
    QFETCH(qint64, total);
    const FrameTimeline timeline(framesOf(durations));
    QCOMPARE(timeline.frameCount(), durations.size());
    for (int k = 0; k < starts.size(); ++k) {
        QCOMPARE(timeline.start(k), starts.at(k));
        // Frames leave no gap: each ends where the next one starts and the last ends at the total.
        // For an empty list the loop does nothing and the count and total are the whole check.
        QCOMPARE(timeline.end(k), k + 1 < starts.size() ? starts.at(k + 1) : total);
    }
    QCOMPARE(timeline.total(), total);
}

void TestPoseMath::timelineRowAt_data()
{
    QTest::addColumn<QList<qint64>>("durations");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("row");

    // The starts are 0, 100 and 100, and the total is 300. The row is the last one whose start has
    // been reached, so position 100 belongs to frame 2 and the instant frame 1 is passed over.
    const QList<qint64> withInstant{100, 0, 200};
    // An empty timeline has no row to clamp to, so it gives -1, while positions outside a filled
    // one go to the first or last row.
    QTest::newRow("empty") << QList<qint64>{} << qint64(0) << -1;
    QTest::newRow("first at zero") << withInstant << qint64(0) << 0;
    QTest::newRow("first just before its end") << withInstant << qint64(99) << 0;
    QTest::newRow("instant frame passed at once") << withInstant << qint64(100) << 2;
    QTest::newRow("last") << withInstant << qint64(299) << 2;
    QTest::newRow("at the end") << withInstant << qint64(300) << 2;
    QTest::newRow("after the end") << withInstant << maxDuration << 2;
    QTest::newRow("before the start") << withInstant << qint64(-5) << 0;
    QTest::newRow("all instant") << QList<qint64>{0, 0, 0} << qint64(0) << 2;
    QTest::newRow("instant at the end is reached at the end") << QList<qint64>{100, 0} << qint64(100) << 1;
    QTest::newRow("instant at the end not before") << QList<qint64>{100, 0} << qint64(99) << 0;
}

void TestPoseMath::timelineRowAt()
{
    QFETCH(QList<qint64>, durations);
    QFETCH(qint64, position);
    QFETCH(int, row);
    QCOMPARE(FrameTimeline(framesOf(durations)).rowAt(position), row);
}

void TestPoseMath::timelineProgressWithoutOverflow()
{
    // The frames start at 0, 100, 100 and 100 + maxDuration / 2. The last one would run past the
    // largest position, so it keeps only what is left up to there, and its progress is measured
    // over that shortened span.
    const FrameTimeline timeline(framesOf({100, 0, maxDuration / 2, maxDuration}));
    QCOMPARE(timeline.progress(0, 50), 0.5);
    QCOMPARE(timeline.progress(0, 0), 0.0);
    QCOMPARE(timeline.progress(0, 100), 1.0);
    QCOMPARE(timeline.progress(1, 100), 1.0); // no time: already there
    QCOMPARE(timeline.progress(2, 100 + maxDuration / 4), 0.5);
    // The last frame's end stops at the largest position; nothing overflows on the way.
    QCOMPARE(timeline.end(3), maxDuration);
    // The midpoint is written as the start plus half of the rest, because start plus end would
    // itself overflow.
    QCOMPARE(timeline.progress(3, timeline.start(3) + (maxDuration - timeline.start(3)) / 2), 0.5);
    QCOMPARE(timeline.progress(3, maxDuration), 1.0);
}

// ---- playback against a clock ----

void TestPoseMath::playbackMovesLinearlyFromOriginThroughFrames()
{
    Driven d;
    d.playback.setOriginPose(poseOf(1500));
    d.playback.setFrames({frame(1000, 2000), frame(500, 1000)});
    QCOMPARE(firstValue(d.playback.pose()), 1500.0); // stopped: the origin
    d.playback.play();
    QCOMPARE(d.playback.state(), GroupPlayback::Playing);
    const struct
    {
        qint64 at;
        double value;
    } samples[] = {{0, 1500}, {500, 1750}, {999, 1999.5}, {1000, 2000}, {1250, 1500}, {1499, 1002}};
    // At 1250 frame 1 has run 250 of its 500 ms from 2000 to 1000, which gives 1500. At 1000 frame
    // 1 has just begun and still shows frame 0's target, so the pose does not jump at the
    // boundary.
    for (const auto &sample : samples) {
        d.now = sample.at;
        d.playback.tick();
        QCOMPARE(d.playback.position(), sample.at);
        QCOMPARE(firstValue(d.playback.pose()), sample.value);
    }
    // A row is reported when it begins, not on each tick, so six ticks give two entries. The last
    // sample is 1 ms before the total of 1500, hence no finished signal yet.
    QCOMPARE(d.rows, (QList<int>{0, 1}));
    QCOMPARE(d.finished, 0);
}

void TestPoseMath::playbackReportsRowsWithinOneTick_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("0.25x") << 0.25;
    QTest::newRow("1x") << 1.0;
    QTest::newRow("1.5x") << 1.5;
    QTest::newRow("4x") << 4.0;
}

void TestPoseMath::playbackReportsRowsWithinOneTick()
{
    QFETCH(double, speed);
    // These add up to 784 ms, so the run of 1000 ms of group time below passes the end. A frame of
    // 0 ms and one of 1 ms may fall within a single tick together with their neighbours and must
    // still be reported, in order.
    const QList<qint64> durations{100, 250, 0, 400, 33, 1};
    Driven d;
    d.playback.setFrames(framesOf(durations));
    d.playback.setSpeed(speed);
    d.playback.play();
    d.runTo(qint64(std::ceil(1000 / speed)) + GroupPlayback::tickIntervalMs);

    QCOMPARE(d.rows, (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(d.finished, 1);
    // Reaching the end pauses rather than stops, because Stopped would drop the row and go back to
    // the start position.
    QCOMPARE(d.playback.state(), GroupPlayback::Paused);
    const FrameTimeline &timeline = d.playback.timeline();
    for (int k = 0; k < d.rows.size(); ++k) {
        // Frame k starts at the sum of the earlier durations, divided by the speed in real time.
        const double due = double(timeline.start(k)) / speed;
        const double late = double(d.rowTimes.at(k)) - due;
        // A row may not be reported early, and must be seen by the first tick at or after it is
        // due. At 1.5x row 1 starts at 100 / 1.5, about 66.7 ms, and may be up to one tick later
        // than that.
        QVERIFY2(late >= 0.0 && late < GroupPlayback::tickIntervalMs,
                 qPrintable(QStringLiteral("row %1 due %2 reported %3").arg(k).arg(due).arg(d.rowTimes.at(k))));
    }
}

void TestPoseMath::positionComesFromClockNotFromTicks()
{
    Driven d;
    d.playback.setFrames({frame(10000, 2000)});
    d.playback.setSpeed(1.5);
    d.playback.play();
    // Irregular ticks: a late tick costs nothing, many early ticks add nothing.
    const qint64 readings[] = {3, 5, 40, 41, 41, 400, 401, 1999};
    for (qint64 reading : readings) {
        d.now = reading;
        d.playback.tick();
        // The position is worked out from the whole time since play and then truncated. Adding up
        // truncated steps would drift: readings 3, 5 and 40 would give 4 + 3 + 52 = 59 instead of
        // 60.
        QCOMPARE(d.playback.position(), qint64(double(reading) * 1.5));
    }
}

void TestPoseMath::speedChangeKeepsTimeAlreadyPlayed()
{
    Driven d;
    d.playback.setFrames({frame(10000, 2000)});
    d.playback.play();
    d.now = 100; // 100 ms at 1x, not yet ticked
    d.playback.setSpeed(2.0);
    d.now = 200;
    d.playback.tick();
    // The first 100 ms count at 1x and the next 100 at 2x, which makes 300. Setting a speed has to
    // bank the time played so far, or the new speed would apply to it as well and give 400.
    QCOMPARE(d.playback.position(), qint64(300));
    d.playback.setSpeed(100.0); // clamped
    QCOMPARE(d.playback.speed(), GroupPlayback::maximumSpeed);
    d.playback.setSpeed(0.0);
    QCOMPARE(d.playback.speed(), GroupPlayback::minimumSpeed);
    d.now = 204;
    d.playback.tick();
    // Both clamped changes happen at clock reading 200, so they add no time. The 4 ms that follow
    // at the minimum speed move the position from 300 to 301.
    QCOMPARE(d.playback.position(), qint64(301));
}

void TestPoseMath::loopWrapsToFirstFrameMovingFromLast()
{
    Driven d;
    d.playback.setOriginPose(poseOf(1500));
    d.playback.setFrames({frame(100, 1000), frame(100, 2000)});
    d.playback.setLoop(true);
    d.playback.play();
    d.now = 50;
    d.playback.tick();
    QCOMPARE(firstValue(d.playback.pose()), 1250.0); // first pass: from the origin
    // Two passes of 200 ms end at 400, leaving 50 ms into the third. Rows are reported again in
    // each pass, at 0, 100, 200, 300 and 400.
    d.runTo(450);
    QCOMPARE(d.playback.position(), qint64(50));
    QCOMPARE(d.playback.row(), 0);
    // After the wrap the first frame moves from the last frame's pose.
    QCOMPARE(firstValue(d.playback.pose()), 1500.0);
    QCOMPARE(d.rows, (QList<int>{0, 1, 0, 1, 0}));
    QCOMPARE(d.finished, 0);
    QCOMPARE(d.playback.state(), GroupPlayback::Playing);

    // A tick that spans whole passes lands where the clock says.
    d.now = 450 + 200 * 7 + 120;
    d.playback.tick();
    QCOMPARE(d.playback.position(), qint64(170));
    QCOMPARE(d.playback.row(), 1);

    // Loop switched off: the pass under way plays to its end, then the group ends.
    d.playback.setLoop(false);
    d.now += 16;
    d.playback.tick();
    QCOMPARE(d.playback.position(), qint64(186));
    QCOMPARE(d.playback.state(), GroupPlayback::Playing);
    // The clock reading when loop was switched off, at position 170. The remaining 30 ms of the
    // pass must play before finished is sent.
    const qint64 switchedOff = d.now - 16;
    // Steps of 1 ms make the end fall on its exact reading; with the usual tick finishedAt could
    // be later than the 30 ms checked below.
    d.runTo(d.now + 200, 1);
    QCOMPARE(d.finished, 1);
    QCOMPARE(d.playback.position(), qint64(200));
    QCOMPARE(d.rowTimes.size(), d.rows.size());
    QCOMPARE(d.finishedAt, switchedOff + 30);
}

void TestPoseMath::withoutLoopPlaybackStopsAtLastPose()
{
    Driven d;
    QSignalSpy states(&d.playback, &GroupPlayback::stateChanged);
    d.playback.setFrames({frame(100, 1000), frame(100, 2000)});
    d.playback.play();
    // The clock runs far past the 200 ms of the group, so the counts below also show that ticks
    // after the end neither repeat finished nor move the position.
    d.runTo(1000);
    QCOMPARE(d.rows, (QList<int>{0, 1}));
    QCOMPARE(d.finished, 1);
    QCOMPARE(d.playback.position(), qint64(200));
    QCOMPARE(firstValue(d.playback.pose()), 2000.0);
    // The two changes are Playing from play and Paused at the end.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(1).at(0).value<GroupPlayback::State>(), GroupPlayback::Paused);

    // Play again begins anew at the start row.
    d.playback.play();
    QCOMPARE(d.playback.position(), qint64(0));
    QCOMPARE(d.rows, (QList<int>{0, 1, 0}));
}

void TestPoseMath::loopOfNoTimePlaysOnceAndStops()
{
    Driven d;
    // With a total of 0 ms there is no pass to wrap by: a remainder by 0 is undefined, and
    // wrapping step by step would never end. Loop is therefore ignored; the rows are reported once
    // and the last pose stays.
    d.playback.setFrames({frame(0, 1000), frame(0, 2000), frame(-5, 1200)});
    d.playback.setLoop(true);
    d.playback.play();
    d.now = 16;
    d.playback.tick();
    QCOMPARE(d.rows, (QList<int>{0, 1, 2}));
    QCOMPARE(d.finished, 1);
    QCOMPARE(firstValue(d.playback.pose()), 1200.0);
}

void TestPoseMath::startRowMovesFromOrigin()
{
    Driven d;
    d.playback.setOriginPose(poseOf(1500));
    d.playback.setFrames({frame(100, 1000), frame(100, 2000), frame(100, 900)});
    d.playback.setStartRow(2);
    // While stopped, the position follows the start row, here to the sum of the two earlier
    // durations.
    QCOMPARE(d.playback.position(), qint64(200));
    d.playback.play();
    QCOMPARE(d.rows, (QList<int>{2}));
    d.now = 50;
    d.playback.tick();
    QCOMPARE(d.playback.position(), qint64(250));
    // From where the robot stands, not from frame 1's pose.
    QCOMPARE(firstValue(d.playback.pose()), 1200.0);

    // Rows outside the group are clamped to the last or the first one.
    d.playback.setStartRow(99);
    QCOMPARE(d.playback.startRow(), 2);
    d.playback.setStartRow(-1);
    QCOMPARE(d.playback.startRow(), 0);
}

void TestPoseMath::pauseHoldsPositionAndResumes()
{
    Driven d;
    d.playback.setFrames({frame(1000, 2000)});
    d.playback.play();
    d.now = 300; // not ticked: pause still counts it
    d.playback.pause();
    QCOMPARE(d.playback.state(), GroupPlayback::Paused);
    QCOMPARE(d.playback.position(), qint64(300));
    // Time that passes while paused must not count. Resuming takes a new clock reading as its
    // base, so 100 ms after 5000 the position is 300 + 100.
    d.now = 5000;
    d.playback.tick();
    QCOMPARE(d.playback.position(), qint64(300));
    d.playback.togglePlay();
    QCOMPARE(d.playback.state(), GroupPlayback::Playing);
    d.now = 5100;
    d.playback.tick();
    QCOMPARE(d.playback.position(), qint64(400));
    d.playback.stop();
    QCOMPARE(d.playback.state(), GroupPlayback::Stopped);
    // Stopped has no current row, although the position is back at the start of the group.
    QCOMPARE(d.playback.row(), -1);
    QCOMPARE(d.playback.position(), qint64(0));
}

void TestPoseMath::stepsShowFrameTargets()
{
    Driven d;
    d.playback.setOriginPose(poseOf(1500));
    d.playback.setFrames({frame(100, 1000), frame(0, 2000), frame(100, 1200)});
    d.playback.stepNext(); // from stopped: the first frame's target
    QCOMPARE(d.playback.state(), GroupPlayback::Paused);
    // Frames 0 and 1 both end at 100, where rowAt gives 2. The row of a step therefore cannot be
    // derived from the position alone; otherwise the instant frame 1 could not be shown.
    QCOMPARE(d.playback.row(), 0);
    QCOMPARE(firstValue(d.playback.pose()), 1000.0);
    d.playback.stepNext();
    QCOMPARE(d.playback.row(), 1);
    QCOMPARE(firstValue(d.playback.pose()), 2000.0);
    d.playback.stepNext();
    QCOMPARE(d.playback.row(), 2);
    QCOMPARE(firstValue(d.playback.pose()), 1200.0);
    d.playback.stepNext(); // the last: stays without loop
    QCOMPARE(d.playback.row(), 2);
    d.playback.stepPrevious();
    QCOMPARE(d.playback.row(), 1);
    QCOMPARE(firstValue(d.playback.pose()), 2000.0);
    d.playback.stepPrevious();
    d.playback.stepPrevious(); // before the first frame: where the robot stands
    QCOMPARE(d.playback.row(), 0);
    QCOMPARE(d.playback.position(), qint64(0));
    QCOMPARE(firstValue(d.playback.pose()), 1500.0);
    // Staying on the same row is not reported: the step beyond the last frame and the one before
    // the first add no entry.
    QCOMPARE(d.rows, (QList<int>{0, 1, 2, 1, 0}));

    // A step while playing completes the frame under way and pauses.
    d.playback.seek(150);
    d.playback.play();
    d.now += 10;
    d.playback.stepNext();
    QCOMPARE(d.playback.state(), GroupPlayback::Paused);
    QCOMPARE(d.playback.row(), 2);
    QCOMPARE(d.playback.position(), qint64(200));

    // With loop the step after the last goes round to the first.
    d.playback.setLoop(true);
    d.playback.stepNext();
    QCOMPARE(d.playback.row(), 0);
    QCOMPARE(firstValue(d.playback.pose()), 1000.0);
}

void TestPoseMath::seekMovesFromPreviousFrame()
{
    Driven d;
    d.playback.setOriginPose(poseOf(1500));
    d.playback.setFrames({frame(100, 1000), frame(100, 2000)});
    d.playback.seek(150);
    // Seeking from Stopped changes to Paused, so the pose at the position is shown rather than the
    // origin.
    QCOMPARE(d.playback.state(), GroupPlayback::Paused);
    QCOMPARE(d.playback.row(), 1);
    QCOMPARE(firstValue(d.playback.pose()), 1500.0); // half way from 1000 to 2000
    d.playback.seek(-10);
    QCOMPARE(d.playback.position(), qint64(0));
    d.playback.seek(maxDuration);
    QCOMPARE(d.playback.position(), qint64(200));
    // The clamped seeks to 0 and 200 land in rows 0 and 1, and those changes of row are reported
    // without playing.
    QCOMPARE(d.rows, (QList<int>{1, 0, 1}));

    // Seeking while playing goes on from there.
    d.playback.seek(0);
    d.playback.play();
    d.now += 30;
    d.playback.seek(120);
    d.now += 30;
    d.playback.tick();
    // The seek becomes the new base for the clock: 120 plus the 30 ms after it. Counting the 30 ms
    // before the seek too would give 180.
    QCOMPARE(d.playback.position(), qint64(150));
}

void TestPoseMath::hugeDurationsPlayWithoutOverflow()
{
    Driven d;
    // Frame 0 already fills the timeline up to the largest position, so frame 1 starts and ends
    // there and has no time of its own.
    d.playback.setFrames({frame(maxDuration, 2500), frame(maxDuration, 500)});
    d.playback.setOriginPose(poseOf(500));
    d.playback.setSpeed(4.0);
    d.playback.setLoop(true);
    d.playback.play();
    // Half the largest qint64 at 4x is about twice what a qint64 holds, so the scaled time has to
    // be limited before it becomes an integer. The checks below ask for a valid range, not an
    // exact position.
    d.now = maxDuration / 2;
    d.playback.tick();
    QVERIFY(d.playback.position() >= 0 && d.playback.position() <= d.playback.timeline().total());
    QVERIFY(d.playback.row() == 0 || d.playback.row() == 1);
    QVERIFY(std::isfinite(firstValue(d.playback.pose())));
    d.playback.seek(maxDuration / 2);
    // Frame 0 is half way from 500 to 2500. The origin and the last frame are both 500, so the
    // result is the same whether or not the loop has wrapped by now.
    QCOMPARE(firstValue(d.playback.pose()), 1500.0);
}

void TestPoseMath::framesChangedWhilePlaying()
{
    Driven d;
    d.playback.setFrames({frame(100, 1000), frame(100, 2000), frame(100, 1200)});
    d.playback.play();
    d.runTo(250);
    QCOMPARE(d.playback.row(), 2);
    // The position 250 no longer exists in a group of 100 ms, so it is clamped to the new end and
    // the row goes back into range with it.
    d.playback.setFrames({frame(100, 1000)});
    QCOMPARE(d.playback.position(), qint64(100));
    QCOMPARE(d.playback.row(), 0);
    d.playback.setFrames({});
    QCOMPARE(d.playback.state(), GroupPlayback::Stopped);
    d.playback.play(); // nothing to play
    QCOMPARE(d.playback.state(), GroupPlayback::Stopped);
    d.playback.stepNext();
    QCOMPARE(d.playback.state(), GroupPlayback::Stopped);
}

// ---- checks ----

void TestPoseMath::moveSpeed_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("speed");

    QTest::newRow("90 degrees in 250 ms") << 1500 << 2500 << qint64(250) << 360.0;
    QTest::newRow("backwards") << 2500 << 1500 << qint64(1000) << 90.0;
    // No move has to be recognised before dividing, since 0 degrees in 0 ms would give NaN.
    QTest::newRow("no move in no time") << 1500 << 1500 << qint64(0) << 0.0;
    // Any move in no time counts as infinitely fast, so it exceeds whatever finite limit is set; a
    // negative duration is treated the same way.
    QTest::newRow("move in no time") << 1500 << 1501 << qint64(0) << qInf();
    QTest::newRow("move in negative time") << 1500 << 1600 << qint64(-100) << qInf();
    QTest::newRow("huge duration") << 500 << 2500 << maxDuration << 180.0 * 1000.0 / double(maxDuration);
    // The distance does not fit in an int and must be taken in doubles. With 1000 ms the speed
    // equals the angle in degrees.
    QTest::newRow("ints far apart") << INT_MIN << INT_MAX << qint64(1000)
                                    << (double(INT_MAX) - double(INT_MIN)) * PoseMath::degreesPerMicrosecond;
}

void TestPoseMath::moveSpeed()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(qint64, duration);
    QFETCH(double, speed);
    ServoPose a = poseOf(1500);
    ServoPose b = a;
    a[6] = from;
    b[6] = to;
    int fastest = -1;
    QCOMPARE(PoseMath::moveSpeed(a, b, duration, &fastest), speed);
    // Index 6 is servo 7. The result 0 means that no servo moves, which is free for this as servos
    // start at 1; the initial -1 would show if the function left the variable unset.
    QCOMPARE(fastest, from == to ? 0 : 7);
}

void TestPoseMath::problems_data()
{
    QTest::addColumn<QList<ActionInfo>>("frames");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QList<int>>("expected"); // row, kind, servo triples

    // Kinds are turned into ints to fit the flat expected lists. Results come by row, then range
    // problems before speed problems, then by servo number.
    const int range = FrameProblem::OutOfRange;
    const int fast = FrameProblem::TooFast;
    QTest::newRow("calm group") << QList<ActionInfo>{frame(1000, 1500), frame(1000, 1600)} << 1500 << false
                                << QList<int>{};
    // The ranges include their bounds. The 10000 ms keep these frames slow: 1500 to 2500 is 90
    // degrees in 10 s, so no speed problem mixes in.
    QTest::newRow("range bounds are inside")
        << QList<ActionInfo>{frameWith(10000, {{1, 500}, {2, 1900}, {5, 2500}, {6, 1100}})} << 1500 << false
        << QList<int>{};
    QTest::newRow("one beyond each bound")
        << QList<ActionInfo>{frameWith(10000, {{1, 499}, {2, 1901}}), frameWith(10000, {{6, 1099}, {5, 2501}})} << 1500
        << false << QList<int>{0, range, 1, 0, range, 2, 1, range, 5, 1, range, 6};
    QTest::newRow("int extremes") << QList<ActionInfo>{frameWith(1000, {{3, INT_MIN}, {4, INT_MAX}})} << 1500 << false
                                  << QList<int>{0, range, 3, 0, range, 4, 0, fast, 3, 0, fast, 4};
    // 90 degrees in 250 ms is exactly the limit of 360 degrees per second; one millisecond less,
    // in the next row, gives about 361.4 and is reported.
    QTest::newRow("at the limit is allowed")
        << QList<ActionInfo>{frame(1000, 1500), frameWith(250, {{5, 2500}})} << 1500 << false << QList<int>{};
    QTest::newRow("over the limit") << QList<ActionInfo>{frame(1000, 1500), frameWith(249, {{3, 500}, {4, 1800}})}
                                    << 1500 << false << QList<int>{1, fast, 3};
    // Every servo over the limit is named, not only the fastest.
    QTest::newRow("two servos over the limit, one under")
        << QList<ActionInfo>{frame(1000, 1500), frameWith(249, {{3, 500}, {7, 2500}, {4, 1800}})} << 1500 << false
        << QList<int>{1, fast, 3, 1, fast, 7};
    // From 2000 to 1500 is 45 degrees in 100 ms, or 450 degrees per second, for all eight servos.
    // The first frame is checked against the start pose because no frame comes before it.
    QTest::newRow("first frame from where the robot stands")
        << QList<ActionInfo>{frame(100, 1500), frame(1000, 1500)} << 2000 << false
        << QList<int>{0, fast, 1, 0, fast, 2, 0, fast, 3, 0, fast, 4, 0, fast, 5, 0, fast, 6, 0, fast, 7, 0, fast, 8};
    QTest::newRow("no time without a move")
        << QList<ActionInfo>{frame(1000, 1500), frame(0, 1500)} << 1500 << false << QList<int>{};
    QTest::newRow("no time with a move") << QList<ActionInfo>{frame(1000, 1500), frameWith(0, {{8, 1501}})} << 1500
                                         << false << QList<int>{1, fast, 8};
    QTest::newRow("negative time with a move")
        << QList<ActionInfo>{frame(1000, 1500), frameWith(-1, {{2, 1499}})} << 1500 << false << QList<int>{1, fast, 2};
    QTest::newRow("huge duration is slow")
        << QList<ActionInfo>{frame(maxDuration, 1500), frameWith(maxDuration, {{1, 2300}})} << 500 << false
        << QList<int>{};
    // Frame 0 has no move to make from the start pose, but after a wrap it comes from 1900: 36
    // degrees in 99 ms is about 364 per second. The problem belongs to row 0, the frame that is
    // too short, not to the last row.
    QTest::newRow("loop: last to first too fast")
        << QList<ActionInfo>{frame(99, 1500), frame(2000, 1550), frame(2000, 1900)} << 1500 << true
        << QList<int>{0, fast, 1, 0, fast, 2, 0, fast, 3, 0, fast, 4, 0, fast, 5, 0, fast, 6, 0, fast, 7, 0, fast, 8};
    QTest::newRow("same group without loop")
        << QList<ActionInfo>{frame(99, 1500), frame(2000, 1550), frame(2000, 1900)} << 1500 << false << QList<int>{};
    // Looping a single frame moves from its own pose to itself, so there is nothing to report,
    // however short the frame.
    QTest::newRow("loop of one frame") << QList<ActionInfo>{frame(100, 1500)} << 1500 << true << QList<int>{};
    QTest::newRow("empty") << QList<ActionInfo>{} << 1500 << true << QList<int>{};
}

void TestPoseMath::problems()
{
    QFETCH(QList<ActionInfo>, frames);
    QFETCH(int, start);
    QFETCH(bool, loop);
    QFETCH(QList<int>, expected);

    const QVector<FrameProblem> found =
        PoseMath::findFrameProblems(frames, poseOf(start), PoseMath::ProblemLimits{}, loop);
    QList<int> triples;
    for (const FrameProblem &problem : found) {
        triples << problem.row << int(problem.kind) << problem.servo;
        // The kind decides which field is checked: value for a range problem, degreesPerSecond for
        // a speed problem. The 360 must match the default in ProblemLimits; infinity for moves in
        // no time passes as well.
        if (problem.kind == FrameProblem::OutOfRange)
            QCOMPARE(problem.value, frames.at(problem.row).servoPos[std::size_t(problem.servo - 1)]);
        else
            QVERIFY(problem.degreesPerSecond > 360.0);
    }
    QCOMPARE(triples, expected);
}

// ---- texts ----

void TestPoseMath::textsCompleteInBothLanguages()
{
    // KeyCount ends the enumeration, so a key added before it is checked here without changing the
    // test.
    for (int key = 0; key < PreviewTexts::KeyCount; ++key) {
        const QString en = PreviewTexts::text(QStringLiteral("en"), PreviewTexts::Key(key));
        const QString cn = PreviewTexts::text(QStringLiteral("cn"), PreviewTexts::Key(key));
        QVERIFY2(!en.isEmpty() && !cn.isEmpty(), qPrintable(QString::number(key)));
        QVERIFY2(en != cn, qPrintable(en));
        // Both languages fill the same places.
        for (int place = 1; place <= 4; ++place) {
            const QString marker = QLatin1Char('%') + QString::number(place);
            // The markers are filled by QString::arg, which replaces the lowest number present. A
            // marker missing in one language would push the following values into the wrong
            // places.
            QVERIFY2(en.contains(marker) == cn.contains(marker), qPrintable(en + QLatin1String(" / ") + cn));
        }
        // An unknown language code falls back to the English text, not to an empty one.
        QCOMPARE(PreviewTexts::text(QStringLiteral("xx"), PreviewTexts::Key(key)), en);
    }
}

void TestPoseMath::problemTextsGroupedByRow()
{
    const QList<ActionInfo> frames{frameWith(1000, {{2, 2000}}), frame(1000, 1500),
                                   frameWith(0, {{7, 900}, {6, 1000}})};
    PoseMath::ProblemLimits limits;
    // Servo 2 moves 500 us in 1000 ms, 45 degrees per second, which is over 40 but far below the
    // default. The same limits go to the search and to the texts, as the messages quote the limit.
    limits.maxDegreesPerSecond = 40.0;
    const QVector<FrameProblem> problems = PoseMath::findFrameProblems(frames, poseOf(1500), limits, false);

    const QMap<int, QString> en = PreviewTexts::describeRows(QStringLiteral("en"), problems, limits);
    QCOMPARE(en.keys(), (QList<int>{0, 1, 2}));
    QCOMPARE(en.value(0), QStringLiteral("servo 2: 2000 outside 900..1900; servo 2: 45°/s, over the limit of 40°/s"));
    // Row 1 has harmless values but has to bring servo 2 back from 2000 to 1500 in 1000 ms, so the
    // return is reported under the row that makes it.
    QCOMPARE(en.value(1), QStringLiteral("servo 2: 45°/s, over the limit of 40°/s"));
    // Both servos that row 2 moves in no time are named.
    QCOMPARE(en.value(2), QStringLiteral("servo 6: 1000 outside 1100..2100; servo 6: moves in no time; "
                                         "servo 7: moves in no time"));

    const QMap<int, QString> cn = PreviewTexts::describeRows(QStringLiteral("cn"), problems, limits);
    QCOMPARE(cn.value(2),
             QStringLiteral("舵机6：1000 超出 1100..2100；舵机6：没有时间完成转动；舵机7：没有时间完成转动"));
}

// Supplies main. The include below it is needed because a class with Q_OBJECT is declared in a
// source file: without the generated code its meta object would be undefined at link time.
QTEST_MAIN(TestPoseMath)
#include "tst_posemath.moc"
