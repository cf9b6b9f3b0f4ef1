// links: engine
// Inventory, download, fetch, backup and erase through the real serial code against real
// MicroPython (its WebAssembly port behind tools/mpy_bridge.py) in every way of transfer:
// the raw REPL, raw-paste, deflate and hashlib are MicroPython's own. (The threads are
// those of tst_rawtransfer, which the ThreadSanitizer build runs.)
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/document/actiondocument.h"
#include "engine/robotsession.h"
#include "tests/support/sessionwait.h"
#include "tests/support/signallog.h"

// Each data row runs one RobotSession against its own Bridge, a child Python process that reports
// the port to connect to and keeps the console's files in a temporary directory. Files are seeded
// there before the process starts, and the session then works through its port alone. Small
// helpers turn the session's success and failure signals into optionals or placeholder texts that
// can be compared. Results are checked twice: through the session, and in the directory, which
// must be synced before its files are read.
Q_DECLARE_METATYPE(TransferSettings::Mode)

namespace {

using Mode = RobotSession::TransferMode;

const QString bridgeScript = QStringLiteral(STRIDER_SOURCE_DIR "/tools/mpy_bridge.py");
const QString package = QStringLiteral(
    STRIDER_SOURCE_DIR "/tools/node_modules/@micropython/micropython-webassembly-pyscript/micropython.mjs");

// Why real MicroPython cannot run here, or nothing.
QString missing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed");
    if (!QFile::exists(package))
        return QStringLiteral("the MicroPython package is not installed (npm ci --prefix tools)");
    return QString();
}

// Owns the child process and both temporary directories. Members are destroyed after the
// destructor body has run, so the directories are removed only once the process has been told to
// end.
class Bridge
{
public:
    bool start(const QStringList &options)
    {
        if (!m_fs.isValid() || !m_work.isValid())
            return false;
        // The child's error output goes straight to the test's own, leaving standard output to the
        // lines that waitForLine() parses.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                        QStringList{bridgeScript, QStringLiteral("--fs"), m_fs.path(), QStringLiteral("--link"),
                                    m_work.filePath(QStringLiteral("ttyMPY"))} +
                            options);
        if (!m_process.waitForStarted(10000))
            return false;
        const QByteArray line = waitForLine("PORT ");
        // Drops the five characters of "PORT ", so "PORT /tmp/x" gives "/tmp/x". A timeout or an
        // early exit gives an empty line, hence an empty port, and start() returns false.
        m_port = QString::fromUtf8(line.mid(5));
        return !m_port.isEmpty();
    }
    QString port() const { return m_port; }
    QString fsDir() const { return m_fs.path(); }
    // The console's files copied into fsDir().
    bool sync()
    {
        // The write is only queued here; the waiting inside waitForLine() sends it. Call this
        // before file(), which reads the host directory and not the console.
        m_process.write("sync\n");
        return !waitForLine("ACK sync").isEmpty();
    }
    QByteArray file(const QString &name) const
    {
        QFile f(QDir(m_fs.path()).filePath(name));
        // The placeholder keeps a file that cannot be opened apart from an empty one; the erase
        // check compares against it.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    ~Bridge()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // Closing the channel gives the child end of input and ten seconds to exit by itself
            // before it is killed.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

private:
    // Returns the next line with this prefix and discards the lines before it. With "log\nPORT
    // /x\nAC" buffered and the prefix "PORT ", it drops "log", returns "PORT /x" and leaves "AC"
    // for the next call.
    QByteArray waitForLine(const QByteArray &prefix)
    {
        QDeadlineTimer deadline(60000);
        for (;;) {
            int end;
            while ((end = m_stdout.indexOf('\n')) >= 0) {
                const QByteArray line = m_stdout.left(end).trimmed();
                m_stdout.remove(0, end + 1);
                if (line.startsWith(prefix))
                    return line;
            }
            // Tested only after the buffered lines are used up, so a line read just as the process
            // ended is still found.
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return QByteArray();
            // Short waits let the deadline and the process state be looked at again while the
            // child is silent.
            m_process.waitForReadyRead(100);
            m_stdout += m_process.readAllStandardOutput();
        }
    }

    QTemporaryDir m_fs;
    QTemporaryDir m_work;
    QProcess m_process;
    QByteArray m_stdout;
    QString m_port;
};

// Durations and positions vary by frame and servo, so a swapped or lost frame shows. In
// documentOf(4, 1100), frame 3 lasts 130 and its servo 2 stands at 1100 + 21 + 2 = 1123.
QString documentOf(int frames, int first)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = 100 + 10 * i;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = first + 7 * i + s;
        list << frame;
    }
    return ActionDocument::write(list);
}

// The file is closed on return, so its bytes are on disk before the bridge starts.
void putFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

template <typename Done> bool waitUntil(Done done, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // qWait() runs the event loop, which lets queued signals reach the logs while waiting.
        QTest::qWait(10);
    }
    return true;
}

QString friendlyAnswer(RobotSession &session, const QString &statement)
{
    const std::optional<ConsoleReply> reply = SessionWait::ask(session, statement, 5000);
    if (!reply || !reply->complete())
        return QStringLiteral("<no whole answer>");
    // An empty result means the statement printed nothing, as an assignment does; failures get
    // texts of their own.
    return reply->output().value_or(QStringLiteral("<no echo>"));
}

std::optional<QMap<int, qint64>> inventory(RobotSession &session)
{
    // Both logs exist before the request, so even an answer given at once is recorded. A failure,
    // a timeout or more than one answer gives nullopt.
    SignalLog read(session, &RobotSession::slotsRead);
    SignalLog failed(session, &RobotSession::slotsReadFailed);
    session.readSlots();
    if (!waitUntil([&] { return read.size() + failed.size() > 0; }) || read.size() != 1)
        return std::nullopt;
    return read.at(0).at(0).value<QMap<int, qint64>>();
}

std::optional<QString> fetch(RobotSession &session, int slot)
{
    SignalLog fetched(session, &RobotSession::fetched);
    SignalLog failed(session, &RobotSession::fetchFailed);
    session.fetch(slot);
    if (!waitUntil([&] { return fetched.size() + failed.size() > 0; }) || fetched.size() != 1)
        return std::nullopt;
    // The document text is the signal's second argument.
    return fetched.at(0).at(1).toString();
}

QString asRead(const QString &document)
{
    // Takes the document through its stored form and back, as the expected text for a fetch.
    return RobotFiles::documentOfStoredBytes(FileUpload::storedBytes(document)).value_or(QStringLiteral("-"));
}

} // namespace

class MpyBridgeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyTaskInEveryMode_data();
    void everyTaskInEveryMode();
};

void MpyBridgeTest::initTestCase()
{
    const QString why = missing();
    // A skip in initTestCase() skips the whole test class.
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
}

void MpyBridgeTest::everyTaskInEveryMode_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("compress");
    QTest::newRow("auto") << QStringList() << Mode::Auto << true;
    QTest::newRow("paste, small window, uncompressed") << QStringList{"--paste-window", "32"} << Mode::Paste << false;
    QTest::newRow("raw") << QStringList() << Mode::Raw << true;
    QTest::newRow("prompt") << QStringList() << Mode::Prompt << true;
    // The option goes to the bridge alone; the session is still set to Auto.
    QTest::newRow("auto, without raw-paste") << QStringList{"--no-raw-paste"} << Mode::Auto << true;
}

void MpyBridgeTest::everyTaskInEveryMode()
{
    QFETCH(QStringList, options);
    QFETCH(Mode, mode);
    QFETCH(bool, compress);
    // Declared before the session, so the session is destroyed first, while the process still
    // runs.
    Bridge bridge;
    const QString five = documentOf(4, 1100);
    const QString nine = documentOf(2, 1900);
    putFile(bridge.fsDir(), QStringLiteral("5.rob"), FileUpload::storedBytes(five));
    putFile(bridge.fsDir(), QStringLiteral("9.rob"), FileUpload::storedBytes(nine));
    QVERIFY(bridge.start(options));
    RobotSession session;
    // Mode and compression are set before connecting.
    session.setTransferMode(mode);
    session.setCompression(compress);
    SignalLog opened(session, &RobotSession::opened);
    session.connectTo(bridge.port(), false);
    QVERIFY(waitUntil([&] { return opened.size() == 1; }));
    QVERIFY(session.isOpen());
    // Plants a global that must still be there after all the transfers.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep = 7")), QString());

    // Inventory.
    std::optional<QMap<int, qint64>> sizes = inventory(session);
    QVERIFY(sizes.has_value());
    QCOMPARE(*sizes, (QMap<int, qint64>{{5, FileUpload::byteCount(five)}, {9, FileUpload::byteCount(nine)}}));

    // Download: more than one block.
    const QString three = documentOf(20, 1000);
    // Guards the test data: a shorter document would not need a second block.
    QVERIFY(FileUpload::byteCount(three) > 4096);
    SignalLog finished(session, &RobotSession::downloadFinished);
    session.download(3, three);
    QVERIFY(waitUntil([&] { return finished.size() == 1; }));
    QCOMPARE(finished.at(0).at(1).value<RobotSession::TransferOutcome>(), RobotSession::TransferOutcome::Stored);
    QVERIFY(bridge.sync());
    QCOMPARE(bridge.file(QStringLiteral("3.rob")), FileUpload::storedBytes(three));
    // No partial file may be left beside the finished one.
    QVERIFY(!QFile::exists(QDir(bridge.fsDir()).filePath(QStringLiteral("3.rob.part"))));

    // Fetch, and backup: every slot the inventory lists, read back.
    QCOMPARE(fetch(session, 3).value_or(QStringLiteral("<failed>")), asRead(three));
    sizes = inventory(session);
    QVERIFY(sizes.has_value());
    QCOMPARE(sizes->keys(), (QList<int>{3, 5, 9}));
    const QMap<int, QString> expected{{3, asRead(three)}, {5, asRead(five)}, {9, asRead(nine)}};
    for (const int slot : sizes->keys())
        QCOMPARE(fetch(session, slot).value_or(QStringLiteral("<failed>")), expected.value(slot));

    // Erase one.
    SignalLog erased(session, &RobotSession::eraseFinished);
    session.eraseOne(9);
    QVERIFY(waitUntil([&] { return erased.size() == 1; }));
    QCOMPARE(erased.at(0).at(1).value<RobotSession::EraseOutcome>(), RobotSession::EraseOutcome::Erased);
    sizes = inventory(session);
    QVERIFY(sizes.has_value());
    QCOMPARE(sizes->keys(), (QList<int>{3, 5}));
    QVERIFY(bridge.sync());
    QCOMPARE(bridge.file(QStringLiteral("9.rob")), QByteArray("<missing>"));

    // The console at its friendly prompt, the user's globals kept, none of the programs'.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep, qzbot is not None")), QStringLiteral("(7, True)"));
    QCOMPARE(friendlyAnswer(session, QStringLiteral("'_strider_xfer' in globals()")), QStringLiteral("False"));
    // MicroPython's raw REPL names each program's file in the globals; it is gone again.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("'__file__' in globals()")), QStringLiteral("False"));
    session.shutdownAndWait();
}

// An event loop without a GUI is enough here.
QTEST_GUILESS_MAIN(MpyBridgeTest)
#include "tst_mpybridge.moc"
