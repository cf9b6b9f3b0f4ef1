// links: engine
// labels: threaded
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <atomic>
#include <future>
#include <thread>
#include <optional>
#include <utility>

#include "engine/seriallink.h"
#include "tests/support/robotsim.h"

namespace {
// One exchange as a console test reads it: [drain] [discard] write, wait delayMs, read
// everything, decode strictly as UTF-8; nothing on any failure.
struct Steps
{
    // Both steps run unless a caller passes {false, false}. Such a caller writes straight after an
    // earlier statement, so its reply may also hold that statement's echo and prompt, and it
    // should look for a substring rather than compare the whole text.
    bool drain = true;
    bool discard = true;
};
// An empty string and nullopt mean different things here: the first is a successful exchange in
// which the console printed nothing, the second a link that failed or bytes that were not UTF-8.
// An error raised by the statement itself is neither, as its traceback is ordinary reply text.
std::optional<QString> exchange(SerialLink &link, const QString &statement, int delayMs, Steps steps = {})
{
    // The order matters. Discarding has to come before the write, because after it the reply
    // itself could be thrown away. The conditions short-circuit, so a failed drain means that
    // nothing is discarded or written.
    if (!link.isOpen() || (steps.drain && !link.drain()) || (steps.discard && !link.discard()))
        return std::nullopt;
    // The pause is the time the simulator gets to run the statement and print. Callers pass 50 ms
    // for servo reads and 100 ms where files are involved; a statement still running after that
    // gives a shorter reply, not a failure.
    if (!link.write(statement) || !link.pause(delayMs))
        return std::nullopt;
    const std::optional<QByteArray> bytes = link.read();
    if (!bytes)
        return std::nullopt;
    // Strict decoding turns a reply with invalid bytes into nullopt, which
    // nonUtf8OutputGivesNoReply relies on. QString::fromUtf8 would put replacement characters in
    // their place and hide the problem.
    return SerialLink::decodeUtf8(*bytes);
}

const QString readServos = QStringLiteral("qzbot.read_all_servo()");
// The list as the console prints it while no positions have been injected. It has the exact
// spacing of the output, because the tests search for it as a substring.
const QString eightServos = QStringLiteral("[1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]");

// Reads the console until text appears or the time is up; what was read.
QString readUntil(SerialLink &link, const QString &text, int timeoutMs)
{
    // The search covers all text gathered so far and not just the newest part, so a marker cut in
    // two by a read boundary is still found. The result can run on past the marker, since whole
    // parts are appended.
    QString seen;
    QElapsedTimer clock;
    clock.start();
    // The limit is looked at between reads, and running out of time is not reported separately.
    // Callers therefore have to check that the text is really in the result.
    while (!seen.contains(text) && clock.elapsed() < timeoutMs) {
        const std::optional<QByteArray> part = link.read();
        if (!part)
            break;
        seen += QString::fromUtf8(*part);
    }
    return seen;
}

// What the console prints: at least minBytes, and then until it has been quiet for
// 100 ms (so that a byte too many shows).
QByteArray collect(SerialLink &link, int minBytes, int timeoutMs = 10000)
{
    // A failed read also ends the loop and returns what came before it, so a lost link shows up in
    // the caller's comparison as missing bytes.
    QByteArray seen;
    QElapsedTimer total;
    QElapsedTimer quiet;
    total.start();
    quiet.start();
    // Both conditions must be met before the loop ends. If 4 bytes are expected and arrive at 20
    // ms, it listens until about 120 ms; a fifth byte at 80 ms is then included and makes an exact
    // comparison fail. With minBytes 0 it still listens for 100 ms, which is how a console that
    // should print nothing is checked.
    while ((seen.size() < minBytes || quiet.elapsed() < 100) && total.elapsed() < timeoutMs) {
        std::optional<QByteArray> part = link.read();
        if (!part)
            break;
        if (!part->isEmpty()) {
            seen += *part;
            // Restarted for real data only. Restarting on empty reads too would keep the quiet
            // time near zero, and the loop would run until timeoutMs.
            quiet.restart();
        }
    }
    return seen;
}

// Reads raw bytes until they end with suffix or the time is up.
QByteArray readUntilEnd(SerialLink &link, const QByteArray &suffix, int timeoutMs)
{
    // Unlike collect, this returns as soon as the suffix is there and adds no quiet time, so
    // linePacing can use it inside a measured span.
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    // The suffix has to be the very end of what was read. A suffix in the middle, with more output
    // after it, does not end the loop.
    while (!seen.endsWith(suffix) && clock.elapsed() < timeoutMs) {
        std::optional<QByteArray> part = link.read();
        if (!part)
            break;
        seen += *part;
    }
    return seen;
}

QByteArray tracebackOf(const QByteArray &error)
{
    // Holds no prompt, so that callers can add one or leave it out for a console started with
    // --no-prompt. The line ends are CR LF, as the console sends them.
    return "Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n" + error + "\r\n";
}

// Compared byte for byte in bannerWaitsBeforeAnything, and its size is the number of bytes other
// tests wait for. If the simulator's banner changes, this text has to change with it.
const QByteArray banner = "MicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version\r\n"
                          "Type \"help()\" for more information.\r\n";
// The trailing space belongs to the prompt. Without it the exact comparisons would be one byte
// short.
const QByteArray prompt = ">>> ";

// An action group document as stored on the robot: CR line ends.
QByteArray storedGroup(int frames, int duration)
{
    // Servo 8 carries the frame's number: three frames get 1000, 1001 and 1002 there, while the
    // other seven servos stay at 1500. Reading the servos afterwards thus tells which frame was
    // performed last.
    QByteArray doc = "{\r    \"Actions\": [";
    for (int i = 0; i < frames; ++i) {
        // The comma goes before a frame and is skipped for the first, so there is none after the
        // last frame and the document stays valid JSON.
        doc += i ? "," : "";
        doc += "\r        {\r            \"Duration\": " + QByteArray::number(duration) +
               ",\r            \"Servos\": [1500, 1500, 1500, 1500, 1500, 1500, 1500, " + QByteArray::number(1000 + i) +
               "]\r        }";
    }
    return doc + "\r    ]\r}";
}
} // namespace

// Qt Test runs the private slots as tests and calls a slot named with _data first to fill the rows
// of its namesake. The tests share no simulator: each makes its own as a local, declared before
// the link, so the link is destroyed while the simulator still exists.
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
    void bannerWaitsBeforeAnything_data();
    void bannerWaitsBeforeAnything();
    void consolePrintsAsTheController_data();
    void consolePrintsAsTheController();
    void renameReplacesTarget();
    void fullFileSystemLeavesFileUnwritten();
    void pathOutsideRobotIsRefused_data();
    void pathOutsideRobotIsRefused();
    void linePacing_data();
    void linePacing();

private:
    // A simulator and a link opened on its port.
    bool startWithLink(RobotSim &sim, SerialLink &link, const QStringList &options = {});
    // Needs a console that prints both banner and prompt. Tests whose options may turn the prompt
    // off, or that check the banner itself, call startWithLink and read the banner themselves.
    bool startAtPrompt(RobotSim &sim, SerialLink &link, const QStringList &options = {});
};

// The simulator has to start first, because the link is opened on the port path it reports. The
// reason for a failed open is printed as a warning, since the caller's QVERIFY only shows that the
// result was false.
bool RobotSimTest::startWithLink(RobotSim &sim, SerialLink &link, const QStringList &options)
{
    if (!sim.start(options))
        return false;
    const SerialLink::OpenResult opened = link.open(sim.portPath());
    if (!opened.ok)
        qWarning("open failed: %s", qPrintable(opened.error));
    return opened.ok;
}

// Opens the console and reads its banner and first prompt, so that the test's first reply
// holds only what its own statement printed. Over TCP the banner is sent when the
// connection is accepted, which may be after the link has opened.
bool RobotSimTest::startAtPrompt(RobotSim &sim, SerialLink &link, const QStringList &options)
{
    if (!startWithLink(sim, link, options))
        return false;
    // Waits for the banner and prompt together and then for 100 ms of quiet, so nothing of the
    // start is left to turn up in the first reply.
    const QByteArray seen = collect(link, banner.size() + prompt.size());
    // Only the end is compared here, because the prompt is what shows that the console takes
    // statements. The banner's wording is checked by bannerWaitsBeforeAnything.
    if (!seen.endsWith(prompt))
        qWarning("no banner and prompt: %s", seen.constData());
    return seen.endsWith(prompt);
}

void RobotSimTest::statementArrivesAsSent_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("ascii") << QStringLiteral("qzbot.set_servo(3,1720,300)");
    QTest::newRow("non-ascii") << QStringLiteral("name = 'Grüße °'");
    // The doubled backslashes put a backslash and the letter r into the statement, not a CR byte.
    // A real CR would end the line on the console and split the statement.
    QTest::newRow("bytes literal") << QStringLiteral("fp.write(b'{\\r    \"Actions\": [\\r')");
    // An empty statement must still be recorded as an entry of its own, so the expected transcript
    // for this row is an empty string followed by pass.
    QTest::newRow("empty") << QString();
}

void RobotSimTest::statementArrivesAsSent()
{
    QFETCH(QString, statement);
    RobotSim sim;
    SerialLink link;
    // With --qzbot-ready the qzbot object exists from the start, so the test does not have to
    // import and create it first. Those statements would show up in the transcript.
    QVERIFY(startAtPrompt(sim, link, {QStringLiteral("--qzbot-ready")}));
    QVERIFY(link.write(statement));
    // A second statement marks the end of the first. If the line end were counted twice, an empty
    // entry would stand between the two and the transcript comparison would fail.
    QVERIFY(link.write(QStringLiteral("pass")));
    QVERIFY(sim.waitForStatements(2));
    // CR LF is one line end: no empty statement between the two.
    QCOMPARE(sim.transcript(), QStringList({statement, QStringLiteral("pass")}));
    const QVector<RobotSim::Entry> entries = sim.entries();
    QVERIFY(entries.at(0).time > 0);
    // Equal times are allowed, as two statements sent back to back can fall on the same clock
    // tick.
    QVERIFY(entries.at(0).time <= entries.at(1).time);
}

void RobotSimTest::servoReadNeedsControlObject()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link));

    std::optional<QString> before = exchange(link, readServos, 50);
    // The exchange succeeds although the statement fails on the controller, because the NameError
    // comes back as normal console text.
    QVERIFY(before);
    QVERIFY2(before->contains(QLatin1String("NameError")), qPrintable(*before));
    // Neither the echoed statement nor the traceback contains a square bracket, so one in the
    // reply would mean that a servo list was printed after all.
    QVERIFY(!before->contains(QLatin1Char('[')));

    QVERIFY(link.write(QStringLiteral("from QZ_Strider import Strider")));
    QVERIFY(link.write(QStringLiteral("qzbot = Strider(duration = 500)")));
    std::optional<QString> after = exchange(link, readServos, 50);
    QVERIFY(after);
    QVERIFY2(after->contains(eightServos), qPrintable(*after));
    QVERIFY(!after->contains(QLatin1String("Error")));

    // Injected positions are what the next read prints, also after the default pose.
    QVERIFY(sim.command(QStringLiteral("set-servos 1600,1400,1500,1500,1500,1500")));
    QVERIFY(link.write(QStringLiteral("qzbot.set_default_pose(duration = 500)")));
    after = exchange(link, readServos, 50);
    QVERIFY(after);
    // Six positions were injected and exactly six are printed; the list is not filled up to eight.
    // The line end in the expected text makes sure that nothing follows the closing bracket.
    QVERIFY2(after->contains(QLatin1String("[1600, 1400, 1500, 1500, 1500, 1500]\r\n")), qPrintable(*after));
}

void RobotSimTest::bytesLiteralStoresCrBytes()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link));
    QVERIFY(link.write(QStringLiteral("fp = open('7.rob','w')")));
    // Two layers of escapes are at work. C++ turns the doubled backslashes into single ones, and
    // the interpreter then turns \r into a CR byte and \' into a quote. The file therefore gets
    // real CR bytes, though none was sent inside the statement.
    std::optional<QString> reply =
        exchange(link, QStringLiteral("fp.write(b'{\\r    \"a\": \\'x\\'\\r}')"), 100, {false, false});
    QVERIFY(reply);
    QVERIFY2(!reply->contains(QLatin1String("Traceback")), qPrintable(*reply));
    // This is a text literal and not a bytes literal. Its one character U+00E9 is stored as the
    // two UTF-8 bytes c3 a9, which end the expected content below.
    QVERIFY(link.write(QStringLiteral("fp.write('\\u00e9')")));
    // The content is compared only after the close, since written data may stay in the file
    // object's buffer until then.
    reply = exchange(link, QStringLiteral("fp.close()"), 100);
    QVERIFY(reply);
    QCOMPARE(sim.robotFile(QStringLiteral("7.rob")), QByteArray("{\r    \"a\": 'x'\r}\xc3\xa9"));
}

void RobotSimTest::tracebackOnWriteLeavesFileUnwritten()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link));
    QVERIFY(link.write(QStringLiteral("fp = open('3.rob','w')")));
    // The number counts writes from this command on, with the open already done: of the three
    // writes below, the second fails and the third works again.
    QVERIFY(sim.command(QStringLiteral("traceback-on-write 2")));
    const QStringList chunks{QStringLiteral("b'one'"), QStringLiteral("b'two'"), QStringLiteral("b'six'")};
    QStringList replies;
    for (const QString &chunk : chunks) {
        // Nothing is discarded between the writes, so a traceback cannot be dropped unseen before
        // the reply is read.
        std::optional<QString> reply = exchange(link, QStringLiteral("fp.write(%1)").arg(chunk), 100, {false, false});
        QVERIFY(reply);
        replies << *reply;
    }
    QVERIFY(!replies.at(0).contains(QLatin1String("Traceback")));
    QVERIFY2(replies.at(1).contains(QLatin1String("Traceback")), qPrintable(replies.at(1)));
    QVERIFY(!replies.at(2).contains(QLatin1String("Traceback")));
    QVERIFY(exchange(link, QStringLiteral("fp.close()"), 100));
    // The refused chunk leaves no bytes behind and the file object stays usable, so the first and
    // third chunks end up next to each other.
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), QByteArray("onesix"));
}

void RobotSimTest::nonUtf8OutputGivesNoReply()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link, {QStringLiteral("--qzbot-ready")}));
    QVERIFY(sim.command(QStringLiteral("non-utf8")));
    // The link itself is still open and working. Only the strict decoding in exchange refuses the
    // reply, which the second exchange confirms by succeeding.
    QVERIFY(!exchange(link, readServos, 50));
    // Only that one output was spoiled.
    std::optional<QString> reply = exchange(link, readServos, 50);
    QVERIFY(reply);
    QVERIFY(reply->contains(eightServos));
}

void RobotSimTest::silentConsoleStillExecutes()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link, {QStringLiteral("--qzbot-ready")}));
    QVERIFY(sim.command(QStringLiteral("silent on")));
    std::optional<QString> reply = exchange(link, QStringLiteral("open('quiet.txt','w').write('ok')"), 100);
    QVERIFY(reply);
    // The optional holds a value, but an empty one: even the echo is missing. That the statement
    // ran can only be seen from the file it wrote.
    QCOMPARE(*reply, QString());
    QCOMPARE(sim.robotFile(QStringLiteral("quiet.txt")), QByteArray("ok"));

    QVERIFY(sim.command(QStringLiteral("silent off")));
    reply = exchange(link, readServos, 50);
    QVERIFY(reply);
    QVERIFY(reply->contains(eightServos));
}

void RobotSimTest::vanishedPortFailsNextRead()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link, {QStringLiteral("--qzbot-ready")}));
    // A working exchange first, so that the failures further down can be put down to the vanished
    // port and not to a link that never worked.
    QVERIFY(exchange(link, readServos, 50));
    QVERIFY(sim.command(QStringLiteral("vanish")));
    QVERIFY(!QFileInfo::exists(sim.portPath()));
    // A port that is gone must give nullopt. An empty array would look like a console with nothing
    // to say, and loops such as collect would wait out their whole time limit.
    QVERIFY(!link.read());
    QVERIFY(!exchange(link, readServos, 50));
    // The port goes away while the simulator keeps running, as when a cable is pulled and not as
    // when the program ends.
    QVERIFY(sim.isRunning());
}

void RobotSimTest::chattyConsoleReadEndsOnAbort()
{
    RobotSim sim;
    // Set by the stopper thread and read through the link's callback, hence atomic. It is declared
    // before the link because the callback keeps a reference to it.
    std::atomic<bool> stop{false};
    SerialLink link([&stop] { return stop.load(); });
    QVERIFY(startAtPrompt(sim, link));
    QVERIFY(sim.command(QStringLiteral("chatty on")));
    // A chatty console never falls quiet: the read goes on until its bound, unless stopped. A
    // loaded machine can starve the simulator for a whole read window, which ends a read
    // early: then try again.
    bool stoppedMidRead = false;
    for (int attempt = 0; attempt < 5 && !stoppedMidRead; ++attempt) {
        // Has to be cleared before the next stopper starts, or the new read would be aborted at
        // once by the previous attempt's stop.
        stop = false;
        auto stopper = std::async(std::launch::async, [&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        QElapsedTimer clock;
        clock.start();
        const std::optional<QByteArray> read = link.read();
        const qint64 took = clock.elapsed();
        // Waits for the stopper thread to finish. Otherwise a late one from this attempt could set
        // the flag during the next.
        stopper.get();
        if (read && took < 300)
            continue; // starved: the read ended by itself before the stop
        // A stopped read gives nullopt, not the bytes gathered until then. The time check that
        // follows shows that it was the stop, at about 300 ms, and not the read's own bound that
        // ended it.
        QVERIFY(!read);
        QVERIFY(took < SerialLink::maxReadMs);
        stoppedMidRead = true;
    }
    QVERIFY(stoppedMidRead);
}

void RobotSimTest::statementsWhileClosedAreDropped()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(sim.start());
    // The refused statements are dropped, not queued. Were they kept, they would reach the console
    // after the next open and stand before the marker in the transcript.
    link.write(readServos);
    QVERIFY(!link.write(readServos));
    QVERIFY(link.open(sim.portPath()).ok);
    link.close();
    link.write(QStringLiteral("import os"));
    QVERIFY(!link.write(QStringLiteral("import os")));
    QVERIFY(link.open(sim.portPath()).ok);
    QVERIFY(link.write(QStringLiteral("marker = 1")));
    QVERIFY(sim.waitForStatements(1));
    // waitForStatements is met by the first statement. The extra 100 ms give a stray second one
    // time to arrive, so that the exact comparison can catch it.
    QTest::qWait(100);
    QCOMPARE(sim.transcript(), QStringList{QStringLiteral("marker = 1")});
}

void RobotSimTest::actionRunPrintsMarkers()
{
    RobotSim sim;
    SerialLink link;
    // The speed option scales the durations: three frames of 400 ms take 1200 ms at full length
    // and about 60 ms at 0.05.
    QVERIFY(
        startAtPrompt(sim, link, {QStringLiteral("--qzbot-ready"), QStringLiteral("--speed"), QStringLiteral("0.05")}));
    // The group is put straight into the simulator's folder, so the test does not depend on an
    // upload working. It must be closed before action_run, or its content might still be in Qt's
    // buffer.
    QFile group(QDir(sim.fsDir()).filePath(QStringLiteral("runonline.rob")));
    QVERIFY(group.open(QIODevice::WriteOnly));
    group.write(storedGroup(3, 400));
    group.close();

    QVERIFY(link.write(QStringLiteral("qzbot.action_run(\"runonline\")")));
    const QString seen = readUntil(link, QStringLiteral("$$>end<$$"), 5000);
    const int first = seen.indexOf(QLatin1String("$$>1<$$"));
    const int second = seen.indexOf(QLatin1String("$$>2<$$"));
    const int third = seen.indexOf(QLatin1String("$$>3<$$"));
    const int end = seen.indexOf(QLatin1String("$$>end<$$"));
    // indexOf gives -1 for a missing marker. Checking only the first against 0 is enough: a
    // missing later one would be smaller than its predecessor and break the chain.
    QVERIFY2(first >= 0 && first < second && second < third && third < end, qPrintable(seen));
    QVERIFY(!seen.contains(QLatin1String("$$>4<$$")));
    // The robot performed the frames: the last one's servo 8 stays.
    std::optional<QString> reply = exchange(link, readServos, 50);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("1500, 1002]")), qPrintable(*reply));
}

void RobotSimTest::actionRunOfMissingGroupPrintsError()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link, {QStringLiteral("--qzbot-ready")}));
    std::optional<QString> reply = exchange(link, QStringLiteral("qzbot.action_run('9')"), 100);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("9.rob")), qPrintable(*reply));
    // Markers count performed frames, so a group that cannot be opened prints none at all, not
    // even the end marker.
    QVERIFY(!reply->contains(QLatin1String("$$>")));
}

void RobotSimTest::runningGroupStops_data()
{
    QTest::addColumn<QString>("stopStatement");
    QTest::newRow("stop_action") << QStringLiteral("qzbot.stop_action()");
    // The Ctrl-C character goes through the same write as a normal statement, so one test body
    // serves both ways of stopping.
    QTest::newRow("interrupt") << QStringLiteral("\x03");
}

void RobotSimTest::runningGroupStops()
{
    QFETCH(QString, stopStatement);
    RobotSim sim;
    SerialLink link;
    QVERIFY(
        startAtPrompt(sim, link, {QStringLiteral("--qzbot-ready"), QStringLiteral("--speed"), QStringLiteral("0.5")}));
    QFile group(QDir(sim.fsDir()).filePath(QStringLiteral("5.rob")));
    QVERIFY(group.open(QIODevice::WriteOnly));
    group.write(storedGroup(2, 1000));
    group.close();

    QVERIFY(link.write(QStringLiteral("qzbot.action_run('5')")));
    // The stop must arrive while the first frame is being held. At speed 0.5 the 1000 ms frame
    // leaves half a second for that, counted from its marker.
    QVERIFY(readUntil(link, QStringLiteral("$$>1<$$"), 3000).contains(QLatin1String("$$>1<$$")));
    QVERIFY(link.write(stopStatement));
    // The second frame was due 0.5 s after the first; wait well past the end.
    const QString after = readUntil(link, QStringLiteral("$$>"), 1500);
    QVERIFY2(!after.contains(QLatin1String("$$>")), qPrintable(after));
    // Statements are taken again, and the robot holds the first frame's pose.
    std::optional<QString> reply = exchange(link, readServos, 50);
    QVERIFY(reply);
    // Servo 8 is 1000 in the first frame and 1001 in the second, so this value shows that the
    // second was never performed.
    QVERIFY2(reply->contains(QLatin1String("1500, 1000]")), qPrintable(*reply));
}

void RobotSimTest::interruptEndsRunningStatement()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link));
    QVERIFY(link.write(QStringLiteral("import time; time.sleep(60)")));
    // Lets the sleep begin, so that the interrupt hits a running statement and not an idle prompt,
    // where no traceback would be printed.
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> reply = exchange(link, QStringLiteral("\x03"), 100);
    QVERIFY(reply);
    // The echo of the sleep line was discarded by exchange before the interrupt was written, so
    // the traceback is the first thing in the reply.
    QVERIFY2(reply->startsWith(QLatin1String("Traceback")), qPrintable(*reply));
    QVERIFY2(reply->contains(QLatin1String("KeyboardInterrupt: \r\n>>> ")), qPrintable(*reply));
    reply = exchange(link, QStringLiteral("6 * 7"), 50);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("42")), qPrintable(*reply));
    // The sleep alone would take 60 s; staying under 5 s shows that it was cut short and not
    // waited out.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(sim.transcript(), QStringList({QStringLiteral("import time; time.sleep(60)"), QStringLiteral("\x03"),
                                            QStringLiteral("6 * 7")}));
}

void RobotSimTest::bannerWaitsBeforeAnything_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("with prompt") << QStringList() << banner + prompt;
    QTest::newRow("no prompt") << QStringList{QStringLiteral("--no-prompt")} << banner;
    // Nothing is expected, so collect listens for its 100 ms of quiet and must come back empty.
    QTest::newRow("silent") << QStringList{QStringLiteral("--silent")} << QByteArray();
}

void RobotSimTest::bannerWaitsBeforeAnything()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, options));
    QCOMPARE(collect(link, expected.size()), expected);
}

void RobotSimTest::consolePrintsAsTheController_data()
{
    // The columns follow the order of use: options go to the start, commands to the running
    // simulator, setup statements have their output read and dropped, and expected is all that the
    // console prints for the one statement, from its echo to the prompt.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QByteArray>("expected");

    const QStringList ready{QStringLiteral("--qzbot-ready")};
    const QStringList importOs{QStringLiteral("import os")};
    const QStringList openForWrite{QStringLiteral("fp = open('7.rob','w')")};

    QTest::newRow("servo read") << ready
                                << QStringList{QStringLiteral("set-servos 1510,1620,1730,1840,1450,1360,1270,1180")}
                                << QStringList() << readServos
                                << QByteArray("qzbot.read_all_servo()\r\n[1510, 1620, 1730, 1840, 1450, 1360, 1270, "
                                              "1180]\r\n>>> ");
    QTest::newRow("name error") << QStringList() << QStringList() << QStringList()
                                << QStringLiteral("qzbot.set_default_pose(duration = 500)")
                                << "qzbot.set_default_pose(duration = 500)\r\n" +
                                       tracebackOf("NameError: name 'qzbot' isn't defined") + prompt;
    QTest::newRow("listing") << QStringList() << QStringList()
                             << (importOs + QStringList{QStringLiteral("open('runonline.rob','w').close()")})
                             << QStringLiteral("os.listdir()")
                             << QByteArray("os.listdir()\r\n['runonline.rob']\r\n>>> ");

    // 120 letters and 8 CR bytes written into a text-mode file.
    const QString literal =
        QStringLiteral("b'%1%2'").arg(QString(120, QLatin1Char('a')), QStringLiteral("\\r").repeated(8));
    const QString write128 = QStringLiteral("fp.write(%1)").arg(literal);
    // The count is of the bytes after the escapes are read, not of the characters sent: 120
    // letters and 8 CR make 128, although the escapes alone take 16 characters in the statement.
    // It also shows that text mode does not widen a CR.
    QTest::newRow("write count") << QStringList() << QStringList() << openForWrite << write128
                                 << write128.toUtf8() + "\r\n128\r\n>>> ";
    QTest::newRow("full file system") << QStringList() << QStringList{QStringLiteral("fill-fs on")} << openForWrite
                                      << QStringLiteral("fp.write(b'abc')")
                                      << "fp.write(b'abc')\r\n" + tracebackOf("OSError: 28") + prompt;
    QTest::newRow("failing write") << QStringList() << QStringList{QStringLiteral("traceback-on-write 1")}
                                   << openForWrite << QStringLiteral("fp.write('abc')")
                                   << "fp.write('abc')\r\n" + tracebackOf("OSError: 28") + prompt;
    QTest::newRow("remove missing") << QStringList() << QStringList() << importOs
                                    << QStringLiteral("os.remove('7.rob')")
                                    << "os.remove('7.rob')\r\n" + tracebackOf("OSError: [Errno 2] ENOENT") + prompt;
    QTest::newRow("rename missing") << QStringList() << QStringList() << importOs
                                    << QStringLiteral("os.rename('7.rob','8.rob')")
                                    << "os.rename('7.rob','8.rob')\r\n" + tracebackOf("OSError: [Errno 2] ENOENT") +
                                           prompt;
    QTest::newRow("open missing") << QStringList() << QStringList() << QStringList() << QStringLiteral("open('7.rob')")
                                  << "open('7.rob')\r\n" + tracebackOf("OSError: [Errno 2] ENOENT") + prompt;
    // Entry 6 of the stat result is the size, 300 for the 300 letters written, and the whole
    // result has 10 entries. The file is closed in the setup so that the size is final.
    QTest::newRow("stat size") << QStringList() << QStringList()
                               << (importOs + openForWrite +
                                   QStringList{QStringLiteral("fp.write(b'%1')").arg(QString(300, QLatin1Char('s'))),
                                               QStringLiteral("fp.close()")})
                               << QStringLiteral("os.stat('7.rob')[6], len(os.stat('7.rob'))")
                               << QByteArray("os.stat('7.rob')[6], len(os.stat('7.rob'))\r\n(300, 10)\r\n>>> ");

    // 364 characters, run whole.
    const QString longStatement = QStringLiteral("print(len('%1'))").arg(QString(350, QLatin1Char('L')));
    // The printed 350 is counted by the interpreter itself, so it proves that no character of the
    // long line was lost on the way.
    QTest::newRow("long statement") << QStringList() << QStringList() << QStringList() << longStatement
                                    << longStatement.toUtf8() + "\r\n350\r\n>>> ";
    QTest::newRow("empty statement") << QStringList() << QStringList() << QStringList() << QString()
                                     << QByteArray("\r\n>>> ");
    // The two setup lines only open and fill the block. The empty statement ends it, and only then
    // does the loop run and print 0 and 1.
    QTest::newRow("compound statement") << QStringList() << QStringList()
                                        << QStringList{QStringLiteral("for i in range(2):"),
                                                       QStringLiteral("  print(i)")}
                                        << QString() << QByteArray("\r\n0\r\n1\r\n>>> ");
    QTest::newRow("interrupt at prompt") << QStringList() << QStringList() << QStringList() << QStringLiteral("\x03")
                                         << QByteArray("\r\n>>> \r\n>>> ");
    // The last setup line is still sleeping when the interrupt is sent, because collect returns
    // once its echo has come and 100 ms have been quiet. The first prompt belongs to the ended
    // sleep, the second follows the interrupt's own line end.
    QTest::newRow("interrupt while running")
        << QStringList() << QStringList()
        << QStringList{QStringLiteral("import time"), QStringLiteral("time.sleep(60)")} << QStringLiteral("\x03")
        << tracebackOf("KeyboardInterrupt: ") + ">>> \r\n>>> ";
    QTest::newRow("no prompt option") << QStringList{QStringLiteral("--no-prompt")} << QStringList() << QStringList()
                                      << QStringLiteral("6 * 7") << QByteArray("6 * 7\r\n42\r\n");
    QTest::newRow("prompt off") << QStringList() << QStringList{QStringLiteral("prompt off")} << QStringList()
                                << QStringLiteral("6 * 7") << QByteArray("6 * 7\r\n42\r\n");
    QTest::newRow("prompt back on") << QStringList{QStringLiteral("--no-prompt")}
                                    << QStringList{QStringLiteral("prompt on")} << QStringList()
                                    << QStringLiteral("6 * 7") << QByteArray("6 * 7\r\n42\r\n>>> ");
    QTest::newRow("error without prompt")
        << QStringList{QStringLiteral("--no-prompt")} << QStringList() << QStringList() << QStringLiteral("qzbot")
        << "qzbot\r\n" + tracebackOf("NameError: name 'qzbot' isn't defined");
}

void RobotSimTest::consolePrintsAsTheController()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, setup);
    QFETCH(QString, statement);
    QFETCH(QByteArray, expected);
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, options));
    for (const QString &command : commands)
        QVERIFY(sim.command(command));
    // The least number of bytes is the banner's alone, because some rows have no prompt. Where
    // there is one, it arrives within the 100 ms of quiet and is taken along.
    collect(link, banner.size());
    for (const QString &line : setup) {
        QVERIFY(link.write(line));
        // The echo and its CR LF are the least a setup line prints. Whatever else comes before the
        // quiet is read too and cannot spill into the compared reply.
        const QByteArray reply = collect(link, line.size() + 2);
        QVERIFY2(!reply.contains("Traceback"), reply.constData());
    }
    QVERIFY(link.write(statement));
    QCOMPARE(collect(link, expected.size()), expected);
}

void RobotSimTest::renameReplacesTarget()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link));
    for (const auto &[name, content] : {std::pair{"1.rob", "new"}, std::pair{"2.rob", "old"}}) {
        // The file is a local of the loop body, so it is closed and flushed at the end of each
        // round and both are complete before the rename.
        QFile file(QDir(sim.fsDir()).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QByteArray expected = "os.rename('1.rob', '2.rob')\r\n>>> ";
    QVERIFY(link.write(QStringLiteral("import os")));
    // Reading the whole answer to the import leaves the line empty, so the next comparison starts
    // with the echo of the rename.
    QCOMPARE(collect(link, int(qstrlen("import os\r\n>>> "))), QByteArray("import os\r\n>>> "));
    QVERIFY(link.write(QStringLiteral("os.rename('1.rob', '2.rob')")));
    QCOMPARE(collect(link, expected.size()), expected);
    QCOMPARE(sim.robotFile(QStringLiteral("2.rob")), QByteArray("new"));
    QVERIFY(!QFile::exists(QDir(sim.fsDir()).filePath(QStringLiteral("1.rob"))));
}

void RobotSimTest::fullFileSystemLeavesFileUnwritten()
{
    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link, {QStringLiteral("--fill-fs")}));
    // Opening for writing works even on the full file system; it is the write that fails. The same
    // file object then has to accept the second write, after the command has freed the space.
    QVERIFY(link.write(QStringLiteral("fp = open('4.rob','w')")));
    std::optional<QString> reply = exchange(link, QStringLiteral("fp.write(b'lost')"), 100);
    QVERIFY(reply);
    QVERIFY2(reply->contains(QLatin1String("OSError: 28")), qPrintable(*reply));
    QVERIFY(sim.command(QStringLiteral("fill-fs off")));
    reply = exchange(link, QStringLiteral("fp.write(b'kept')"), 100);
    QVERIFY(reply);
    QVERIFY2(!reply->contains(QLatin1String("Traceback")), qPrintable(*reply));
    QVERIFY(exchange(link, QStringLiteral("fp.close()"), 100));
    QCOMPARE(sim.robotFile(QStringLiteral("4.rob")), QByteArray("kept"));
}

void RobotSimTest::pathOutsideRobotIsRefused_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("open up") << QStringLiteral("open('../victim.txt','w').write('x')");
    // The leading slash means the top of the robot's own folder, and going up from there must not
    // lead into the host's folder above.
    QTest::newRow("open above top") << QStringLiteral("open('/../victim.txt','w').write('x')");
    // The folder sub does not exist, so the path has to be refused for where it would lead,
    // whether or not its parts can be resolved.
    QTest::newRow("open through missing dir") << QStringLiteral("open('sub/../../victim.txt','w').write('x')");
    // The name lies inside the robot's folder, but the test makes it a link to the file outside.
    QTest::newRow("open through link") << QStringLiteral("open('link.txt','w').write('x')");
    QTest::newRow("read up") << QStringLiteral("print(open('../victim.txt').read())");
    QTest::newRow("read host path") << QStringLiteral("print(open('{victim}').read())");
    QTest::newRow("remove up") << QStringLiteral("import os; os.remove('../victim.txt')");
    QTest::newRow("rename from up") << QStringLiteral("import os; os.rename('../victim.txt','mine.txt')");
    QTest::newRow("rename onto up") << QStringLiteral("import os; os.rename('mine.txt','../victim.txt')");
    QTest::newRow("list up") << QStringLiteral("import os; os.listdir('..')");
    QTest::newRow("stat through link") << QStringLiteral("import os; os.stat('link.txt')");
    QTest::newRow("change dir up") << QStringLiteral("import os; os.chdir('..')");
    QTest::newRow("host os") << QStringLiteral("import os; os.system('echo x > ../victim.txt')");
}

void RobotSimTest::pathOutsideRobotIsRefused()
{
    QFETCH(QString, statement);
    // The outer folder holds the robot's folder and, next to it, victim.txt, which is what the
    // statements try to reach. Both are temporary, so a statement that got through would do no
    // harm elsewhere.
    QTemporaryDir outer;
    QVERIFY(outer.isValid());
    const QDir top(outer.path());
    QVERIFY(top.mkdir(QStringLiteral("robot")));
    const QString victim = top.filePath(QStringLiteral("victim.txt"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    const QDir robot(top.filePath(QStringLiteral("robot")));
    QVERIFY(QFile::link(victim, robot.filePath(QStringLiteral("link.txt"))));
    QFile mine(robot.filePath(QStringLiteral("mine.txt")));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();

    RobotSim sim;
    SerialLink link;
    QVERIFY(startAtPrompt(sim, link, {QStringLiteral("--fs"), robot.path()}));
    // Only the row with the host path has the placeholder, as the absolute path is not known until
    // the folder exists; the other rows pass unchanged.
    const QString sent = QString(statement).replace(QStringLiteral("{victim}"), victim);
    QVERIFY(link.write(sent));
    const QByteArray reply = collect(link, sent.size() + 2);
    QVERIFY2(reply.contains("Traceback"), reply.constData());
    // A traceback alone is not enough, since a statement could print the content first and fail
    // later. The word keep is the file's content.
    QVERIFY2(!reply.contains("keep") && !reply.contains("victim.txt'\r\n["), reply.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
    // The list must be exactly these two, so a new file dropped next to the robot's folder fails
    // the test as surely as a removed or renamed one.
    QCOMPARE(top.entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("robot"), QStringLiteral("victim.txt")}));
    QVERIFY(robot.exists(QStringLiteral("mine.txt")));
}

void RobotSimTest::linePacing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("toRobot");
    const QStringList slow{QStringLiteral("--baud"), QStringLiteral("9600")};
    QTest::newRow("to the robot") << slow << QString() << true;
    QTest::newRow("from the robot") << slow << QString() << false;
    // Started without the option and slowed down afterwards, to show that the command has the same
    // effect on a running simulator.
    QTest::newRow("set by command") << QStringList() << QStringLiteral("baud 9600") << true;
}

void RobotSimTest::linePacing()
{
    QFETCH(QStringList, options);
    QFETCH(QString, command);
    QFETCH(bool, toRobot);
    RobotSim sim;
    SerialLink link;
    QVERIFY(startWithLink(sim, link, options));
    if (!command.isEmpty())
        QVERIFY(sim.command(command));
    collect(link, banner.size());
    // 1000 bytes at 9600 baud and 10 bits a byte take 1.04 s on the line.
    QElapsedTimer clock;
    if (toRobot) {
        // The 994 letters with the five characters before them and the closing quote make a
        // statement of 1000 bytes.
        const QString statement = QStringLiteral("x = '%1'").arg(QString(994, QLatin1Char('x')));
        clock.start();
        QVERIFY(link.write(statement));
        QVERIFY(sim.waitForStatements(1, 10000));
        QCOMPARE(sim.transcript(), QStringList{statement});
    } else {
        // The statement itself is 19 bytes: the time is the output's.
        clock.start();
        QVERIFY(link.write(QStringLiteral("print('b' * 1000)")));
        // collect would add its 100 ms of quiet to the measured time, so the end is recognised by
        // the prompt instead.
        const QByteArray output = readUntilEnd(link, prompt, 10000);
        QCOMPARE(output, "print('b' * 1000)\r\n" + QByteArray(1000, 'b') + "\r\n" + prompt);
    }
    // The bound lies below the calculated 1.04 s to leave some room. There is no upper bound,
    // because a loaded machine may take longer without the pacing being wrong.
    QVERIFY2(clock.elapsed() >= 800, qPrintable(QString::number(clock.elapsed())));
}

// Supplies main with an application object. The moc file is included below it because the class
// with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(RobotSimTest)
#include "tst_robotsim.moc"
