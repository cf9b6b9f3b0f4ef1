// labels: threaded
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <chrono>
#include <future>
#include <optional>

#include "link/serial/seriallink.h"
#include "tests/support/robotsim.h"

namespace {
const QString readServos = QStringLiteral("qzbot.read_all_servo()");
const QString eightServos = QStringLiteral("[1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]");

// Reads the console until text appears or the time is up; what was read.
QString readUntil(SerialLink &link, const QString &text, int timeoutMs)
{
    QString seen;
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains(text) && clock.elapsed() < timeoutMs) {
        std::optional<QString> part = link.readReply();
        if (!part)
            break;
        seen += *part;
    }
    return seen;
}

// An action group document as stored on the robot: CR line ends.
QByteArray storedGroup(int frames, int duration)
{
    QByteArray doc = "{\r    \"Actions\": [";
    for (int i = 0; i < frames; ++i) {
        doc += i ? "," : "";
        doc += "\r        {\r            \"Duration\": " + QByteArray::number(duration) +
               ",\r            \"Servos\": [1500, 1500, 1500, 1500, 1500, 1500, 1500, " + QByteArray::number(1000 + i) +
               "]\r        }";
    }
    return doc + "\r    ]\r}";
}
} // namespace

class RobotSimTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statementArrivesAsSent_data();
    void statementArrivesAsSent();
    void servoReadNeedsControlObject();
    void bytesLiteralStoresCrBytes();
    void tracebackOnWriteLeavesFileUnwritten();
    void nonUtf8OutputGivesNoReply();
    void silentConsoleStillExecutes();
    void vanishedPortFailsNextRead();
    void chattyConsoleReadEndsOnAbort();
    void statementsWhileClosedAreDropped();
    void actionRunPrintsMarkers();
    void actionRunOfMissingGroupPrintsError();
    void runningGroupStops_data();
    void runningGroupStops();
    void interruptEndsRunningStatement();

private:
    // A simulator and a link opened on its port.
    bool startWithLink(RobotSim &sim, SerialLink &link, const QStringList &options = {});
};

bool RobotSimTest::startWithLink(RobotSim &sim, SerialLink &link, const QStringList &options)
{
    if (!sim.start(options))
        return false;
    const SerialLink::OpenResult opened = link.open(sim.portPath());
    if (!opened.ok)
        qWarning("open failed: %s", qPrintable(opened.error));
    return opened.ok;
}

void RobotSimTest::statementArrivesAsSent_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("ascii") << QStringLiteral("qzbot.set_servo(3,1720,300)");
    QTest::newRow("non-ascii") << QStringLiteral("name = 'Grüße °'");
    QTest::newRow("bytes literal") << QStringLiteral("fp.write(b'{\\r    \"Actions\": [\\r')");
    QTest::newRow("empty") << QString();
}

void RobotSimTest::statementArrivesAsSent()
{
    QFETCH(QString, statement);
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, {QStringLiteral("--qzbot-ready")}));
    QVERIFY(link.send(statement));
    QVERIFY(link.send(QStringLiteral("pass")));
    QVERIFY(sim.waitForStatements(2));
    // CR LF is one line end: no empty statement between the two.
    QCOMPARE(sim.transcript(), QStringList({statement, QStringLiteral("pass")}));
    const QVector<RobotSim::Entry> entries = sim.entries();
    QVERIFY(entries.at(0).time > 0);
    QVERIFY(entries.at(0).time <= entries.at(1).time);
}

void RobotSimTest::servoReadNeedsControlObject()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link));

    std::optional<QString> before = link.exchange(readServos, 50);
    QVERIFY(before);
    QVERIFY2(before->contains(QLatin1String("NameError")), qPrintable(*before));
    QVERIFY(!before->contains(QLatin1Char('[')));

    QVERIFY(link.send(QStringLiteral("from QZ_Strider import Strider")));
    QVERIFY(link.send(QStringLiteral("qzbot = Strider(duration = 500)")));
    std::optional<QString> after = link.exchange(readServos, 50);
    QVERIFY(after);
    QVERIFY2(after->contains(eightServos), qPrintable(*after));
    QVERIFY(!after->contains(QLatin1String("Error")));

    // Injected positions are what the next read prints, also after the default pose.
    QVERIFY(sim.command(QStringLiteral("set-servos 1600,1400,1500,1500,1500,1500")));
    QVERIFY(link.send(QStringLiteral("qzbot.set_default_pose(duration = 500)")));
    after = link.exchange(readServos, 50);
    QVERIFY(after);
    QVERIFY2(after->contains(QLatin1String("[1600, 1400, 1500, 1500, 1500, 1500]\r\n")), qPrintable(*after));
}

void RobotSimTest::bytesLiteralStoresCrBytes()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link));
    QVERIFY(link.send(QStringLiteral("fp = open('7.rob','w')")));
    std::optional<QString> reply =
        link.exchange(QStringLiteral("fp.write(b'{\\r    \"a\": \\'x\\'\\r}')"), 100, {false, false});
    QVERIFY(reply);
    QVERIFY2(!reply->contains(QLatin1String("Traceback")), qPrintable(*reply));
    QVERIFY(link.send(QStringLiteral("fp.write('\\u00e9')")));
    reply = link.exchange(QStringLiteral("fp.close()"), 100);
    QVERIFY(reply);
    QCOMPARE(sim.robotFile(QStringLiteral("7.rob")), QByteArray("{\r    \"a\": 'x'\r}\xc3\xa9"));
}

void RobotSimTest::tracebackOnWriteLeavesFileUnwritten()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link));
    QVERIFY(link.send(QStringLiteral("fp = open('3.rob','w')")));
    QVERIFY(sim.command(QStringLiteral("traceback-on-write 2")));
    const QStringList chunks{QStringLiteral("b'one'"), QStringLiteral("b'two'"), QStringLiteral("b'six'")};
    QStringList replies;
    for (const QString &chunk : chunks) {
        std::optional<QString> reply = link.exchange(QStringLiteral("fp.write(%1)").arg(chunk), 100, {false, false});
        QVERIFY(reply);
        replies << *reply;
    }
    QVERIFY(!replies.at(0).contains(QLatin1String("Traceback")));
    QVERIFY2(replies.at(1).contains(QLatin1String("Traceback")), qPrintable(replies.at(1)));
    QVERIFY(!replies.at(2).contains(QLatin1String("Traceback")));
    QVERIFY(link.exchange(QStringLiteral("fp.close()"), 100));
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), QByteArray("onesix"));
}

void RobotSimTest::nonUtf8OutputGivesNoReply()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, {QStringLiteral("--qzbot-ready")}));
    QVERIFY(sim.command(QStringLiteral("non-utf8")));
    QVERIFY(!link.exchange(readServos, 50));
    // Only that one output was spoiled.
    std::optional<QString> reply = link.exchange(readServos, 50);
    QVERIFY(reply);
    QVERIFY(reply->contains(eightServos));
}

void RobotSimTest::silentConsoleStillExecutes()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, {QStringLiteral("--qzbot-ready")}));
    QVERIFY(sim.command(QStringLiteral("silent on")));
    std::optional<QString> reply = link.exchange(QStringLiteral("open('quiet.txt','w').write('ok')"), 100);
    QVERIFY(reply);
    QCOMPARE(*reply, QString());
    QCOMPARE(sim.robotFile(QStringLiteral("quiet.txt")), QByteArray("ok"));

    QVERIFY(sim.command(QStringLiteral("silent off")));
    reply = link.exchange(readServos, 50);
    QVERIFY(reply);
    QVERIFY(reply->contains(eightServos));
}

void RobotSimTest::vanishedPortFailsNextRead()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, {QStringLiteral("--qzbot-ready")}));
    QVERIFY(link.exchange(readServos, 50));
    QVERIFY(sim.command(QStringLiteral("vanish")));
    QVERIFY(!QFileInfo::exists(sim.portPath()));
    QVERIFY(!link.readEverything());
    QVERIFY(!link.exchange(readServos, 50));
    QVERIFY(sim.isRunning());
}

void RobotSimTest::chattyConsoleReadEndsOnAbort()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link));
    QVERIFY(sim.command(QStringLiteral("chatty on")));
    // Many read windows pass and the read is still going. A loaded machine can starve
    // the simulator for a whole window, which ends a read early: then try again.
    std::future<std::optional<QByteArray>> read;
    bool going = false;
    for (int attempt = 0; attempt < 5 && !going; ++attempt) {
        read = std::async(std::launch::async, [&link] { return link.readEverything(); });
        going = read.wait_for(std::chrono::milliseconds(400)) == std::future_status::timeout;
        if (!going)
            QVERIFY(read.get());
    }
    QVERIFY(going);
    QElapsedTimer clock;
    clock.start();
    link.abort();
    QCOMPARE(read.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!read.get());
}

void RobotSimTest::statementsWhileClosedAreDropped()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(sim.start());
    link.write(readServos);
    QVERIFY(!link.send(readServos));
    QVERIFY(link.open(sim.portPath()).ok);
    link.close();
    link.write(QStringLiteral("import os"));
    QVERIFY(!link.send(QStringLiteral("import os")));
    QVERIFY(link.open(sim.portPath()).ok);
    QVERIFY(link.send(QStringLiteral("marker = 1")));
    QVERIFY(sim.waitForStatements(1));
    QTest::qWait(100);
    QCOMPARE(sim.transcript(), QStringList{QStringLiteral("marker = 1")});
}

void RobotSimTest::actionRunPrintsMarkers()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(
        startWithLink(sim, link, {QStringLiteral("--qzbot-ready"), QStringLiteral("--speed"), QStringLiteral("0.05")}));
    QFile group(QDir(sim.fsDir()).filePath(QStringLiteral("runonline.rob")));
    QVERIFY(group.open(QIODevice::WriteOnly));
    group.write(storedGroup(3, 400));
    group.close();

    QVERIFY(link.send(QStringLiteral("qzbot.action_run(\"runonline\")")));
    const QString seen = readUntil(link, QStringLiteral("$$>end<$$"), 5000);
    const int first = seen.indexOf(QLatin1String("$$>1<$$"));
    const int second = seen.indexOf(QLatin1String("$$>2<$$"));
    const int third = seen.indexOf(QLatin1String("$$>3<$$"));
    const int end = seen.indexOf(QLatin1String("$$>end<$$"));
    QVERIFY2(first >= 0 && first < second && second < third && third < end, qPrintable(seen));
    QVERIFY(!seen.contains(QLatin1String("$$>4<$$")));
    // The robot performed the frames: the last one's servo 8 stays.
    std::optional<QString> reply = link.exchange(readServos, 50);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("1500, 1002]")), qPrintable(*reply));
}

void RobotSimTest::actionRunOfMissingGroupPrintsError()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, {QStringLiteral("--qzbot-ready")}));
    std::optional<QString> reply = link.exchange(QStringLiteral("qzbot.action_run('9')"), 100);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("9.rob")), qPrintable(*reply));
    QVERIFY(!reply->contains(QLatin1String("$$>")));
}

void RobotSimTest::runningGroupStops_data()
{
    QTest::addColumn<QString>("stopStatement");
    QTest::newRow("stop_action") << QStringLiteral("qzbot.stop_action()");
    QTest::newRow("interrupt") << QStringLiteral("\x03");
}

void RobotSimTest::runningGroupStops()
{
    QFETCH(QString, stopStatement);
    RobotSim sim;
    SerialLink link;
    QVERIFY(
        startWithLink(sim, link, {QStringLiteral("--qzbot-ready"), QStringLiteral("--speed"), QStringLiteral("0.5")}));
    QFile group(QDir(sim.fsDir()).filePath(QStringLiteral("5.rob")));
    QVERIFY(group.open(QIODevice::WriteOnly));
    group.write(storedGroup(2, 1000));
    group.close();

    QVERIFY(link.send(QStringLiteral("qzbot.action_run('5')")));
    QVERIFY(readUntil(link, QStringLiteral("$$>1<$$"), 3000).contains(QLatin1String("$$>1<$$")));
    QVERIFY(link.send(stopStatement));
    // The second frame was due 0.5 s after the first; wait well past the end.
    const QString after = readUntil(link, QStringLiteral("$$>"), 1500);
    QVERIFY2(!after.contains(QLatin1String("$$>")), qPrintable(after));
    // Statements are taken again, and the robot holds the first frame's pose.
    std::optional<QString> reply = link.exchange(readServos, 50);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("1500, 1000]")), qPrintable(*reply));
}

void RobotSimTest::interruptEndsRunningStatement()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link));
    QVERIFY(link.send(QStringLiteral("import time; time.sleep(60)")));
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> reply = link.exchange(QStringLiteral("\x03"), 100);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("KeyboardInterrupt")), qPrintable(*reply));
    QVERIFY(!reply->contains(QLatin1String("Traceback")));
    reply = link.exchange(QStringLiteral("6 * 7"), 50);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("42")), qPrintable(*reply));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(sim.transcript(), QStringList({QStringLiteral("import time; time.sleep(60)"), QStringLiteral("\x03"),
                                            QStringLiteral("6 * 7")}));
}

QTEST_MAIN(RobotSimTest)
#include "tst_robotsim.moc"
