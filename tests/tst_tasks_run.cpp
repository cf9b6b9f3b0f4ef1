// labels: threaded
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "core/console/robotfiles.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"
#include "window/components.h"

namespace {

// The tests compare whole style sheets as strings, so one changed space or semicolon in the
// window's sheet fails them. The running sheet differs from the idle one only in its image,
// pause-online instead of play-online.
const QString runningSheet = QStringLiteral(
    "QPushButton{border-image:url(:/images/pause-online.png);font-family: \"Microsoft YaHei\";font-size: 17px;"
    "color: rgb(255, 255, 255);font-weight: bold;}\nQPushButton:hover{border-image:url(:/images/pause-online.png);}");
const QString idleSheet = QStringLiteral(
    "QPushButton{border-image:url(:/images/play-online.png);font-family: \"Microsoft YaHei\";font-size: 17px;"
    "color: rgb(255, 255, 255);font-weight: bold;}\nQPushButton:hover{border-image:url(:/images/play-online.png);}");
// Matched against whole transcript lines. An online run quotes its name with double quotes and a
// stored group with single ones, as in action_run('9'), so counting this statement never picks up
// a stored group's start.
const QString startStatement = QStringLiteral("qzbot.action_run(\"runonline\")");
const QString stopStatement = QStringLiteral("qzbot.stop_action()");

} // namespace

// Clicks the window's run and stop buttons while a simulated robot console answers, then checks
// both ends: the statements in the console's transcript, and the session state, signals and button
// sheet in the window. The window changes state at the click while the statements follow later, so
// window state is often checked at once and the transcript is waited for.
class TasksRunTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Runs before every test function and every data row, so each begins with a fresh start of the
    // fixture. The transfer mode is left alone here; tests that look at single upload statements
    // choose the prompt mode themselves.
    void init();
    void cleanup();

    void oneFrameRunsOnce();
    void loopRestartsUntilStopped();
    void stopDuringUpload_data();
    void stopDuringUpload();
    void failedUploadEndsRun();
    void lostPortEndsRun();
    void storedGroupButtons();
    void emptySlotIsNotRun_data();
    void emptySlotIsNotRun();
    void emptyTableRefusesEvenAStop();

private:
    void addFrames(int count, int durationMs);
    bool waitForCount(const QString &statement, int count, int timeoutMs);
    // Stores the table in the slot behind the window's back and has the window read the slots again.
    void holdGroupInSlot(int slot);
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

// Runs after failed tests too. Dialogs are checked before the fixture is reset, so an expected box
// that never came is reported against the test that expected it.
void TasksRunTest::cleanup()
{
    m_fx.verifyDialogs();
    m_fx.reset();
}

// The duration is typed into the time box first, because appendFrame is handed only the eight
// servo positions.
void TasksRunTest::addFrames(int count, int durationMs)
{
    formWidget<NumberEdit>(*m_fx.window, "lineEdit_time")->setText(QString::number(durationMs));
    for (int i = 0; i < count; ++i)
        m_fx.window->frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    // Compares the total number of rows, so the helper fits an empty table only: a call with 1
    // after a call with 2 would compare 3 with 1.
    QCOMPARE(formWidget<QTableView>(*m_fx.window, "tableWidget")->model()->rowCount(), count);
    // No row carries the marker before the run.
    m_fx.window->frameEditor().setCurrentRow(-1);
}

// Polls until the transcript holds at least count lines equal to statement. It counts from the
// start of the transcript, so lines sent before the call count too, and a count already reached
// returns true without waiting.
bool TasksRunTest::waitForCount(const QString &statement, int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_fx.sim->transcript().count(statement) < count) {
        // The deadline is looked at only after the count, so even a timeout of 0 gives the
        // transcript one look.
        if (timer.elapsed() > timeoutMs)
            return false;
        // qWait keeps the event loop running. A plain sleep would hold up the queued signals that
        // move the window along, and the awaited statement might never be sent.
        QTest::qWait(5);
    }
    return true;
}

// A save queued now is performed only once no monitor holds the worker.
void TasksRunTest::expectWorkerFree()
{
    formWidget<QPushButton>(*m_fx.window, "Button_DownloadDeviation")->click();
    // Waits for the first save in the transcript, so this proves something only once per test: a
    // second call would be satisfied by the earlier save.
    QVERIFY(waitForCount(QStringLiteral("qzbot.save_offset()"), 1, 5000));
}

void TasksRunTest::oneFrameRunsOnce()
{
    MainWindow &w = *m_fx.window;
    // The upload's statements are checked: by statements at the prompt.
    w.session().setTransferMode(RobotSession::TransferMode::Prompt);
    addFrames(1, 300);
    // Both logs exist before the click, so the exact counts below cover the whole run.
    SignalLog marks(w.session(), &RobotSession::runProgress);
    SignalLog notes(w.notifier(), &Notifier::statusMessage);

    formWidget<QPushButton>(w, "Button_Run")->click();
    QVERIFY(w.session().isOnlineRunning());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), runningSheet);

    QVERIFY(waitForCount(startStatement, 1, 10000));
    // Started once the start statement has been seen, so it never measures more than the true time
    // since the start. The frame's 300 ms and the half second before the note make 800 ms; the
    // bound of 700 leaves 100 ms for that delay.
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QStringList sent = m_fx.sim->transcript();
    // The control object is checked (without moving the robot) before the upload.
    QCOMPARE(sent.mid(0, 3), (QStringList{QStringLiteral("qzbot.read_all_servo()"), QStringLiteral("import os"),
                                          QStringLiteral("fp = open('runonline.rob.part','w')")}));
    // True of this snapshot only, which was taken as soon as the start was seen. The checks
    // further down fetch the transcript anew.
    QCOMPARE(sent.last(), startStatement);
    QVERIFY(!m_fx.sim->robotFile(QStringLiteral("runonline.rob")).isEmpty());

    // The end is routine: told in the status bar and the log, without a box to close.
    QTRY_COMPARE_WITH_TIMEOUT(notes.size(), 1, 10000);
    QCOMPARE(notes.at(0).at(0).toString(), w.message(QStringLiteral("runonline_over")));
    QCOMPARE(w.notifier().entries().last().text, w.message(QStringLiteral("runonline_over")));
    QVERIFY(m_fx.dialogs->seen().isEmpty());
    // The end marker comes after the frame's 300 ms; the note half a second after it.
    QVERIFY2(sinceStart.elapsed() >= 700, qPrintable(QString::number(sinceStart.elapsed())));
    QCOMPARE(marks.size(), 1);
    // Rows count from 0, so the only frame reports 0. The table had no current row before the run,
    // so row 0 below must come from the run itself.
    QCOMPARE(marks.at(0).at(0).toInt(), 0);
    QCOMPARE(formWidget<QTableView>(w, "tableWidget")->currentIndex().row(), 0);
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), idleSheet);
    // A group that ends by itself needs no stop statement, and with the loop box unchecked it is
    // started only once.
    QVERIFY(!m_fx.sim->transcript().contains(stopStatement));
    QCOMPARE(m_fx.sim->transcript().count(startStatement), 1);
    expectWorkerFree();
}

void TasksRunTest::loopRestartsUntilStopped()
{
    MainWindow &w = *m_fx.window;
    addFrames(1, 200);
    formWidget<QCheckBox>(w, "checkBox")->setChecked(true);
    SignalLog marks(w.session(), &RobotSession::runProgress);

    formWidget<QPushButton>(w, "Button_Run")->click();
    QVERIFY(waitForCount(startStatement, 1, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(marks.size(), 1, 5000);
    // The restart after the first end marker, and the monitor follows the second pass.
    QVERIFY(waitForCount(startStatement, 3, 10000));
    // A pass is marked after its start statement, so the third mark may still be on its way when
    // the third start is seen. The loop keeps running, so a fourth may arrive as well: hence at
    // least 3, not exactly 3.
    QTRY_VERIFY_WITH_TIMEOUT(marks.size() >= 3, 5000);
    QVERIFY(w.session().isOnlineRunning());
    QCOMPARE(formWidget<QTableView>(w, "tableWidget")->currentIndex().row(), 0);
    QVERIFY(!formWidget<QTableView>(w, "tableWidget")
                 ->model()
                 ->index(0, 0)
                 .data(Qt::DecorationRole)
                 .value<QIcon>()
                 .isNull());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), runningSheet);

    formWidget<QPushButton>(w, "Button_Run")->click();
    // The click ends the run in the window at once; the stop statement reaches the console later
    // and is waited for.
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), idleSheet);
    QVERIFY(waitForCount(stopStatement, 1, 5000));
    expectWorkerFree();
    // No more restarts once stopped, and no box.
    const int starts = m_fx.sim->transcript().count(startStatement);
    // Six times the frame's 200 ms, long enough for a loop that was still alive to send another
    // start.
    QTest::qWait(1200);
    QCOMPARE(m_fx.sim->transcript().count(startStatement), starts);
}

void TasksRunTest::stopDuringUpload_data()
{
    // The run button and the Stop action (toolbar, Robot menu, the stored group's Stop button).
    QTest::addColumn<QString>("stopper");
    QTest::newRow("run button") << QStringLiteral("Button_Run");
    QTest::newRow("stop action") << QStringLiteral("actionStop");
}

void TasksRunTest::stopDuringUpload()
{
    QFETCH(QString, stopper);
    MainWindow &w = *m_fx.window;
    // By statements, a piece at a time (the programs of raw-paste: tst_progress, tst_rawtransfer).
    w.session().setTransferMode(RobotSession::TransferMode::Prompt);
    w.session().setCompression(false);
    // At the robot's line speed, a stop pressed at the upload's fifth piece.
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 115200")));
    addFrames(20, 200);
    SignalLog marks(w.session(), &RobotSession::runProgress);
    SignalLog ends(w.session(), &RobotSession::runEnded);
    SignalLog pieces(w.session(), &RobotSession::transferProgress);

    formWidget<QPushButton>(w, "Button_Run")->click();
    // Several pieces may be reported between two polls, so the count can jump past 5.
    QTRY_VERIFY_WITH_TIMEOUT(pieces.size() >= 5, 20000);
    if (stopper == QLatin1String("actionStop")) {
        auto *stop = w.findChild<QAction *>(stopper);
        QVERIFY(stop);
        // Triggering a disabled action does nothing, so without this check a disabled Stop would
        // only show as a timeout further down.
        QVERIFY(stop->isEnabled());
        stop->trigger();
    } else {
        formWidget<QPushButton>(w, "Button_Run")->click();
    }
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), idleSheet);

    // Stop means stop: the upload is cancelled, its temporary file removed, and the group
    // never starts.
    QVERIFY(waitForCount(stopStatement, 1, 10000));
    // The save sent here comes after the cancelled upload has let go of the worker, so the
    // transcript read below already holds all that the run had to say.
    expectWorkerFree();
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.sim->robotFile(QStringLiteral("runonline.rob.part")).isEmpty(), 10000);
    const QStringList sent = m_fx.sim->transcript();
    QVERIFY2(!sent.contains(startStatement), qPrintable(sent.join(QLatin1Char('\n'))));
    QVERIFY(sent.contains(RobotFiles::removeStatement(QStringLiteral("runonline.rob.part"))));
    QCOMPARE(marks.size(), 0);
    // A run stopped by the user before its start gives no runEnded; the window has already left
    // the run by the click.
    QCOMPARE(ends.size(), 0);
    QVERIFY(!w.session().isOnlineRunning());
}

void TasksRunTest::failedUploadEndsRun()
{
    MainWindow &w = *m_fx.window;
    addFrames(1, 200);
    QVERIFY(m_fx.sim->command(QStringLiteral("traceback-on-write 1")));
    // Emptied so that the wait below ends on the toast of this upload and not on one shown
    // earlier.
    w.notifier().toastTip()->kind.clear();
    formWidget<QPushButton>(w, "Button_Run")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.notifier().toastTip()->kind.isEmpty(), 10000);
    QCOMPARE(w.notifier().toastTip()->kind, QStringLiteral("error"));
    QCOMPARE(w.notifier().toastTip()->tipLabel->text(), w.message(QStringLiteral("download_fail")));
    // The run never started: the window leaves online-run mode by itself, so that the
    // editing buttons work again.
    QTRY_VERIFY_WITH_TIMEOUT(!w.session().isOnlineRunning(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), idleSheet, 5000);
    QVERIFY(!m_fx.sim->transcript().contains(startStatement));
    expectWorkerFree();
    // Adding a frame is the proof that editing works again: the count goes from 1 to 2.
    const int before = w.document().count();
    formWidget<QPushButton>(w, "Button_AddAction")->click();
    QCOMPARE(w.document().count(), before + 1);

    // The next click starts a new run.
    formWidget<QPushButton>(w, "Button_Run")->click();
    QVERIFY(w.session().isOnlineRunning());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), runningSheet);
}

void TasksRunTest::lostPortEndsRun()
{
    MainWindow &w = *m_fx.window;
    // Five seconds for one frame keep the group running while the port vanishes, so the loss meets
    // a run and not its routine end.
    addFrames(1, 5000);
    // Announced before the click, since the box opens while the test is waiting in the event loop.
    m_fx.dialogs->expectInformation(w.message(QStringLiteral("runonline_stop")),
                                    w.message(QStringLiteral("disconnect_to_stop")));
    formWidget<QPushButton>(w, "Button_Run")->click();
    QVERIFY(waitForCount(startStatement, 1, 10000));
    QVERIFY(m_fx.sim->command(QStringLiteral("vanish")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.dialogs->seen().size(), 1, 10000);
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), idleSheet);
}

void TasksRunTest::storedGroupButtons()
{
    MainWindow &w = *m_fx.window;
    holdGroupInSlot(9);
    // The box counts from 0 and the slots from 1, so index 8 is slot 9.
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(8);
    formWidget<QPushButton>(w, "Button_RunAction")->click();
    formWidget<QPushButton>(w, "Button_StopAction")->click();
    // During an online run the stored-group run does nothing; stop goes out and ends the
    // online run as well: whatever moves the robot stops.
    forceOnlineRun(w);
    formWidget<QPushButton>(w, "Button_RunAction")->click();
    QVERIFY(w.session().isOnlineRunning());
    formWidget<QPushButton>(w, "Button_StopAction")->click();
    QVERIFY(!w.session().isOnlineRunning());
    QCOMPARE(formWidget<QPushButton>(w, "Button_Run")->styleSheet(), idleSheet);
    QVERIFY(m_fx.sim->waitForStatements(3));
    // Gives a fourth statement time to appear. The three expected are the first run, its stop, and
    // the stop that ended the online run; the run click in between must leave no trace.
    QTest::qWait(200);
    QCOMPARE(m_fx.sim->transcript(),
             (QStringList{QStringLiteral("qzbot.action_run('9')"), stopStatement, stopStatement}));
}

void TasksRunTest::holdGroupInSlot(int slot)
{
    MainWindow &w = *m_fx.window;
    QFile file(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("%1.rob").arg(slot)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(w.document().documentText().toUtf8());
    // Closing writes out the buffered bytes, so the listing triggered below finds the complete
    // file.
    file.close();
    SignalLog listed(w.session(), &RobotSession::slotsRead);
    w.robotActions().refreshSlotsAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 10000);
    QVERIFY(w.robotActions().slotSizes().contains(slot));
    // The refresh types statements of its own. They must all be through before the transcript is
    // cleared, or they would turn up in the caller's comparison of the whole transcript.
    QVERIFY(SessionWait::sync(w.session()));
    m_fx.sim->clearTranscript();
}

void TasksRunTest::emptySlotIsNotRun_data()
{
    QTest::addColumn<bool>("storedMeanwhile");
    QTest::newRow("empty") << false;
    QTest::newRow("stored by another program since the slots were read") << true;
}

void TasksRunTest::emptySlotIsNotRun()
{
    QFETCH(bool, storedMeanwhile);
    MainWindow &w = *m_fx.window;
    // Both rows rest on this: the window has read the slots and believes slot 9 empty. The second
    // row then makes that knowledge stale by writing the file directly.
    QVERIFY(w.robotActions().slotsKnown());
    QVERIFY(!w.robotActions().slotSizes().contains(9));
    if (storedMeanwhile) {
        QFile file(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("9.rob")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"Actions\": []}");
    }
    w.notifier().toastTip()->kind.clear();
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(8);
    formWidget<QPushButton>(w, "Button_RunAction")->click();
    if (storedMeanwhile) {
        // The slots are read again before the user is told anything: the group runs.
        QVERIFY(waitForCount(QStringLiteral("qzbot.action_run('9')"), 1, 10000));
        QVERIFY(w.notifier().toastTip()->kind.isEmpty());
        return;
    }
    // The note comes only after the slots have been read again, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(w.notifier().toastTip()->kind, QStringLiteral("info"), 10000);
    QCOMPARE(w.notifier().toastTip()->tipLabel->text(), QStringLiteral("Slot 9 holds no action group"));
    QTest::qWait(200);
    QVERIFY(!m_fx.sim->transcript().contains(QStringLiteral("qzbot.action_run('9')")));
}

void TasksRunTest::emptyTableRefusesEvenAStop()
{
    MainWindow &w = *m_fx.window;
    // Puts the window into a run while the table is empty. The click would otherwise mean stop,
    // but the empty table is checked first: the box appears, the run stays on and nothing is sent.
    forceOnlineRun(w);
    m_fx.dialogs->expectInformation(w.message(QStringLiteral("runonline")),
                                    w.message(QStringLiteral("add_action_first")));
    formWidget<QPushButton>(w, "Button_Run")->click();
    QVERIFY(w.session().isOnlineRunning());
    QTest::qWait(200);
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

QTEST_MAIN(TasksRunTest)
#include "tst_tasks_run.moc"
