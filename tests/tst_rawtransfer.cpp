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
#include "core/document/actiondocument.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"

Q_DECLARE_METATYPE(TransferSettings::Mode)

namespace {

using Mode = RobotSession::TransferMode;
using Outcome = RobotSession::TransferOutcome;

// A group whose frames differ, as a user's do.
QString documentOf(int frames)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = 200 + (i * 70) % 900;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + (i * 37 + s * 113) % 1000;
        list << frame;
    }
    return ActionDocument::write(list);
}

void putFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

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
        if (entry.mode == mode && entry.kind.isEmpty() && entry.line.endsWith(QLatin1String("<^D>")) &&
            entry.line.size() > 4)
            ++count;
    }
    return count;
}

int countLines(const RobotSim &sim, const QString &start)
{
    int count = 0;
    for (const RobotSim::Entry &entry : sim.entries()) {
        if (entry.mode.isEmpty() && entry.line.startsWith(start))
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

struct Downloaded
{
    int finished = 0;
    Outcome outcome = Outcome::NotStored;
    int cancelled = 0;
};

Downloaded downloadAndWait(RobotSession &session, int slot, const QString &document, int timeoutMs = 60000)
{
    SignalLog finished(session, &RobotSession::downloadFinished);
    SignalLog cancelled(session, &RobotSession::transferCancelled);
    session.download(slot, document);
    QDeadlineTimer deadline(timeoutMs);
    while (finished.size() + cancelled.size() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    Downloaded result;
    result.finished = finished.size();
    result.cancelled = cancelled.size();
    if (finished.size() > 0)
        result.outcome = finished.at(0).at(1).value<Outcome>();
    return result;
}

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
    const std::optional<SerialLink::Reply> reply = session.link().serial().ask(statement, 2000, true);
    if (!reply || !reply->complete)
        return QStringLiteral("<no whole answer>");
    const std::optional<QString> output = RobotFiles::outputOf(reply->text, statement);
    return output.value_or(QStringLiteral("<no echo>"));
}

bool openSession(RobotSession &session, const QString &port)
{
    SignalLog opened(session, &RobotSession::opened);
    session.connectTo(port, false);
    QDeadlineTimer deadline(10000);
    while (opened.size() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    return opened.size() == 1 && session.isOpen();
}

} // namespace

class RawTransferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storesAndReadsBackInEveryMode_data();
    void storesAndReadsBackInEveryMode();
};

void RawTransferTest::storesAndReadsBackInEveryMode_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("compress");
    // How the programs must have gone: "paste", "raw" or "prompt".
    QTest::addColumn<QString>("went");
    // A text every program that writes a block holds ("" for statements).
    QTest::addColumn<QString>("writes");
    // A text the check before the rename holds.
    QTest::addColumn<QString>("checks");

    const QString deflate = QStringLiteral("deflate.DeflateIO(");
    const QString zlib = QStringLiteral("zlib.decompress(");
    const QString plain = QStringLiteral("try:f.write(b'{");
    const QString hash = QStringLiteral("hashlib.sha256()");
    const QString size = QStringLiteral("os.stat(");
    const QStringList none;
    QTest::newRow("auto") << none << Mode::Auto << true << "paste" << deflate << hash;
    QTest::newRow("auto, uncompressed") << none << Mode::Auto << false << "paste" << plain << hash;
    QTest::newRow("paste") << none << Mode::Paste << true << "paste" << deflate << hash;
    QTest::newRow("raw") << none << Mode::Raw << true << "raw" << deflate << hash;
    QTest::newRow("raw, uncompressed") << none << Mode::Raw << false << "raw" << plain << hash;
    QTest::newRow("prompt") << none << Mode::Prompt << true << "prompt" << QString() << QString();
    QTest::newRow("auto, no raw mode") << QStringList{"--no-raw"} << Mode::Auto << true << "prompt" << QString()
                                       << QString();
    QTest::newRow("auto, no raw-paste") << QStringList{"--no-raw-paste"} << Mode::Auto << true << "raw" << deflate
                                        << hash;
    QTest::newRow("auto, small window") << QStringList{"--paste-window", "16"} << Mode::Auto << true << "paste"
                                        << deflate << hash;
    QTest::newRow("auto, old zlib") << QStringList{"--zlib-only"} << Mode::Auto << true << "paste" << zlib << hash;
    QTest::newRow("auto, nothing to inflate")
        << QStringList{"--no-deflate"} << Mode::Auto << true << "paste" << plain << hash;
    QTest::newRow("auto, no hashlib") << QStringList{"--no-hashlib"} << Mode::Auto << true << "paste" << deflate
                                      << size;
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
    const QByteArray old("{\"Actions\": []}");
    putFile(sim.fsDir(), QStringLiteral("3.rob"), old);
    RobotSession session;
    session.setTransferMode(mode);
    session.setCompression(compress);
    QVERIFY(openSession(session, sim.portPath()));
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep = 7")), QString());

    // Three blocks and a piece of a fourth.
    const QString document = documentOf(60);
    const QByteArray bytes = FileUpload::storedBytes(document);
    QVERIFY2(bytes.size() > 3 * 4096 && bytes.size() < 4 * 4096, QByteArray::number(bytes.size()));
    const Downloaded downloaded = downloadAndWait(session, 3, document);
    QCOMPARE(downloaded.finished, 1);
    QCOMPARE(downloaded.outcome, Outcome::Stored);
    QCOMPARE(sim.robotFile(QStringLiteral("3.rob")), bytes);
    QCOMPARE(filesIn(sim.fsDir()), QStringList{QStringLiteral("3.rob")});

    const int pastes = countMode(sim, QStringLiteral("raw-paste"));
    const int raws = countMode(sim, QStringLiteral("raw"));
    if (went == QLatin1String("paste")) {
        // The probe, four blocks and the check-and-rename.
        QCOMPARE(pastes, 6);
        QCOMPARE(raws, 0);
    } else if (went == QLatin1String("raw")) {
        QCOMPARE(pastes, 0);
        QCOMPARE(raws, 6);
    } else {
        QCOMPARE(pastes + raws, 0);
        QVERIFY(countLines(sim, QStringLiteral("fp.write(")) > 0);
    }
    if (!writes.isEmpty())
        QVERIFY(programsHold(sim, writes));
    if (!checks.isEmpty())
        QVERIFY(programsHold(sim, checks));

    // Back at the friendly prompt, the user's globals kept and none of the transfer's left.
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep, qzbot is not None")), QStringLiteral("(7, True)"));
    QCOMPARE(friendlyAnswer(session, QStringLiteral("'_strider_xfer' in globals()")), QStringLiteral("False"));

    // The same group back, by the same way.
    const FetchResult fetched = fetchAndWait(session, 3);
    QVERIFY(fetched.done);
    QVERIFY(fetched.document.has_value());
    QCOMPARE(*fetched.document, RobotFiles::documentOfStoredBytes(bytes).value_or(QString()));
    const FetchResult missing = fetchAndWait(session, 4);
    QVERIFY(missing.done);
    QCOMPARE(missing.failure.value_or(RobotSession::FetchFailure::Failed), RobotSession::FetchFailure::SlotEmpty);
    QCOMPARE(friendlyAnswer(session, QStringLiteral("keep")), QStringLiteral("7"));
    session.shutdownAndWait();
}

QTEST_GUILESS_MAIN(RawTransferTest)
#include "tst_rawtransfer.moc"
