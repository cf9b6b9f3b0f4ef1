// labels: threaded
#include <QTest>

#include "app/mainwindow.h"
#include "link/robotlink.h"
#include "i18n/core/languageTool.h"
#include "link/serial/seriallink.h"
#include "tasks/core/fileupload.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "ui/components.h"

namespace {

// The first statement of the one-frame group, as the robot console must receive it.
const QString firstWriteOfOneFrame = QStringLiteral(
    "fp.write(b'{\\r    \"Actions\": [\\r        {\\r            \"Duration\": 1000,\\r            \"Servos\": "
    "[\\r                1500,\\r                1500,\\r ')");

QStringList writesIn(const QStringList &transcript)
{
    QStringList writes;
    for (const QString &line : transcript) {
        if (line.startsWith(QStringLiteral("fp.write(")))
            writes << line;
    }
    return writes;
}

} // namespace

class TasksDownloadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void storesGroupInSlot_data();
    void storesGroupInSlot();
    void tracebackAfterSecondPieceStopsUpload();
    void unreadTracebackFailsFirstCheck();
    void lostPortFailsDownload();
    void portClosedBeforeTaskRuns();
    void emptyTableAsksForFrames();

private:
    void addFrames(int count);
    void clickDownloadAndWait(const QString &kind);

    ConnectedWindow m_fx;
};

void TasksDownloadTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void TasksDownloadTest::init()
{
    m_fx.start();
}

void TasksDownloadTest::cleanup()
{
    m_fx.verifyDialogs();
    m_fx.reset();
}

void TasksDownloadTest::addFrames(int count)
{
    for (int i = 0; i < count; ++i)
        m_fx.window->appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    QCOMPARE(m_fx.window->tableWidget->model()->rowCount(), count);
}

void TasksDownloadTest::clickDownloadAndWait(const QString &kind)
{
    MainWindow &w = *m_fx.window;
    w.toolTip->kind.clear();
    QVERIFY(w.Button_Download->isEnabled());
    w.Button_Download->click();
    QVERIFY(!w.Button_Download->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.toolTip->kind.isEmpty(), 15000);
    QCOMPARE(w.toolTip->kind, kind);
    QCOMPARE(w.toolTip->tipLabel->text(),
             w.message(kind == QLatin1String("success") ? QStringLiteral("download_success")
                                                        : QStringLiteral("download_fail")));
    QVERIFY(w.Button_Download->isEnabled());
}

void TasksDownloadTest::storesGroupInSlot_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("writes");
    QTest::newRow("one frame, slot 7") << 1 << 7 << 3;
    QTest::newRow("two frames, slot 1") << 2 << 1 << 5;
    QTest::newRow("three frames, slot 255") << 3 << 255 << 7;
}

void TasksDownloadTest::storesGroupInSlot()
{
    QFETCH(int, frames);
    QFETCH(int, slot);
    QFETCH(int, writes);
    MainWindow &w = *m_fx.window;
    addFrames(frames);
    w.comboBox_action->setCurrentIndex(slot - 1);
    const QString fileName = QString::number(slot) + QStringLiteral(".rob");
    const QString document = w.generateActionsJson();

    clickDownloadAndWait(QStringLiteral("success"));

    QVERIFY(m_fx.sim->waitForStatements(writes + 3));
    const QStringList sent = m_fx.sim->transcript();
    QStringList expected{QStringLiteral("import os"), QStringLiteral("fp = open('%1','w')").arg(fileName)};
    for (const QString &chunk : FileUpload::chunks(document))
        expected << FileUpload::writeStatement(chunk);
    expected << QStringLiteral("fp.close()");
    QCOMPARE(sent, expected);
    QCOMPARE(writesIn(sent).size(), writes);
    if (frames == 1)
        QCOMPARE(writesIn(sent).first(), firstWriteOfOneFrame);

    // The console's own reading of the literals is the judge of the stored bytes.
    QByteArray stored = document.toUtf8();
    stored.replace('\n', '\r');
    QCOMPARE(m_fx.sim->robotFile(fileName), stored);

    // The console gets time to open the file, and each piece its pause before the read.
    const QVector<RobotSim::Entry> entries = m_fx.sim->entries();
    QVERIFY(entries.at(2).time - entries.at(1).time >= 0.49);
    for (int i = 3; i < 2 + writes; ++i)
        QVERIFY(entries.at(i).time - entries.at(i - 1).time >= 0.09);
}

void TasksDownloadTest::tracebackAfterSecondPieceStopsUpload()
{
    QVERIFY(m_fx.sim->command(QStringLiteral("traceback-on-write 2")));
    addFrames(1);
    clickDownloadAndWait(QStringLiteral("error"));
    QTest::qWait(300); // nothing more may follow the failed piece
    const QStringList sent = m_fx.sim->transcript();
    QCOMPARE(writesIn(sent).size(), 2);
    QCOMPARE(sent.last(), writesIn(sent).last());
    QVERIFY(!sent.contains(QStringLiteral("fp.close()")));
}

void TasksDownloadTest::unreadTracebackFailsFirstCheck()
{
    addFrames(1);
    QVERIFY(m_fx.sim->command(QStringLiteral("say Traceback (most recent call last):")));
    clickDownloadAndWait(QStringLiteral("error"));
    QTest::qWait(300);
    const QStringList sent = m_fx.sim->transcript();
    QCOMPARE(writesIn(sent), QStringList{firstWriteOfOneFrame});
    QVERIFY(!sent.contains(QStringLiteral("fp.close()")));
}

void TasksDownloadTest::lostPortFailsDownload()
{
    MainWindow &w = *m_fx.window;
    addFrames(3);
    w.toolTip->kind.clear();
    w.Button_Download->click();
    // Gone after the first piece arrived: the next piece's read finds no port.
    QVERIFY(m_fx.sim->waitForStatements(3, 5000));
    QVERIFY(m_fx.sim->command(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(!w.toolTip->kind.isEmpty(), 15000);
    QCOMPARE(w.toolTip->kind, QStringLiteral("error"));
    QCOMPARE(w.toolTip->tipLabel->text(), w.message(QStringLiteral("download_fail")));
    QVERIFY(w.Button_Download->isEnabled());
    QVERIFY(!m_fx.sim->transcript().contains(QStringLiteral("fp.close()")));
    QTRY_VERIFY_WITH_TIMEOUT(!w.link().isOpen(), 5000);
}

void TasksDownloadTest::portClosedBeforeTaskRuns()
{
    MainWindow &w = *m_fx.window;
    addFrames(1);
    // The entry was made while the port was open; the port is gone when the task runs.
    w.link().close();
    w.toolTip->kind.clear();
    w.tasks().download(QStringLiteral("1.rob"), w.generateActionsJson());
    QTRY_VERIFY_WITH_TIMEOUT(!w.toolTip->kind.isEmpty(), 5000);
    QCOMPARE(w.toolTip->kind, QStringLiteral("error"));
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

void TasksDownloadTest::emptyTableAsksForFrames()
{
    MainWindow &w = *m_fx.window;
    m_fx.dialogs->expectInformation(w.message(QStringLiteral("download")),
                                    w.message(QStringLiteral("download_add_first")));
    w.Button_Download->click();
    QVERIFY(w.Button_Download->isEnabled());
    QTest::qWait(200);
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

QTEST_MAIN(TasksDownloadTest)
#include "tst_tasks_download.moc"
