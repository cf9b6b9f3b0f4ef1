// links: core
// The motion tools without a front end: leg angles and servo values, the gait generator,
// smooth transitions, speed changes and the command line's row ranges.
#include <QTest>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/motion/gait.h"
#include "core/motion/legangles.h"
#include "core/motion/pace.h"
#include "core/motion/rowrange.h"
#include "core/motion/smoothing.h"
#include "core/motion/speed.h"

using namespace Motion;

// Feeds the Motion functions inputs worked out by hand and compares the results: servo values,
// gait frames, eased transitions, scaled durations and row ranges. Most tests are pairs, where a
// _data slot fills a table and its partner runs once per row. The gait tests turn servo values
// back into leg angles with legSequences and hold them against a cycle computed here. A result
// carries either its output or a problem, and the refusal tests check that no frames come with a
// problem. The declarations below let these types serve as table columns that QFETCH can read.
Q_DECLARE_METATYPE(Motion::Gait)
Q_DECLARE_METATYPE(Motion::Direction)
Q_DECLARE_METATYPE(Motion::Easing)
Q_DECLARE_METATYPE(Motion::Parameter)
Q_DECLARE_METATYPE(Motion::MotionProblem::Kind)
Q_DECLARE_METATYPE(Motion::GaitParameters)
Q_DECLARE_METATYPE(Motion::RowRangeProblem::Kind)
Q_DECLARE_METATYPE(QList<ActionInfo>)
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QVector<double>)

namespace {

// Legs in PoseMath order.
constexpr int frontLeft = 0;
// Servo numbers run against the leg numbers: leg 0 has hip 7 and linkage 8, this leg 5 and 6, leg
// 2 has 3 and 4, leg 3 has 1 and 2.
constexpr int backLeft = 1;
constexpr int frontRight = 2;
constexpr int backRight = 3;

// One microsecond of rounding is 0.09 degrees; a recovered angle is within half of it.
constexpr double roundingDegrees = 0.045 + 1e-9;
// Written out because M_PI is an extension and not part of standard C++.
constexpr double pi = 3.14159265358979323846;

// Gives all servos the same value, so one number describes the pose. Tests that move a single
// servo change it afterwards.
ActionInfo frame(qint64 duration, int value)
{
    ActionInfo f;
    f.duration = duration;
    f.servoPos.fill(value);
    return f;
}

// Shows that a gait or a smoothing neither gains nor loses a millisecond over the whole group.
qint64 totalTime(const QList<ActionInfo> &frames)
{
    qint64 total = 0;
    for (const ActionInfo &f : frames)
        total += f.duration;
    return total;
}

// The defaults are taken first, as they are made for the gait, and then two fields are replaced.
// Stride, lift, duty factor, cycle time and cycle count stay at the defaults unless the caller
// changes them.
GaitParameters gaitOf(Gait gait, Direction direction, int framesPerCycle)
{
    GaitParameters p = GaitParameters::defaultsFor(gait);
    p.direction = direction;
    p.framesPerCycle = framesPerCycle;
    return p;
}

// A refused gait comes back as an empty list, with the parameter and kind printed as numbers.
// Callers that index the list need parameters that pass, or a size check first.
QList<ActionInfo> generated(const GaitParameters &p)
{
    const GaitResult result = generateGait(p);
    if (!result.ok())
        qWarning("gait refused: parameter %d kind %d", int(result.problem->parameter), int(result.problem->kind));
    return result.frames;
}

// Per leg, per frame of the first cycle: the angles computed back from the servo values.
QVector<QVector<LegAngles>> legSequences(const QList<ActionInfo> &frames, const GaitParameters &p)
{
    // Read as legs[leg][k]. The frames must hold at least one whole cycle, and p must be what they
    // were made with, since the angles are measured from p.basePose.
    QVector<QVector<LegAngles>> legs(PoseMath::legCount);
    for (int k = 0; k < p.framesPerCycle; ++k) {
        for (int leg = 0; leg < PoseMath::legCount; ++leg)
            legs[leg] << legAnglesFrom(frames.at(k).servoPos, p.basePose, leg);
    }
    return legs;
}

// The bound itself still passes. A NaN on either side gives false, so it fails the check that uses
// it.
bool near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

QString describe(const LegAngles &a)
{
    return QStringLiteral("(%1, %2)").arg(a.swing).arg(a.lift);
}

} // namespace

// There are no members and no set-up slots, so each test can be run alone by its name.
class TestMotion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void legAnglesToServoValues_data();
    void legAnglesToServoValues();
    void mirroredLegsGiveMirroredValues();

    void names_data();
    void names();

    void legCycleShape_data();
    void legCycleShape();
    void gaitPhaseOffsets_data();
    void gaitPhaseOffsets();
    void gaitFrameCountAndTiming_data();
    void gaitFrameCountAndTiming();
    void backwardIsTimeMirrorOfForward_data();
    void backwardIsTimeMirrorOfForward();
    void turningSidesAreOpposite_data();
    void turningSidesAreOpposite();
    void gaitParameterRanges_data();
    void gaitParameterRanges();
    void servoOutOfRangeRefusesGait_data();
    void servoOutOfRangeRefusesGait();

    void smoothingExample();
    void smoothingKeepsTimeAndFrames_data();
    void smoothingKeepsTimeAndFrames();
    void smoothingCurveShapes_data();
    void smoothingCurveShapes();
    void outBackOvershootIsClamped();
    void firstRowStaysAsItIs();
    void nonAdjacentSelection();
    void shortFramesAreRefused_data();
    void shortFramesAreRefused();
    void smoothingRefuses_data();
    void smoothingRefuses();
    void tooFastRows_data();
    void tooFastRows();

    void scaledDuration_data();
    void scaledDuration();
    void changeSpeedScalesOnlySelectedRows();
    void changeSpeedRefuses_data();
    void changeSpeedRefuses();

    void rowRange_data();
    void rowRange();
    void rowRangeProblems_data();
    void rowRangeProblems();
};

// ---- leg angles ----

void TestMotion::legAnglesToServoValues_data()
{
    QTest::addColumn<int>("leg");
    QTest::addColumn<double>("swing");
    QTest::addColumn<double>("lift");
    QTest::addColumn<int>("hipBase");
    QTest::addColumn<int>("linkageBase");
    QTest::addColumn<int>("hipServo");
    QTest::addColumn<int>("hip");
    QTest::addColumn<int>("linkageServo");
    QTest::addColumn<int>("linkage");

    // Left: hip = B + s/0.09, linkage = B - l/0.09. Right: hip = B - s/0.09, linkage = B + l/0.09.
    QTest::newRow("front left") << frontLeft << 9.0 << 9.0 << 1500 << 1500 << 7 << 1600 << 8 << 1400;
    // 9 degrees / 0.09 is 100 us, so the four plain rows differ only in the servos and in the sign
    // of the change.
    QTest::newRow("back left") << backLeft << 9.0 << 9.0 << 1500 << 1500 << 5 << 1600 << 6 << 1400;
    QTest::newRow("front right") << frontRight << 9.0 << 9.0 << 1500 << 1500 << 3 << 1400 << 4 << 1600;
    QTest::newRow("back right") << backRight << 9.0 << 9.0 << 1500 << 1500 << 1 << 1400 << 2 << 1600;
    // 15 / 0.09 = 166.67 and 20 / 0.09 = 222.22: the hip goes to 1666.67, rounded to 1667, the
    // linkage to 1277.78, rounded to 1278.
    QTest::newRow("left rounds") << frontLeft << 15.0 << 20.0 << 1500 << 1500 << 7 << 1667 << 8 << 1278;
    // The same angles on the right give 1333.33 and 1722.22, which both round down.
    QTest::newRow("right rounds") << frontRight << 15.0 << 20.0 << 1500 << 1500 << 3 << 1333 << 4 << 1722;
    // A negative swing on a right leg raises the hip: 1500 + 4.5 / 0.09 = 1550. With no lift the
    // linkage stays at its base.
    QTest::newRow("back swing") << backRight << -4.5 << 0.0 << 1500 << 1500 << 1 << 1550 << 2 << 1500;
    // Hip and linkage have different bases here, so using one base for both would show: 1400 -
    // 166.67 = 1233 and 1600 + 222.22 = 1822.
    QTest::newRow("own base") << frontRight << 15.0 << 20.0 << 1400 << 1600 << 3 << 1233 << 4 << 1822;
    // Both values run off upwards: the hip with the huge swing, the linkage because a negative
    // lift is subtracted on the left. Converting such a double to int without a limit would be
    // undefined behaviour.
    QTest::newRow("far beyond saturates") << backLeft << 1e300 << -1e300 << 1500 << 1500 << 5
                                          << std::numeric_limits<int>::max() << 6 << std::numeric_limits<int>::max();
}

void TestMotion::legAnglesToServoValues()
{
    QFETCH(int, leg);
    QFETCH(double, swing);
    QFETCH(double, lift);
    QFETCH(int, hipBase);
    QFETCH(int, linkageBase);
    QFETCH(int, hipServo);
    QFETCH(int, hip);
    QFETCH(int, linkageServo);
    QFETCH(int, linkage);

    // Each servo gets its own base, 1000, 1010 and so on to 1070, so that a value written to the
    // wrong servo, or counted from the wrong base, cannot go unnoticed.
    ServoPose base = PoseMath::straightPose();
    for (int s = 0; s < PoseMath::servoCount; ++s)
        base[std::size_t(s)] = 1000 + 10 * s;
    // Servo numbers count from 1, array places from 0.
    base[std::size_t(hipServo - 1)] = hipBase;
    base[std::size_t(linkageServo - 1)] = linkageBase;

    // The other three legs stay at zero angles, so their servos must keep their bases exactly; the
    // comparison covers all eight.
    LegPose legs{};
    legs[std::size_t(leg)] = LegAngles{swing, lift};
    const ServoPose values = servoValues(base, legs);
    ServoPose expected = base;
    expected[std::size_t(hipServo - 1)] = hip;
    expected[std::size_t(linkageServo - 1)] = linkage;
    QCOMPARE(values, expected);

    // The saturated row is left out, as its angles cannot be computed back from a limited value.
    if (std::fabs(swing) < 1000) {
        const LegAngles back = legAnglesFrom(values, base, leg);
        QVERIFY2(near(back.swing, swing, roundingDegrees), qPrintable(describe(back)));
        QVERIFY2(near(back.lift, lift, roundingDegrees), qPrintable(describe(back)));
        for (int other = 0; other < PoseMath::legCount; ++other) {
            // An untouched leg is at its base, so its swing must come back as exactly 0, without a
            // tolerance.
            if (other != leg)
                QCOMPARE(legAnglesFrom(values, base, other).swing, 0.0);
        }
    }
}

void TestMotion::mirroredLegsGiveMirroredValues()
{
    // Mirror partners (n, n + 4) around a straight base must sum to 3000 for every angle,
    // halves of a microsecond included.
    for (int i = -2000; i <= 2000; ++i) {
        // Half a microsecond per step, over -90 to 90 degrees. At i = 1 a left hip is at 1500.5
        // and a right one at 1499.5; rounding both halves up would give 1501 + 1500 = 3001.
        const double degrees = i * 0.045;
        LegPose legs{};
        // The lift is half the swing with the other sign, so the linkages move in quarters of a
        // microsecond and meet other roundings than the hips.
        legs[frontLeft] = legs[frontRight] = legs[backLeft] = legs[backRight] = LegAngles{degrees, -degrees / 2};
        const ServoPose values = servoValues(PoseMath::straightPose(), legs);
        // Servos 1 to 4 are the right legs' and 5 to 8 the left legs', in the same order: index
        // servo - 1 is paired with servo + 3.
        for (int servo = 1; servo <= 4; ++servo) {
            QVERIFY2(values[std::size_t(servo - 1)] + values[std::size_t(servo + 3)] == 3000,
                     qPrintable(QStringLiteral("servo %1 at %2 degrees").arg(servo).arg(degrees)));
        }
    }
}

// ---- names ----

void TestMotion::names_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value"); // -1: unknown

    QTest::newRow("walk") << "gait"
                          << "walk" << int(Gait::Walk);
    QTest::newRow("trot") << "gait"
                          << "trot" << int(Gait::Trot);
    QTest::newRow("bound") << "gait"
                           << "bound" << int(Gait::Bound);
    // Names are read without regard to case or outer spaces.
    QTest::newRow("gait case and spaces") << "gait"
                                          << " Trot " << int(Gait::Trot);
    QTest::newRow("gait unknown") << "gait"
                                  << "gallop" << -1;
    // An empty name is unknown; it does not stand for a default.
    QTest::newRow("gait empty") << "gait"
                                << "" << -1;
    QTest::newRow("forward") << "direction"
                             << "forward" << int(Direction::Forward);
    QTest::newRow("backward") << "direction"
                              << "backward" << int(Direction::Backward);
    QTest::newRow("left") << "direction"
                          << "left" << int(Direction::Left);
    QTest::newRow("right") << "direction"
                           << "RIGHT" << int(Direction::Right);
    // The start of a valid name is not enough: "back" does not mean backward, nor "in-out" below
    // one of the three easings that begin with it.
    QTest::newRow("direction unknown") << "direction"
                                       << "back" << -1;
    QTest::newRow("linear") << "easing"
                            << "linear" << int(Easing::Linear);
    QTest::newRow("in-out-sine") << "easing"
                                 << "in-out-sine" << int(Easing::InOutSine);
    QTest::newRow("in-out-quad") << "easing"
                                 << "in-out-quad" << int(Easing::InOutQuad);
    QTest::newRow("in-out-cubic") << "easing"
                                  << "in-out-cubic" << int(Easing::InOutCubic);
    QTest::newRow("out-back") << "easing"
                              << "out-back" << int(Easing::OutBack);
    QTest::newRow("easing unknown") << "easing"
                                    << "in-out" << -1;
}

void TestMotion::names()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(int, value);

    // The enumerators are carried as int so that one column and one comparison serve three
    // different enum types.
    std::optional<int> read;
    QString written;
    if (kind == QLatin1String("gait")) {
        if (const auto g = gaitFromName(name)) {
            read = int(*g);
            written = gaitName(*g);
        }
    } else if (kind == QLatin1String("direction")) {
        if (const auto d = directionFromName(name)) {
            read = int(*d);
            written = directionName(*d);
        }
    } else if (const auto e = easingFromName(name)) {
        read = int(*e);
        written = easingName(*e);
    }
    // An unknown name must give no value at all, and there is then nothing to write back.
    if (value < 0) {
        QVERIFY(!read);
        return;
    }
    QVERIFY(read);
    QCOMPARE(*read, value);
    // Writing the value back gives the plain lower-case form: " Trot " comes back as "trot" and
    // "RIGHT" as "right".
    QCOMPARE(written, name.trimmed().toLower());
}

// ---- gait ----

void TestMotion::legCycleShape_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("duty");
    QTest::addColumn<double>("swing");
    QTest::addColumn<double>("lift");

    // Stride 30, lift 20.
    QTest::newRow("touch-down") << 0.0 << 0.75 << 15.0 << 0.0;
    // Halfway through the stance, 0.375 / 0.75 = 0.5, the swing has gone from +15 to 0.
    QTest::newRow("mid stance") << 0.375 << 0.75 << 0.0 << 0.0;
    // 0.6 / 0.75 = 0.8 of the stance: 15 - 30 * 0.8 = -9.
    QTest::newRow("late stance") << 0.6 << 0.75 << -9.0 << 0.0;
    // A phase equal to the duty factor is the end of the stance and the start of the air at once:
    // full swing back and no lift yet.
    QTest::newRow("lift-off") << 0.75 << 0.75 << -15.0 << 0.0;
    // (0.8125 - 0.75) / 0.25 is a quarter of the time in the air: the swing is -15 cos(pi/4), the
    // lift 20 sin(pi/4).
    QTest::newRow("quarter of the air") << 0.8125 << 0.75 << -10.606601717798213 << 14.142135623730951;
    QTest::newRow("mid air") << 0.875 << 0.75 << 0.0 << 20.0;
    // With half duty the air lasts from 0.5 to 1, so its middle is at 0.75, which with duty 0.75
    // was the lift-off.
    QTest::newRow("mid air, half duty") << 0.75 << 0.5 << 0.0 << 20.0;
    QTest::newRow("stance, half duty") << 0.25 << 0.5 << 0.0 << 0.0;
}

void TestMotion::legCycleShape()
{
    QFETCH(double, phase);
    QFETCH(double, duty);
    QFETCH(double, swing);
    QFETCH(double, lift);

    // Angles straight from the cycle, not yet rounded to servo values, so the tolerance only
    // covers floating-point error.
    const LegAngles angles = legAnglesAtPhase(phase, 30.0, 20.0, duty);
    QVERIFY2(near(angles.swing, swing, 1e-9), qPrintable(describe(angles)));
    QVERIFY2(near(angles.lift, lift, 1e-9), qPrintable(describe(angles)));
}

void TestMotion::gaitPhaseOffsets_data()
{
    QTest::addColumn<Gait>("gait");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<int>("framesPerCycle");
    // Front left, back left, front right, back right.
    QTest::addColumn<QVector<double>>("offsets");
    QTest::addColumn<QVector<double>>("signs");

    // Offsets are parts of a cycle by which a leg runs late, in the order of the leg numbers. Walk
    // has four different ones; trot pairs the diagonals and bound pairs the front and the back
    // legs.
    const QVector<double> walk{0.0, 0.75, 0.5, 0.25};
    const QVector<double> trot{0.0, 0.5, 0.5, 0.0};
    const QVector<double> bound{0.0, 0.5, 0.0, 0.5};
    // A sign tells which way a leg swings during its stance, compared with walking forwards.
    const QVector<double> forward{1, 1, 1, 1};
    const QVector<double> backward{-1, -1, -1, -1};
    // Turning left: the right legs step as forwards, the left ones as backwards.
    const QVector<double> left{-1, -1, 1, 1};
    const QVector<double> right{1, 1, -1, -1};
    const struct
    {
        const char *name;
        Gait gait;
        QVector<double> offsets;
    } gaits[] = {{"walk", Gait::Walk, walk}, {"trot", Gait::Trot, trot}, {"bound", Gait::Bound, bound}};
    const struct
    {
        const char *name;
        Direction direction;
        QVector<double> signs;
    } directions[] = {{"forward", Direction::Forward, forward},
                      {"backward", Direction::Backward, backward},
                      {"left", Direction::Left, left},
                      {"right", Direction::Right, right}};
    for (const auto &g : gaits) {
        for (const auto &d : directions) {
            // All three are multiples of four, so that each offset, 0.75 included, is a whole
            // number of frames: 6, 9 and 36.
            for (const int n : {8, 12, 48}) {
                QTest::addRow("%s %s %d", g.name, d.name, n) << g.gait << d.direction << n << g.offsets << d.signs;
            }
        }
    }
}

// Checks one leg against the formula and the other legs against that leg, so each row tests both
// the cycle's shape and the phase offsets.
void TestMotion::gaitPhaseOffsets()
{
    QFETCH(Gait, gait);
    QFETCH(Direction, direction);
    QFETCH(int, framesPerCycle);
    QFETCH(QVector<double>, offsets);
    QFETCH(QVector<double>, signs);

    const GaitParameters p = gaitOf(gait, direction, framesPerCycle);
    const QList<ActionInfo> frames = generated(p);
    // Checked before legSequences reads the frames, because a refused gait gives an empty list.
    QCOMPARE(frames.size(), framesPerCycle * p.cycles);
    const QVector<QVector<LegAngles>> legs = legSequences(frames, p);
    const int n = framesPerCycle;

    // The front left leg follows the cycle from phase 0: touch-down at +stride/2, a linear
    // stance to -stride/2 with no lift, then the air with the lift.
    const QVector<LegAngles> &reference = legs[frontLeft];
    // Carries the direction's sign, so the same formula below serves a front left leg that steps
    // backwards.
    const double half = p.strideDegrees / 2 * signs[frontLeft];
    for (int k = 0; k < n; ++k) {
        const double phase = double(k) / n;
        const LegAngles &a = reference[k];
        // In the stance the linkage servo stays at its base, so the lift comes back as exactly 0.
        if (phase < p.dutyFactor) {
            QCOMPARE(a.lift, 0.0);
            QVERIFY2(near(a.swing, half - 2 * half * phase / p.dutyFactor, roundingDegrees),
                     qPrintable(QStringLiteral("frame %1: %2").arg(k + 1).arg(describe(a))));
        } else {
            // u goes from 0 to 1 while the leg is in the air. Only the lift is compared here; the
            // swing in the air is left to legCycleShape.
            const double u = (phase - p.dutyFactor) / (1 - p.dutyFactor);
            QVERIFY2(near(a.lift, p.liftDegrees * std::sin(pi * u), roundingDegrees),
                     qPrintable(QStringLiteral("frame %1: %2").arg(k + 1).arg(describe(a))));
        }
    }

    // Every leg is the front left leg delayed by its offset, swinging its own way.
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        QCOMPARE(phaseOffset(gait, leg), offsets[leg]);
        // The delay in frames: a back left leg in walk with 8 frames is 0.75 * 8 = 6 frames late.
        const int delay = int(offsets[leg] * n);
        // Relative to the front left leg, which may itself be reversed: turning left its sign is
        // -1, so the left legs get 1 and the right legs -1.
        const double sign = signs[leg] * signs[frontLeft];
        for (int k = 0; k < n; ++k) {
            const LegAngles &a = legs[leg][k];
            // Adding n keeps the index from going below zero: frame 0 with a delay of 6 out of 8
            // reads the reference's frame 2.
            const LegAngles &r = reference[(k - delay + n) % n];
            // Equal without a tolerance: a delayed leg has to come out on the very same
            // microseconds, mirrored for the other side.
            QVERIFY2(a.swing == sign * r.swing && a.lift == r.lift,
                     qPrintable(QStringLiteral("leg %1 frame %2: %3, front left %4 frames before: %5")
                                    .arg(leg)
                                    .arg(k + 1)
                                    .arg(describe(a), QString::number(delay), describe(r))));
        }
    }
}

void TestMotion::gaitFrameCountAndTiming_data()
{
    QTest::addColumn<Gait>("gait");
    QTest::addColumn<int>("framesPerCycle");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("cycleMs");
    QTest::addColumn<QList<qint64>>("durations"); // of one cycle

    // 1000 ms over 48 frames is 20 each with 40 left over, so the first 40 frames last 21 ms and
    // the other 8 last 20.
    QList<qint64> fortyEight;
    for (int k = 0; k < 48; ++k)
        fortyEight << (k < 40 ? 21 : 20);
    QTest::newRow("even") << Gait::Walk << 8 << 2 << 800 << QList<qint64>{100, 100, 100, 100, 100, 100, 100, 100};
    // 1000 = 7 * 142 + 6: the first six frames get the spare milliseconds, one each.
    QTest::newRow("remainder first") << Gait::Trot << 7 << 3 << 1000
                                     << QList<qint64>{143, 143, 143, 143, 143, 143, 142};
    // The shortest possible cycle, with 1 ms for each frame.
    QTest::newRow("one ms each") << Gait::Bound << 4 << 1 << 4 << QList<qint64>{1, 1, 1, 1};
    QTest::newRow("most frames and cycles") << Gait::Walk << 48 << 50 << 1000 << fortyEight;
    QTest::newRow("longest cycle") << Gait::Trot << 5 << 1 << 60000 << QList<qint64>{12000, 12000, 12000, 12000, 12000};
}

void TestMotion::gaitFrameCountAndTiming()
{
    QFETCH(Gait, gait);
    QFETCH(int, framesPerCycle);
    QFETCH(int, cycles);
    QFETCH(int, cycleMs);
    QFETCH(QList<qint64>, durations);

    GaitParameters p = gaitOf(gait, Direction::Forward, framesPerCycle);
    p.cycles = cycles;
    p.cycleMs = cycleMs;
    const QList<ActionInfo> frames = generated(p);
    QCOMPARE(frames.size(), framesPerCycle * cycles);
    // Widened before the multiplication, as the durations are 64-bit. No millisecond may be lost
    // to the division into frames.
    QCOMPARE(totalTime(frames), qint64(cycleMs) * cycles);
    for (int c = 0; c < cycles; ++c) {
        for (int k = 0; k < framesPerCycle; ++k) {
            // The durations are those of one cycle and start over with each, so spare milliseconds
            // are shared out within every cycle and not once over the whole group.
            QCOMPARE(frames.at(c * framesPerCycle + k).duration, durations.at(k));
            // Every cycle repeats the first.
            QCOMPARE(frames.at(c * framesPerCycle + k).servoPos, frames.at(k).servoPos);
        }
    }
}

void TestMotion::backwardIsTimeMirrorOfForward_data()
{
    QTest::addColumn<Gait>("gait");
    QTest::addColumn<int>("framesPerCycle");
    QTest::addColumn<double>("duty");

    // In every row duty * frames is whole: 6, 12, 4, 6 and 6. The mirrored phase could otherwise
    // fall between two frames.
    QTest::newRow("walk 8") << Gait::Walk << 8 << 0.75;
    QTest::newRow("walk 16") << Gait::Walk << 16 << 0.75;
    QTest::newRow("trot 8") << Gait::Trot << 8 << 0.5;
    // A duty other than one half makes stance and air differ in length, so mixing them up would
    // show.
    QTest::newRow("trot 10, duty 0.6") << Gait::Trot << 10 << 0.6;
    QTest::newRow("bound 12") << Gait::Bound << 12 << 0.5;
}

void TestMotion::backwardIsTimeMirrorOfForward()
{
    QFETCH(Gait, gait);
    QFETCH(int, framesPerCycle);
    QFETCH(double, duty);

    GaitParameters p = gaitOf(gait, Direction::Forward, framesPerCycle);
    p.dutyFactor = duty;
    const QVector<QVector<LegAngles>> forward = legSequences(generated(p), p);
    p.direction = Direction::Backward;
    const QVector<QVector<LegAngles>> backward = legSequences(generated(p), p);
    QCOMPARE(backward.size(), PoseMath::legCount);

    // Each leg's phase p backwards is its phase duty - p forwards: the same footfalls, the
    // motion between them run the other way. Phase p is frame (p + offset) * N.
    const int n = framesPerCycle;
    bool differs = false;
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        // Backward frame k is phase k/n - offset; the forward phase duty minus that is frame (duty
        // + 2 * offset) * n - k. For walk with 8 frames and offset 0.75 that is 18 - k. lround()
        // removes a floating-point error that a cast would turn into one frame less.
        const int mirror = int(std::lround((duty + 2 * phaseOffset(gait, leg)) * n));
        for (int k = 0; k < n; ++k) {
            const LegAngles &b = backward[leg][k];
            // The remainder of a negative number is negative in C++, hence the second step: with
            // mirror 4, k 7 and n 8, -3 becomes 5.
            const LegAngles &f = forward[leg][((mirror - k) % n + n) % n];
            // Both angles come back from rounded servo values and may be off by half a microsecond
            // each, so the tolerance is a whole one, 0.09 degrees.
            QVERIFY2(near(b.swing, f.swing, 0.09 + 1e-9) && near(b.lift, f.lift, 0.09 + 1e-9),
                     qPrintable(QStringLiteral("leg %1 frame %2: %3 against %4")
                                    .arg(leg)
                                    .arg(k + 1)
                                    .arg(describe(b), describe(f))));
            // A backward gait that was simply the forward one could still fit the mirror in
            // places. Some frame has to be more than a degree away from it.
            differs = differs || !near(b.swing, forward[leg][k].swing, 1.0);
        }
    }
    QVERIFY(differs);
}

void TestMotion::turningSidesAreOpposite_data()
{
    QTest::addColumn<Gait>("gait");
    QTest::addColumn<Direction>("direction");

    // Runs through allGaits, so a gait added to that list is tested here without a new row.
    for (const Gait gait : allGaits) {
        QTest::addRow("%s left", qPrintable(gaitName(gait))) << gait << Direction::Left;
        QTest::addRow("%s right", qPrintable(gaitName(gait))) << gait << Direction::Right;
    }
}

// Makes the forward, the backward and the turning gait from the same parameters, then finds each
// leg of the turn in one of the two straight ones, to the microsecond.
void TestMotion::turningSidesAreOpposite()
{
    QFETCH(Gait, gait);
    QFETCH(Direction, direction);

    GaitParameters p = gaitOf(gait, Direction::Forward, 8);
    const QList<ActionInfo> forward = generated(p);
    p.direction = Direction::Backward;
    const QList<ActionInfo> backward = generated(p);
    p.direction = direction;
    const QList<ActionInfo> turn = generated(p);
    QCOMPARE(turn.size(), forward.size());

    // Turning left, the right side pushes as forwards and the left side as backwards.
    const bool leftWalksBackwards = direction == Direction::Left;
    for (int row = 0; row < turn.size(); ++row) {
        for (int leg = 0; leg < PoseMath::legCount; ++leg) {
            const PoseMath::LegServos servos = PoseMath::legServos(leg);
            // Turning left, a left leg gives true == true and is compared with backward, a right
            // leg with forward. Turning right, both comparisons come out the other way round.
            const QList<ActionInfo> &same = servos.left == leftWalksBackwards ? backward : forward;
            QCOMPARE(turn.at(row).servoPos[std::size_t(servos.hip - 1)],
                     same.at(row).servoPos[std::size_t(servos.hip - 1)]);
            QCOMPARE(turn.at(row).servoPos[std::size_t(servos.linkage - 1)],
                     same.at(row).servoPos[std::size_t(servos.linkage - 1)]);
        }
        // Legs with one phase on opposite sides swing opposite ways.
        const LegPose legs = legPoseFrom(turn.at(row).servoPos, p.basePose);
        // In trot the front left and back right legs share offset 0, in bound the two front legs
        // do. The pairs are on opposite sides, so in a turn their swings cancel out.
        if (gait == Gait::Trot)
            QCOMPARE(legs[frontLeft].swing, -legs[backRight].swing);
        if (gait == Gait::Bound)
            QCOMPARE(legs[frontLeft].swing, -legs[frontRight].swing);
    }
}

void TestMotion::gaitParameterRanges_data()
{
    QTest::addColumn<GaitParameters>("parameters");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Parameter>("parameter");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    const GaitParameters d = GaitParameters::defaultsFor(Gait::Walk);
    // Changes a single field of the walk defaults, so that a refused row has exactly one thing
    // wrong with it.
    const auto with = [d](auto change) {
        GaitParameters p = d;
        change(p);
        return p;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The columns after "valid" are not read in valid rows; they are filled because every row
    // needs all of them.
    QTest::newRow("defaults") << d << true << Parameter::Stride << 0.0 << 0.0 << 0.0;
    // The ends count as valid, with 4 ms for 4 frames as the tightest timing. The duty factor only
    // comes close to its ends, as 0 and 1 themselves are excluded.
    GaitParameters lowest = d;
    lowest.strideDegrees = 0;
    lowest.liftDegrees = 0;
    lowest.dutyFactor = 0.01;
    lowest.framesPerCycle = 4;
    lowest.cycleMs = 4;
    lowest.cycles = 1;
    QTest::newRow("lowest ends") << lowest << true << Parameter::Stride << 0.0 << 0.0 << 0.0;
    // The parameters are within their ranges, yet a lift of 90 degrees is 1000 us on the linkage,
    // more than its servo may allow. The test accepts that other refusal.
    GaitParameters highest = d;
    highest.strideDegrees = 180;
    highest.liftDegrees = 90;
    highest.dutyFactor = 0.99;
    highest.framesPerCycle = 48;
    highest.cycleMs = 60000;
    highest.cycles = 50;
    QTest::newRow("highest ends") << highest << true << Parameter::Stride << 0.0 << 0.0 << 0.0;
    QTest::newRow("stride below") << with([](GaitParameters &p) { p.strideDegrees = -1; }) << false << Parameter::Stride
                                  << -1.0 << 0.0 << 180.0;
    QTest::newRow("stride above") << with([](GaitParameters &p) { p.strideDegrees = 180.5; }) << false
                                  << Parameter::Stride << 180.5 << 0.0 << 180.0;
    // NaN fails every comparison, so a check written as "below minimum or above maximum" would let
    // it through.
    QTest::newRow("stride NaN") << with([nan](GaitParameters &p) { p.strideDegrees = nan; }) << false
                                << Parameter::Stride << nan << 0.0 << 180.0;
    QTest::newRow("lift above") << with([](GaitParameters &p) { p.liftDegrees = 91; }) << false << Parameter::Lift
                                << 91.0 << 0.0 << 90.0;
    // 0 and 1 are reported as the limits although they are refused themselves; openInterval tells
    // the reader of the problem so.
    QTest::newRow("duty 0") << with([](GaitParameters &p) { p.dutyFactor = 0; }) << false << Parameter::DutyFactor
                            << 0.0 << 0.0 << 1.0;
    QTest::newRow("duty 1") << with([](GaitParameters &p) { p.dutyFactor = 1; }) << false << Parameter::DutyFactor
                            << 1.0 << 0.0 << 1.0;
    // The lower limit of the cycle time is the number of frames, 8 here, as no frame may be
    // shorter than 1 ms.
    QTest::newRow("cycle shorter than its frames")
        << with([](GaitParameters &p) { p.cycleMs = 7; }) << false << Parameter::CycleTime << 7.0 << 8.0 << 60000.0;
    QTest::newRow("cycle too long") << with([](GaitParameters &p) { p.cycleMs = 60001; }) << false
                                    << Parameter::CycleTime << 60001.0 << 8.0 << 60000.0;
    // Below 4 frames the cycle is refused; the next row does the same just above 48.
    QTest::newRow("3 frames") << with([](GaitParameters &p) { p.framesPerCycle = 3; }) << false
                              << Parameter::FramesPerCycle << 3.0 << 4.0 << 48.0;
    QTest::newRow("49 frames") << with([](GaitParameters &p) { p.framesPerCycle = 49; }) << false
                               << Parameter::FramesPerCycle << 49.0 << 4.0 << 48.0;
    QTest::newRow("0 cycles") << with([](GaitParameters &p) { p.cycles = 0; }) << false << Parameter::Cycles << 0.0
                              << 1.0 << 50.0;
    QTest::newRow("51 cycles") << with([](GaitParameters &p) { p.cycles = 51; }) << false << Parameter::Cycles << 51.0
                               << 1.0 << 50.0;
}

void TestMotion::gaitParameterRanges()
{
    QFETCH(GaitParameters, parameters);
    QFETCH(bool, valid);
    QFETCH(Parameter, parameter);
    QFETCH(double, value);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    const QVector<MotionProblem> problems = checkGaitParameters(parameters);
    const GaitResult result = generateGait(parameters);
    if (valid) {
        QVERIFY(problems.isEmpty());
        // Valid parameters may still reach beyond a servo, which is the other refusal.
        QVERIFY(result.ok() || result.problem->kind == MotionProblem::Kind::FrameOutOfRange);
        return;
    }
    // checkGaitParameters returns a list, and one wrong field must give one entry, without others
    // following from it.
    QCOMPARE(problems.size(), 1);
    const MotionProblem &problem = problems.first();
    QCOMPARE(problem.kind, MotionProblem::Kind::ParameterOutOfRange);
    QCOMPARE(problem.parameter, parameter);
    // NaN is not equal to itself, so it needs its own question.
    if (std::isnan(value))
        QVERIFY(std::isnan(problem.value));
    else
        QCOMPARE(problem.value, value);
    QCOMPARE(problem.minimum, minimum);
    QCOMPARE(problem.maximum, maximum);
    QCOMPARE(problem.openInterval, parameter == Parameter::DutyFactor);
    QVERIFY(!result.ok());
    QVERIFY(result.frames.isEmpty());
    // generateGait must refuse for the same parameter that the check names.
    QCOMPARE(result.problem->parameter, parameter);
}

void TestMotion::servoOutOfRangeRefusesGait_data()
{
    QTest::addColumn<GaitParameters>("parameters");
    QTest::addColumn<MotionProblem::Kind>("kind");
    QTest::addColumn<int>("leg");
    QTest::addColumn<int>("servo");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    // Back right linkage from 1800 up by 20 sin(pi/4) degrees (157 us) in the trot's sixth
    // frame, its first in the air with a lift.
    GaitParameters p = gaitOf(Gait::Trot, Direction::Forward, 8);
    // basePose counts from 0, so place 1 is servo 2, the back right linkage.
    p.basePose[1] = 1800;
    QTest::newRow("right linkage lifted")
        << p << MotionProblem::Kind::FrameOutOfRange << backRight << 2 << 6 << 1957 << 900 << 1900;

    // Front left hip from 2200 forward by 30 degrees (333 us) at touch-down, frame 1.
    p = gaitOf(Gait::Walk, Direction::Forward, 8);
    // Half of 60 degrees is the swing at touch-down, which gives the 333 us.
    p.strideDegrees = 60;
    p.basePose[6] = 2200;
    QTest::newRow("left hip forward") << p << MotionProblem::Kind::FrameOutOfRange << frontLeft << 7 << 1 << 2533 << 700
                                      << 2500;

    // Back left linkage from 1200 down by 157 us in the bound's second frame: the back legs
    // are half a cycle late, so they are a quarter into the air.
    p = gaitOf(Gait::Bound, Direction::Backward, 8);
    // Servo 6. The left linkages go down when lifted, so this row is about the lower limit, 1100.
    p.basePose[5] = 1200;
    QTest::newRow("left linkage lifted") << p << MotionProblem::Kind::FrameOutOfRange << backLeft << 6 << 2 << 1043
                                         << 1100 << 2100;

    // Turning left the front right leg steps as forwards, half a cycle late: its hip (range
    // cut to 1200..) comes back to +30 degrees, 1500 - 333 us, at touch-down in frame 5.
    p = gaitOf(Gait::Trot, Direction::Left, 8);
    // p is made anew for each row, so the changed base of the row before does not carry over.
    p.strideDegrees = 60;
    // Place 2 is servo 3. A range belongs to the parameters and can be narrowed for a single
    // servo.
    p.ranges[2] = {1200, 2300};
    QTest::newRow("right hip at touch-down")
        << p << MotionProblem::Kind::FrameOutOfRange << frontRight << 3 << 5 << 1167 << 1200 << 2300;

    // The base pose itself is out of range here. Frame 0 means that no frame is to blame, as
    // frames count from 1.
    p = GaitParameters::defaultsFor(Gait::Walk);
    p.basePose[3] = 2000;
    QTest::newRow("base out of range") << p << MotionProblem::Kind::BaseOutOfRange << frontRight << 4 << 0 << 2000
                                       << 900 << 1900;
}

// One value out of range refuses the whole gait, so no frames are handed out, not even those
// before the bad one.
void TestMotion::servoOutOfRangeRefusesGait()
{
    QFETCH(GaitParameters, parameters);
    QFETCH(MotionProblem::Kind, kind);
    QFETCH(int, leg);
    QFETCH(int, servo);
    QFETCH(int, frame);
    QFETCH(int, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    const GaitResult result = generateGait(parameters);
    QVERIFY(!result.ok());
    QVERIFY(result.frames.isEmpty());
    const MotionProblem &problem = *result.problem;
    QCOMPARE(problem.kind, kind);
    QCOMPARE(problem.leg, leg);
    QCOMPARE(problem.servo, servo);
    // The earliest frame beyond the range is named. In the first row frame 7 would go further, to
    // 1800 + 222 = 2022, but frame 6 with 1957 comes first.
    QCOMPARE(problem.frame, frame);
    QCOMPARE(problem.value, double(value));
    QCOMPARE(problem.minimum, double(minimum));
    QCOMPARE(problem.maximum, double(maximum));
    if (kind == MotionProblem::Kind::BaseOutOfRange)
        QCOMPARE(problem.parameter, Parameter::BasePose);
}

// ---- smooth transitions ----

void TestMotion::smoothingExample()
{
    SmoothingParameters parameters;
    // 1000 ms in 4 steps is 250 ms each, and 1500 to 1900 is 100 us per step. The last step is the
    // frame itself, so the start value is not repeated.
    parameters.steps = 4;
    parameters.easing = Easing::Linear;
    const SmoothingResult result = smoothTransitions({frame(1000, 1500), frame(1000, 1900)}, {0, 1}, parameters);
    QVERIFY(result.ok());
    const QList<ActionInfo> expected{frame(1000, 1500), frame(250, 1600), frame(250, 1700), frame(250, 1800),
                                     frame(250, 1900)};
    QCOMPARE(result.frames, expected);
    // Spans are given in the new row numbers with both ends included: row 0 stays one row, row 1
    // becomes rows 1 to 4.
    QCOMPARE(result.selection, (QVector<RowSpan>{{0, 0}, {1, 4}}));
}

void TestMotion::smoothingKeepsTimeAndFrames_data()
{
    QTest::addColumn<QList<qint64>>("durations");
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("steps");
    QTest::addColumn<Easing>("easing");

    // The last row has 4 ms for 4 steps, the least that still works; 333 does not divide evenly
    // and leaves 1 ms over.
    QTest::newRow("all, sine") << QList<qint64>{500, 333, 1000, 7, 4} << QList<int>{0, 1, 2, 3, 4} << 4
                               << Easing::InOutSine;
    QTest::newRow("most steps, cubic") << QList<qint64>{100, 101, 99, 1000} << QList<int>{1, 2, 3} << 10
                                       << Easing::InOutCubic;
    // The selection names rows 2, 3 and 5, out of order and one of them twice.
    QTest::newRow("unsorted with repeats, quad")
        << QList<qint64>{40, 41, 42, 43, 44, 45} << QList<int>{5, 2, 5, 3} << 3 << Easing::InOutQuad;
    QTest::newRow("fewest steps, out-back") << QList<qint64>{10, 20, 30} << QList<int>{2} << 2 << Easing::OutBack;
    // With nothing selected the frames must come back unchanged and without a problem.
    QTest::newRow("no selection") << QList<qint64>{10, 20} << QList<int>{} << 5 << Easing::Linear;
}

void TestMotion::smoothingKeepsTimeAndFrames()
{
    QFETCH(QList<qint64>, durations);
    QFETCH(QList<int>, selection);
    QFETCH(int, steps);
    QFETCH(Easing, easing);

    QList<ActionInfo> frames;
    for (int i = 0; i < durations.size(); ++i) {
        ActionInfo f;
        f.duration = durations.at(i);
        // Spreads the values over 1000 to 1899, so that rows and servos differ and a frame in the
        // wrong place is noticed.
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            f.servoPos[std::size_t(s)] = 1000 + (i * 317 + s * 71) % 900;
        frames << f;
    }
    SmoothingParameters parameters;
    parameters.steps = steps;
    parameters.easing = easing;
    const SmoothingResult result = smoothTransitions(frames, selection, parameters);
    QVERIFY(result.ok());
    QCOMPARE(totalTime(result.frames), totalTime(frames));

    // The spans come in ascending row order with repeats dropped, so they are matched with the
    // sorted rows.
    const QList<int> rows = sortedRows(selection);
    QCOMPARE(result.selection.size(), rows.size());
    // newRow walks through the result and next through the selected rows. Together they account
    // for every new frame exactly once.
    int newRow = 0;
    int next = 0;
    for (int row = 0; row < frames.size(); ++row) {
        if (next < rows.size() && rows.at(next) == row) {
            const RowSpan span = result.selection.at(next++);
            QCOMPARE(span.first, newRow);
            const int count = span.last - span.first + 1;
            // The first row has no frame before it to come from, so it is never split.
            QCOMPARE(count, row == 0 ? 1 : steps);
            // Whatever the easing, the last step lands exactly on the pose of the frame that was
            // split.
            QCOMPARE(result.frames.at(span.last).servoPos, frames.at(row).servoPos);
            qint64 time = 0;
            for (int r = span.first; r <= span.last; ++r) {
                const qint64 d = result.frames.at(r).duration;
                QVERIFY(d >= 1);
                // The last step gets the shortest share, and no other may be longer by more than 1
                // ms: 333 ms in 4 steps is 84, 83, 83, 83.
                QVERIFY(d - result.frames.at(span.last).duration <= 1);
                time += d;
            }
            QCOMPARE(time, frames.at(row).duration);
            newRow = span.last + 1;
        } else {
            // A row that is not selected is copied with both its pose and its duration.
            QCOMPARE(result.frames.at(newRow), frames.at(row));
            ++newRow;
        }
    }
    // The walk has to end exactly at the last new frame, or there would be frames that no row
    // accounts for.
    QCOMPARE(newRow, result.frames.size());
}

void TestMotion::smoothingCurveShapes_data()
{
    QTest::addColumn<Easing>("easing");
    QTest::addColumn<QList<int>>("values");

    // Servo 1 from 1000 to 2000 in ten steps.
    QTest::newRow("linear") << Easing::Linear << QList<int>{1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000};
    // (1 - cos(pi t)) / 2 at t = 0.1 is 0.0245, so the first step has gone 24 of 1000 us.
    QTest::newRow("in-out-sine") << Easing::InOutSine
                                 << QList<int>{1024, 1095, 1206, 1345, 1500, 1655, 1794, 1905, 1976, 2000};
    // 2 t^2 up to the middle and its mirror after it: 0.02 at t = 0.1, and 1 - 2 * 0.4^2 = 0.68 at
    // t = 0.6.
    QTest::newRow("in-out-quad") << Easing::InOutQuad
                                 << QList<int>{1020, 1080, 1180, 1320, 1500, 1680, 1820, 1920, 1980, 2000};
    // 4 t^3 in the first half: 0.004 at t = 0.1 and 0.108 at t = 0.3.
    QTest::newRow("in-out-cubic") << Easing::InOutCubic
                                  << QList<int>{1004, 1032, 1108, 1256, 1500, 1744, 1892, 1968, 1996, 2000};
    // Goes past the target, up to 2099, and comes back. Servo 1 may go to 2300, so nothing is cut
    // off here.
    QTest::newRow("out-back") << Easing::OutBack
                              << QList<int>{1409, 1706, 1907, 2029, 2088, 2099, 2080, 2046, 2014, 2000};
}

void TestMotion::smoothingCurveShapes()
{
    QFETCH(Easing, easing);
    QFETCH(QList<int>, values);

    ActionInfo from = frame(1000, 1500);
    // Only servo 1 moves. The others start and end at 1500 and must stay there in each step,
    // whatever the easing does.
    from.servoPos[0] = 1000;
    ActionInfo to = frame(1000, 1500);
    to.servoPos[0] = 2000;
    SmoothingParameters parameters;
    parameters.steps = 10;
    parameters.easing = easing;
    const SmoothingResult result = smoothTransitions({from, to}, {1}, parameters);
    QVERIFY(result.ok());
    // The untouched first frame and ten steps; the loop below therefore starts at row 1.
    QCOMPARE(result.frames.size(), 11);
    QList<int> got;
    for (int row = 1; row < result.frames.size(); ++row) {
        got << result.frames.at(row).servoPos[0];
        QCOMPARE(result.frames.at(row).duration, qint64(100));
        for (int s = 1; s < ActionInfo::servoCount; ++s)
            QCOMPARE(result.frames.at(row).servoPos[std::size_t(s)], 1500);
    }
    QCOMPARE(got, values);
}

void TestMotion::outBackOvershootIsClamped()
{
    // Servo 1 (500..2300) moves to its maximum and overshoots; servo 2 (900..1900) moves
    // from within its range to below it, where it may go as far as the frame goes and no
    // further.
    ActionInfo from = frame(400, 1500);
    from.servoPos[1] = 1000;
    ActionInfo to = frame(400, 1500);
    to.servoPos[0] = 2300;
    // The target is below servo 2's lowest value of 900, so 850 becomes the lower limit for this
    // transition.
    to.servoPos[1] = 850;
    SmoothingParameters parameters;
    parameters.steps = 4;
    parameters.easing = Easing::OutBack;
    const SmoothingResult result = smoothTransitions({from, to}, {1}, parameters);
    QVERIFY(result.ok());
    QCOMPARE(result.frames.size(), 5);
    QList<int> first;
    QList<int> second;
    for (int row = 1; row < 5; ++row) {
        first << result.frames.at(row).servoPos[0];
        second << result.frames.at(row).servoPos[1];
    }
    // Unclamped out-back at 1/4, 2/4, 3/4: 2154, 2370, 2351 and 877, 837, 840.
    QCOMPARE(first, (QList<int>{2154, 2300, 2300, 2300}));
    // 877 is already below 900 and still kept, while 837 and 840 stop at the frame's own 850.
    QCOMPARE(second, (QList<int>{877, 850, 850, 850}));
}

void TestMotion::firstRowStaysAsItIs()
{
    const QList<ActionInfo> frames{frame(800, 1200), frame(800, 1600), frame(800, 1400)};
    SmoothingParameters parameters;
    // steps is left at its default, which is 4: the 800 ms rows below turn into 200 ms each.
    parameters.easing = Easing::Linear;

    // With only row 0 selected there is nothing to split, yet the row still gets its span, so a
    // caller can keep it selected.
    SmoothingResult result = smoothTransitions(frames, {0}, parameters);
    QVERIFY(result.ok());
    QCOMPARE(result.frames, frames);
    QCOMPARE(result.selection, (QVector<RowSpan>{{0, 0}}));

    result = smoothTransitions(frames, {0, 1}, parameters);
    QVERIFY(result.ok());
    // Row 0, four steps for row 1, and row 2 as it was.
    QCOMPARE(result.frames.size(), 6);
    QCOMPARE(result.frames.first(), frames.first());
    // The first quarter of the way from 1200 to 1600.
    QCOMPARE(result.frames.at(1), frame(200, 1300));
    QCOMPARE(result.selection, (QVector<RowSpan>{{0, 0}, {1, 4}}));
}

void TestMotion::nonAdjacentSelection()
{
    QList<ActionInfo> frames;
    for (int i = 0; i < 5; ++i)
        frames << frame(100, 1000 + 100 * i);
    SmoothingParameters parameters;
    parameters.steps = 2;
    parameters.easing = Easing::Linear;
    // The rows are given backwards; the result must not depend on that.
    const SmoothingResult result = smoothTransitions(frames, {3, 1}, parameters);
    QVERIFY(result.ok());
    // Each transition starts from the frame just before it in the group, selected or not: row 3
    // comes from row 2 at 1200, so its half-way step is 1250.
    const QList<ActionInfo> expected{frame(100, 1000), frame(50, 1050), frame(50, 1100), frame(100, 1200),
                                     frame(50, 1250),  frame(50, 1300), frame(100, 1400)};
    QCOMPARE(result.frames, expected);
    // Splitting row 1 into two moves all later rows down by one, so row 3 is found at 4 and 5.
    QCOMPARE(result.selection, (QVector<RowSpan>{{1, 2}, {4, 5}}));
}

void TestMotion::shortFramesAreRefused_data()
{
    QTest::addColumn<QList<qint64>>("durations");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::addColumn<int>("refusedRow"); // -1: smoothed

    // 10 ms over 4 steps is 2 each with 2 left over, which go to the first two steps.
    QTest::newRow("remainder first") << QList<qint64>{100, 10} << QList<int>{1} << 4 << QList<qint64>{100, 3, 3, 2, 2}
                                     << -1;
    QTest::newRow("as many ms as steps") << QList<qint64>{100, 4} << QList<int>{1} << 4
                                         << QList<qint64>{100, 1, 1, 1, 1} << -1;
    QTest::newRow("2 ms in 2 steps") << QList<qint64>{100, 2} << QList<int>{1} << 2 << QList<qint64>{100, 1, 1} << -1;
    // 3 ms over 4 steps would leave a step of 0 ms, so the row is refused instead of being
    // stretched.
    QTest::newRow("fewer ms than steps") << QList<qint64>{100, 3} << QList<int>{1} << 4 << QList<qint64>{} << 1;
    QTest::newRow("1 ms") << QList<qint64>{100, 1} << QList<int>{1} << 2 << QList<qint64>{} << 1;
    QTest::newRow("0 ms") << QList<qint64>{100, 0} << QList<int>{1} << 4 << QList<qint64>{} << 1;
    QTest::newRow("negative") << QList<qint64>{100, -5} << QList<int>{1} << 4 << QList<qint64>{} << 1;
    // Row 0 is never split, so its 0 ms does not matter even when it is selected.
    QTest::newRow("short first row stays") << QList<qint64>{0, 100} << QList<int>{0, 1} << 2
                                           << QList<qint64>{0, 50, 50} << -1;
    // Only selected rows are checked for their length; the 1 ms row passes through.
    QTest::newRow("short row not selected") << QList<qint64>{100, 1, 100} << QList<int>{2} << 2
                                            << QList<qint64>{100, 1, 50, 50} << -1;
    // Rows 2 and 3 are both too short. The lower row number is named, although the selection lists
    // row 3 first.
    QTest::newRow("first short row named") << QList<qint64>{100, 100, 3, 2} << QList<int>{3, 1, 2} << 4
                                           << QList<qint64>{} << 2;
}

void TestMotion::shortFramesAreRefused()
{
    QFETCH(QList<qint64>, durations);
    QFETCH(QList<int>, rows);
    QFETCH(int, steps);
    QFETCH(QList<qint64>, expected);
    QFETCH(int, refusedRow);

    QList<ActionInfo> frames;
    for (int row = 0; row < durations.size(); ++row)
        frames << frame(durations.at(row), 1000 + 300 * row);
    SmoothingParameters parameters;
    parameters.steps = steps;
    parameters.easing = Easing::Linear;
    const SmoothingResult result = smoothTransitions(frames, rows, parameters);
    if (refusedRow >= 0) {
        QVERIFY(!result.ok());
        QVERIFY(result.frames.isEmpty());
        // The problem gives the row's own duration and, as the least it would need, the number of
        // steps: 1 ms for each.
        QCOMPARE(result.problem->kind, MotionProblem::Kind::FrameTooShort);
        QCOMPARE(result.problem->parameter, Parameter::Steps);
        QCOMPARE(result.problem->row, refusedRow);
        QCOMPARE(result.problem->value, double(durations.at(refusedRow)));
        QCOMPARE(result.problem->minimum, double(steps));
        return;
    }
    QVERIFY(result.ok());
    QList<qint64> got;
    for (const ActionInfo &f : result.frames)
        got << f.duration;
    QCOMPARE(got, expected);
    // With linear easing too, the group must still end in the pose it ended in before.
    QCOMPARE(result.frames.last().servoPos, frames.last().servoPos);
}

void TestMotion::smoothingRefuses_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<Easing>("easing");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<MotionProblem::Kind>("kind");
    QTest::addColumn<Parameter>("parameter");
    QTest::addColumn<int>("row");

    QTest::newRow("1 step") << 1 << Easing::Linear << QList<int>{1} << MotionProblem::Kind::ParameterOutOfRange
                            << Parameter::Steps << -1;
    QTest::newRow("11 steps") << 11 << Easing::Linear << QList<int>{1} << MotionProblem::Kind::ParameterOutOfRange
                              << Parameter::Steps << -1;
    // A value that no enumerator has, as a cast from a number could produce it.
    QTest::newRow("unknown easing") << 4 << Easing(99) << QList<int>{1} << MotionProblem::Kind::UnknownChoice
                                    << Parameter::Easing << -1;
    // Here -1 is the refused row itself, while in the rows above it means that no row is to blame.
    // The kind tells the two apart.
    QTest::newRow("negative row") << 4 << Easing::Linear << QList<int>{1, -1} << MotionProblem::Kind::RowOutOfRange
                                  << Parameter::Rows << -1;
    // The test passes three frames, so 3 is the first number past the end.
    QTest::newRow("row past the end") << 4 << Easing::Linear << QList<int>{3} << MotionProblem::Kind::RowOutOfRange
                                      << Parameter::Rows << 3;
}

void TestMotion::smoothingRefuses()
{
    QFETCH(int, steps);
    QFETCH(Easing, easing);
    QFETCH(QList<int>, rows);
    QFETCH(MotionProblem::Kind, kind);
    QFETCH(Parameter, parameter);
    QFETCH(int, row);

    SmoothingParameters parameters;
    parameters.steps = steps;
    parameters.easing = easing;
    const SmoothingResult result =
        smoothTransitions({frame(100, 1000), frame(100, 1100), frame(100, 1200)}, rows, parameters);
    QVERIFY(!result.ok());
    QVERIFY(result.frames.isEmpty());
    QCOMPARE(result.problem->kind, kind);
    QCOMPARE(result.problem->parameter, parameter);
    QCOMPARE(result.problem->row, row);
    if (kind == MotionProblem::Kind::ParameterOutOfRange) {
        QCOMPARE(result.problem->value, double(steps));
        QCOMPARE(result.problem->minimum, 2.0);
        QCOMPARE(result.problem->maximum, 10.0);
    }
    // The count goes with the problem, so that a message can say how many rows there are.
    if (kind == MotionProblem::Kind::RowOutOfRange)
        QCOMPARE(result.problem->frameCount, 3);
}

void TestMotion::tooFastRows_data()
{
    QTest::addColumn<QList<qint64>>("durations");
    QTest::addColumn<QList<int>>("values"); // every servo of the frame
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<double>("limit");
    QTest::addColumn<int>("expected");

    // 1000 us is 90 degrees: 1000 us in 250 ms is 360 degrees per second.
    QTest::newRow("at the limit") << QList<qint64>{100, 250} << QList<int>{1500, 2500} << QList<int>{1} << 360.0 << 0;
    // 90 degrees in 0.249 s is about 361 degrees per second, just over the limit.
    QTest::newRow("a millisecond too short")
        << QList<qint64>{100, 249} << QList<int>{1500, 2500} << QList<int>{1} << 360.0 << 1;
    QTest::newRow("a lower limit") << QList<qint64>{100, 250} << QList<int>{1500, 2500} << QList<int>{1} << 359.0 << 1;
    // The first row has no frame before it, so there is no speed to measure.
    QTest::newRow("first row not counted") << QList<qint64>{1} << QList<int>{2500} << QList<int>{0} << 360.0 << 0;
    // No way in no time would be 0 / 0 as a division; it counts as standing still.
    QTest::newRow("no move in no time") << QList<qint64>{100, 0} << QList<int>{1500, 1500} << QList<int>{1} << 360.0
                                        << 0;
    // Any move in 0 ms is too fast, even one of a single microsecond.
    QTest::newRow("a move in no time") << QList<qint64>{100, 0} << QList<int>{1500, 1501} << QList<int>{1} << 360.0
                                       << 1;
    // Rows 1 and 2 count, row 2 once although it is named twice. Rows 7 and -1 do not exist and
    // are passed over, and row 3, just as fast, was not asked for.
    QTest::newRow("only the rows asked, each once")
        << QList<qint64>{100, 10, 10, 10} << QList<int>{1500, 2500, 1500, 2500} << QList<int>{2, 1, 2, 7, -1} << 360.0
        << 2;
}

void TestMotion::tooFastRows()
{
    QFETCH(QList<qint64>, durations);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, rows);
    QFETCH(double, limit);
    QFETCH(int, expected);

    QList<ActionInfo> frames;
    for (int row = 0; row < durations.size(); ++row)
        frames << frame(durations.at(row), values.at(row));
    // The limit itself is still allowed; only rows above it are counted.
    QCOMPARE(countTooFastRows(frames, rows, limit), expected);
}

// ---- speed ----

void TestMotion::scaledDuration_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("factor");
    QTest::addColumn<qint64>("expected"); // -1: does not fit

    QTest::newRow("twice as fast") << qint64(1000) << 2.0 << qint64(500);
    // 5 / 2 = 2.5 rounds up to 3, and so does 10 / 4 in the next row; halves do not go to the even
    // number.
    QTest::newRow("half up") << qint64(5) << 2.0 << qint64(3);
    QTest::newRow("quarter up to 1") << qint64(10) << 4.0 << qint64(3);
    QTest::newRow("below half down") << qint64(1000) << 3.0 << qint64(333);
    QTest::newRow("above half up") << qint64(7) << 1.5 << qint64(5);
    QTest::newRow("slowest") << qint64(1000) << 0.25 << qint64(4000);
    // The double nearest to 0.4 is a little above it, so an exact division by it would fall just
    // short of 2.5 and round to 2. The decimal 0.4 as written must decide.
    QTest::newRow("decimal half up") << qint64(1) << 0.4 << qint64(3);
    QTest::newRow("decimal, not half") << qint64(7) << 0.3 << qint64(23);
    // 0.25 would round to 0, but a frame keeps at least 1 ms.
    QTest::newRow("at least 1 ms") << qint64(1) << 4.0 << qint64(1);
    QTest::newRow("0.75 to 1") << qint64(3) << 4.0 << qint64(1);
    // Zero and negative durations are not refused; they are raised to the least of 1 ms.
    QTest::newRow("0 ms gets 1") << qint64(0) << 2.0 << qint64(1);
    QTest::newRow("negative gets 1") << qint64(-40) << 0.5 << qint64(1);
    // A double cannot hold 2^63 - 1 and would turn it into 2^63, which no longer fits. The value
    // has to come through exactly.
    QTest::newRow("longest kept") << std::numeric_limits<qint64>::max() << 1.0 << std::numeric_limits<qint64>::max();
    QTest::newRow("longest faster") << std::numeric_limits<qint64>::max() << 4.0
                                    << qint64(2305843009213693952); // (2^63 - 1) / 4 rounded
    // About 2^62 times 4 is 2^64, twice too much for 64 signed bits, so there is no result.
    QTest::newRow("too long slower") << std::numeric_limits<qint64>::max() / 2 << 0.25 << qint64(-1);
}

void TestMotion::scaledDuration()
{
    QFETCH(qint64, duration);
    QFETCH(double, factor);
    QFETCH(qint64, expected);

    // Written with its namespace because the slot of the same name would be found first.
    const std::optional<std::int64_t> scaled = Motion::scaledDuration(duration, factor);
    // Real results are at least 1, so a negative number can stand for "no result" in the table.
    if (expected < 0) {
        QVERIFY(!scaled);
        return;
    }
    QVERIFY(scaled);
    QCOMPARE(qint64(*scaled), expected);
}

// Row 2 is named twice and must be scaled once: 102 ms becomes 51, not 26. The rows not named and
// all the poses stay as they are.
void TestMotion::changeSpeedScalesOnlySelectedRows()
{
    QList<ActionInfo> frames;
    for (int i = 0; i < 4; ++i)
        frames << frame(100 + i, 1000 + i);
    const SpeedResult result = changeSpeed(frames, {2, 0, 2}, 2.0);
    QVERIFY(result.ok());
    QList<ActionInfo> expected = frames;
    expected[0].duration = 50;
    expected[2].duration = 51;
    QCOMPARE(result.frames, expected);
}

void TestMotion::changeSpeedRefuses_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<MotionProblem::Kind>("kind");
    QTest::addColumn<int>("row");

    const auto outOfRange = MotionProblem::Kind::ParameterOutOfRange;
    // The factors just outside 0.25 and 4 are refused; scaledDuration_data uses both ends as valid
    // factors.
    QTest::newRow("below 0.25") << 0.24 << QList<int>{0} << outOfRange << -1;
    QTest::newRow("above 4") << 4.01 << QList<int>{0} << outOfRange << -1;
    QTest::newRow("0") << 0.0 << QList<int>{0} << outOfRange << -1;
    // NaN is neither below 0.25 nor above 4, so two plain comparisons would accept it.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QList<int>{0} << outOfRange << -1;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QList<int>{0} << outOfRange << -1;
    QTest::newRow("row past the end") << 2.0 << QList<int>{0, 3} << MotionProblem::Kind::RowOutOfRange << 3;
    // The third frame lasts a third of the longest duration, and four times that does not fit. Row
    // 0 alone would be fine at 400 ms.
    QTest::newRow("duration too long") << 0.25 << QList<int>{0, 2} << MotionProblem::Kind::DurationTooLong << 2;
}

void TestMotion::changeSpeedRefuses()
{
    QFETCH(double, factor);
    QFETCH(QList<int>, rows);
    QFETCH(MotionProblem::Kind, kind);
    QFETCH(int, row);

    const QList<ActionInfo> frames{frame(100, 1500), frame(100, 1500),
                                   frame(std::numeric_limits<qint64>::max() / 3, 1500)};
    const SpeedResult result = changeSpeed(frames, rows, factor);
    QVERIFY(!result.ok());
    // All or nothing: rows that could have been scaled are not handed out when another one is
    // refused.
    QVERIFY(result.frames.isEmpty());
    QCOMPARE(result.problem->kind, kind);
    QCOMPARE(result.problem->row, row);
    if (kind == MotionProblem::Kind::ParameterOutOfRange) {
        QCOMPARE(result.problem->parameter, Parameter::SpeedFactor);
        QCOMPARE(result.problem->minimum, 0.25);
        QCOMPARE(result.problem->maximum, 4.0);
    }
}

// ---- row ranges ----

void TestMotion::rowRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // The text counts rows from 1, the result from 0, so "3" is the range 2 to 2.
    QTest::newRow("one row") << "3" << 10 << 2 << 2;
    QTest::newRow("range") << "2-5" << 10 << 1 << 4;
    QTest::newRow("whole group") << "1-10" << 10 << 0 << 9;
    // Spaces around the text are dropped, and a range may begin and end on the same row.
    QTest::newRow("one row as range, spaces around") << " 4-4 " << 10 << 3 << 3;
    QTest::newRow("last row") << "10" << 10 << 9 << 9;
    // Leading zeros change nothing: the numbers are read as decimal, so this is rows 2 to 3.
    QTest::newRow("leading zeros") << "02-003" << 10 << 1 << 2;
}

void TestMotion::rowRange()
{
    QFETCH(QString, text);
    QFETCH(int, frameCount);
    QFETCH(int, first);
    QFETCH(int, last);

    const RowRangeResult result = parseRowRange(text, frameCount);
    QVERIFY(result.ok());
    QVERIFY(!result.problem);
    QCOMPARE(*result.range, (RowRange{first, last}));
    // Both ends belong to the range, hence the + 1.
    QCOMPARE(result.range->rows().size(), last - first + 1);
    QCOMPARE(result.range->rows().first(), first);
}

void TestMotion::rowRangeProblems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<RowRangeProblem::Kind>("kind");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");

    // For malformed texts the two numbers are not compared, so the zeros in those rows are only
    // fillers.
    const auto malformed = RowRangeProblem::Kind::Malformed;
    const auto beyond = RowRangeProblem::Kind::BeyondLastFrame;
    QTest::newRow("empty") << "" << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("word") << "a" << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("open end") << "3-" << 10 << malformed << qint64(0) << qint64(0);
    // A leading dash makes neither a negative number nor a range from the start.
    QTest::newRow("open start") << "-3" << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("two dashes") << "3--4" << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("three numbers") << "1-2-3" << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("sign") << "+3" << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("fraction") << "3.0" << 10 << malformed << qint64(0) << qint64(0);
    // Spaces are accepted around the text but not inside it.
    QTest::newRow("inner spaces") << "3 - 5" << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("other digits") << QString::fromUtf8("\xd9\xa3") << 10 << malformed << qint64(0) << qint64(0);
    QTest::newRow("row 0") << "0" << 10 << RowRangeProblem::Kind::ZeroRow << qint64(0) << qint64(0);
    // A row 0 at the start is reported as such, together with the other number as it was typed.
    QTest::newRow("from row 0") << "0-3" << 10 << RowRangeProblem::Kind::ZeroRow << qint64(0) << qint64(3);
    // The ends are not swapped quietly, and the problem keeps them in the order given.
    QTest::newRow("reversed") << "5-3" << 10 << RowRangeProblem::Kind::Reversed << qint64(5) << qint64(3);
    QTest::newRow("past the end") << "11" << 10 << beyond << qint64(11) << qint64(11);
    QTest::newRow("range past the end") << "3-11" << 10 << beyond << qint64(3) << qint64(11);
    // In an empty group even row 1 is past the end.
    QTest::newRow("no frames") << "1" << 0 << beyond << qint64(1) << qint64(1);
    // Too large for 64 bits, yet well formed: the number stops at the largest value and is then
    // reported as past the end.
    QTest::newRow("huge") << "99999999999999999999999" << 10 << beyond << std::numeric_limits<qint64>::max()
                          << std::numeric_limits<qint64>::max();
}

void TestMotion::rowRangeProblems()
{
    QFETCH(QString, text);
    QFETCH(int, frameCount);
    QFETCH(RowRangeProblem::Kind, kind);
    QFETCH(qint64, first);
    QFETCH(qint64, last);

    const RowRangeResult result = parseRowRange(text, frameCount);
    QVERIFY(!result.ok());
    QVERIFY(result.problem);
    QCOMPARE(result.problem->kind, kind);
    // The text is kept exactly as it was passed in, so a message can quote it.
    QCOMPARE(result.problem->text, text);
    QCOMPARE(result.problem->frameCount, frameCount);
    if (kind != RowRangeProblem::Kind::Malformed) {
        // The problem's numbers count from 1 as in the text, unlike those of a successful range.
        QCOMPARE(qint64(result.problem->first), first);
        QCOMPARE(qint64(result.problem->last), last);
    }
}

// Provides main(). The moc output has to be included below, as the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestMotion)
#include "tst_motion.moc"
