// links: core physics
// strider-cli simulate run as a program: the JSON report's fields, the exit status of a
// group that stays up and of one that falls, and bad input (a model file with bad values
// is named, exit 2).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "core/motion/gait.h"
#include "core/physics/walksimulation.h"
#include "tests/support/cliprocess.h"

namespace {

// Reports success only when the file opened and write() took every byte. Truncating matters
// because badInput() writes g.rob and model.json again for later rows, and a shorter text must not
// keep the tail of a longer one.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Sets only the direction and leaves the other gait parameters at their defaults. The 1600 ms and
// "1.6 s" that the tests expect rest on those defaults, so a change to them shows up here.
QList<ActionInfo> walk(Motion::Direction direction)
{
    Motion::GaitParameters parameters;
    parameters.direction = direction;
    return Motion::generateGait(parameters).frames;
}

// Builds three frames of 800 ms each: a still pose, then servos 5 and 7 moved to 800, then that
// same pose held. The lifting therefore takes place in the second frame, from 800 ms to 1600 ms,
// which is where fallingGroupExitsFour() looks for the fall.
QList<ActionInfo> leftFeetLifted()
{
    ActionInfo still;
    still.duration = 800;
    ActionInfo lifted = still;
    lifted.servoPos[5] = 800;
    lifted.servoPos[7] = 800;
    return {still, lifted, lifted};
}

} // namespace

class CliSimulateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void jsonReportOfAWalk();
    void fallingGroupExitsFour();
    void reportInWords();
    void badInput_data();
    void badInput();

private:
    CliRun run(const QStringList &arguments);
    QString writeGroup(const QString &name, const QList<ActionInfo> &frames);

    // One folder serves every test and goes away with the test object. The name missing.rob must
    // stay unused in it, since badInput() counts on that file not existing.
    QTemporaryDir m_files;
};

void CliSimulateTest::initTestCase()
{
    LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
    LanguageTool::loadTables();
    // Checked once up front: a failure in initTestCase() keeps the test functions from running, so
    // a missing program is told once, with its path.
    QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath() + QStringLiteral(" is not built")));
    QVERIFY(m_files.isValid());
}

CliRun CliSimulateTest::run(const QStringList &arguments)
{
    return runCli(m_files.path(), arguments, cliEnvironment(), 60000);
}

// Returns the path of the written file, or an empty string when writing failed.
QString CliSimulateTest::writeGroup(const QString &name, const QList<ActionInfo> &frames)
{
    const QString path = m_files.filePath(name);
    return writeFile(path, ActionDocument::write(frames).toUtf8()) ? path : QString();
}

void CliSimulateTest::jsonReportOfAWalk()
{
    const QList<ActionInfo> frames = walk(Motion::Direction::Forward);
    const QString path = writeGroup(QStringLiteral("walk.rob"), frames);
    const CliRun result = run({QStringLiteral("simulate"), path, QStringLiteral("--json")});
    QCOMPARE(result.status, 0);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(result.outBytes, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(json.value(QStringLiteral("fell")), QJsonValue(false));
    // A key that is absent reads as undefined, and isNull() is false for that. The report must
    // therefore hold the key with an explicit null when the group stays up.
    QVERIFY(json.value(QStringLiteral("fell_at_frame")).isNull());
    QVERIFY(json.value(QStringLiteral("fell_at_ms")).isNull());
    // The same figures as the simulation in this process gives, to the JSON's two decimals.
    const Physics::Report report = Physics::simulate(frames, RobotModel::defaults()).report;
    // Rounding to two decimals moves a figure by at most 0.005, as when 1.234 becomes 1.23 and is
    // off by 0.004. The bound of 0.006 leaves a little room for floating point, and isDouble()
    // keeps an absent key from passing as 0.
    const auto near = [](const QJsonValue &value, double expected) {
        return value.isDouble() && std::abs(value.toDouble() - expected) <= 0.006;
    };
    // Without this, a simulation that goes nowhere would still pass, as zeros would agree with
    // zeros.
    QVERIFY(report.forwardCm > 0);
    QVERIFY(near(json.value(QStringLiteral("forward_cm")), report.forwardCm));
    QVERIFY(near(json.value(QStringLiteral("left_cm")), report.leftCm));
    QVERIFY(near(json.value(QStringLiteral("turn_deg")), report.turnDegrees));
    QVERIFY(near(json.value(QStringLiteral("max_tilt_deg")), report.maxTiltDegrees));
    QCOMPARE(json.value(QStringLiteral("simulated_ms")).toInteger(), qint64(1600));
    const QJsonArray rows = json.value(QStringLiteral("frames")).toArray();
    // A missing or mistyped "frames" reads as an empty array and fails here, before the loop could
    // pass by having nothing to check.
    QCOMPARE(rows.size(), frames.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        // The default of -1 tells an absent field from a real count of 0 feet.
        QCOMPARE(row.value(QStringLiteral("feet_down")).toInt(-1), report.frames.at(i).feetDown);
        QVERIFY(near(row.value(QStringLiteral("margin_cm")), report.frames.at(i).marginCm));
        QVERIFY(row.value(QStringLiteral("servo_limited")).isArray());
    }
}

void CliSimulateTest::fallingGroupExitsFour()
{
    const QString path = writeGroup(QStringLiteral("fall.rob"), leftFeetLifted());
    const CliRun result = run({QStringLiteral("simulate"), path, QStringLiteral("--json")});
    QCOMPARE(result.status, 4);
    const QJsonObject json = QJsonDocument::fromJson(result.outBytes).object();
    QCOMPARE(json.value(QStringLiteral("fell")), QJsonValue(true));
    // Frames counted from 1; it falls while the feet lift, in the second frame.
    QCOMPARE(json.value(QStringLiteral("fell_at_frame")).toInt(), 2);
    // The first frame covers 0 to 799 ms and the second 800 to 1599 ms, so this window says the
    // same as frame 2 above. An absent time reads as -1 and falls outside it.
    const qint64 at = json.value(QStringLiteral("fell_at_ms")).toInteger(-1);
    QVERIFY2(at >= 800 && at < 1600, qPrintable(QString::number(at)));
}

void CliSimulateTest::reportInWords()
{
    const QString path = writeGroup(QStringLiteral("back.rob"), walk(Motion::Direction::Backward));
    const CliRun result = run({QStringLiteral("simulate"), path});
    QCOMPARE(result.status, 0);
    const QString out = result.out;
    // Distances and angles are left open, while the direction, the duration and the verdict are
    // fixed. The turn is worded in one of two ways, and with no end anchor further lines may
    // follow the first.
    static const QRegularExpression words(
        QStringLiteral("^walks [0-9.]+ cm backward (and turns [0-9]+° (left|right)|without turning) in 1\\.6 s; stays up\n"));
    QVERIFY2(words.match(out).hasMatch(), qPrintable(out));
    // Only the opening words are compared, which is enough to show that both the language and the
    // backward direction reached the report.
    const CliRun chinese = run({QStringLiteral("--lang"), QStringLiteral("cn"), QStringLiteral("simulate"), path});
    QCOMPARE(chinese.status, 0);
    QVERIFY2(chinese.out.startsWith(QStringLiteral("向后走")), chinese.outBytes.constData());
}

void CliSimulateTest::badInput_data()
{
    QTest::addColumn<QByteArray>("model"); // empty: no --model
    QTest::addColumn<bool>("groupExists");
    // Text that the error output must contain.
    QTest::addColumn<QString>("named");
    // Both values are wrong in one file, and the expected text names both, so the check of the
    // model must not stop at the first bad value.
    QTest::newRow("bad torque and friction")
        << QByteArray(R"({"servo": {"torque_kg_cm": -1}, "foot_friction": "grippy"})") << true
        << QStringLiteral("servo.torque_kg_cm, foot_friction");
    QTest::newRow("model not JSON") << QByteArray("{") << true << QStringLiteral("not a JSON object");
    QTest::newRow("no such group") << QByteArray() << false << QStringLiteral("missing.rob");
}

void CliSimulateTest::badInput()
{
    QFETCH(QByteArray, model);
    QFETCH(bool, groupExists);
    QFETCH(QString, named);
    // For the missing group only a path is made and nothing is written.
    const QString group = groupExists ? writeGroup(QStringLiteral("g.rob"), walk(Motion::Direction::Forward))
                                      : m_files.filePath(QStringLiteral("missing.rob"));
    QStringList arguments{QStringLiteral("simulate"), group};
    if (!model.isEmpty()) {
        const QString path = m_files.filePath(QStringLiteral("model.json"));
        QVERIFY(writeFile(path, model));
        arguments << QStringLiteral("--model") << path;
    }
    const CliRun result = run(arguments);
    QCOMPARE(result.status, 2);
    // Standard output stays empty on bad input, so a caller that reads the report from it gets no
    // partial one.
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(named), qPrintable(result.err));
}

QTEST_MAIN(CliSimulateTest)
#include "tst_cli_simulate.moc"
