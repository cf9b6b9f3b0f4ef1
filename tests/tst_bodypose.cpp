// links: core
// Body pose over planted feet, live walking poses and the reduction of recorded takes,
// without a window.
#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/motion/bodypose.h"
#include "core/motion/drivemotion.h"
#include "core/motion/takereduction.h"

using namespace Motion;

Q_DECLARE_METATYPE(BodyPose)

namespace {

// Legs: 0 front left, 1 back left, 2 front right, 3 back right.
using Signs = std::array<int, 4>;
constexpr int any = 9;

int sign(double v, double dead = 0.05)
{
    return v > dead ? 1 : v < -dead ? -1 : 0;
}

// A generated walk as the drive would send it, hz poses a second.
QList<TakeSample> generatedWalk(int seconds, int hz, int cycleMs)
{
    QList<TakeSample> samples;
    DriveMotion motion(cycleMs);
    DriveCommand command;
    command.forward = 1.0;
    const double step = 1000.0 / hz;
    for (int i = 0; i < seconds * hz; ++i) {
        samples << TakeSample{std::int64_t(std::llround(i * step)), motion.pose(command)};
        motion.advance(command, step);
    }
    return samples;
}

} // namespace

class TestBodyPose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void straightStanceIsEveryServoAt1500()
    {
        const BodyPoseResult result = bodyPoseServos(BodyPose{});
        QVERIFY(result.ok());
        QCOMPARE(result.values, PoseMath::straightPose());
    }

    void signs_data()
    {
        QTest::addColumn<BodyPose>("pose");
        QTest::addColumn<Signs>("lift");
        QTest::addColumn<Signs>("swing");
        // lift: + the foot drawn up towards the body, - pushed down; swing: + towards the front.
        QTest::newRow("pitch up: front down, back up")
            << BodyPose{0, 15, 0, 0} << Signs{-1, 1, -1, 1} << Signs{-1, -1, -1, -1};
        QTest::newRow("pitch down: front up, back down")
            << BodyPose{0, -15, 0, 0} << Signs{1, -1, 1, -1} << Signs{1, 1, 1, 1};
        QTest::newRow("roll right side down") << BodyPose{0, 0, 10, 0} << Signs{-1, -1, 1, 1} << Signs{0, 0, 0, 0};
        QTest::newRow("roll left side down") << BodyPose{0, 0, -10, 0} << Signs{1, 1, -1, -1} << Signs{0, 0, 0, 0};
        // Turning left over planted feet leaves the left feet ahead and the right feet behind.
        // The feet move out of the hips' reach a little, so the legs flatten: lifts not checked.
        QTest::newRow("yaw left") << BodyPose{0, 0, 0, 15} << Signs{any, any, any, any} << Signs{1, 1, -1, -1};
        QTest::newRow("yaw right") << BodyPose{0, 0, 0, -15} << Signs{any, any, any, any} << Signs{-1, -1, 1, 1};
        QTest::newRow("crouch") << BodyPose{-20, 0, 0, 0} << Signs{1, 1, 1, 1} << Signs{0, 0, 0, 0};
        QTest::newRow("rise") << BodyPose{20, 0, 0, 0} << Signs{-1, -1, -1, -1} << Signs{0, 0, 0, 0};
    }

    void signs()
    {
        QFETCH(BodyPose, pose);
        QFETCH(Signs, lift);
        QFETCH(Signs, swing);
        const BodyPoseResult result = bodyPoseServos(pose);
        QVERIFY(result.ok());
        // Read back through the servo values, so the mounting of each side is checked too.
        const LegPose legs = legPoseFrom(result.values, PoseMath::straightPose());
        for (int leg = 0; leg < 4; ++leg) {
            if (lift[std::size_t(leg)] != any)
                QCOMPARE(sign(legs[std::size_t(leg)].lift, 0.5), lift[std::size_t(leg)]);
            QCOMPARE(sign(legs[std::size_t(leg)].swing, 0.5), swing[std::size_t(leg)]);
        }
    }

    void mirrorPosesAreMirroredServos()
    {
        // Rolling one way is rolling the other way seen in a mirror: partners (left and right of
        // the same end) swap values around 1500 mirrored, as the mounting mirrors the sides.
        const ServoPose right = bodyPoseServos(BodyPose{0, 0, 8, 0}).values;
        const ServoPose left = bodyPoseServos(BodyPose{0, 0, -8, 0}).values;
        const int partner[8] = {5, 6, 7, 8, 1, 2, 3, 4}; // servo n's mirror partner
        for (int s = 1; s <= 8; ++s)
            QCOMPARE(right[std::size_t(s - 1)], 3000 - left[std::size_t(partner[s - 1] - 1)]);
    }

    void ranges_data()
    {
        QTest::addColumn<BodyPose>("pose");
        QTest::addColumn<int>("servo"); // 0: reachable
        QTest::newRow("deepest crouch") << BodyPose{-BodyLimits::maxHeightMm, 0, 0, 0} << 0;
        QTest::newRow("highest stance") << BodyPose{BodyLimits::maxHeightMm, 0, 0, 0} << 0;
        QTest::newRow("pitch at the limit") << BodyPose{0, BodyLimits::maxAngleDegrees, 0, 0} << 0;
        QTest::newRow("yaw at the limit") << BodyPose{0, 0, 0, BodyLimits::maxAngleDegrees} << 0;
        QTest::newRow("steep roll lifts the back right foot too far") << BodyPose{0, 0, 30, 0} << 2;
        QTest::newRow("everything at once") << BodyPose{-40, 30, 30, 30} << 1;
        QTest::newRow("not a number") << BodyPose{std::nan(""), 0, 0, 0} << 1;
        QTest::newRow("infinite yaw") << BodyPose{0, 0, 0, INFINITY} << 1;
    }

    void ranges()
    {
        QFETCH(BodyPose, pose);
        QFETCH(int, servo);
        const BodyPoseResult result = bodyPoseServos(pose);
        QCOMPARE(result.unreachableServo.value_or(0), servo);
        if (servo == 0) {
            QCOMPARE(servoOutOfRange(result.values, PoseMath::panelServoRanges()), std::optional<int>());
        } else if (std::isfinite(pose.heightMm) && std::isfinite(pose.yawDegrees)) {
            const PoseMath::ServoRange range = PoseMath::panelServoRanges()[std::size_t(servo - 1)];
            QVERIFY(result.unreachableValue < range.minimum || result.unreachableValue > range.maximum);
        }
    }

    void standingDriveIsTheBodyPose()
    {
        DriveMotion motion;
        DriveCommand command;
        command.heightMm = -15;
        command.pitchDegrees = 5;
        motion.advance(command, 123);
        QCOMPARE(motion.phase(), 0.0);
        QCOMPARE(motion.pose(command), bodyPoseServos(BodyPose{-15, 5, 0, 0}).values);
    }

    void walkingAdvancesThePhaseAndReleaseStands()
    {
        DriveMotion motion;
        DriveCommand command;
        command.forward = 1.0;
        const ServoPose first = motion.pose(command);
        motion.advance(command, DriveMotion::defaultCycleMs / 4.0);
        QCOMPARE(motion.phase(), 0.25);
        QVERIFY(motion.pose(command) != first);
        // A whole cycle later the legs are where they were.
        motion.advance(command, DriveMotion::defaultCycleMs);
        QVERIFY(std::abs(motion.phase() - 0.25) < 1e-9);
        command.forward = 0.0;
        motion.advance(command, 10);
        QCOMPARE(motion.pose(command), PoseMath::straightPose());
    }

    void walkingFollowsTheGaitGenerator()
    {
        // Forwards at full speed, the walk's frames are the gait generator's at the same phases.
        GaitParameters p = GaitParameters::defaultsFor(Gait::Trot);
        p.strideDegrees = DriveMotion::strideDegrees;
        p.liftDegrees = DriveMotion::liftDegrees;
        p.cycleMs = DriveMotion::defaultCycleMs;
        p.framesPerCycle = 8;
        p.cycles = 1;
        const GaitResult gait = generateGait(p);
        QVERIFY(gait.ok());
        DriveMotion motion;
        DriveCommand command;
        command.forward = 1.0;
        command.gait = Gait::Trot;
        for (int k = 0; k < 8; ++k) {
            QCOMPARE(motion.pose(command), gait.frames.at(k).servoPos);
            motion.advance(command, DriveMotion::defaultCycleMs / 8.0);
        }
    }

    void turningSweepsTheSidesOppositeWays()
    {
        DriveMotion motion;
        DriveCommand command;
        command.turn = 1.0;
        motion.advance(command, DriveMotion::defaultCycleMs * 0.1); // every leg on the ground in a walk
        const LegPose legs = legPoseFrom(motion.pose(command), PoseMath::straightPose());
        DriveMotion ahead;
        DriveCommand forward;
        forward.forward = 1.0;
        ahead.advance(forward, DriveMotion::defaultCycleMs * 0.1);
        const LegPose straight = legPoseFrom(ahead.pose(forward), PoseMath::straightPose());
        // Right legs (2, 3) as forwards, left legs (0, 1) as backwards.
        QCOMPARE(legs[2].swing, straight[2].swing);
        QCOMPARE(legs[0].swing, -straight[0].swing);
    }

    void takeReductionKeepsEveryServoWithinTolerance_data()
    {
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("cycleMs");
        QTest::newRow("default, slow walk") << defaultTakeToleranceDegrees << 4000;
        QTest::newRow("default, quick walk") << defaultTakeToleranceDegrees << DriveMotion::defaultCycleMs;
        QTest::newRow("fine") << 0.5 << 4000;
        QTest::newRow("coarse") << 8.0 << DriveMotion::defaultCycleMs;
    }

    void takeReductionKeepsEveryServoWithinTolerance()
    {
        QFETCH(double, tolerance);
        QFETCH(int, cycleMs);
        const QList<TakeSample> samples = generatedWalk(10, 20, cycleMs);
        const QVector<int> kept = reduceTake(samples, tolerance);
        QCOMPARE(kept.first(), 0);
        QCOMPARE(kept.last(), int(samples.size()) - 1);
        QVERIFY(std::is_sorted(kept.begin(), kept.end()));
        QVERIFY(largestTakeDeviation(samples, kept) <= tolerance + 1e-9);
        QVERIFY(kept.size() <= samples.size());
        // The check itself sees a fault: dropping an inner keyframe that was needed exceeds it.
        if (kept.size() > 2) {
            QVector<int> fewer = kept;
            double worst = 0;
            for (int i = 1; i + 1 < kept.size(); ++i) {
                fewer = kept;
                fewer.remove(i);
                worst = std::max(worst, largestTakeDeviation(samples, fewer));
            }
            QVERIFY(worst > tolerance);
        }
    }

    // Against an exhaustive search on small takes: no choice of recorded poses within the
    // tolerance has fewer keyframes than the reduction keeps.
    void takeReductionKeepsTheFewest_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("stillEvery"); // every n-th sample repeats the time before it
        QTest::newRow("wandering servos") << 1u << 2.0 << 0;
        QTest::newRow("other wander, wider") << 7u << 5.0 << 0;
        QTest::newRow("coarse") << 11u << 8.0 << 0;
        QTest::newRow("samples at the same moment") << 5u << 2.0 << 4;
    }

    void takeReductionKeepsTheFewest()
    {
        QFETCH(unsigned, seed);
        QFETCH(double, tolerance);
        QFETCH(int, stillEvery);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> step(-40, 40);
        QList<TakeSample> samples;
        TakeSample sample{0, PoseMath::straightPose()};
        for (int i = 0; i < 40; ++i) {
            if (i > 0 && !(stillEvery > 0 && i % stillEvery == 0))
                sample.timeMs += 50;
            for (int &value : sample.values)
                value += step(random);
            samples << sample;
        }
        const int count = int(samples.size());
        std::vector<int> fewest(std::size_t(count), count + 1);
        fewest[0] = 1;
        for (int j = 1; j < count; ++j) {
            for (int i = 0; i < j; ++i) {
                if (largestTakeDeviation(samples, {i, j}) <= tolerance)
                    fewest[std::size_t(j)] = std::min(fewest[std::size_t(j)], fewest[std::size_t(i)] + 1);
            }
        }
        const QVector<int> kept = reduceTake(samples, tolerance);
        QCOMPARE(kept.first(), 0);
        QCOMPARE(kept.last(), count - 1);
        QVERIFY(std::is_sorted(kept.begin(), kept.end()));
        QVERIFY(largestTakeDeviation(samples, kept) <= tolerance + 1e-9);
        QCOMPARE(int(kept.size()), fewest.back());
        QVERIFY(kept.size() < count); // the fixture leaves something to drop
    }

    void takeReductionEdges()
    {
        QCOMPARE(reduceTake({}, 2.0), QVector<int>());
        const TakeSample one{0, PoseMath::straightPose()};
        QCOMPARE(reduceTake({one}, 2.0), QVector<int>{0});
        // A still take is its two ends; a single jump keeps the samples on both sides of it.
        QList<TakeSample> still;
        for (int i = 0; i < 50; ++i)
            still << TakeSample{i * 50, PoseMath::straightPose()};
        QCOMPARE(reduceTake(still, 2.0), (QVector<int>{0, 49}));
        // A long stillness keeps a pose every maxTakeFrameMs; a single step longer than
        // that stays one frame.
        QList<TakeSample> longStill;
        for (int i = 0; i <= 500; ++i)
            longStill << TakeSample{i * 50, PoseMath::straightPose()};
        const QVector<int> keptStill = reduceTake(longStill, 2.0);
        QCOMPARE(keptStill.size(), 4); // 25 s in spans of at most 10 s
        QCOMPARE(keptStill.last(), 500);
        for (int k = 1; k < keptStill.size(); ++k)
            QVERIFY(longStill.at(keptStill.at(k)).timeMs - longStill.at(keptStill.at(k - 1)).timeMs <= maxTakeFrameMs);
        const QList<TakeSample> gap{{0, PoseMath::straightPose()}, {3 * maxTakeFrameMs, PoseMath::straightPose()}};
        QCOMPARE(reduceTake(gap, 2.0), (QVector<int>{0, 1}));
        QList<TakeSample> jump = still;
        for (int i = 25; i < 50; ++i)
            jump[i].values[3] = 1800;
        QCOMPARE(reduceTake(jump, 2.0), (QVector<int>{0, 24, 25, 49}));
        // Frames last from one kept sample to the next; the first as asked.
        const QList<ActionInfo> frames = takeFrames(jump, {0, 24, 25, 49}, 400);
        QCOMPARE(frames.size(), 4);
        QCOMPARE(frames.at(0).duration, 400);
        QCOMPARE(frames.at(1).duration, 24 * 50);
        QCOMPARE(frames.at(2).duration, 50);
        QCOMPARE(frames.at(2).servoPos[3], 1800);
        QCOMPARE(frames.at(3).duration, 24 * 50);
        // A negative or unusable tolerance keeps every change.
        QCOMPARE(reduceTake(jump, std::nan("")), (QVector<int>{0, 24, 25, 49}));
    }
};

QTEST_GUILESS_MAIN(TestBodyPose)
#include "tst_bodypose.moc"
