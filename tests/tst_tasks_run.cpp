// labels: threaded
#include <QElapsedTimer>
#include <QTest>

#include "window/mainwindow.h"
#include "engine/framedocument.h"
#include "core/i18n/languageTool.h"
#include "core/console/robotfiles.h"
#include "engine/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "window/components.h"

namespace {

const QString runningSheet = QStringLiteral(
    "QPushButton{border-image:url(:/images/pause-online.png);font-family: \"Microsoft YaHei\";font-size: 17px;"
    "color: rgb(255, 255, 255);font-weight: bold;}\nQPushButton:hover{border-image:url(:/images/pause-online.png);}");
const QString idleSheet = QStringLiteral(
    "QPushButton{border-image:url(:/images/play-online.png);font-family: \"Microsoft YaHei\";font-size: 17px;"
    "color: rgb(255, 255, 255);font-weight: bold;}\nQPushButton:hover{border-image:url(:/images/play-online.png);}");
const QString startStatement = QStringLiteral("qzbot.action_run(\"runonline\")");
const QString stopStatement = QStringLiteral("qzbot.stop_action()");

} // namespace

class TasksRunTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void oneFrameRunsOnce();
    void loopRestartsUntilStopped();
    void stopDuringUpload();
    void failedUploadEndsRun();
    void lostPortEndsRun();
    void storedGroupButtons();
    void emptyTableRefusesEvenAStop();

private:
    void addFrames(int count, int durationMs);
    bool waitForCount(const QString &statement, int count, int timeoutMs);
    void expectWorkerFree();

    ConnectedWindow m_fx;
};

void TasksRunTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void TasksRunTest::init()
{
    m_fx.start();
}

void TasksRunTest::cleanup()
{
    m_fx.verifyDialogs();
    m_fx.reset();
}

void TasksRunTest::addFrames(int count, int durationMs)
{
    m_fx.window->lineEdit_time->setText(QString::number(durationMs));
    for (int i = 0; i < count; ++i)
        m_fx.window->appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    QCOMPARE(m_fx.window->tableWidget->model()->rowCount(), count);
    // No row carries the marker before the run.
    m_fx.window->setSelectCurrentRow(-1);
}

bool TasksRunTest::waitForCount(const QString &statement, int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_fx.sim->transcript().count(statement) < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// A save queued now is performed only once no monitor holds the worker.
void TasksRunTest::expectWorkerFree()
{
    m_fx.window->Button_DownloadDeviation->click();
    QVERIFY(waitForCount(QStringLiteral("qzbot.save_offset()"), 1, 5000));
}

void TasksRunTest::oneFrameRunsOnce()
{
    MainWindow &w = *m_fx.window;
    // The upload's statements are checked: by statements at the prompt.
    w.session().setTransferMode(RobotSession::TransferMode::Prompt);
    addFrames(1, 300);
    SignalLog marks(w.session(), &RobotSession::runProgress);
    m_fx.dialogs->expectInformation(w.message(QStringLiteral("runonline_over")),
                                    w.message(QStringLiteral("runonline_over")));

    w.Button_Run->click();
    QVERIFY(w.session().isOnlineRunning());
    QCOMPARE(w.Button_Run->styleSheet(), runningSheet);

    QVERIFY(waitForCount(startStatement, 1, 10000));
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QStringList sent = m_fx.sim->transcript();
    // The control object is checked (without moving the robot) before the upload.
    QCOMPARE(sent.mid(0, 3), (QStringList{QStringLiteral("qzbot.read_all_servo()"), QStringLiteral("import os"),
                                          QStringLiteral("fp = open('runonline.rob.part','w')")}));
    QCOMPARE(sent.last(), startStatement);
    QVERIFY(!m_fx.sim->robotFile(QStringLiteral("runonline.rob")).isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(m_fx.dialogs->seen().size(), 1, 10000);
    // The end marker comes after the frame's 300 ms; the box half a second after it.
    QVERIFY2(sinceStart.elapsed() >= 700, qPrintable(QString::number(sinceStart.elapsed())));
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.at(0).at(0).toInt(), 0);
    QCOMPARE(w.tableWidget->currentIndex().row(), 0);
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(w.Button_Run->styleSheet(), idleSheet);
    QVERIFY(!m_fx.sim->transcript().contains(stopStatement));
    QCOMPARE(m_fx.sim->transcript().count(startStatement), 1);
    expectWorkerFree();
}

void TasksRunTest::loopRestartsUntilStopped()
{
    MainWindow &w = *m_fx.window;
    addFrames(1, 200);
    w.checkBox->setChecked(true);
    SignalLog marks(w.session(), &RobotSession::runProgress);

    w.Button_Run->click();
    QVERIFY(waitForCount(startStatement, 1, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(marks.size(), 1, 5000);
    // The restart after the first end marker, and the monitor follows the second pass.
    QVERIFY(waitForCount(startStatement, 3, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(marks.size() >= 3, 5000);
    QVERIFY(w.session().isOnlineRunning());
    QCOMPARE(w.tableWidget->currentIndex().row(), 0);
    QVERIFY(!w.tableWidget->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(w.Button_Run->styleSheet(), runningSheet);

    w.Button_Run->click();
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(w.Button_Run->styleSheet(), idleSheet);
    QVERIFY(waitForCount(stopStatement, 1, 5000));
    expectWorkerFree();
    // No more restarts once stopped, and no box.
    const int starts = m_fx.sim->transcript().count(startStatement);
    QTest::qWait(1200);
    QCOMPARE(m_fx.sim->transcript().count(startStatement), starts);
}

void TasksRunTest::stopDuringUpload()
{
    MainWindow &w = *m_fx.window;
    // By statements, a piece at a time (the programs of raw-paste: tst_progress, tst_rawtransfer).
    w.session().setTransferMode(RobotSession::TransferMode::Prompt);
    // At the robot's line speed, a stop pressed at the upload's fifth piece.
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 115200")));
    addFrames(20, 200);
    SignalLog marks(w.session(), &RobotSession::runProgress);
    SignalLog ends(w.session(), &RobotSession::runEnded);
    SignalLog pieces(w.session(), &RobotSession::transferProgress);

    w.Button_Run->click();
    QTRY_VERIFY_WITH_TIMEOUT(pieces.size() >= 5, 20000);
    w.Button_Run->click();
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(w.Button_Run->styleSheet(), idleSheet);

    // Stop means stop: the upload is cancelled, its temporary file removed, and the group
    // never starts.
    QVERIFY(waitForCount(stopStatement, 1, 10000));
    expectWorkerFree();
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.sim->robotFile(QStringLiteral("runonline.rob.part")).isEmpty(), 10000);
    const QStringList sent = m_fx.sim->transcript();
    QVERIFY2(!sent.contains(startStatement), qPrintable(sent.join(QLatin1Char('\n'))));
    QVERIFY(sent.contains(RobotFiles::removeStatement(QStringLiteral("runonline.rob.part"))));
    QCOMPARE(marks.size(), 0);
    QCOMPARE(ends.size(), 0);
    QVERIFY(!w.session().isOnlineRunning());
}

void TasksRunTest::failedUploadEndsRun()
{
    MainWindow &w = *m_fx.window;
    addFrames(1, 200);
    QVERIFY(m_fx.sim->command(QStringLiteral("traceback-on-write 1")));
    w.toolTip->kind.clear();
    w.Button_Run->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.toolTip->kind.isEmpty(), 10000);
    QCOMPARE(w.toolTip->kind, QStringLiteral("error"));
    QCOMPARE(w.toolTip->tipLabel->text(), w.message(QStringLiteral("download_fail")));
    // The run never started: the window leaves online-run mode by itself, so that the
    // editing buttons work again.
    QTRY_VERIFY_WITH_TIMEOUT(!w.session().isOnlineRunning(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.Button_Run->styleSheet(), idleSheet, 5000);
    QVERIFY(!m_fx.sim->transcript().contains(startStatement));
    expectWorkerFree();
    const int before = w.document().count();
    w.Button_AddAction->click();
    QCOMPARE(w.document().count(), before + 1);

    // The next click starts a new run.
    w.Button_Run->click();
    QVERIFY(w.session().isOnlineRunning());
    QCOMPARE(w.Button_Run->styleSheet(), runningSheet);
}

void TasksRunTest::lostPortEndsRun()
{
    MainWindow &w = *m_fx.window;
    addFrames(1, 5000);
    m_fx.dialogs->expectInformation(w.message(QStringLiteral("runonline_stop")),
                                    w.message(QStringLiteral("disconnect_to_stop")));
    w.Button_Run->click();
    QVERIFY(waitForCount(startStatement, 1, 10000));
    QVERIFY(m_fx.sim->command(QStringLiteral("vanish")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.dialogs->seen().size(), 1, 10000);
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(w.Button_Run->styleSheet(), idleSheet);
}

void TasksRunTest::storedGroupButtons()
{
    MainWindow &w = *m_fx.window;
    w.comboBox_action->setCurrentIndex(8);
    w.Button_RunAction->click();
    w.Button_StopAction->click();
    // During an online run the stored-group run does nothing; stop still goes out.
    forceOnlineRun(w);
    w.Button_RunAction->click();
    w.Button_StopAction->click();
    QVERIFY(w.session().isOnlineRunning());
    QVERIFY(m_fx.sim->waitForStatements(3));
    QTest::qWait(200);
    QCOMPARE(m_fx.sim->transcript(),
             (QStringList{QStringLiteral("qzbot.action_run('9')"), stopStatement, stopStatement}));
}

void TasksRunTest::emptyTableRefusesEvenAStop()
{
    MainWindow &w = *m_fx.window;
    forceOnlineRun(w);
    m_fx.dialogs->expectInformation(w.message(QStringLiteral("runonline")),
                                    w.message(QStringLiteral("add_action_first")));
    w.Button_Run->click();
    QVERIFY(w.session().isOnlineRunning());
    QTest::qWait(200);
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

QTEST_MAIN(TasksRunTest)
#include "tst_tasks_run.moc"
