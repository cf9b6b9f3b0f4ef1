// links: core
#include <QTest>

#include "core/document/groupcheck.h"

Q_DECLARE_METATYPE(QList<ActionInfo>)
Q_DECLARE_METATYPE(GroupCheck::Problem::Kind)

namespace {

// The default of 1500 lies inside each servo range used below, so a case spells out positions only
// when they matter. Those ranges are 500 to 2300 for servos 1 and 3, 900 to 1900 for 2 and 4, 700
// to 2500 for 5 and 7, and 1100 to 2100 for 6 and 8.
ActionInfo frame(std::int64_t duration,
                 std::array<int, ActionInfo::servoCount> servos = {1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500})
{
    ActionInfo f;
    f.duration = duration;
    f.servoPos = servos;
    return f;
}

} // namespace

class TestGroupCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsTheFirstFrameTheRobotCannotDo_data()
    {
        // Expected frames and servos are counted from 1. The value column holds a servo position
        // or a duration, depending on the kind of problem.
        QTest::addColumn<QList<ActionInfo>>("frames");
        QTest::addColumn<GroupCheck::Problem::Kind>("kind");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("servo");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        using P = GroupCheck::Problem;
        const ActionInfo good = frame(100);
        // The zeros after None are mere fillers: the test returns before it compares them.
        QTest::newRow("empty") << QList<ActionInfo>{} << P::None << 0 << 0 << qint64(0) << 0 << 0;
        // Each servo at both ends of its own range.
        QTest::newRow("every range's ends")
            << QList<ActionInfo>{frame(1, {500, 900, 500, 900, 700, 1100, 700, 1100}),
                                 frame(1, {2300, 1900, 2300, 1900, 2500, 2100, 2500, 2100})}
            << P::None << 0 << 0 << qint64(0) << 0 << 0;
        // The bad position is the third servo of the second frame, hence 2 and 3, followed by the
        // value found and the range of that servo.
        QTest::newRow("below its range") << QList<ActionInfo>{good, frame(100, {1500, 1500, -1500, 1500, 1500, 1500,
                                                                                1500, 1500})}
                                         << P::OutOfRange << 2 << 3 << qint64(-1500) << 500 << 2300;
        QTest::newRow("one above its range")
            << QList<ActionInfo>{frame(100, {1500, 1500, 1500, 1500, 1500, 2101, 1500, 1500})} << P::OutOfRange << 1
            << 6 << qint64(2101) << 1100 << 2100;
        // 2400 fits servo 5 but not servo 1: each servo has its own range.
        QTest::newRow("another servo's range")
            << QList<ActionInfo>{frame(100, {2400, 1500, 1500, 1500, 2400, 1500, 1500, 1500})} << P::OutOfRange << 1
            << 1 << qint64(2400) << 500 << 2300;
        // Servos 7 and 8 are both at 0 and both out of range. The report names 7, with its own
        // range of 700 to 2500.
        QTest::newRow("lowest servo first") << QList<ActionInfo>{frame(100, {1500, 1500, 1500, 1500, 1500, 1500, 0, 0})}
                                            << P::OutOfRange << 1 << 7 << qint64(0) << 700 << 2500;
        // A duration problem concerns no servo, so the servo and both limits are expected to be 0.
        QTest::newRow("duration 0") << QList<ActionInfo>{good, good, frame(0)} << P::TooShort << 3 << 0 << qint64(0)
                                    << 0 << 0;
        // Both frames are too short, and the first one is reported with its own value, -5, not the
        // worse -1500.
        QTest::newRow("negative duration")
            << QList<ActionInfo>{frame(-5), frame(-1500)} << P::TooShort << 1 << 0 << qint64(-5) << 0 << 0;
        QTest::newRow("duration 1 is enough")
            << QList<ActionInfo>{frame(1)} << P::None << 0 << 0 << qint64(0) << 0 << 0;
        // Frame 2 has a bad duration and frame 3 bad servos. The order of the frames decides which
        // is reported, so a check that looked at all servos first would fail here.
        QTest::newRow("earliest frame first") << QList<ActionInfo>{good, frame(0), frame(100, {0, 0, 0, 0, 0, 0, 0, 0})}
                                              << P::TooShort << 2 << 0 << qint64(0) << 0 << 0;
    }

    void findsTheFirstFrameTheRobotCannotDo()
    {
        QFETCH(QList<ActionInfo>, frames);
        QFETCH(GroupCheck::Problem::Kind, kind);
        // This local variable hides the helper function frame() for the rest of the method.
        QFETCH(int, frame);
        QFETCH(int, servo);
        QFETCH(qint64, value);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        const GroupCheck::Problem problem = GroupCheck::checkFrames(frames);
        QCOMPARE(problem.kind, kind);
        QCOMPARE(problem.ok(), kind == GroupCheck::Problem::None);
        // Without a problem the remaining fields carry no meaning that the test holds the checker
        // to.
        if (kind == GroupCheck::Problem::None)
            return;
        QCOMPARE(problem.frame, frame);
        QCOMPARE(problem.servo, servo);
        QCOMPARE(qint64(problem.value), value);
        QCOMPARE(problem.minimum, minimum);
        QCOMPARE(problem.maximum, maximum);
    }

    void sizeLimitCoversWhatTheToolsWrite()
    {
        // The limit itself is still allowed. One byte more is refused, and the problem then
        // carries the actual size as its value.
        QCOMPARE(GroupCheck::checkSize(GroupCheck::maxDocumentBytes).kind, GroupCheck::Problem::None);
        const GroupCheck::Problem over = GroupCheck::checkSize(GroupCheck::maxDocumentBytes + 1);
        QCOMPARE(over.kind, GroupCheck::Problem::TooLarge);
        QCOMPARE(qint64(over.value), qint64(GroupCheck::maxDocumentBytes + 1));
        // A group of 200,000 frames as stored, at the widest values the ranges allow.
        QCOMPARE(GroupCheck::checkSize(qint64(200000) * 272).kind, GroupCheck::Problem::None);
        // The size comes before the values: a group too large is not looked into.
        const GroupCheck::Problem both = GroupCheck::checkGroup({frame(0)}, GroupCheck::maxDocumentBytes + 1);
        QCOMPARE(both.kind, GroupCheck::Problem::TooLarge);
        // The same faulty frame with a size of 10 bytes is reported for its duration, which shows
        // that the values are examined once the size passes.
        QCOMPARE(GroupCheck::checkGroup({frame(0)}, 10).kind, GroupCheck::Problem::TooShort);
    }

    void describesWithTheNumbers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The size appears in units of 1048576 bytes, then in bytes, then comes the limit in the
        // larger unit: 136839168 / 1048576 = 130.5.
        QTest::newRow("too large") << int(GroupCheck::Problem::TooLarge) << "large 130.5 136839168 128.0";
        QTest::newRow("out of range") << int(GroupCheck::Problem::OutOfRange) << "range 4 5 -1500 700 2500";
        QTest::newRow("too short") << int(GroupCheck::Problem::TooShort) << "short 4 -1500";
        // No problem gives an empty text. Asking the lookup for a message anyway would bring back
        // "unknown key" and fail the comparison.
        QTest::newRow("none") << int(GroupCheck::Problem::None) << "";
    }

    void describesWithTheNumbers()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        GroupCheck::Problem problem;
        problem.kind = GroupCheck::Problem::Kind(kind);
        problem.frame = 4;
        problem.servo = 5;
        // One field serves as byte count, servo position or duration, so its number has to suit
        // the kind. The other fields are filled in every case, and the expected texts show which
        // of them each message uses.
        problem.value = kind == GroupCheck::Problem::TooLarge ? 136839168 : -1500;
        problem.minimum = 700;
        problem.maximum = 2500;
        // Takes the place of the language tables with templates that hold little but the
        // placeholders, so the test pins the keys and the order of the arguments, not any wording.
        // For the range message that order is frame, servo, value, minimum, maximum.
        const auto lookUp = [](const QString &key) {
            if (key == QLatin1String("group_too_large"))
                return QStringLiteral("large %1 %2 %3");
            if (key == QLatin1String("group_servo_out_of_range"))
                return QStringLiteral("range %1 %2 %3 %4 %5");
            if (key == QLatin1String("group_duration_too_short"))
                return QStringLiteral("short %1 %2");
            return QStringLiteral("unknown key ") + key;
        };
        QCOMPARE(GroupCheck::describe(problem, lookUp), text);
    }
};

// The checks are plain function calls without events or signals, so no application object is
// created.
QTEST_APPLESS_MAIN(TestGroupCheck)
#include "tst_groupcheck.moc"
