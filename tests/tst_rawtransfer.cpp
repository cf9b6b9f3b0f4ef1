// links: engine
// labels: threaded
// Downloads, online-run uploads and fetches as programs in the console's raw REPL
// (raw-paste, raw mode) and by statements at the friendly prompt, through the real serial
// code against the simulated console: byte-exact groups, the console back at its friendly
// prompt with its globals, and the slot as it was after a cancel, an error or a cut line.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/console/streamprograms.h"
#include "core/document/actiondocument.h"
#include "engine/linkport.h"
#include "engine/rawconsole.h"
#include "engine/rawtransfer.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"
#include "tests/support/sessionwait.h"
#include "tests/support/signallog.h"

// Checks transfers from three sides: the outcome that RobotSession signals, the bytes in the
// simulator's directory, and the transcript of what went over the line. Each test starts its own
// RobotSim, puts slot files in place where it needs them, opens a connection, runs a transfer and
// compares. The helpers turn the session's signals into blocking calls, and the counting helpers
// tell raw programs from statements at the prompt. FaultProxy can stand between session and
// simulator to spoil one counted statement, so those tests depend on exactly how many statements
// go out before it. The last test leaves the session out and drives RawTransfer over a LinkPort
// directly.
Q_DECLARE_METATYPE(TransferSettings::Mode)

namespace {

using Mode = RobotSession::TransferMode;
using Outcome = RobotSession::TransferOutcome;

// A group whose frames differ, as a user's do.
QString documentOf(int frames)
{
    // The values follow from the frame index alone, so two calls with the same count give the same
    // document. Tests rely on this when they compare a slot with a group built earlier.
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        // Durations stay within 200 to 1090 and wrap: frame 13 gives 13 * 70 = 910, 910 % 900 =
        // 10, so 210.
        frame.duration = 200 + (i * 70) % 900;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + (i * 37 + s * 113) % 1000;
        list << frame;
    }
    return ActionDocument::write(list);
}

// Returns void because the QVERIFY and QCOMPARE macros return from the function they stand in. A
// failure here marks the running test as failed but leaves only this helper, so the caller goes
// on.
void putFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Sorted, so that a comparison with an expected list does not depend on the order of the
// directory. Tests use it to show that no temporary file is left beside the slot.
QStringList filesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// What the line carried, by how it came.
int countMode(const RobotSim &sim, const QString &mode)
{
    int count = 0;
    for (const RobotSim::Entry &entry : sim.entries()) {
        // An entry counts as a program only if it ends with the Ctrl-D mark and has something
        // before it. The mark is four characters long, so a bare "<^D>" is left out by the size
        // test.
        if (entry.mode == mode && entry.kind.isEmpty() && entry.line.endsWith(QLatin1String("<^D>")) &&
            entry.line.size() > 4)
            ++count;
    }
    return count;
}

// Looks only at entries with no mode, that is lines at the friendly prompt, and only at how they
// start. Text further along in a line does not count.
int countLines(const RobotSim &sim, const QString &start)
{
    int count = 0;
    for (const RobotSim::Entry &entry : sim.entries()) {
        if (entry.mode.isEmpty() && entry.line.startsWith(start))
            ++count;
    }
    return count;
}

// Counts the programs that contain the text, not its occurrences: a program holding it twice adds
// one. Covers raw and raw-paste alike, since any mode but the empty one passes.
int programsHolding(const RobotSim &sim, const QString &text)
{
    int count = 0;
    for (const RobotSim::Entry &entry : sim.entries()) {
        if (!entry.mode.isEmpty() && entry.kind.isEmpty() && entry.line.contains(text))
            ++count;
    }
    return count;
}

bool programsHold(const RobotSim &sim, const QString &text)
{
    for (const RobotSim::Entry &entry : sim.entries()) {
        if (!entry.mode.isEmpty() && entry.kind.isEmpty() && entry.line.contains(text))
            return true;
    }
    return false;
}

// What one download reported. After a timeout both counts are 0 and the outcome still reads
// NotStored, so a test must check finished as well if it expects NotStored.
struct Downloaded
{
    int finished = 0;
    Outcome outcome = Outcome::NotStored;
    int cancelled = 0;
};

Downloaded downloadAndWait(RobotSession &session, int slot, const QString &document, int timeoutMs = 60000)
{
    // Both logs have to exist before the download starts, or a signal sent early would be lost and
    // the wait would run to its deadline.
    SignalLog finished(session, &RobotSession::downloadFinished);
    SignalLog cancelled(session, &RobotSession::transferCancelled);
    session.download(slot, document);
    QDeadlineTimer deadline(timeoutMs);
    // Either signal ends the wait. QTest::qWait keeps the event loop turning, which signals queued
    // from another thread need in order to arrive.
    while (finished.size() + cancelled.size() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    Downloaded result;
    result.finished = finished.size();
    result.cancelled = cancelled.size();
    // The outcome is the second argument of the signal. It is read only if the signal came, as a
    // cancelled or timed-out transfer has no entry to read.
    if (finished.size() > 0)
        result.outcome = finished.at(0).at(1).value<Outcome>();
    return result;
}

// Holds either a document or a reason for failure. Both stay empty if no signal came before the
// deadline, and done is then false.
struct FetchResult
{
    bool done = false;
    std::optional<QString> document;
    std::optional<RobotSession::FetchFailure> failure;
};

FetchResult fetchAndWait(RobotSession &session, int slot)
{
    SignalLog fetched(session, &RobotSession::fetched);
    SignalLog failed(session, &RobotSession::fetchFailed);
    session.fetch(slot);
    QDeadlineTimer deadline(60000);
    while (fetched.size() + failed.size() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    FetchResult result;
    // True only for exactly one signal in all, so a fetch that reports both success and failure
    // does not pass as done.
    result.done = fetched.size() + failed.size() == 1;
    if (fetched.size() == 1)
        result.document = fetched.at(0).at(1).toString();
    if (failed.size() == 1)
        result.failure = failed.at(0).at(1).value<RobotSession::FetchFailure>();
    return result;
}

// The console at its friendly prompt, with the globals the user made still there: one
// statement, answered whole.
QString friendlyAnswer(RobotSession &session, const QString &statement)
{
    const std::optional<ConsoleReply> reply = SessionWait::ask(session, statement, 2000);
    // An incomplete answer or one without its echo becomes a marker text instead of an empty
    // string. Empty is the right answer to an assignment such as "keep = 7", so the cases must
    // stay apart.
    if (!reply || !reply->complete())
        return QStringLiteral("<no whole answer>");
    const std::optional<QString> output = reply->output();
    return output.value_or(QStringLiteral("<no echo>"));
}

// Returns true only if the opened signal came once within ten seconds and the session still says
// it is open. Settings such as mode, compression and force are made by the tests before this call.
bool openSession(RobotSession &session, const QString &port)
{
    SignalLog opened(session, &RobotSession::opened);
    session.connectTo(port, false);
    QDeadlineTimer deadline(10000);
    while (opened.size() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    return opened.size() == 1 && session.isOpen();
}

// tools/fault_proxy.py between the program and the simulator: statement K fails.
class FaultProxy
{
public:
    // Starts the proxy towards the simulator's port and waits until it names its own. Both the
    // statement to spoil and the kind of fault are fixed here, before the session connects.
    bool start(const QString &console, int failing, const QString &mode)
    {
        if (!m_work.isValid())
            return false;
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, {QStringLiteral(STRIDER_SOURCE_DIR "/tools/fault_proxy.py"), QStringLiteral("--to"),
                                 console, QStringLiteral("--link"), m_work.filePath(QStringLiteral("ttyPROXY")),
                                 QStringLiteral("--fail"), QString::number(failing), QStringLiteral("--mode"), mode});
        if (!m_process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(15000);
        // Output can arrive in pieces, so it is gathered until a whole line is there. The wait
        // ends after 15 seconds at the latest.
        while (!m_stdout.contains('\n') && !deadline.hasExpired()) {
            m_process.waitForReadyRead(100);
            m_stdout += m_process.readAllStandardOutput();
        }
        const QByteArray line = m_stdout.left(m_stdout.indexOf('\n')).trimmed();
        if (!line.startsWith("PORT "))
            return false;
        // The path follows the five characters of "PORT ". This is the port the session must open
        // in place of the simulator's.
        m_port = QString::fromUtf8(line.mid(5));
        return true;
    }
    QString port() const { return m_port; }
    // The proxy said that statement K started, and (cut) that it cut the link.
    bool saw(const QByteArray &word)
    {
        // Adds what has arrived to all earlier output and searches the whole, so a word split over
        // two reads is still found. It does not wait: call it once the transfer has ended.
        m_stdout += m_process.readAllStandardOutput();
        return m_stdout.contains(word);
    }
    ~FaultProxy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // Closing the proxy's input comes first and leaves it five seconds to end by itself.
            // Only then is it killed, so that no process outlives the test.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

private:
    // Declared before the process, and so destroyed after it: the directory with the port's link
    // stays until the proxy is gone.
    QTemporaryDir m_work;
    QProcess m_process;
    QByteArray m_stdout;
    QString m_port;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each with the slot of
// the same name ending in _data. A new test has to be declared here to run at all.
class RawTransferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storesAndReadsBackInEveryMode_data();
    void storesAndReadsBackInEveryMode();
    void cancelKeepsTheSlot_data();
    void cancelKeepsTheSlot();
    void faultsKeepTheSlot_data();
    void faultsKeepTheSlot();
    void garbledReadBackFails();
    void runningGroupsMarkersDoNotDisturb();
    void learnsOncePerConnection_data();
    void learnsOncePerConnection();
    void onlineRunUploadsAsPrograms();
    void unchangedGroupIsNotSentAgain_data();
    void autoSendsSmallGroupsAtThePrompt_data();
    void byteExactAtEveryBoundary_data();
    void byteExactAtEveryBoundary();
    void autoSendsSmallGroupsAtThePrompt();
    void unchangedGroupIsNotSentAgain();
};

void RawTransferTest::storesAndReadsBackInEveryMode_data()
{
    // Column names and types must match the QFETCH lines of the test. The options go to the
    // simulator as they are and take abilities away from the console, while mode and compress are
    // settings of the session.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("compress");
    // How the programs must have gone: "paste", "raw" or "prompt".
    QTest::addColumn<QString>("went");
    // A text every program that writes a block holds ("" for statements).
    QTest::addColumn<QString>("writes");
    // A text the check before the rename holds.
    QTest::addColumn<QString>("checks");

    const QString deflate = QStringLiteral("deflate.DeflateIO(io.BytesIO(");
    const QString zlib = QStringLiteral("zlib.decompress(");
    const QString plain = QStringLiteral("f.write(b");
    const QString hash = QStringLiteral("hashlib.sha256()");
    const QString size = QStringLiteral("os.stat(");
    const QStringList none;
    QTest::newRow("auto") << none << Mode::Auto << true << "paste" << deflate << hash;
    QTest::newRow("auto, uncompressed") << none << Mode::Auto << false << "paste" << plain << hash;
    QTest::newRow("paste") << none << Mode::Paste << true << "paste" << deflate << hash;
    QTest::newRow("raw") << none << Mode::Raw << true << "raw" << deflate << hash;
    QTest::newRow("raw, uncompressed") << none << Mode::Raw << false << "raw" << plain << hash;
    QTest::newRow("prompt") << none << Mode::Prompt << true << "prompt" << QString() << QString();
    QTest::newRow("prompt, uncompressed") << none << Mode::Prompt << false << "prompt" << QString() << QString();
    // With compression asked for but no deflate on the console, the statements must fall back to
    // plain writes. The test works this out from the option itself.
    QTest::newRow("prompt, nothing to inflate")
        << QStringList{"--no-deflate"} << Mode::Prompt << true << "prompt" << QString() << QString();
    QTest::newRow("auto, no raw mode") << QStringList{"--no-raw"} << Mode::Auto << true << "prompt" << QString()
                                       << QString();
    QTest::newRow("auto, no raw-paste") << QStringList{"--no-raw-paste"} << Mode::Auto << true << "raw" << deflate
                                        << hash;
    // The expectations equal those of the plain "auto" row: a small paste window must not change
    // which programs go out.
    QTest::newRow("auto, small window") << QStringList{"--paste-window", "16"} << Mode::Auto << true << "paste"
                                        << deflate << hash;
    QTest::newRow("auto, old zlib") << QStringList{"--zlib-only"} << Mode::Auto << true << "paste" << zlib << hash;
    QTest::newRow("auto, nothing to inflate")
        << QStringList{"--no-deflate"} << Mode::Auto << true << "paste" << plain << hash;
    // Without hashlib the check before the rename can only compare the size, so its text is
    // os.stat rather than sha256.
    QTest::newRow("auto, no hashlib") << QStringList{"--no-hashlib"} << Mode::Auto << true << "paste" << deflate
                                      << size;
    // This option shows only in the second half of the test: the upload still goes compressed, but
    // the robot must send the group back uncompressed.
    QTest::newRow("auto, robot does not compress")
        << QStringList{"--no-deflate-compress"} << Mode::Auto << true << "paste" << deflate << hash;
    QTest::newRow("auto, small inflate window")
        << QStringList{"--inflate-window", "10"} << Mode::Auto << true << "paste" << deflate << hash;
    QTest::newRow("raw, neither") << QStringList{"--no-deflate", "--no-hashlib"} << Mode::Raw << true << "raw" << plain
                                  << size;
}

void RawTransferTest::storesAndReadsBackInEveryMode()
{
    QFETCH(QStringList, options);
    QFETCH(Mode, mode);
    QFETCH(bool, compress);
    QFETCH(QString, went);
    QFETCH(QString, writes);
    QFETCH(QString, checks);

    RobotSim sim;
    QVERIFY(sim.start(QStringList{QStringLiteral("--qzbot-ready")} + options));
    // The slot starts with other content, so finding the new bytes there afterwards shows that
    // they replaced something.
    const QByteArray old("{\"Actions\": []}");
    putFile(sim.fsDir(), QStringLiteral("3.rob"), old);
    RobotSession session;
    session.setTransferMode(mode);
    session.setCompression(compress);
    QVERIFY(openSession(session, sim.portPath()));
    // A global set by the user before the transfer. It is read again after the upload and after
    // the fetches, and would be gone if the console had been reset in between.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep = 7")), QString());

    // Three blocks and a piece of a fourth.
    const QString document = documentOf(60);
    const QByteArray bytes = FileUpload::storedBytes(document);
    // The program counts below hold only for this size, 12289 to 16383 bytes. If documentOf or the
    // stored format changes, this check fails first and prints the size.
    QVERIFY2(bytes.size() > 3 * 4096 && bytes.size() < 4 * 4096, QByteArray::number(bytes.size()));
    const Downloaded downloaded = downloadAndWait(session, 3, document);
    QCOMPARE(downloaded.finished, 1);
    QCOMPARE(downloaded.outcome, Outcome::Stored);
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), bytes);
    QCOMPARE(filesIn(sim.fsDir()), QStringList{QStringLiteral("3.rob")});

    const int pastes = countMode(sim, QStringLiteral("raw-paste"));
    const int raws = countMode(sim, QStringLiteral("raw"));
    // The probe, then the group: compressed one stream in one program; plain, the 13 KB in
    // two programs.
    const bool unpacked = writes == QLatin1String("f.write(b");
    // The probe is one program, so plain means 1 + 2 and compressed 1 + 1. Prompt rows have an
    // empty writes text and do not use the number.
    const int programs = unpacked ? 3 : 2;
    if (went == QLatin1String("paste")) {
        QCOMPARE(pastes, programs);
        // The other raw mode is checked to be unused as well, so a transfer that began in one way
        // and changed to the other does not pass.
        QCOMPARE(raws, 0);
    } else if (went == QLatin1String("raw")) {
        QCOMPARE(pastes, 0);
        QCOMPARE(raws, programs);
    } else {
        QCOMPARE(pastes + raws, 0);
        // Compressed, the stream's pieces go into a list that one statement inflates.
        const bool packed = compress && !options.contains(QStringLiteral("--no-deflate"));
        QCOMPARE(countLines(sim, QStringLiteral("fp.write(")) > 0, !packed);
        QCOMPARE(countLines(sim, QStringLiteral("_strider_b.append(b'")) > 0, packed);
        QCOMPARE(countLines(sim, QStringLiteral("exec(")), packed ? 1 : 0);
    }
    if (!writes.isEmpty()) {
        QVERIFY(programsHold(sim, writes));
        // Compressed data travels as base64 text inside the program and plain data as a bytes
        // literal, so the decoder must appear in exactly the compressed case.
        QCOMPARE(programsHold(sim, QStringLiteral("a2b_base64(")), !unpacked);
        // The piece function is defined once at most (one program needs none), the rename
        // sent once.
        QCOMPARE(programsHolding(sim, QStringLiteral("def _strider_put(")), unpacked ? 1 : 0);
        QCOMPARE(programsHolding(sim, QStringLiteral("os.rename(")), 1);
    }
    if (!checks.isEmpty())
        QVERIFY(programsHold(sim, checks));

    // Back at the friendly prompt, the user's globals kept and none of the transfer's left.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep, qzbot is not None")), QStringLiteral("(7, True)"));
    QCOMPARE(friendlyAnswer(session, QStringLiteral("'_strider_xfer' in globals()")), QStringLiteral("False"));
    // Wider than the check before it: any global whose name starts with the prefix counts, such as
    // _strider_put from a plain upload or _strider_b from the prompt.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("[k for k in globals() if k.startswith('_strider')]")),
             QStringLiteral("[]"));

    // The same group back, by the same way: compressed by the robot where its deflate writes.
    sim.clearTranscript();
    const FetchResult fetched = fetchAndWait(session, 3);
    // Compression on the way back needs all of it at once: the setting, a raw mode, and a deflate
    // module on the console that can also write.
    const bool robotCompresses =
        compress && went != QLatin1String("prompt") && !options.contains(QStringLiteral("--no-deflate")) &&
        !options.contains(QStringLiteral("--zlib-only")) && !options.contains(QStringLiteral("--no-deflate-compress"));
    QCOMPARE(programsHold(sim, QStringLiteral("deflate.DeflateIO(z,")), robotCompresses);
    QVERIFY(fetched.done);
    QVERIFY(fetched.document.has_value());
    QCOMPARE(*fetched.document, RobotFiles::documentOfStoredBytes(bytes).value_or(QString()));
    const FetchResult missing = fetchAndWait(session, 4);
    QVERIFY(missing.done);
    // The fallback value is Failed, not SlotEmpty, so a fetch that reports no failure at all does
    // not pass.
    QCOMPARE(missing.failure.value_or(RobotSession::FetchFailure::Failed), RobotSession::FetchFailure::SlotEmpty);
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep")), QStringLiteral("7"));
    session.shutdownAndWait();
}

void RawTransferTest::cancelKeepsTheSlot_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::newRow("paste") << Mode::Paste;
    QTest::newRow("raw") << Mode::Raw;
    QTest::newRow("prompt") << Mode::Prompt;
}

void RawTransferTest::cancelKeepsTheSlot()
{
    QFETCH(Mode, mode);
    RobotSim sim;
    // The speed makes the transfer last long enough to be cancelled midway. With ten bits to a
    // byte, 115200 baud carries about 11.5 KB a second, and the group of 100 frames is over 20 KB
    // uncompressed.
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")}));
    const QByteArray old("{\"Actions\": []}\r");
    putFile(sim.fsDir(), QStringLiteral("3.rob"), old);
    RobotSession session;
    session.setTransferMode(mode);
    session.setCompression(false);
    QVERIFY(openSession(session, sim.portPath()));
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep = 7")), QString());

    SignalLog progress(session, &RobotSession::transferProgress);
    SignalLog finished(session, &RobotSession::downloadFinished);
    SignalLog cancelled(session, &RobotSession::transferCancelled);
    // Past the first block, well before the end.
    const QString document = documentOf(100);
    const int total = int(FileUpload::byteCount(document));
    session.download(3, document);
    // Searches the whole log at every poll, so progress that jumps past the threshold between two
    // polls is not missed.
    const auto halfway = [&] {
        for (int i = 0; i < progress.size(); ++i) {
            const int done = progress.at(i).at(0).toInt();
            const int of = progress.at(i).at(1).toInt();
            // Outside prompt mode only signals whose total is the group's byte count are taken,
            // with more than 6000 bytes done. In prompt mode the total is not compared and 40 is
            // enough.
            if (mode == Mode::Prompt ? done >= 40 : (of == total && done > 6000))
                return true;
        }
        return false;
    };
    // Past the first program (the temporary file is there), well before the end.
    QTRY_VERIFY_WITH_TIMEOUT(halfway() && QFile::exists(QDir(sim.fsDir()).filePath(QStringLiteral("3.rob.part"))),
                             20000);
    // The temporary file is known to exist by now, so the cancel has something to clean up, and
    // the file list below shows whether it did.
    session.cancelTransfer();
    QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 10000);
    // A cancelled transfer reports only the cancel: downloadFinished must not come as well.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), old);
    QCOMPARE(filesIn(sim.fsDir()), QStringList{QStringLiteral("3.rob")});
    // The unchanged slot alone would not show that it was never touched. No line may hold the
    // rename, nor start with the statement that removes the target.
    for (const RobotSim::Entry &entry : sim.entries())
        QVERIFY(!entry.line.contains(QLatin1String("os.rename(")) &&
                !entry.line.startsWith(QLatin1String("os.remove('3.rob') if")));
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep")), QStringLiteral("7"));
    session.shutdownAndWait();
}

void RawTransferTest::faultsKeepTheSlot_data()
{
    // On a fresh connection, uncompressed: statement 1 sets a global at the prompt, 2 is the
    // probe (and the slot's question), 3 the first part of the group, 4 the rest with the
    // check and rename.
    QTest::addColumn<int>("failing");
    // The kind of fault, passed to the proxy unchanged as its mode.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("stored");   // the slot holds the new group
    QTest::addColumn<bool>("lineKept"); // the link is still there afterwards
    // A probe that fails gives the plainest transfer, which still stores the group.
    QTest::newRow("error in the probe") << 2 << "traceback-now" << Outcome::Stored << true << true;
    QTest::newRow("probe's answer garbled") << 2 << "garbled" << Outcome::Stored << true << true;
    QTest::newRow("error in the first part") << 3 << "traceback-now" << Outcome::NotStored << false << true;
    QTest::newRow("late error in the first part") << 3 << "traceback-late" << Outcome::NotStored << false << true;
    QTest::newRow("error in the rename") << 4 << "traceback-now" << Outcome::NotStored << false << true;
    QTest::newRow("late error in the rename") << 4 << "traceback-late" << Outcome::NotStored << false << true;
    // The rename has run and only its answer cannot be read. The slot already holds the new group,
    // so the outcome must be Stored and not a failure.
    QTest::newRow("rename's answer garbled") << 4 << "garbled" << Outcome::Stored << true << true;
    QTest::newRow("rename's answer slow") << 4 << "slow" << Outcome::Stored << true << true;
    QTest::newRow("cut before the first part") << 3 << "cut-before" << Outcome::NotStored << false << false;
    // The program's end never went out: it cannot have run.
    QTest::newRow("cut before the rename") << 4 << "cut-before" << Outcome::NotStored << false << false;
    // The program has run but its answer is lost with the link. The session cannot tell whether
    // the slot changed, so it must say Unknown, although the file shows the new group.
    QTest::newRow("cut after the rename") << 4 << "cut-after" << Outcome::Unknown << true << false;
}

void RawTransferTest::faultsKeepTheSlot()
{
    QFETCH(int, failing);
    QFETCH(QString, fault);
    QFETCH(Outcome, outcome);
    QFETCH(bool, stored);
    QFETCH(bool, lineKept);
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    const QByteArray old("{\"Actions\": []}\r");
    putFile(sim.fsDir(), QStringLiteral("3.rob"), old);
    FaultProxy proxy;
    QVERIFY(proxy.start(sim.portPath(), failing, fault));
    RobotSession session;
    session.setCompression(false);
    QVERIFY(openSession(session, proxy.port()));
    // This is statement 1 in the proxy's count. Another statement before the download would shift
    // all the numbers in the rows.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep = 7")), QString());

    // More than one program holds.
    const QString document = documentOf(60);
    // Makes sure that statement 4 exists. A group that fits into one program would have its rename
    // in statement 3, and the rows for 4 would hit nothing.
    QVERIFY(FileUpload::byteCount(document) > StreamPrograms::programLimit);
    const Downloaded downloaded = downloadAndWait(session, 3, document);
    QCOMPARE(downloaded.finished, 1);
    QCOMPARE(downloaded.outcome, outcome);
    // Proves that the fault took place. Without it, a row that expects Stored would also pass on
    // an undisturbed line.
    QVERIFY(proxy.saw("FAULT " + QByteArray::number(failing)));
    // The slot holds either the whole new group or the old bytes exactly, including their final
    // carriage return; a mixture fails in every row.
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), stored ? FileUpload::storedBytes(document) : old);
    // After a cut there is no link left to clean up or ask through, so only the slot itself is
    // checked in those rows.
    if (lineKept) {
        // Nothing left behind, and the console at its prompt.
        QCOMPARE(filesIn(sim.fsDir()), QStringList{QStringLiteral("3.rob")});
        QCOMPARE(friendlyAnswer(session, QStringLiteral("keep")), QStringLiteral("7"));
    }
    session.shutdownAndWait();
}

void RawTransferTest::garbledReadBackFails()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    const QString document = documentOf(3);
    putFile(sim.fsDir(), QStringLiteral("3.rob"), FileUpload::storedBytes(document));
    // 1: the probe, 2: the read-back, whose output has bytes flipped.
    FaultProxy proxy;
    // No statement is sent at the prompt first, unlike in faultsKeepTheSlot, so the count starts
    // with the probe and the read-back is number 2.
    QVERIFY(proxy.start(sim.portPath(), 2, QStringLiteral("garbled")));
    RobotSession session;
    QVERIFY(openSession(session, proxy.port()));
    const FetchResult garbled = fetchAndWait(session, 3);
    QVERIFY(garbled.done);
    // The fallback is a different failure, NotText, so the comparison holds only if the fetch
    // really reported Failed.
    QCOMPARE(garbled.failure.value_or(RobotSession::FetchFailure::NotText), RobotSession::FetchFailure::Failed);
    // The same session fetches again and must get the whole group: one garbled answer leaves
    // neither the connection nor the console unusable.
    const FetchResult again = fetchAndWait(session, 3);
    QVERIFY(again.document.has_value());
    QCOMPARE(*again.document, RobotFiles::documentOfStoredBytes(FileUpload::storedBytes(document)).value_or(""));
    session.shutdownAndWait();
}

void RawTransferTest::runningGroupsMarkersDoNotDisturb()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")}));
    // A stored group of many short frames reports each as it runs.
    QList<ActionInfo> frames;
    // 400 frames of 10 ms come to a nominal four seconds of running, during which the download and
    // the fetch take place.
    for (int i = 0; i < 400; ++i) {
        ActionInfo frame;
        frame.duration = 10;
        frames << frame;
    }
    putFile(sim.fsDir(), QStringLiteral("9.rob"), FileUpload::storedBytes(ActionDocument::write(frames)));
    RobotSession session;
    QVERIFY(openSession(session, sim.portPath()));
    session.runStored(9);
    // The download may start only once the run statement has gone out. The short wait after it
    // gives the group time to begin reporting, so that its output mixes with the transfer's.
    QTRY_VERIFY_WITH_TIMEOUT(sim.transcript().contains(QStringLiteral("qzbot.action_run('9')")), 5000);
    QTest::qWait(50);
    const QString document = documentOf(30);
    const Downloaded downloaded = downloadAndWait(session, 3, document);
    QCOMPARE(downloaded.outcome, Outcome::Stored);
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), FileUpload::storedBytes(document));
    const FetchResult fetched = fetchAndWait(session, 3);
    QVERIFY(fetched.document.has_value());
    QCOMPARE(*fetched.document, RobotFiles::documentOfStoredBytes(FileUpload::storedBytes(document)).value_or(""));
    // The group ran on through both: nothing interrupted it.
    QCOMPARE(sim.transcript().count(QString(QChar(0x03))), 0);
    session.shutdownAndWait();
}

void RawTransferTest::learnsOncePerConnection_data()
{
    QTest::addColumn<QStringList>("options");
    // What the console is asked once per connection, and only then.
    QTest::addColumn<QString>("asked");
    QTest::newRow("its abilities") << QStringList() << "abilities:";
    QTest::newRow("raw-paste, which it lacks") << QStringList{"--no-raw-paste"} << "<^E>A<^A>";
    // Ctrl-A goes into the line, and Ctrl-C drops the line again.
    QTest::newRow("raw mode, which it lacks") << QStringList{"--no-raw"} << "\x03";
}

void RawTransferTest::learnsOncePerConnection()
{
    QFETCH(QStringList, options);
    QFETCH(QString, asked);
    RobotSim sim;
    QVERIFY(sim.start(QStringList{QStringLiteral("--qzbot-ready")} + options));
    // Counts over the whole transcript, which is not cleared between the connections. The expected
    // number therefore equals the connection's: 1 after the first, 2 after the second.
    const auto times = [&] {
        int count = 0;
        for (const RobotSim::Entry &entry : sim.entries()) {
            if (entry.kind.isEmpty() && entry.line.contains(asked))
                ++count;
        }
        return count;
    };
    RobotSession session;
    for (int connection = 1; connection <= 2; ++connection) {
        // The same session object connects a second time. What it learned before must not be
        // carried over, as another console could be on that port.
        QVERIFY(openSession(session, sim.portPath()));
        for (int slot = 1; slot <= 2; ++slot) {
            // Large enough to go as programs in the automatic mode.
            const QString document = documentOf(10 + slot);
            // The second connection finds the same groups there already.
            // (Statements at the prompt do not ask.)
            const bool asks = connection == 2 && !options.contains(QStringLiteral("--no-raw"));
            QCOMPARE(downloadAndWait(session, slot, document).outcome, asks ? Outcome::AlreadyStored : Outcome::Stored);
            QCOMPARE(sim.robotFile(QStringLiteral("%1.rob").arg(slot)), FileUpload::storedBytes(document));
        }
        const FetchResult fetched = fetchAndWait(session, 1);
        QVERIFY(fetched.document.has_value());
        // Compared after two downloads and a fetch, so it shows both that the question was asked
        // on this connection and that the later transfers did not repeat it.
        QCOMPARE(times(), connection);
    }
    session.shutdownAndWait();
}

void RawTransferTest::onlineRunUploadsAsPrograms()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--speed"), QStringLiteral("0.1")}));
    RobotSession session;
    QVERIFY(openSession(session, sim.portPath()));
    // Logged before the run starts, because every progress signal counts: the test expects one for
    // each of the 30 frames.
    SignalLog rows(session, &RobotSession::runProgress);
    SignalLog ended(session, &RobotSession::runEnded);
    QList<ActionInfo> frames;
    for (int i = 0; i < 30; ++i) {
        ActionInfo frame;
        frame.duration = 100;
        frame.servoPos[0] = 1000 + i;
        frames << frame;
    }
    const QString document = ActionDocument::write(frames);
    session.startOnlineRun(document);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::Finished);
    QCOMPARE(rows.size(), 30);
    // An online run stores its group under a name of its own, first as a .part file like a
    // download, and the bytes must match just as exactly.
    QCOMPARE(sim.robotFile(QStringLiteral("runonline.rob")), FileUpload::storedBytes(document));
    QVERIFY(programsHold(sim, QStringLiteral("p='runonline.rob.part'")));
    // No write statement at the prompt, so the upload went entirely inside programs.
    QCOMPARE(countLines(sim, QStringLiteral("fp.write(")), 0);
    session.shutdownAndWait();
}

void RawTransferTest::unchangedGroupIsNotSentAgain_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("knownConsole"); // a transfer ran on this connection before
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("changedByte"); // -1: the slot holds the group; else one byte differs
    QTest::addColumn<Outcome>("outcome");
    const QStringList none;
    QTest::newRow("fresh connection") << none << false << false << -1 << Outcome::AlreadyStored;
    QTest::newRow("known console") << none << true << false << -1 << Outcome::AlreadyStored;
    QTest::newRow("forced") << none << false << true << -1 << Outcome::Stored;
    QTest::newRow("forced, known console") << none << true << true << -1 << Outcome::Stored;
    QTest::newRow("same size, first byte differs") << none << false << false << 0 << Outcome::Stored;
    // The number lies beyond the end of the group on purpose; the test limits it to the last byte
    // but one.
    QTest::newRow("same size, last byte differs") << none << true << false << 99999 << Outcome::Stored;
    // Without a digest a slot of the same size is no proof.
    QTest::newRow("no hashlib") << QStringList{"--no-hashlib"} << false << false << -1 << Outcome::Stored;
    QTest::newRow("no hashlib, known console") << QStringList{"--no-hashlib"} << true << false << -1 << Outcome::Stored;
    QTest::newRow("raw mode") << QStringList{"--no-raw-paste"} << true << false << -1 << Outcome::AlreadyStored;
}

void RawTransferTest::unchangedGroupIsNotSentAgain()
{
    QFETCH(QStringList, options);
    QFETCH(bool, knownConsole);
    QFETCH(bool, force);
    QFETCH(int, changedByte);
    QFETCH(Outcome, outcome);
    RobotSim sim;
    QVERIFY(sim.start(QStringList{QStringLiteral("--qzbot-ready")} + options));
    const QString document = documentOf(200);
    const QByteArray bytes = FileUpload::storedBytes(document);
    QByteArray there = bytes;
    if (changedByte >= 0) {
        // Limits the position to the size less 2. With row value 0 the first byte changes, with
        // 99999 the one before the last.
        const int at = qMin(changedByte, int(there.size()) - 2);
        // Puts in '1', or '2' where a '1' already stands, so the byte differs in either case and
        // the size stays the same. Only the content can then give the difference away.
        there[at] = there.at(at) == '1' ? '2' : '1';
    }
    putFile(sim.fsDir(), QStringLiteral("3.rob"), there);
    RobotSession session;
    session.setForce(force);
    QVERIFY(openSession(session, sim.portPath()));
    // Goes to slot 5, so slot 3 keeps what was prepared. Clearing the transcript afterwards keeps
    // this transfer out of the counts below.
    if (knownConsole)
        QCOMPARE(downloadAndWait(session, 5, documentOf(1)).outcome, Outcome::Stored);
    sim.clearTranscript();

    const Downloaded downloaded = downloadAndWait(session, 3, document);
    QCOMPARE(downloaded.finished, 1);
    QCOMPARE(downloaded.outcome, outcome);
    // Holds for both outcomes: the slot has the group because it was there already or because it
    // has just been sent.
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), bytes);
    QVERIFY(!QFile::exists(QDir(sim.fsDir()).filePath(QStringLiteral("3.rob.part"))));
    const int programs = countMode(sim, QStringLiteral("raw-paste")) + countMode(sim, QStringLiteral("raw"));
    if (outcome == Outcome::AlreadyStored) {
        // One short program: the question, and nothing of the group.
        QCOMPARE(programs, 1);
        QCOMPARE(programsHolding(sim, QStringLiteral("_strider_put(b'")), 0);
        // A bound on every line, whatever its form: no line may be long enough to carry the group
        // unnoticed.
        for (const RobotSim::Entry &entry : sim.entries())
            QVERIFY2(entry.line.size() < 3000, qPrintable(entry.line.left(200)));
    } else {
        QCOMPARE(programsHolding(sim, QStringLiteral("os.rename(")), 1);
        // When forced, the slot is not even asked about, so no program may contain the answer
        // "same".
        if (force)
            QCOMPARE(programsHolding(sim, QStringLiteral("print('same')")), 0);
    }
    session.shutdownAndWait();
}

void RawTransferTest::autoSendsSmallGroupsAtThePrompt_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("atPrompt");
    QTest::newRow("one frame") << 1 << Mode::Auto << true;
    QTest::newRow("ten frames") << 10 << Mode::Auto << false;
    // A mode asked for is kept, whatever the size.
    QTest::newRow("one frame, paste asked for") << 1 << Mode::Paste << false;
}

void RawTransferTest::autoSendsSmallGroupsAtThePrompt()
{
    QFETCH(int, frames);
    QFETCH(Mode, mode);
    QFETCH(bool, atPrompt);
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    RobotSession session;
    session.setTransferMode(mode);
    QVERIFY(openSession(session, sim.portPath()));
    const QString document = documentOf(frames);
    // Checks the test's own premise: one frame must lie at or below the limit for the prompt and
    // ten above it. If the limit moves, this fails before the checks on the way taken.
    QCOMPARE(FileUpload::byteCount(document) <= RawTransfer::promptAtMost, frames == 1);
    QCOMPARE(downloadAndWait(session, 3, document).outcome, Outcome::Stored);
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), FileUpload::storedBytes(document));
    // The two checks complement each other: statements that write and no raw-paste program, or the
    // reverse.
    QCOMPARE(countMode(sim, QStringLiteral("raw-paste")) == 0, atPrompt);
    QCOMPARE(countLines(sim, QStringLiteral("fp.write(")) > 0, atPrompt);
    session.shutdownAndWait();
}

void RawTransferTest::byteExactAtEveryBoundary_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<QList<int>>("sizes");
    // Around each cut: the plain pieces, a program's worth, zlib's segments, a small window.
    const QList<int> plainCuts{0, 1, 3071, 3072, 3073, 12287, 12288, 12289, 24577};
    // The same idea around 4096 and 8192, where 16385 is 2 * 8192 + 1, one byte past the second
    // cut.
    const QList<int> packedCuts{0, 1, 4095, 4096, 8191, 8192, 8193, 16385};
    QTest::newRow("plain") << QStringList() << false << plainCuts;
    QTest::newRow("deflate") << QStringList() << true << packedCuts;
    QTest::newRow("deflate, small window") << QStringList{"--inflate-window", "9"} << true << packedCuts;
    QTest::newRow("zlib") << QStringList{"--zlib-only"} << true << packedCuts;
    QTest::newRow("raw mode, plain") << QStringList{"--no-raw-paste"} << false << QList<int>{3072, 12289};
}

void RawTransferTest::byteExactAtEveryBoundary()
{
    QFETCH(QStringList, options);
    QFETCH(bool, compress);
    QFETCH(QList<int>, sizes);
    RobotSim sim;
    QVERIFY(sim.start(QStringList{QStringLiteral("--qzbot-ready")} + options));
    // The programs straight on the port, as the robot's thread runs them.
    LinkPort port;
    QVERIFY(port.open(sim.portPath()).ok);
    ConsoleModes modes;
    // The function given here says when to stop; it answers false throughout, so nothing ends the
    // run early. One console serves all sizes of a row, so each upload also has to leave it ready
    // for the next.
    RawConsole console(port, modes, [] { return false; });
    for (const int size : sizes) {
        // Every byte value, little repetition: the streams are as large as they get.
        QByteArray bytes(size, Qt::Uninitialized);
        // Seeded with the size, so every run gives the same bytes and a failure can be repeated.
        // The unsigned arithmetic wraps at 32 bits, which is well defined.
        quint32 state = 12345u + quint32(size);
        for (int i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            // Every third byte comes from bits 16 to 23 of the generator, whose lowest bits repeat
            // too soon to be useful. The others come from a text that repeats every 17 bytes.
            bytes[i] = char(i % 3 == 0 ? (state >> 16) & 0xff : "{\"Duration\": 100}\r"[i % 17]);
        }
        RawTransfer::Upload job;
        // The upload writes to the first name and renames to the second, which is why the .part
        // file must be gone at the end.
        job.part = QStringLiteral("8.rob.part");
        job.target = QStringLiteral("8.rob");
        job.bytes = bytes;
        job.settings.compress = compress;
        job.cancelled = [] { return false; };
        std::optional<RawTransfer::UploadResult> result;
        result = RawTransfer::upload(console, job);
        // Checked before it is dereferenced on the next line: QVERIFY leaves the test here if
        // there is no result.
        QVERIFY(result.has_value());
        QVERIFY2(result->end == RawTransfer::UploadEnd::Stored, qPrintable(QString::number(size)));
        // Existence is checked apart from the content. This matters for size 0, where empty bytes
        // alone say little about whether a file was made.
        QVERIFY(QFile::exists(QDir(sim.fsDir()).filePath(QStringLiteral("8.rob"))));
        QVERIFY2(sim.robotFile(QStringLiteral("8.rob")) == bytes, qPrintable(QString::number(size)));
        QVERIFY(!QFile::exists(QDir(sim.fsDir()).filePath(QStringLiteral("8.rob.part"))));
    }
    port.close();
}

// Runs the tests under a QCoreApplication, so they have an event loop for signals and timers but
// need no display.
QTEST_GUILESS_MAIN(RawTransferTest)
#include "tst_rawtransfer.moc"
