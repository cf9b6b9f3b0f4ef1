// strider-demo as a user ends it: a SIGTERM ends it cleanly, its simulated robot and
// temporary folders with it, and the folders of a demo that was killed are cleared by
// the next one. Its robot, on a pseudo-terminal or on a TCP port, is offered in the port
// box and answers the window's connect.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/i18n/languageTool.h"
#include "demo/demorobot.h"
#include "engine/platform.h"
#include "engine/portlist.h"
#include "tests/support/windowparts.h"

namespace {

QString demoPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../strider-demo"));
}

QStringList demoFolders(const QString &temp)
{
    return QDir(temp).entryList({QStringLiteral("strider-demo-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Whether the port can be opened now: the link exists, or the TCP port takes a connection.
bool portReachable(const QString &port)
{
    if (!port.startsWith(QLatin1String("tcp://")))
        return QFileInfo::exists(port);
    const QUrl url(port);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    return socket.waitForConnected(5000);
}

void addTransports()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("pty") << QStringLiteral("pty");
    QTest::newRow("tcp") << QStringLiteral("tcp");
}

} // namespace

class DemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void terminateRemovesEverything_data() { addTransports(); }
    void terminateRemovesEverything();
    void foldersOfAKilledDemoAreCleared_data() { addTransports(); }
    void foldersOfAKilledDemoAreCleared();
    void windowReachesTheRobot_data() { addTransports(); }
    void windowReachesTheRobot();
    void ownRobotComesFirstUnderItsName_data() { addTransports(); }
    void ownRobotComesFirstUnderItsName();
    void helpNeedsNoDisplay_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("no robot") << QString();
    }
    void helpNeedsNoDisplay();

private:
    // Starts the demo and reads the port it announces, that is until it is fully up.
    QString startDemo(QProcess &demo);
    QTemporaryDir m_temp;
};

void DemoTest::initTestCase()
{
    QVERIFY2(QFileInfo(demoPath()).isExecutable(), qPrintable(demoPath() + QStringLiteral(" is not built")));
    QVERIFY(m_temp.isValid());
    LanguageTool::loadTables();
    // The robots this process starts itself put their folders beside the demos'.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

void DemoTest::init()
{
    QFETCH(QString, transport);
    if (transport == QLatin1String("pty") && !Platform::hasPseudoTerminals())
        QSKIP("this system has no pseudo-terminals");
}

QString DemoTest::startDemo(QProcess &demo)
{
    QFETCH(QString, transport);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("STRIDER_DEMO_TRANSPORT"), transport);
    // Its settings and autosave go to a folder of the test's own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_temp.filePath(QStringLiteral("data")));
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(demoPath(), QStringList());
    if (!demo.waitForStarted(10000))
        return {};
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!out.contains('\n') && !deadline.hasExpired() && demo.state() == QProcess::Running) {
        if (demo.waitForReadyRead(100))
            out += demo.readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    if (!line.startsWith(QLatin1String("PORT ")))
        return {};
    return line.mid(5);
}

void DemoTest::terminateRemovesEverything()
{
    QFETCH(QString, transport);
    QProcess demo;
    const QString port = startDemo(demo);
    QVERIFY2(!port.isEmpty(), "the demo's robot never came up");
    const QStringList folders = demoFolders(m_temp.path());
    QCOMPARE(folders.size(), 1);
    if (transport == QLatin1String("tcp")) {
        QVERIFY2(port.startsWith(QLatin1String("tcp://127.0.0.1:")), qPrintable(port));
    } else {
        QCOMPARE(QFileInfo(port).absolutePath(),
                 QFileInfo(QDir(m_temp.path()).filePath(folders.first() + QStringLiteral("/link"))).absoluteFilePath());
    }
    QVERIFY(portReachable(port));
    demo.terminate();
    QVERIFY(demo.waitForFinished(15000));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    QCOMPARE(demoFolders(m_temp.path()), QStringList());
    QVERIFY(!portReachable(port));
}

void DemoTest::foldersOfAKilledDemoAreCleared()
{
    QProcess killed;
    const QString oldPort = startDemo(killed);
    QVERIFY2(!oldPort.isEmpty(), "the demo's robot never came up");
    const QStringList left = demoFolders(m_temp.path());
    QCOMPARE(left.size(), 1);
    killed.kill();
    QVERIFY(killed.waitForFinished(15000));
    // Its simulated robot notices and goes, taking its port away; the folders stay.
    QTRY_VERIFY_WITH_TIMEOUT(!portReachable(oldPort), 15000);
    QCOMPARE(demoFolders(m_temp.path()), left);

    QProcess next;
    QVERIFY2(!startDemo(next).isEmpty(), "the next demo's robot never came up");
    const QStringList now = demoFolders(m_temp.path());
    QCOMPARE(now.size(), 1);
    QVERIFY(!now.contains(left.first()));
    next.terminate();
    QVERIFY(next.waitForFinished(15000));
    QCOMPARE(demoFolders(m_temp.path()), QStringList());
}

// The window the demo shows, with the demo's robot as the demo starts it: the port box
// offers the robot's port, and choosing it connects, the robot answering the handshake.
void DemoTest::windowReachesTheRobot()
{
    QFETCH(QString, transport);
    struct ListerReset
    {
        ~ListerReset() { setPortLister({}); }
    } listerReset;
    {
        DemoRobot robot;
        QString error;
        const QString port = robot.start(transport == QLatin1String("tcp") ? DemoRobot::Transport::Tcp
                                                                           : DemoRobot::Transport::PseudoTerminal,
                                         &error);
        QVERIFY2(!port.isEmpty(), qPrintable(error));
        const PortLister offered = robot.portLister();
        setPortLister(offered);
        {
            MainWindow window;
            window.show();
            ComboBox *box = formWidget<ComboBox>(window, "serialComboBox");
            // A press refreshes the list, as a user's does.
            QTest::mousePress(box, Qt::LeftButton);
            QVERIFY2(window.portPanel().offeredPorts().contains(port),
                     qPrintable(window.portPanel().offeredPorts().join(QLatin1Char(' '))));
            const int index = box->findText(port);
            QVERIFY(index >= 0);
            box->setCurrentIndex(index);
            QTRY_COMPARE_WITH_TIMEOUT(window.portPanel().state(), PortPanel::State::Connected, 30000);
            QCOMPARE(window.session().portName(), port);
            window.portPanel().disconnectFromRobot();
            QTRY_VERIFY_WITH_TIMEOUT(!window.session().isOpen(), 15000);
        }
        // Once the robot has gone, its port is no longer offered.
        QVERIFY(offered().contains(port));
        robot.stop();
        QVERIFY(!offered().contains(port));
    }
    // The robot took its folders with it.
    QCOMPARE(demoFolders(m_temp.path()), QStringList());
}

void DemoTest::ownRobotComesFirstUnderItsName()
{
    struct ListerReset
    {
        ~ListerReset() { setPortLister({}); }
    } listerReset;
    QFETCH(QString, transport);
    DemoRobot robot;
    QString error;
    const QString port = robot.start(
        transport == QLatin1String("tcp") ? DemoRobot::Transport::Tcp : DemoRobot::Transport::PseudoTerminal, &error);
    QVERIFY2(!port.isEmpty(), qPrintable(error));
    const PortLister own = robot.portLister();
    // Listed after a system port, as the system lists them.
    setPortLister([own] { return QStringList{QStringLiteral("/dev/ttyS0")} + own(); });
    MainWindow window;
    formWidget<QComboBox>(window, "lanComboBox")->setCurrentIndex(1);
    window.portPanel().setOwnPort(port);
    window.show();
    ComboBox *box = formWidget<ComboBox>(window, "serialComboBox");
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->placeholderText(), window.message(QStringLiteral("port_placeholder")));
    QTest::mousePress(box, Qt::LeftButton);
    QCOMPARE(box->itemText(0), QStringLiteral("Simulated robot"));
    QCOMPARE(box->itemData(0, Qt::ToolTipRole).toString(), port);
    QCOMPARE(box->itemText(1), QStringLiteral("/dev/ttyS0"));
    box->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(window.portPanel().state(), PortPanel::State::Connected, 30000);
    QCOMPARE(window.session().portName(), port);
    QCOMPARE(box->currentText(), QStringLiteral("Simulated robot"));
    window.portPanel().disconnectFromRobot();
    QTRY_VERIFY_WITH_TIMEOUT(!window.session().isOpen(), 15000);
}

void DemoTest::helpNeedsNoDisplay()
{
    QProcess demo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: a window, or Qt's platform plugin, would fail here.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    demo.setProcessEnvironment(environment);
    demo.setWorkingDirectory(QStringLiteral(STRIDER_SOURCE_DIR));
    demo.start(demoPath(), {QStringLiteral("--help")});
    QVERIFY(demo.waitForFinished(30000));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    QVERIFY2(out.startsWith(QLatin1String("Usage: strider-demo")), qPrintable(out));
    QVERIFY(out.contains(QLatin1String("STRIDER_DEMO_TRANSPORT")));
}

QTEST_MAIN(DemoTest)
#include "tst_demo.moc"
