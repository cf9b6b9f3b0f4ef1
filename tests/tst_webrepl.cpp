// links: engine
// labels: threaded
// The robot reached over a WebREPL served by the simulator: the password answered after the
// prompt, the console's tasks as on a serial line, a refused password and a dropped link.
#include <QDeadlineTimer>
#include <QTest>

#include "core/document/actiondocument.h"
#include "core/console/fileupload.h"
#include "engine/linkport.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"

namespace {

const QString password = QStringLiteral("pa55-w0rd");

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

bool startWebRepl(RobotSim &sim)
{
    return sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--webrepl"), QStringLiteral("0"),
                      QStringLiteral("--password"), password});
}

SerialLink::OpenResult openWith(RobotSession &session, const QString &port, const QString &typed, bool handshake)
{
    SignalLog opened(session, &RobotSession::opened);
    session.connectTo(port, handshake, typed);
    QDeadlineTimer deadline(20000);
    while (opened.size() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    if (opened.size() == 0)
        return SerialLink::OpenResult{false, QStringLiteral("no answer to the open"), SerialLink::OpenFailure::Other};
    return opened.at(0).at(1).value<SerialLink::OpenResult>();
}

bool transcriptMentions(const RobotSim &sim, const QString &text)
{
    for (const RobotSim::Entry &entry : sim.entries()) {
        if (entry.line.contains(text))
            return true;
    }
    return false;
}

} // namespace

class WebReplTest : public QObject
{
    Q_OBJECT
private slots:
    void connectsHandshakesAndDownloads();
    void aRefusedPasswordFailsTheOpen_data();
    void aRefusedPasswordFailsTheOpen();
    void aDroppedLinkIsLost();
    void requestsAskedDuringTheOpenRun();
};

void WebReplTest::connectsHandshakesAndDownloads()
{
    RobotSim sim;
    QVERIFY(startWebRepl(sim));
    QVERIFY(sim.portPath().startsWith(QLatin1String("ws://127.0.0.1:")));
    RobotSession session;
    SignalLog handshake(session, &RobotSession::handshakeFinished);
    const SerialLink::OpenResult opened = openWith(session, sim.portPath(), password, true);
    QVERIFY2(opened.ok, qPrintable(opened.error));
    QTRY_VERIFY_WITH_TIMEOUT(handshake.size() == 1, 20000);
    QVERIFY(handshake.at(0).at(1).toBool());

    // More than one raw-paste window and one WebSocket frame of the console's.
    const QString document = documentOf(100);
    SignalLog finished(session, &RobotSession::downloadFinished);
    session.download(4, document);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 60000);
    QCOMPARE(finished.at(0).at(1).value<RobotSession::TransferOutcome>(), RobotSession::TransferOutcome::Stored);
    QCOMPARE(sim.robotFile(QStringLiteral("4.rob")), FileUpload::storedBytes(document));
    bool pasted = false;
    for (const RobotSim::Entry &entry : sim.entries())
        pasted = pasted || entry.mode == QLatin1String("raw-paste");
    QVERIFY(pasted);
    // The password went to the WebREPL's prompt, never into the console.
    QVERIFY(!transcriptMentions(sim, password));
}

void WebReplTest::aRefusedPasswordFailsTheOpen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("wrong") << QStringLiteral("guess");
    QTest::newRow("empty") << QString();
    QTest::newRow("longer") << password + QLatin1Char('x');
    QTest::newRow("shorter") << password.chopped(1);
}

void WebReplTest::aRefusedPasswordFailsTheOpen()
{
    QFETCH(QString, typed);
    RobotSim sim;
    QVERIFY(startWebRepl(sim));
    RobotSession session;
    SignalLog handshake(session, &RobotSession::handshakeFinished);
    const SerialLink::OpenResult opened = openWith(session, sim.portPath(), typed, true);
    QVERIFY(!opened.ok);
    QCOMPARE(opened.error, QStringLiteral("The robot refused the WebREPL password."));
    QCOMPARE(opened.failure, SerialLink::OpenFailure::PasswordRefused);
    QVERIFY(!session.isOpen());
    QCOMPARE(handshake.size(), 0);
    // The right password still opens it: the refused attempt sent the console nothing.
    QVERIFY(openWith(session, sim.portPath(), password, false).ok);
    QVERIFY(sim.entries().isEmpty());
}

void WebReplTest::aDroppedLinkIsLost()
{
    RobotSim sim;
    QVERIFY(startWebRepl(sim));
    RobotSession session;
    SignalLog lost(session, &RobotSession::lost);
    QVERIFY(openWith(session, sim.portPath(), password, false).ok);
    QVERIFY(sim.command(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(lost.size() == 1, 20000);
    QCOMPARE(lost.at(0).at(0).toString(), sim.portPath());
}

void WebReplTest::requestsAskedDuringTheOpenRun()
{
    // The port's waits run a local event loop: a request that arrives meanwhile must still
    // run once the unit has ended. A paced line makes the handshake long enough for that.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--webrepl"), QStringLiteral("0"),
                       QStringLiteral("--password"), password, QStringLiteral("--baud"), QStringLiteral("115200")}));
    RobotSession session;
    SignalLog handshake(session, &RobotSession::handshakeFinished);
    SignalLog finished(session, &RobotSession::downloadFinished);
    const QString document = documentOf(10);
    SignalLog opened(session, &RobotSession::opened);
    session.connectTo(sim.portPath(), true, password);
    // Asked once the open has answered, while its handshake still runs.
    QTRY_VERIFY_WITH_TIMEOUT(opened.size() == 1, 20000);
    QCOMPARE(handshake.size(), 0);
    session.download(2, document);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 30000);
    QCOMPARE(handshake.size(), 1);
    QCOMPARE(finished.at(0).at(1).value<RobotSession::TransferOutcome>(), RobotSession::TransferOutcome::Stored);
    QCOMPARE(sim.robotFile(QStringLiteral("2.rob")), FileUpload::storedBytes(document));
}

QTEST_GUILESS_MAIN(WebReplTest)
#include "tst_webrepl.moc"
