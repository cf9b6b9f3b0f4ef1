// labels: threaded
// The window's network robot over a WebREPL: the address typed with ws://, the password
// asked in its own box, kept only where the user ticks it and then only in the keyring,
// whose absence is told.
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include "core/i18n/languageTool.h"
#include "engine/portlist.h"
#include "engine/robotsession.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "window/components.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/portpanel.h"
#include "window/usersettings.h"

namespace {

// Runs the port panel against a simulated WebREPL robot, with the panel's dialogs answered from a
// queue filled beforehand. A test starts the simulator with this password, queues the dialogs in
// the order they should come, asks the panel to connect, and then compares the session's signals
// and the panel's state with the case. The queue and the signal logs have to be in place before
// connectToNetworkRobot(), because that call raises the dialogs and starts the open.
const QString password = QStringLiteral("k1tchen-bot");

// What a PortPanel is built on. The window stands first because members are destroyed in reverse
// order: the language box, a member with the window as parent, must go before the window, or the
// window would delete it too.
struct Common
{
    QWidget window;
    QComboBox languageBox{&window};
    RobotSession session;
    Notifier notifier{&window};
    LanguageController language{&languageBox, &window};
};

// Whether any file under the program's private home holds text.
bool homeHolds(const QString &text)
{
    // Hidden entries are included because settings often sit in dot-files and dot-directories,
    // which the iterator would otherwise skip.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // The comparison is on UTF-8 bytes. A file that cannot be opened counts as not holding the
        // text.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

class WebReplWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectsWithThePasswordAsked_data();
    void connectsWithThePasswordAsked();
    void aCancelledPasswordConnectsNowhere();
};

void WebReplWindowTest::initTestCase()
{
    // No keyring service, as on a build machine: keeping a password must fail, and say so.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty list replaces the machine's own serial ports, so the panel sees the same ports
    // wherever the test runs.
    setPortLister([] { return QStringList(); });
}

void WebReplWindowTest::connectsWithThePasswordAsked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("connects");
    QTest::newRow("right") << password << false << true;
    // Ticking "remember" must not cost the connection: the keyring fails here, yet the open still
    // succeeds.
    QTest::newRow("right, remembered") << password << true << true;
    QTest::newRow("wrong") << QStringLiteral("guess") << false << false;
}

void WebReplWindowTest::connectsWithThePasswordAsked()
{
    QFETCH(QString, typed);
    QFETCH(bool, ticked);
    QFETCH(bool, connects);
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--webrepl"), QStringLiteral("0"),
                       QStringLiteral("--password"), password}));
    Common common;
    common.notifier.startRemembering();
    ComboBox box;
    QLabel light;
    PortPanel panel(&box, &light, common.session, common.notifier, common.language);
    const QString hostAndPort = sim.portPath().mid(5);
    ExpectedDialogs dialogs;
    dialogs.expectText(sim.portPath(), common.language.message(QStringLiteral("network_title")));
    DialogAnswer answer;
    answer.text = typed;
    answer.ticked = ticked;
    dialogs.expect(DialogRequest::Password, answer, common.language.message(QStringLiteral("webrepl_password_title")),
                   common.language.message(QStringLiteral("webrepl_password_label"), hostAndPort));
    // Comes third, after the address and the password. No row is both ticked and refused, so at
    // most three dialogs are queued.
    if (ticked)
        dialogs.expect(DialogRequest::Warning, {QMessageBox::Ok, {}, {}},
                       common.language.message(QStringLiteral("webrepl_password_title")));
    if (!connects)
        dialogs.expect(DialogRequest::Warning, {QMessageBox::Ok, {}, {}}, common.language.message(QStringLiteral("network_erro")),
                       common.language.message(QStringLiteral("network_open_fail"),
                                               common.language.message(QStringLiteral("webrepl_password_refused"))));
    SignalLog handshake(common.session, &RobotSession::handshakeFinished);
    SignalLog opened(common.session, &RobotSession::opened);
    panel.connectToNetworkRobot();
    QTRY_VERIFY_WITH_TIMEOUT(opened.size() == 1, 20000);
    if (connects) {
        // The handshake ends after the open has answered, so it gets its own wait before the state
        // is read.
        QTRY_COMPARE_WITH_TIMEOUT(handshake.size(), 1, 20000);
        QCOMPARE(panel.state(), PortPanel::State::Connected);
        QCOMPARE(common.session.portName(), sim.portPath());
    } else {
        // The refusal's warning may come later than the opened signal, so the queue is waited for
        // before the state is read.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.pending(), 0, 20000);
        QCOMPARE(panel.state(), PortPanel::State::NotConnected);
        QVERIFY(panel.port().isEmpty());
    }
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    if (ticked) {
        // The keyring's failure is told with its reason.
        const QString told = dialogs.seen().at(2).text;
        // The \x01 marks where the reason goes in the translated text, so the part before it is
        // the fixed wording.
        const QString start = common.language.message(QStringLiteral("webrepl_keyring_failed"), QStringLiteral("\x01"));
        QVERIFY2(told.startsWith(start.section(QLatin1Char('\x01'), 0, 0)), qPrintable(told));
        // One is taken off for the marker. With "Failed: \x01", 9 characters, the told text must
        // be longer than 8, which means a reason was filled in.
        QVERIFY2(told.size() > start.size() - 1, qPrintable(told));
    }
    // The address may be kept, the password never outside the keyring.
    QVERIFY(!homeHolds(password));
}

// Nothing is waited for after the call: both dialogs must have been used up by the time
// connectToNetworkRobot() returns, and no open may have been reported.
void WebReplWindowTest::aCancelledPasswordConnectsNowhere()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--webrepl"), QStringLiteral("0"), QStringLiteral("--password"), password}));
    Common common;
    ComboBox box;
    QLabel light;
    PortPanel panel(&box, &light, common.session, common.notifier, common.language);
    ExpectedDialogs dialogs;
    dialogs.expectText(sim.portPath());
    // The default answer stands for the cancelled box, where the other test fills in text and
    // tick.
    dialogs.expect(DialogRequest::Password, DialogAnswer{});
    SignalLog opened(common.session, &RobotSession::opened);
    panel.connectToNetworkRobot();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    QVERIFY(panel.port().isEmpty());
    QVERIFY(!common.session.isOpen());
    QCOMPARE(opened.size(), 0);
    QCOMPARE(panel.state(), PortPanel::State::NotConnected);
}

QTEST_MAIN(WebReplWindowTest)
#include "tst_webreplwindow.moc"
