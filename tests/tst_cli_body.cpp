// links: engine
// strider-cli body run as a program: the values it prints match the body-pose mathematics,
// poses out of reach exit 2 naming the servo and send nothing, and a pose set on the robot
// console simulator is what the robot then reports.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/i18n/languageTool.h"
#include "core/motion/bodypose.h"
#include "tests/support/cliprocess.h"
#include "tests/support/robotsim.h"

namespace {

// Joins the values with single spaces and no trailing one, the layout that body --print writes
// before its newline.
QString spaced(const ServoPose &values)
{
    QStringList numbers;
    for (int v : values)
        numbers << QString::number(v);
    return numbers.join(QLatin1Char(' '));
}

} // namespace

// Lets a BodyPose be a column of test data. Qt requires this at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Motion::BodyPose)

class CliBodyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The base has to be set before the tables are loaded, as it tells the loader where to
        // look.
        LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
        LanguageTool::loadTables();
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath() + QStringLiteral(" is not built")));
        QVERIFY(m_dir.isValid());
    }

    void helpTellsTheConventions()
    {
        const CliRun help = run({"body", "--help"});
        QCOMPARE(help.status, 0);
        const QString text = help.out;
        // The expected text comes from the same language table, so rewording the help does not
        // break the test. Trimming removes the newline at the end of the output.
        QCOMPARE(text.trimmed(), LanguageTool::getTranslateStr(QStringLiteral("en"), QStringLiteral("cli_help_body")));
        QVERIFY(run({"--help"}).out.contains(QLatin1String("  body [--height MM]")));
    }

    // The pose lists height, pitch, roll and yaw in that order, as the last row shows. Options
    // left out stand for 0.
    void printWritesTheEightValues_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Motion::BodyPose>("pose");
        QTest::newRow("straight") << QStringList{} << Motion::BodyPose{};
        QTest::newRow("crouch") << QStringList{"--height", "-25"} << Motion::BodyPose{-25, 0, 0, 0};
        QTest::newRow("negative value after =") << QStringList{"--pitch=-12.5"} << Motion::BodyPose{0, -12.5, 0, 0};
        QTest::newRow("all four") << QStringList{"--height", "10", "--pitch", "5", "--roll", "-4", "--yaw", "7"}
                                  << Motion::BodyPose{10, 5, -4, 7};
    }

    // Compares the printed values with what bodyPoseServos computes in this process, once as text
    // and once as a JSON array.
    void printWritesTheEightValues()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Motion::BodyPose, pose);
        const Motion::BodyPoseResult expected = Motion::bodyPoseServos(pose);
        // Rows must hold poses within reach, since the program would refuse others and print no
        // values.
        QVERIFY(expected.ok());

        const CliRun plain = run(QStringList{"body"} + arguments + QStringList{"--print"});
        QCOMPARE(plain.err, QString());
        QCOMPARE(plain.status, 0);
        QCOMPARE(plain.out, spaced(expected.values) + QLatin1Char('\n'));

        const CliRun json = run(QStringList{"--json", "body"} + arguments + QStringList{"--print"});
        QCOMPARE(json.status, 0);
        const QJsonArray array = QJsonDocument::fromJson(json.outBytes).array();
        QCOMPARE(array.size(), 8);
        // An entry that is not a number reads as -1, so it cannot pass for a servo value of 0.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(array.at(i).toInt(-1), expected.values[std::size_t(i)]);
    }

    // Covers a pose the servos cannot take as well as arguments that are refused in themselves.
    // The last row expects the usage line.
    void refusedPosesExit2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("servo out of reach") << QStringList{"--roll", "30"} << QStringLiteral("Servo 2 ");
        QTest::newRow("height beyond the limit") << QStringList{"--height", "41"} << QStringLiteral("--height");
        QTest::newRow("not a number") << QStringList{"--yaw", "left"} << QStringLiteral("--yaw");
        QTest::newRow("stray argument") << QStringList{"7"} << QStringLiteral("body [--height");
    }

    void refusedPosesExit2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        // The simulator also runs during the --print case, so one look at its transcript at the
        // end covers both modes.
        RobotSim sim;
        QVERIFY(sim.start({}));
        // On the robot or printed, the refusal is the same and nothing reaches the console.
        for (const QStringList &mode : {QStringList{"--print"}, QStringList{"--port", sim.portPath()}}) {
            const CliRun refused = run(QStringList{"body"} + arguments + mode);
            QCOMPARE(refused.status, 2);
            QCOMPARE(refused.outBytes, QByteArray());
            QVERIFY2(refused.err.contains(mentions), qPrintable(refused.err));
        }
        QCOMPARE(sim.transcript(), QStringList());
    }

    // Sets and reads the pose in two separate runs, so the second can only get it from the
    // simulator.
    void setsThePoseOnTheRobot()
    {
        RobotSim sim;
        QVERIFY(sim.start({}));
        const CliRun set = run({"--port", sim.portPath(), "body", "--height", "-20", "--pitch", "8"});
        QCOMPARE(set.err, QString());
        QCOMPARE(set.status, 0);
        // The robot reports the pose it was given.
        const CliRun pose = run({"--port", sim.portPath(), "--json", "pose"});
        QCOMPARE(pose.status, 0);
        const ServoPose expected = Motion::bodyPoseServos(Motion::BodyPose{-20, 8, 0, 0}).values;
        // The JSON list has no spaces after its commas, so the expected values are joined the same
        // way and searched for within the output.
        QVERIFY2(pose.out.contains(spaced(expected).replace(QLatin1Char(' '), QLatin1Char(','))),
                 pose.outBytes.constData());
    }

private:
    // Adds no language option, so messages come in whatever language runCli's surroundings select.
    CliRun run(const QStringList &arguments) { return runCli(m_dir.path(), arguments); }

    QTemporaryDir m_dir;
};

QTEST_MAIN(CliBodyTest)
#include "tst_cli_body.moc"
