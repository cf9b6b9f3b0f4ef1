// links: core
// strider-demo as a user ends it: a SIGTERM ends it cleanly, its simulated robot and
// temporary folders with it, and the folders of a demo that was killed are cleared by
// the next one.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString demoPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../strider-demo"));
}

QStringList demoFolders(const QString &temp)
{
    return QDir(temp).entryList({QStringLiteral("strider-demo-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Waits until the demo's simulated robot has its port, that is until it is fully up.
bool waitForRobot(const QString &temp)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        for (const QString &folder : demoFolders(temp)) {
            if (QFileInfo::exists(QDir(temp).filePath(folder + QStringLiteral("/link/ttyROBOT"))))
                return true;
        }
        QTest::qWait(20);
    }
    return false;
}

} // namespace

class DemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void terminateRemovesEverything();
    void foldersOfAKilledDemoAreCleared();

private:
    void startDemo(QProcess &demo);
    QTemporaryDir m_temp;
};

void DemoTest::initTestCase()
{
    QVERIFY2(QFileInfo(demoPath()).isExecutable(), qPrintable(demoPath() + QStringLiteral(" is not built")));
    QVERIFY(m_temp.isValid());
}

void DemoTest::startDemo(QProcess &demo)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Its settings and autosave go to a folder of the test's own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_temp.filePath(QStringLiteral("data")));
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::ForwardedChannels);
    demo.start(demoPath(), QStringList());
    QVERIFY(demo.waitForStarted(10000));
    QVERIFY2(waitForRobot(m_temp.path()), "the demo's robot never came up");
}

void DemoTest::terminateRemovesEverything()
{
    QProcess demo;
    startDemo(demo);
    QCOMPARE(demoFolders(m_temp.path()).size(), 1);
    demo.terminate();
    QVERIFY(demo.waitForFinished(15000));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    QCOMPARE(demoFolders(m_temp.path()), QStringList());
}

void DemoTest::foldersOfAKilledDemoAreCleared()
{
    QProcess killed;
    startDemo(killed);
    const QStringList left = demoFolders(m_temp.path());
    QCOMPARE(left.size(), 1);
    killed.kill();
    QVERIFY(killed.waitForFinished(15000));
    // Its simulated robot notices and goes, taking its port away; the folders stay.
    const QString oldPort = QDir(m_temp.path()).filePath(left.first() + QStringLiteral("/link/ttyROBOT"));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(oldPort), 15000);
    QCOMPARE(demoFolders(m_temp.path()), left);

    QProcess next;
    startDemo(next);
    const QStringList now = demoFolders(m_temp.path());
    QCOMPARE(now.size(), 1);
    QVERIFY(!now.contains(left.first()));
    next.terminate();
    QVERIFY(next.waitForFinished(15000));
    QCOMPARE(demoFolders(m_temp.path()), QStringList());
}

QTEST_GUILESS_MAIN(DemoTest)
#include "tst_demo.moc"
