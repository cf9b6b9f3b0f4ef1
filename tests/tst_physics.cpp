// links: core physics
// The walk simulation: the sanity of what gaits do on the model, the legs' geometry against
// the pose preview's, servo limits, determinism, the support margin and the model file.
#include <QTest>

#include <cmath>

#include "core/document/posemath.h"
#include "core/motion/gait.h"
#include "core/i18n/languageTool.h"
#include "core/physics/reportwords.h"
#include "core/physics/robotmodel.h"
#include "core/physics/walksimulation.h"

// Feeds groups of servo frames, from the gait generator or made by hand, to the walk simulation
// and checks the report and the sampled body states that come back. Lengths are in centimetres and
// angles in degrees, with forward, left and a left turn counted as positive. Expected movement is
// given as bounds, while timing, servo lists and support margins are compared with worked figures.
// Further tests cover the sentences made from a report and the reading and writing of the model
// file. QtTest needs the two types declared here as metatypes to carry them in data columns.
Q_DECLARE_METATYPE(Motion::Direction)
Q_DECLARE_METATYPE(Physics::Report)

namespace {

// Sets just these three parameters and leaves the rest at their defaults, on which the 800 ms per
// cycle expected below depends.
QList<ActionInfo> gait(Motion::Direction direction, double stride, int cycles = 3)
{
    Motion::GaitParameters parameters;
    parameters.direction = direction;
    parameters.strideDegrees = stride;
    parameters.cycles = cycles;
    const Motion::GaitResult result = Motion::generateGait(parameters);
    return result.frames;
}

// Durations are in milliseconds. Without a pose the frame asks for the straight one, so frame(300)
// is a plain stand.
ActionInfo frame(std::int64_t duration, const ServoPose &pose = PoseMath::straightPose())
{
    ActionInfo info;
    info.duration = duration;
    info.servoPos = pose;
    return info;
}

// With a body axis as one argument this gives the component of the other vector along that axis,
// which is how world positions are turned into body coordinates below.
double dot(const Physics::Vec3 &a, const Physics::Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Physics::Vec3 minus(const Physics::Vec3 &a, const Physics::Vec3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

class TestPhysics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void gaitsGoWhereTheyShould_data();
    void gaitsGoWhereTheyShould();
    void standingStillStaysPut();
    void liftingBothLeftFeetFallsToTheLeft();
    void legsHaveThePreviewGeometry();
    void servoLimitsAreReported_data();
    void servoLimitsAreReported();
    void sameGroupSameReport();
    void valuesOutOfReachStayFinite();
    void stoppedSimulationReportsHowFarItGot();
    void reportInWords_data();
    void reportInWords();
    void supportMargin_data();
    void supportMargin();
    void modelFileRefusesBadValues_data();
    void modelFileRefusesBadValues();
    void installedModelIsTheDefaults();
    void modelFileRoundTrips();
};

// QtTest calls this before the first test, so the language tables are loaded from the source tree
// by the time the report is put into words.
void TestPhysics::initTestCase()
{
    LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
    LanguageTool::loadTables();
}

void TestPhysics::gaitsGoWhereTheyShould_data()
{
    QTest::addColumn<Motion::Direction>("direction");
    QTest::addColumn<double>("stride");
    // Least forward and turn (negative: at most), in cm and degrees; NaN: no bound.
    QTest::addColumn<double>("minForward");
    QTest::addColumn<double>("maxForward");
    QTest::addColumn<double>("minTurn");
    QTest::addColumn<double>("maxTurn");
    const double any = std::nan("");
    QTest::newRow("forward walk") << Motion::Direction::Forward << 30.0 << 3.0 << any << -10.0 << 10.0;
    // Backward travel is negative forward travel, so the bound moves to the maximum: at least 3 cm
    // back means at most -3. Turning right works the same way, with at most -15 degrees.
    QTest::newRow("backward walk") << Motion::Direction::Backward << 30.0 << any << -3.0 << -10.0 << 10.0;
    QTest::newRow("turning left") << Motion::Direction::Left << 30.0 << -2.0 << 2.0 << 15.0 << any;
    QTest::newRow("turning right") << Motion::Direction::Right << 30.0 << -2.0 << 2.0 << any << -15.0;
    QTest::newRow("stride 0") << Motion::Direction::Forward << 0.0 << -0.5 << 0.5 << -3.0 << 3.0;
}

void TestPhysics::gaitsGoWhereTheyShould()
{
    QFETCH(Motion::Direction, direction);
    QFETCH(double, stride);
    QFETCH(double, minForward);
    QFETCH(double, maxForward);
    QFETCH(double, minTurn);
    QFETCH(double, maxTurn);
    const QList<ActionInfo> frames = gait(direction, stride);
    QVERIFY(!frames.isEmpty());
    const Physics::Report report = Physics::simulate(frames, RobotModel::defaults()).report;
    // fellAtFrame counts from zero and the message from one, as the report in words does.
    QVERIFY2(!report.fell, qPrintable(QStringLiteral("fell at frame %1").arg(report.fellAtFrame + 1)));
    const QString figures = QStringLiteral("forward %1 cm, left %2 cm, turn %3 deg")
                                .arg(report.forwardCm)
                                .arg(report.leftCm)
                                .arg(report.turnDegrees);
    // A comparison with NaN is false, so without this guard a row with no bound would fail.
    if (!std::isnan(minForward))
        QVERIFY2(report.forwardCm >= minForward, qPrintable(figures));
    if (!std::isnan(maxForward))
        QVERIFY2(report.forwardCm <= maxForward, qPrintable(figures));
    if (!std::isnan(minTurn))
        QVERIFY2(report.turnDegrees >= minTurn, qPrintable(figures));
    if (!std::isnan(maxTurn))
        QVERIFY2(report.turnDegrees <= maxTurn, qPrintable(figures));
    // Sideways drift is checked just for the gait that steps on the spot; the other rows leave it
    // open.
    if (stride == 0.0)
        QVERIFY2(std::abs(report.leftCm) < 0.5, qPrintable(figures));
    // Three cycles of 800 ms make 2400 ms. The exact match shows that the whole group was
    // simulated, also with a stride of 0.
    QCOMPARE(report.simulatedMs, std::int64_t(3 * 800));
    QCOMPARE(report.frames.size(), frames.size());
}

void TestPhysics::standingStillStaysPut()
{
    // One long frame gives a slow creep 10 seconds to add up, which a short stand could hide.
    const Physics::Report report = Physics::simulate({frame(10000)}, RobotModel::defaults()).report;
    QVERIFY(!report.fell);
    const double moved = std::hypot(report.forwardCm, report.leftCm);
    QVERIFY2(moved < 0.1, qPrintable(QStringLiteral("moved %1 cm").arg(moved)));
    QVERIFY(std::abs(report.turnDegrees) < 0.5);
    QCOMPARE(report.frames.first().feetDown, 4);
    QVERIFY(report.frames.first().hasMargin && report.frames.first().marginCm > 2.0);
    QVERIFY(report.frames.first().servoLimited().isEmpty());
}

void TestPhysics::liftingBothLeftFeetFallsToTheLeft()
{
    // Left linkages (servos 6 and 8) lift their feet with smaller values.
    ServoPose lifted = PoseMath::straightPose();
    // Indexes are servo numbers less one, so 5 and 7 are servos 6 and 8. From 1500 down to 800 is
    // 700 units, or 63 degrees at the 0.09 degrees per unit used in the servo rows below.
    lifted[5] = 800;
    lifted[7] = 800;
    // The first second is a plain stand, so a fall in frame 0 or before 1000 ms would not come
    // from the lifted feet. The whole group ends at 3000 ms.
    const QList<ActionInfo> frames{frame(1000), frame(1000, lifted), frame(1000, lifted)};
    const Physics::Result result = Physics::simulate(frames, RobotModel::defaults());
    const Physics::Report &report = result.report;
    QVERIFY(report.fell);
    QVERIFY2(report.fellAtFrame >= 1, qPrintable(QString::number(report.fellAtFrame)));
    QVERIFY(report.fellAtMs >= 1000 && report.fellAtMs <= 3000);
    // The feet press down until the body's left side meets the ground, then lift: the robot
    // ends on two right feet and its left side, its centre of mass outside their line.
    const Physics::Sample &last = result.samples.last();
    // The first body axis points to the robot's right, so a positive z means the right side is
    // higher. 0.05 is the sine of a tilt of about 2.9 degrees.
    QVERIFY2(last.bodyAxes[0].z > 0.05, qPrintable(QString::number(last.bodyAxes[0].z)));
    QVERIFY(last.otherPartDown);
    // Feet 0 and 1 are the left ones, 2 and 3 the right ones.
    QVERIFY(!last.footDown[0] && !last.footDown[1] && last.footDown[2] && last.footDown[3]);
    QVERIFY(last.hasMargin && last.marginCm < -2.0);
    QCOMPARE(report.frames.at(2).feetDown, 2);
}

void TestPhysics::legsHaveThePreviewGeometry()
{
    // Swings and lifts of every sign on each leg, small enough to stand on.
    ServoPose pose = PoseMath::straightPose();
    // Neighbouring legs get different offsets, so a swapped leg or a wrong sign shows up as a
    // difference in position. At 0.09 degrees per unit the largest, 200, is 18 degrees.
    const int offsets[] = {150, -100, -120, 80, 200, -60, -150, 100};
    for (int i = 0; i < 8; ++i)
        pose[std::size_t(i)] += offsets[i];
    const RobotModel model = RobotModel::defaults();
    const Physics::Result result = Physics::simulate({frame(300, pose)}, model);
    QVERIFY(!result.report.fell);
    const Physics::Sample &s = result.samples.last();
    // The preview measures in leg lengths, so its points are multiplied by this to compare them
    // with the simulation's centimetres.
    const double legCm = model.legLengthMm / 10.0;
    for (int leg = 0; leg < PoseMath::legCount; ++leg) {
        const PoseMath::LegAngles angles = PoseMath::legAngles(leg, PoseMath::toPoseF(pose), ServoPose{});
        const PoseMath::Point3 hip = PoseMath::hipPosition(leg);
        const PoseMath::Point3 foot = PoseMath::footPosition(leg, angles);
        // The hip-to-foot vector is in world coordinates. Projecting it on the body axes takes out
        // how the body has tilted or turned, leaving what the preview computes from the servo
        // values alone.
        const Physics::Vec3 reach = minus(s.feet[std::size_t(leg)], s.hips[std::size_t(leg)]);
        const double expected[] = {(foot.x - hip.x) * legCm, (foot.y - hip.y) * legCm, (foot.z - hip.z) * legCm};
        for (int axis = 0; axis < 3; ++axis) {
            const double got = dot(reach, s.bodyAxes[std::size_t(axis)]);
            QVERIFY2(std::abs(got - expected[axis]) < 0.15,
                     qPrintable(QStringLiteral("leg %1 axis %2: %3 cm, preview %4 cm")
                                    .arg(leg)
                                    .arg(axis)
                                    .arg(got)
                                    .arg(expected[axis])));
        }
        // The hips sit where the model puts them.
        const Physics::Vec3 hipFromCentre = minus(s.hips[std::size_t(leg)], s.bodyCentre);
        // Across and along the body the hips must match to 0.1 mm, much closer than the 1.5 mm
        // allowed for the feet. Height is left unchecked.
        QVERIFY(std::abs(dot(hipFromCentre, s.bodyAxes[0]) - hip.x * legCm) < 0.01);
        QVERIFY(std::abs(dot(hipFromCentre, s.bodyAxes[1]) - hip.y * legCm) < 0.01);
    }
}

void TestPhysics::servoLimitsAreReported_data()
{
    QTest::addColumn<QList<ActionInfo>>("frames");
    QTest::addColumn<double>("torque");
    QTest::addColumn<int>("row");
    QTest::addColumn<QVector<int>>("tooSlow");
    QTest::addColumn<bool>("torqueLimited");
    ServoPose swung = PoseMath::straightPose();
    swung[0] = 1500 + 600; // 54 degrees: 90 ms at 0.1 s per 60 degrees
    swung[2] = 1500 - 300; // 27 degrees: 45 ms
    // In a frame of 60 ms servo 1 needs 90 ms and is late, while servo 3 needs 45 ms and arrives.
    // The next row allows 100 ms, enough for both.
    QTest::newRow("too fast for one servo")
        << QList<ActionInfo>{frame(300), frame(60, swung)} << 1.8 << 1 << QVector<int>{1} << false;
    QTest::newRow("in time") << QList<ActionInfo>{frame(300), frame(100, swung)} << 1.8 << 1 << QVector<int>{} << false;
    // With a duration of 0 each servo that has to move is late, so servo 3 joins servo 1. The 300
    // ms frame after it is not the one looked at.
    QTest::newRow("no time at all") << QList<ActionInfo>{frame(300), frame(0, swung), frame(300, swung)} << 1.8 << 1
                                    << QVector<int>{1, 3} << false;
    // The torque is far below the 1.8 of the other rows, so plain standing is enough to reach the
    // limit, and the speed list must stay empty.
    QTest::newRow("too weak to stand") << QList<ActionInfo>{frame(600)} << 0.05 << 0 << QVector<int>{} << true;
}

void TestPhysics::servoLimitsAreReported()
{
    QFETCH(QList<ActionInfo>, frames);
    QFETCH(double, torque);
    QFETCH(int, row);
    QFETCH(QVector<int>, tooSlow);
    QFETCH(bool, torqueLimited);
    RobotModel model = RobotModel::defaults();
    model.servoTorqueKgCm = torque;
    const Physics::Report report = Physics::simulate(frames, model).report;
    // The lists hold servo numbers counted from one, in ascending order, while the row is a frame
    // index counted from zero.
    QCOMPARE(report.frames.at(row).tooSlow, tooSlow);
    QCOMPARE(!report.frames.at(row).torqueLimited.isEmpty(), torqueLimited);
    // The row looked at is frame 1 in these cases, so this adds the standing frame before it:
    // holding the robot up must not reach the torque limit either.
    if (!torqueLimited)
        QVERIFY(report.frames.first().torqueLimited.isEmpty());
}

void TestPhysics::sameGroupSameReport()
{
    const QList<ActionInfo> frames = gait(Motion::Direction::Left, 40.0, 2);
    const Physics::Result first = Physics::simulate(frames, RobotModel::defaults());
    // Another simulation in between must leave nothing behind.
    Physics::simulate(gait(Motion::Direction::Forward, 30.0, 1), RobotModel::defaults());
    const Physics::Result second = Physics::simulate(frames, RobotModel::defaults());
    // QCOMPARE compares doubles with a tiny relative tolerance, about twelve digits. That leaves
    // no room for a simulation that depends on chance or on an earlier run.
    QCOMPARE(second.report.forwardCm, first.report.forwardCm);
    QCOMPARE(second.report.leftCm, first.report.leftCm);
    QCOMPARE(second.report.turnDegrees, first.report.turnDegrees);
    QCOMPARE(second.report.maxTiltDegrees, first.report.maxTiltDegrees);
    QCOMPARE(second.samples.size(), first.samples.size());
    for (int i = 0; i < first.report.frames.size(); ++i) {
        QCOMPARE(second.report.frames[i].marginCm, first.report.frames[i].marginCm);
        QCOMPARE(second.report.frames[i].feetDown, first.report.frames[i].feetDown);
    }
}

void TestPhysics::valuesOutOfReachStayFinite()
{
    // What a hand-edited file may hold: far beyond any servo, and frames of no time.
    ServoPose wild = PoseMath::straightPose();
    wild[0] = 99999;
    wild[3] = -40000;
    wild[5] = 0;
    // The pose is the same as in the frame before and the duration negative, which has to count as
    // no time: 200 + 100 + 0 + 300 gives the 600 ms expected below.
    ActionInfo none = frame(0, wild);
    none.duration = -5;
    const QList<ActionInfo> frames{frame(200), frame(100, wild), none, frame(300)};
    const Physics::Report report = Physics::simulate(frames, RobotModel::defaults()).report;
    for (double figure : {report.forwardCm, report.leftCm, report.turnDegrees, report.maxTiltDegrees})
        QVERIFY(std::isfinite(figure));
    QCOMPARE(report.frames.size(), frames.size());
    QCOMPARE(report.simulatedMs, std::int64_t(600));
    // A servo turns at most 90 degrees, to its end: 150 ms at 600 degrees a second.
    QCOMPARE(report.frames.at(1).tooSlow, (QVector<int>{1, 4, 6}));
    // The servos were 50 ms short when the previous frame ended, and this frame gives them no
    // time. Its values ask for no new movement, though, so the lateness stays with the frame that
    // caused it.
    QVERIFY(report.frames.at(2).tooSlow.isEmpty());
    // Going back from an end to the straight pose is again 90 degrees, and 150 ms fits into this
    // frame's 300.
    QVERIFY(report.frames.at(3).tooSlow.isEmpty());
}

void TestPhysics::stoppedSimulationReportsHowFarItGot()
{
    const QList<ActionInfo> frames = gait(Motion::Direction::Forward, 30.0, 4);
    int asked = 0;
    Physics::Options options;
    // Asked every 100 ms of the group: the third time ends it at 200 ms.
    options.stop = [&asked] { return ++asked > 2; };
    const Physics::Report stopped = Physics::simulate(frames, RobotModel::defaults(), options).report;
    QVERIFY(!stopped.complete);
    QCOMPARE(stopped.simulatedMs, std::int64_t(200));
    // Frames of 100 ms: the first two were reached, the rest have no report.
    QCOMPARE(stopped.frames.size(), 2);

    // A time limit ends the run in the same way as the stop callback: 400 of the group's 3200 ms
    // are simulated and the report is marked incomplete.
    Physics::Options limited;
    limited.limitMs = 400;
    const Physics::Report first = Physics::simulate(frames, RobotModel::defaults(), limited).report;
    QVERIFY(!first.complete);
    QCOMPARE(first.simulatedMs, std::int64_t(400));
    QVERIFY(Physics::simulate(frames, RobotModel::defaults()).report.complete);
}

void TestPhysics::reportInWords_data()
{
    QTest::addColumn<Physics::Report>("report");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    Physics::Report walks;
    walks.forwardCm = 12.34;
    walks.turnDegrees = 4.2;
    walks.simulatedMs = 4000;
    QTest::newRow("walks and turns left") << walks << "walks 12.3 cm forward and turns 4° left in 4.0 s; stays up"
                                          << "向前走 12.3 厘米，向左转 4°，用时 4.0 秒；没有摔倒";
    // The sign picks the word and the figure is printed without it: -3.06 becomes "3.1 cm
    // backward" and -17.6 becomes "18° right". The 4000 ms are kept from the copied report.
    Physics::Report back = walks;
    back.forwardCm = -3.06;
    back.turnDegrees = -17.6;
    QTest::newRow("backs and turns right") << back << "walks 3.1 cm backward and turns 18° right in 4.0 s; stays up"
                                           << "向后走 3.1 厘米，向右转 18°，用时 4.0 秒；没有摔倒";
    // The wording follows the rounded figures. -0.02 rounds to 0.0 and reads "forward", not
    // "backward", and -0.3 degrees rounds to 0 and reads "without turning".
    Physics::Report still;
    still.forwardCm = -0.02;
    still.turnDegrees = -0.3;
    still.simulatedMs = 10000;
    QTest::newRow("stands still") << still << "walks 0.0 cm forward without turning in 10.0 s; stays up"
                                  << "向前走 0.0 厘米，没有转向，用时 10.0 秒；没有摔倒";
    Physics::Report outside;
    outside.fell = true;
    outside.fellAtFrame = 6;
    outside.fellAtMs = 1850;
    outside.fellFeetDown = 2;
    outside.fellHasMargin = true;
    outside.fellMarginCm = -2.08;
    QTest::newRow("falls outside its feet")
        << outside << "falls at frame 7 (1.85 s): only two feet on the ground, centre of mass 2.1 cm outside"
        << "在第 7 帧（1.85 秒）摔倒：只有两只脚着地，重心在支撑区外 2.1 厘米";
    // Still two feet down and no tilt flag, but the centre of mass is now 1.5 cm inside the
    // support, so the feet do not explain the fall and the body contact is named.
    Physics::Report touches = outside;
    touches.fellMarginCm = 1.5;
    QTest::newRow("body touches") << touches << "falls at frame 7 (1.85 s): the body touches the ground"
                                  << "在第 7 帧（1.85 秒）摔倒：机身碰到地面";
    // The tilt flag decides the wording here, although the margin is the same positive one that
    // gave "the body touches" above.
    Physics::Report tips = touches;
    tips.fellByTilt = true;
    tips.fellFeetDown = 3;
    QTest::newRow("tips over") << tips << "falls at frame 7 (1.85 s): tips over with three feet on the ground"
                               << "在第 7 帧（1.85 秒）摔倒：三只脚着地时翻倒";
    // The copy still holds two feet down and a margin of -2.08. The missing margin has to win over
    // both, since without support there is no distance to state.
    Physics::Report airborne = outside;
    airborne.fellHasMargin = false;
    QTest::newRow("no foot down") << airborne << "falls at frame 7 (1.85 s): no foot on the ground"
                                  << "在第 7 帧（1.85 秒）摔倒：没有脚着地";
}

void TestPhysics::reportInWords()
{
    QFETCH(Physics::Report, report);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    QCOMPARE(Physics::reportWords(report, QStringLiteral("en")), english);
    QCOMPARE(Physics::reportWords(report, QStringLiteral("cn")), chinese);
}

void TestPhysics::supportMargin_data()
{
    QTest::addColumn<QVector<Physics::Vec2>>("feet");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // Positive is the distance from the nearest edge inside the hull, negative the distance to the
    // hull from outside.
    QTest::addColumn<double>("margin");
    // Corners in any order: the hull puts them counter-clockwise.
    const QVector<Physics::Vec2> square{{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    QTest::newRow("centre of a square") << square << 2.0 << 2.0 << 2.0;
    QTest::newRow("near an edge") << square << 3.5 << 2.0 << 0.5;
    QTest::newRow("outside an edge") << square << 5.0 << 2.0 << -1.0;
    // The nearest point is the corner (4, 4), 3 and 4 away along the axes, so the distance is 5.
    // Measuring to the edge lines alone would give 4.
    QTest::newRow("outside a corner") << square << 7.0 << 8.0 << -5.0;
    // Both legs of the triangle are 1 away and the slanted side 4 / √2, about 2.83; the smallest
    // counts.
    QTest::newRow("triangle") << QVector<Physics::Vec2>{{0, 0}, {6, 0}, {0, 6}} << 1.0 << 1.0 << 1.0;
    // The foot at (1, 1) lies inside the other three and must not become a corner. The point (1,
    // 2) is then 1 from the side x = 0 and about 2.12 from the slanted one.
    QTest::newRow("a point inside a triangle's hull of four")
        << QVector<Physics::Vec2>{{0, 0}, {6, 0}, {0, 6}, {1, 1}} << 1.0 << 2.0 << 1.0;
    // Two feet enclose no area, so the margin is minus the distance to the segment between them: 3
    // beside it, and in the next row 3 past its end at (0, 4).
    QTest::newRow("two feet: beside the line") << QVector<Physics::Vec2>{{0, 0}, {0, 4}} << 3.0 << 2.0 << -3.0;
    QTest::newRow("two feet: beyond an end") << QVector<Physics::Vec2>{{0, 0}, {0, 4}} << 0.0 << 7.0 << -3.0;
    QTest::newRow("one foot") << QVector<Physics::Vec2>{{1, 1}} << 4.0 << 5.0 << -5.0;
}

void TestPhysics::supportMargin()
{
    QFETCH(QVector<Physics::Vec2>, feet);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, margin);
    const QVector<Physics::Vec2> hull = Physics::convexHull(feet);
    // The hull may drop feet but must not invent corners.
    QVERIFY(hull.size() <= feet.size());
    QVERIFY(std::abs(Physics::supportMargin(hull, {x, y}) - margin) < 1e-9);
}

void TestPhysics::modelFileRefusesBadValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("negative mass") << QByteArray(R"({"body": {"mass_g": -5}})") << QStringList{"body.mass_g"};
    QTest::newRow("text for a number") << QByteArray(R"({"leg": {"length_mm": "long"}})")
                                       << QStringList{"leg.length_mm"};
    // One reading reports both fields, not just the first. The names stand in alphabetical order
    // because the check sorts what it gets before comparing.
    QTest::newRow("two at once") << QByteArray(R"({"servo": {"torque_kg_cm": 0, "seconds_per_60_degrees": 99}})")
                                 << QStringList{"servo.seconds_per_60_degrees", "servo.torque_kg_cm"};
    QTest::newRow("misspelt field") << QByteArray(R"({"servo": {"torque": 2.0}})") << QStringList{"servo.torque"};
    QTest::newRow("unknown group") << QByteArray(R"({"tail": {"length_mm": 3}})") << QStringList{"tail"};
    QTest::newRow("group not an object") << QByteArray(R"({"body": 3})") << QStringList{"body"};
    QTest::newRow("friction below zero") << QByteArray(R"({"foot_friction": -0.1})") << QStringList{"foot_friction"};
    // A radius of 15 mm makes a foot 30 mm wide on a leg of 20 mm. The refusal names the radius,
    // not the length.
    QTest::newRow("foot larger than its leg")
        << QByteArray(R"({"leg": {"length_mm": 20, "foot_radius_mm": 15}})") << QStringList{"leg.foot_radius_mm"};
    // Input without a JSON object at its top has no field to blame, so the list is empty, but an
    // error text is still required.
    QTest::newRow("not JSON") << QByteArray("body = 3") << QStringList{};
    QTest::newRow("an array") << QByteArray("[1, 2]") << QStringList{};
}

void TestPhysics::modelFileRefusesBadValues()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, named);
    const RobotModelRead read = RobotModelFile::fromJson(json);
    // One bad field withholds the whole model, so a caller cannot go on with a half-read one.
    QVERIFY(!read.model);
    QVERIFY(!read.error.isEmpty());
    QStringList bad = read.badFields;
    bad.sort();
    QCOMPARE(bad, named);
    for (const QString &field : named)
        QVERIFY(read.error.contains(field));
}

void TestPhysics::installedModelIsTheDefaults()
{
    const QString path = RobotModelFile::installedPath();
    QVERIFY(!path.isEmpty());
    const RobotModelRead read = RobotModelFile::read(path);
    QVERIFY2(read.model, qPrintable(read.error));
    // Both sides are compared as written JSON, which covers each field that toJson writes. A
    // changed default therefore has to be changed in the installed file too.
    QCOMPARE(RobotModelFile::toJson(*read.model), RobotModelFile::toJson(RobotModel::defaults()));
}

void TestPhysics::modelFileRoundTrips()
{
    RobotModel model;
    model.legLengthMm = 64.5;
    model.servoTorqueKgCm = 3.2;
    model.footFriction = 0.4;
    const RobotModelRead read = RobotModelFile::fromJson(RobotModelFile::toJson(model));
    QVERIFY2(read.model, qPrintable(read.error));
    QCOMPARE(read.model->legLengthMm, 64.5);
    QCOMPARE(read.model->servoTorqueKgCm, 3.2);
    QCOMPARE(read.model->footFriction, 0.4);
    // A partial file keeps the defaults of what it leaves out.
    const RobotModelRead partial = RobotModelFile::fromJson(R"({"leg": {"mass_g": 30}})");
    QVERIFY(partial.model);
    QCOMPARE(partial.model->legMassG, 30.0);
    // Compared with defaults() and not with a number, so the test keeps holding when the default
    // mass changes.
    QCOMPARE(partial.model->bodyMassG, RobotModel::defaults().bodyMassG);
}

QTEST_MAIN(TestPhysics)
#include "tst_physics.moc"
