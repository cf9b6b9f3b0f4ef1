// labels: threaded
#include <QElapsedTimer>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSerialPort>
#include <QTcpServer>
#include <QTest>

#include <thread>

#include "window/mainwindow.h"
#include "window/components.h"
#include "tests/support/windowparts.h"
#include "engine/linktrace.h"
#include "tests/support/signallog.h"
#include "tests/support/sessionwait.h"
#include "core/i18n/languageTool.h"
#include "engine/portlist.h"
#include "engine/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"

namespace {
// Statements of the handshake exactly as the simulator's transcript holds them. Whole lines are
// compared, so a changed blank or argument in the window's wording fails the tests.
const QString defaultPose = QStringLiteral("qzbot.set_default_pose(duration = 500)");
const QString importStrider = QStringLiteral("from QZ_Strider import Strider");
const QString createStrider = QStringLiteral("qzbot = Strider(duration = 500)");
const QString readServos = QStringLiteral("qzbot.read_all_servo()");

// Compares pixels, since two QPixmap objects loaded from one path need not be the same object. The
// null check comes first because a label without a picture and a path that fails to load would
// both give null images, which compare equal.
bool showsPicture(QLabel *label, const QString &path)
{
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    return !shown.isNull() && shown.toImage() == QPixmap(path).toImage();
}
} // namespace

// The tests run the real link code against a RobotSim and judge it from both ends: by what the
// window or session shows, and by the statements the simulator records in its transcript.
class LinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void diagnosticsHoldWhatWasSaid();

    void statementFraming();
    void handshakeCreatesControlObject();
    void handshakeWithControlObjectPresent();
    void handshakeSetsOnlyListedServos();
    void handshakeWithoutReplyStops();
    void statementsDroppedWhileClosed();
    void openFailureShowsBoxAndStaysClosed_data();
    void openFailureShowsBoxAndStaysClosed();
    void refusedNetworkConnectIsNoSerialPortError();
    void openFailureKinds_data();
    void openFailureKinds();
    void openFailureMessagesInBothLanguages();
    void disconnectEntryClosesPort();
    void vanishedPortNoticedOnce();
    void statementNeverLandsInsideAnotherThreadsExchange();
    void exitWhileLinkBusy();
};

// Runs once before the tests, so the language tables are filled before a window is built and its
// texts are compared.
void LinkTest::initTestCase()
{
    // Registers the compiled resources explicitly, as Qt requires when they come from a static
    // library; showsPicture() depends on the :/images paths.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

// QtTest calls this after each test function and each data row, after a failed one too. A device
// list installed by one test therefore never reaches the next.
void LinkTest::cleanup()
{
    setPortLister({});
}

void LinkTest::statementFraming()
{
    // A statement goes out with CR LF appended and is otherwise unchanged.
    QCOMPARE(SerialLink::frame(QStringLiteral("qzbot.set_servo(1,1500,300)")),
             QByteArray("qzbot.set_servo(1,1500,300)\r\n"));
    // One character outside ASCII becomes two bytes, U+00E9 as C3 A9, which pins the encoding to
    // UTF-8.
    QCOMPARE(SerialLink::frame(QStringLiteral("print('\u00e9')")), QByteArray("print('\xc3\xa9')\r\n"));
    // Bytes that are not UTF-8 must give no value at all, not a text with replacement characters;
    // callers can then tell a garbled reply from a readable one.
    QVERIFY(!SerialLink::decodeUtf8(QByteArray("ok \xff\xfe")).has_value());
    // C3 opens a two-byte sequence, so a reply that ends right after it is refused as incomplete.
    QVERIFY(!SerialLink::decodeUtf8(QByteArray("cut \xc3")).has_value());
    // Empty input is valid and gives an empty string. Calling value() would throw if it were
    // treated like the undecodable cases.
    QCOMPARE(SerialLink::decodeUtf8(QByteArray()).value(), QString());
}

// Started without --qzbot-ready, the simulator has no control object, so the window must import
// the class and create the object between the pose and the servo read.
void LinkTest::handshakeCreatesControlObject()
{
    RobotSim sim;
    QVERIFY(sim.start());
    // Set before connecting, because the sliders take what the handshake reads. The different
    // values on servos 1, 2, 5 and 6 would expose a swapped order.
    QVERIFY(sim.command(QStringLiteral("set-servos 1600,1400,1500,1500,1700,1300,1500,1500")));
    MainWindow window;
    QVERIFY(connectWindow(window, sim));

    const QStringList sent = sim.transcript();
    QVERIFY2(sent.size() >= 4, qPrintable(sent.join(QLatin1Char('|'))));
    // Only the first four statements are compared, since the slot inventory follows the handshake
    // and may already be in the transcript.
    QCOMPARE(sent.mid(0, 4), (QStringList{defaultPose, importStrider, createStrider, readServos}));
    const QList<int> expected{1600, 1400, 1500, 1500, 1700, 1300, 1500, 1500};
    QCOMPARE(sliderValues(window), expected);
    QCOMPARE(spinValues(window), expected);
    QVERIFY(showsPicture(formWidget<QLabel>(window, "connectImg"), QStringLiteral(":/images/connect.png")));
    QCOMPARE(window.session().portName(), sim.portPath());
}

// With the object already present the handshake shrinks from four statements to two: the pose and
// the read.
void LinkTest::handshakeWithControlObjectPresent()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    QVERIFY(connectWindow(window, sim));
    const QStringList sent = sim.transcript();
    QVERIFY(sent.size() >= 2);
    QCOMPARE(sent.mid(0, 2), (QStringList{defaultPose, readServos}));
    // Searches the whole transcript, so an import sent later than the first two statements is
    // caught as well.
    QVERIFY(!sent.contains(importStrider));
}

// The robot reports six values for eight sliders. The first six follow the reply, while 7 and 8
// must keep what the user had set, here 1800 and 1200.
void LinkTest::handshakeSetsOnlyListedServos()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    QVERIFY(sim.command(QStringLiteral("set-servos 1000,1100,1200,1300,1400,1600")));
    MainWindow window;
    formWidget<Slider>(window, "slider_servo7")->setValue(1800);
    formWidget<Slider>(window, "slider_servo8")->setValue(1200);
    QVERIFY(connectWindow(window, sim));
    QCOMPARE(sliderValues(window), (QList<int>{1000, 1100, 1200, 1300, 1400, 1600, 1800, 1200}));
}

void LinkTest::handshakeWithoutReplyStops()
{
    // Output that is not UTF-8 counts as no reply: the port stays open behind the amber
    // light, which names the reason, and nothing more is read. The bad bytes come with the console's echo; on a
    // loaded machine the echo can miss the 0.1 s read, which makes the reply merely
    // empty, so a few attempts are allowed before the behaviour counts as wrong.
    QStringList sent;
    // Each attempt uses a fresh simulator and window. The checks on the light and the open port
    // must hold every time, as an empty reply leads to the same state; only the transcript decides
    // whether another attempt is needed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RobotSim sim;
        QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
        QVERIFY(sim.command(QStringLiteral("non-utf8")));
        MainWindow window;
        QVERIFY(connectWindow(window, sim));
        // Leaves time for a wrongly sent further statement to reach the simulator before the
        // transcript is read.
        QTest::qWait(200);
        QVERIFY(showsPicture(formWidget<QLabel>(window, "connectImg"), QStringLiteral(":/images/portopen.png")));
        QCOMPARE(formWidget<QLabel>(window, "connectImg")->toolTip(),
                 window.message(QStringLiteral("light_no_answer"), sim.portPath()));
        QCOMPARE(window.portPanel().state(), PortPanel::State::PortOpen);
        QVERIFY(window.session().isOpen());
        sent = sim.transcript();
        if (sent == QStringList{defaultPose})
            break;
    }
    // Fails only if all three attempts sent something beyond the pose.
    QCOMPARE(sent, QStringList{defaultPose});
}

void LinkTest::statementsDroppedWhileClosed()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    // Neither write() nor ask() may store a statement for later. Both texts contain the word
    // "closed", which the transcript is searched for once the port is open.
    window.session().write(QStringLiteral("print('while closed')"));
    QVERIFY(!SessionWait::ask(window.session(), QStringLiteral("print('also while closed')"), 1000).has_value());
    QVERIFY(connectWindow(window, sim));
    window.session().write(QStringLiteral("print('open')"));
    // The handshake's two statements, the slot inventory's two, then this one.
    QVERIFY(sim.waitForStatements(5));
    const QStringList sent = sim.transcript();
    QVERIFY(!sent.join(QLatin1Char('\n')).contains(QStringLiteral("closed")));
    QCOMPARE(sent.last(), QStringLiteral("print('open')"));
}

// Each row names the message key that the warning must use for its cause of failure.
void LinkTest::openFailureShowsBoxAndStaysClosed_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("key");
    QTest::newRow("gone") << false << QStringLiteral("port_gone");
    // A console on a TCP port has no lock another program could hold.
    if (qEnvironmentVariable("STRIDER_SIM_TRANSPORT") != QLatin1String("tcp"))
        QTest::newRow("held by another program") << true << QStringLiteral("port_in_use");
}

void LinkTest::openFailureShowsBoxAndStaysClosed()
{
    QFETCH(bool, busy);
    QFETCH(QString, key);
    RobotSim sim;
    QVERIFY(sim.start());
    // Lives until the end of the test, so in the busy row the device stays held while the window
    // tries to open it.
    SerialLink other;
    QString device = sim.portPath();
    if (busy)
        QVERIFY(other.open(device).ok);
    else
        device = sim.fsDir() + QStringLiteral("/ttyGONE");
    // The lambda copies the device name because the lister stays installed until cleanup(), after
    // this function's locals are gone.
    setPortLister([device] { return QStringList{device}; });

    MainWindow window;
    ExpectedDialogs dialogs;
    // A warning in words a user acts on, naming the device.
    dialogs.expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}}, window.message(QStringLiteral("serial_erro")),
                   window.message(key, device));
    // Pressing the box makes it list the ports anew; selecting index 0 afterwards is what starts
    // the opening. The expected warning is registered before both.
    QTest::mousePress(formWidget<ComboBox>(window, "serialComboBox"), Qt::LeftButton);
    // The port, then the entry for a robot on the network.
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->count(), 2);
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->itemText(1),
             window.message(QStringLiteral("connect_network")));
    formWidget<ComboBox>(window, "serialComboBox")->setCurrentIndex(0);

    // The port opens off the UI thread; the warning follows its answer.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.pending(), 0, 10000);
    QCOMPARE(dialogs.failures(), QStringList());
    QVERIFY(!window.session().isOpen());
    QCOMPARE(window.session().portName(), QString());
    // The box shows no port beside the red light.
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->currentIndex(), -1);
    QVERIFY(showsPicture(formWidget<QLabel>(window, "connectImg"), QStringLiteral(":/images/disconnect.png")));
}

// A refused TCP connection must be reported under the network title and text, not under the serial
// port title used by the test above.
void LinkTest::refusedNetworkConnectIsNoSerialPortError()
{
    // A loopback port nobody listens on: free a moment ago.
    quint16 port = 0;
    {
        // The system picks a free port for the server. Leaving the block closes it, so the number
        // stays known but nothing answers there.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    const QString device = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
    setPortLister([device] { return QStringList{device}; });
    MainWindow window;
    ExpectedDialogs dialogs;
    // A direct attempt supplies the error text first, because the window's warning is expected to
    // repeat it word for word.
    const SerialLink::OpenResult refused = SerialLink().open(device);
    QVERIFY(!refused.ok);
    QVERIFY2(refused.error.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(refused.error));
    dialogs.expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}}, window.message(QStringLiteral("network_erro")),
                   window.message(QStringLiteral("network_open_fail"), refused.error));
    QTest::mousePress(formWidget<ComboBox>(window, "serialComboBox"), Qt::LeftButton);
    formWidget<ComboBox>(window, "serialComboBox")->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.pending(), 0, 10000);
    QCOMPARE(dialogs.failures(), QStringList());
    QVERIFY(!window.session().isOpen());
}

// The error code alone does not settle the kind. PermissionError appears as InUse and as
// PermissionDenied, and OpenError as Gone and as Other, so these rows differ by the system's text.
// Kinds are stored as int to spare registering the enum as a metatype.
void LinkTest::openFailureKinds_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    using F = SerialLink::OpenFailure;
    QTest::newRow("locked by another program")
        << int(QSerialPort::PermissionError) << "Permission error while locking the device" << int(F::InUse);
    QTest::newRow("busy") << int(QSerialPort::PermissionError) << "Device or resource busy" << int(F::InUse);
    QTest::newRow("no permission") << int(QSerialPort::PermissionError) << "Permission denied"
                                   << int(F::PermissionDenied);
    QTest::newRow("not found") << int(QSerialPort::DeviceNotFoundError) << "No such file or directory" << int(F::Gone);
    QTest::newRow("open error naming a missing device")
        << int(QSerialPort::OpenError) << "No such device" << int(F::Gone);
    QTest::newRow("other") << int(QSerialPort::OpenError) << "Input/output error" << int(F::Other);
}

void LinkTest::openFailureKinds()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(SerialLink::classifyOpenFailure(code, text)), kind);
}

void LinkTest::openFailureMessagesInBothLanguages()
{
    MainWindow window;
    for (const QString &lan : {QStringLiteral("cn"), QStringLiteral("en")}) {
        // language() returns a reference, so the assignment switches the language that the
        // following message() calls use.
        window.language() = lan;
        for (const char *key : {"port_in_use", "port_denied", "port_gone"}) {
            const QString text = window.message(QLatin1String(key), QStringLiteral("/dev/ttyUSB7"));
            QVERIFY2(text.contains(QStringLiteral("/dev/ttyUSB7")), qPrintable(text));
        }
        // The name of the Linux group that grants access to serial ports is not to be translated;
        // it must stand in both texts.
        QVERIFY(window.message(QStringLiteral("port_denied")).contains(QStringLiteral("dialout")));
    }
}

// While a port is open the list offers a single entry, disconnect, in place of the ports.
void LinkTest::disconnectEntryClosesPort()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    QVERIFY(connectWindow(window, sim));

    QTest::mousePress(formWidget<ComboBox>(window, "serialComboBox"), Qt::LeftButton);
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->count(), 1);
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->itemText(0), window.message(QStringLiteral("disconnect")));
    // Nothing is selected after the list fills, so choosing entry 0 below is a real change of
    // index and triggers the disconnect.
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->currentIndex(), -1);
    QVERIFY(window.session().isOpen()); // dismissing the list keeps the port open

    formWidget<ComboBox>(window, "serialComboBox")->setCurrentIndex(0);
    // Checked without waiting: the port must be closed by the time the selection returns.
    QVERIFY(!window.session().isOpen());
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->currentIndex(), -1);
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->currentText(), QString());
    QCOMPARE(window.session().portName(), QString());
    QVERIFY(showsPicture(formWidget<QLabel>(window, "connectImg"), QStringLiteral(":/images/disconnect.png")));
}

void LinkTest::vanishedPortNoticedOnce()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    // The watch emits on its own thread: count on this one.
    int notices = 0;
    // Belongs to the test's thread, so the queued connection runs the counter here and needs no
    // lock. It is declared after the counter and is destroyed first, which ends the connection
    // while the counter still exists.
    QObject context;
    connect(
        &window.session(), &RobotSession::lost, &context, [&notices] { ++notices; }, Qt::QueuedConnection);
    QVERIFY(connectWindow(window, sim));

    QVERIFY(sim.command(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(!window.session().isOpen(), 2000);
    QCOMPARE(window.session().portName(), QString());
    QCOMPARE(formWidget<ComboBox>(window, "serialComboBox")->currentIndex(), -1);
    QVERIFY(showsPicture(formWidget<QLabel>(window, "connectImg"), QStringLiteral(":/images/disconnect.png")));
    QTest::qWait(700); // a few more checks of the watch
    QCOMPARE(notices, 1);

    // A second robot shows that the watch follows the new port: the earlier loss must neither
    // close this connection nor be reported again.
    RobotSim another;
    QVERIFY(another.start({QStringLiteral("--qzbot-ready")}));
    QVERIFY(connectWindow(window, another));
    QTest::qWait(700);
    QVERIFY(window.session().isOpen());
    QCOMPARE(window.session().portName(), another.portPath());
    QCOMPARE(notices, 1);
}

void LinkTest::diagnosticsHoldWhatWasSaid()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    MainWindow window;
    QVERIFY(connectWindow(window, sim));
    auto *copy = window.findChild<QAction *>(QStringLiteral("actionCopyDiagnostics"));
    QVERIFY(copy);
    QVERIFY(window.findChild<QMenu *>(QStringLiteral("menuHelp"))->actions().contains(copy));
    // Emptied first, so that the text read back can only come from the action.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    QVERIFY(text.startsWith(QStringLiteral("Strider ")));
    // The doubled backslashes match a visible \r\n in the copied text: line ends are written
    // escaped, which keeps each traced statement on one line.
    QVERIFY2(text.contains(QStringLiteral("sent qzbot.read_all_servo()\\r\\n")), qPrintable(text.left(2000)));
    QVERIFY(text.contains(QStringLiteral("open ") + sim.portPath()));
    // The one extra line is the heading that starts with "Strider "; the rest is bounded by the
    // number of lines the trace keeps.
    QVERIFY(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() <= LinkTrace::keptLines + 1);
}

void LinkTest::statementNeverLandsInsideAnotherThreadsExchange()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    RobotSession session;
    // A bare session without a window sends no handshake, so the transcript starts with this
    // test's own statements.
    QVERIFY(SessionWait::open(session, sim.portPath()).ok);

    SignalLog answered(session, &RobotSession::answered);
    session.ask(readServos, 3000);
    const QString servo = QStringLiteral("qzbot.set_servo(1,1600,300)");
    session.write(servo); // asked while the exchange waits for its reply
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);

    QVERIFY(answered.at(0).at(1).toBool());
    // The signal's second argument tells whether an answer came and its third carries the reply.
    const ConsoleReply reply = answered.at(0).at(2).value<ConsoleReply>();
    QVERIFY(reply.complete());
    // The console echoes what it receives, so a servo statement written too early would show up
    // inside this reply.
    QVERIFY2(!reply.text().contains(QStringLiteral("set_servo")), qPrintable(reply.text()));
    QVERIFY(reply.text().contains(QStringLiteral("[1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]")));
    QVERIFY(sim.waitForStatements(2));
    const QVector<RobotSim::Entry> entries = sim.entries();
    // The simulator's order confirms it: the read arrives first and the servo statement only after
    // that exchange is over.
    QCOMPARE(entries.at(0).line, readServos);
    QCOMPARE(entries.at(1).line, servo);
}

void LinkTest::exitWhileLinkBusy()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    // Held by pointer so that the destructor runs inside the timed stretch, where a join on a busy
    // link would show.
    auto window = std::make_unique<MainWindow>();
    QVERIFY(connectWindow(*window, sim));
    QVERIFY(sim.command(QStringLiteral("chatty on"))); // a console that never falls quiet

    // A statement that runs for a long time: its exchange waits for the prompt, past the close.
    SignalLog answered(window->session(), &RobotSession::answered);
    window->session().ask(QStringLiteral("__import__('time').sleep(20)"), 30000);
    // The close must meet an exchange already in progress, so the test waits until the robot has
    // received the statement.
    QTRY_VERIFY_WITH_TIMEOUT(sim.transcript().contains(QStringLiteral("__import__('time').sleep(20)")), 10000);
    QElapsedTimer clock;
    clock.start();
    window->close();
    window.reset();
    // Delivers events still queued for this thread, so a late answer would be counted before the
    // check below.
    QCoreApplication::processEvents();
    QCOMPARE(answered.size(), 0);
    // The statement sleeps for 20 s and its timeout is 30 s, so finishing within 2 s is possible
    // only if the exchange is abandoned.
    QVERIFY2(clock.elapsed() < 2000, "closing must not wait for the link");
}

// Creates the QApplication that the widgets and the clipboard need. The moc include must follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(LinkTest)
#include "tst_link.moc"
