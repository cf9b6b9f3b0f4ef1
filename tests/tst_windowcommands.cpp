// labels: threaded
// The commands' enabled states as the window's state changes, Return on a frame, the
// shortcuts of the frame commands, and a stored run followed in the status bar.
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include "core/i18n/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "tests/support/windowparts.h"

namespace {

// Drives a whole main window, alone or connected to a simulated robot, and checks that its
// actions, buttons, frame table, robot session and status bar agree. Cases without a robot create
// only the window in the fixture; the others call its start(), and then use the session's signals
// to know when a result can be read. Widgets and actions are found by object name, so renaming one
// in the form breaks the lookup here. After each case cleanup() checks the dialogs and resets the
// fixture, so the next case builds its own window.
const ServoPose kPose{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};

QAction *action(MainWindow &w, const char *name)
{
    return formWidget<QAction>(w, name);
}

// The frame commands and whether each is enabled.
QMap<QString, bool> frameCommandStates(MainWindow &w)
{
    // These names must stay the same as in statesOf(), since the two maps are compared whole and
    // an extra key on one side would fail every comparison.
    QMap<QString, bool> states;
    for (const char *name : {"actionAddFrame", "actionInsertFrame", "actionUpdateFrame", "actionDeleteAllFrames",
                             "actionDelete", "actionMoveUp", "actionMoveDown", "actionCut", "actionCopy"})
        states.insert(QLatin1String(name), action(w, name)->isEnabled());
    return states;
}

// Builds the expected map from the enabled names alone. The other commands are entered as false,
// so a command enabled by mistake fails the comparison just as a missing one does: naming only
// actionCopy gives nine entries, one of them true.
QMap<QString, bool> statesOf(const QStringList &enabled)
{
    QMap<QString, bool> states;
    for (const char *name : {"actionAddFrame", "actionInsertFrame", "actionUpdateFrame", "actionDeleteAllFrames",
                             "actionDelete", "actionMoveUp", "actionMoveDown", "actionCut", "actionCopy"})
        states.insert(QLatin1String(name), enabled.contains(QLatin1String(name)));
    return states;
}

// Gives an empty list where no menu has the name, so a caller's contains() check fails instead of
// reading a null menu.
QList<QAction *> menuActions(MainWindow &w, const char *menuName)
{
    for (QMenu *menu : w.findChildren<QMenu *>()) {
        if (menu->objectName() == QLatin1String(menuName))
            return menu->actions();
    }
    return {};
}

} // namespace

class WindowCommandsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void frameCommandsFollowTheRows_data();
    void frameCommandsFollowTheRows();
    void buttonsAreTheActions();
    void onlineRunDisablesWhatItRefuses();
    void returnLoadsTheFrame();
    void frameCommandsHaveKeysInMenuAndList();
    void storedRunIsFollowed_data();
    void storedRunIsFollowed();
    void stopEndsTheFollowedRun();
    void footMoveIsReadBack();
    void toastCoversNoControl();

private:
    // Dereferences the fixture's window, so a case must create it or call m_fx.start() before its
    // first use.
    MainWindow &w() { return *m_fx.window; }
    ConnectedWindow m_fx;
};

void WindowCommandsTest::initTestCase()
{
    // Registers the compiled-in resources explicitly, which Qt needs when they are linked from a
    // static library. It is done before the language tables are loaded and before a window is
    // built.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

// Qt Test calls this after each data row too, and also after a failed one. A case that failed
// before creating its window has no dialogs to verify, hence the check; the verification has to
// come before the reset drops the fixture's state.
void WindowCommandsTest::cleanup()
{
    if (m_fx.window)
        m_fx.verifyDialogs();
    m_fx.reset();
}

// A current row of -1 means none. Add and insert need no row, delete all needs rows but no current
// one, and the rest need a current row. The moves also depend on its place: of three rows, row 0
// cannot go up and row 2 cannot go down.
void WindowCommandsTest::frameCommandsFollowTheRows_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("enabled");
    const QString add = QStringLiteral("actionAddFrame");
    const QString insert = QStringLiteral("actionInsertFrame");
    QTest::newRow("empty table") << 0 << -1 << QStringList{add, insert};
    QTest::newRow("rows, none current") << 3 << -1 << QStringList{add, insert, QStringLiteral("actionDeleteAllFrames")};
    QTest::newRow("first row") << 3 << 0
                               << QStringList{add,
                                              insert,
                                              QStringLiteral("actionUpdateFrame"),
                                              QStringLiteral("actionDeleteAllFrames"),
                                              QStringLiteral("actionDelete"),
                                              QStringLiteral("actionMoveDown"),
                                              QStringLiteral("actionCut"),
                                              QStringLiteral("actionCopy")};
    QTest::newRow("last row") << 3 << 2
                              << QStringList{add,
                                             insert,
                                             QStringLiteral("actionUpdateFrame"),
                                             QStringLiteral("actionDeleteAllFrames"),
                                             QStringLiteral("actionDelete"),
                                             QStringLiteral("actionMoveUp"),
                                             QStringLiteral("actionCut"),
                                             QStringLiteral("actionCopy")};
}

void WindowCommandsTest::frameCommandsFollowTheRows()
{
    QFETCH(int, frames);
    QFETCH(int, current);
    QFETCH(QStringList, enabled);
    m_fx.window = std::make_unique<MainWindow>();
    for (int i = 0; i < frames; ++i)
        w().frameEditor().appendFrame(kPose);
    // Adding makes the new row current; the case's row is set afterwards.
    formWidget<QTableView>(w(), "tableWidget")->selectionModel()->clear();
    // Clearing the selection model also drops the current index, so with -1 the table is left with
    // no current row, although the appends had set one.
    w().frameEditor().setCurrentRow(current);
    QCOMPARE(frameCommandStates(w()), statesOf(enabled));
    // The buttons show the same.
    QCOMPARE(formWidget<QPushButton>(w(), "Button_UpdateAction")->isEnabled(),
             enabled.contains(QStringLiteral("actionUpdateFrame")));
    QCOMPARE(formWidget<QPushButton>(w(), "Button_DelectAllAction")->isEnabled(),
             enabled.contains(QStringLiteral("actionDeleteAllFrames")));
}

void WindowCommandsTest::buttonsAreTheActions()
{
    m_fx.window = std::make_unique<MainWindow>();
    // The order matters: delete all comes last because the document is expected to be empty after
    // the loop.
    const std::pair<const char *, const char *> faces[] = {{"Button_AddAction", "actionAddFrame"},
                                                           {"Button_InsertAction", "actionInsertFrame"},
                                                           {"Button_UpdateAction", "actionUpdateFrame"},
                                                           {"Button_DelectAllAction", "actionDeleteAllFrames"}};
    w().frameEditor().appendFrame(kPose);
    // Update is disabled without a current row, and click() on a disabled button does nothing, so
    // its action would never be triggered.
    w().frameEditor().setCurrentRow(0);
    for (const auto &[button, name] : faces) {
        // A fresh spy for each action. A count of 2 would mean the button is connected twice, a
        // count of 0 that it is not tied to this action.
        QSignalSpy triggered(action(w(), name), &QAction::triggered);
        formWidget<QPushButton>(w(), button)->click();
        QCOMPARE(triggered.size(), 1);
        QVERIFY2(menuActions(w(), "menuEdit").contains(action(w(), name)), name);
    }
    // Add and insert made two more rows (update to an equal frame makes no step); delete
    // all took them.
    QVERIFY(w().document().isEmpty());
    // The four steps are the append before the loop, add, insert and delete all.
    QCOMPARE(w().documentSession().undoStack().count(), 4);
}

void WindowCommandsTest::onlineRunDisablesWhatItRefuses()
{
    m_fx.start();
    for (int i = 0; i < 3; ++i)
        w().frameEditor().appendFrame(kPose);
    // The middle of three rows, where both moves are normally enabled. Their being disabled below
    // can then only come from the run, not from the row's place.
    w().frameEditor().setCurrentRow(1);
    // Paces the simulated line, so that the run's traffic takes time as on a slow serial link.
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 9600")));
    const char *const robotCommands[] = {"actionDownload", "actionRunSlot", "actionEraseSlot", "actionEraseAll",
                                         "actionFetchSlot"};
    for (const char *name : robotCommands)
        QVERIFY2(action(w(), name)->isEnabled(), name);
    formWidget<QPushButton>(w(), "Button_Run")->click();
    // There is no wait after the click, so the running state and the commands' states have to
    // change within the click itself.
    QVERIFY(w().session().isOnlineRunning());
    for (const char *name : robotCommands)
        QVERIFY2(!action(w(), name)->isEnabled(), name);
    QVERIFY(!formWidget<QPushButton>(w(), "Button_Download")->isEnabled());
    // The rows the robot runs stay where they are; adding at the end and clearing do not move them.
    QCOMPARE(frameCommandStates(w()),
             statesOf({QStringLiteral("actionAddFrame"), QStringLiteral("actionDeleteAllFrames"),
                       QStringLiteral("actionCopy")}));
    // The run's own button stops it, and everything comes back.
    QVERIFY(action(w(), "actionRunOnline")->isEnabled());
    formWidget<QPushButton>(w(), "Button_Run")->click();
    QVERIFY(!w().session().isOnlineRunning());
    for (const char *name : robotCommands)
        QVERIFY2(action(w(), name)->isEnabled(), name);
    QVERIFY(action(w(), "actionInsertFrame")->isEnabled());
    // Row 1 is still current after the run, so moving up is possible again without choosing a row
    // anew.
    QVERIFY(action(w(), "actionMoveUp")->isEnabled());
}

void WindowCommandsTest::returnLoadsTheFrame()
{
    m_fx.window = std::make_unique<MainWindow>();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    auto *time = formWidget<NumberEdit>(w(), "lineEdit_time");
    // The two poses differ in each of the eight servos, so a servo that Return failed to load
    // would show.
    const ServoPose poses[] = {{1450, 1400, 1350, 1300, 1550, 1600, 1650, 1700},
                               {1600, 1650, 1700, 1450, 1400, 1350, 1300, 1500}};
    // An appended frame takes its duration from this field, so it is set before each append: 700
    // for row 0 and 1200 for row 1.
    time->setText(QStringLiteral("700"));
    w().frameEditor().appendFrame(poses[0]);
    time->setText(QStringLiteral("1200"));
    w().frameEditor().appendFrame(poses[1]);
    // A value neither frame has. If Return did not load the duration, the field would still read
    // 50 and the first comparison would fail.
    time->setText(QStringLiteral("50"));
    auto *table = formWidget<QTableView>(w(), "tableWidget");
    // The hint depends on the language in use, so either wording is accepted.
    QVERIFY(table->toolTip().contains(QStringLiteral("Return")) || table->toolTip().contains(QStringLiteral("回车")));
    for (const int row : {0, 1}) {
        table->setFocus();
        w().frameEditor().setCurrentRow(row);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(w().servoPanel().pose(), poses[row]);
        QCOMPARE(time->text(), row == 0 ? QStringLiteral("700") : QStringLiteral("1200"));
    }
}

void WindowCommandsTest::frameCommandsHaveKeysInMenuAndList()
{
    m_fx.window = std::make_unique<MainWindow>();
    const QList<QPair<QString, QString>> list = w().shortcutList();
    QStringList keys;
    for (const char *name : {"actionAddFrame", "actionInsertFrame", "actionUpdateFrame"}) {
        QAction *command = action(w(), name);
        QVERIFY2(!command->shortcut().isEmpty(), name);
        const QString key = command->shortcut().toString(QKeySequence::NativeText);
        // No two of these commands may share a key; Qt treats a shortcut shared by two actions as
        // ambiguous and triggers neither.
        QVERIFY2(!keys.contains(key), name);
        keys << key;
        QString text = command->text();
        // The ampersand only marks the menu mnemonic, and the shortcut list carries the plain
        // text: "&Add" is looked up as "Add".
        text.remove(QLatin1Char('&'));
        bool listed = false;
        // The key is looked for within the entry's text, so an entry that lists further keys also
        // matches.
        for (const auto &entry : list)
            listed = listed || (entry.first == text && entry.second.contains(key));
        QVERIFY2(listed, name);
        QVERIFY2(command->toolTip().contains(key), qPrintable(command->toolTip()));
    }
    // The key works from the window: Ctrl+I inserts a frame.
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    // Focus goes to the table so that no text field gets the key first.
    formWidget<QTableView>(w(), "tableWidget")->setFocus();
    QTest::keyClick(&w(), Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(w().document().count(), 1);
}

void WindowCommandsTest::storedRunIsFollowed_data()
{
    QTest::addColumn<bool>("sameGroup");
    QTest::newRow("the open table's group") << true;
    QTest::newRow("another group") << false;
}

// Downloads three frames, runs them from the robot's memory and records what the status bar and
// the table show at each progress signal. With the same group open the status gives "frame of
// total" and the current row follows the run; with another table open it gives the frame alone and
// the row stays put.
void WindowCommandsTest::storedRunIsFollowed()
{
    QFETCH(bool, sameGroup);
    m_fx.start();
    formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("150"));
    // The second servo goes 1500, 1510, 1520, so the three frames are distinct.
    for (int i = 0; i < 3; ++i)
        w().frameEditor().appendFrame({1500, 1500 + 10 * i, 1500, 1500, 1500, 1500, 1500, 1500});
    // Groups are numbered from 1 and the box from 0, so index 9 is group 10.
    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(9);
    SignalLog downloaded(w().session(), &RobotSession::downloadFinished);
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, 20000);
    QCOMPARE(downloaded.at(0).at(1).value<RobotSession::TransferOutcome>(), RobotSession::TransferOutcome::Stored);
    // The window's list of stored groups may be updated later than the download's end, so it is
    // waited for separately.
    QTRY_VERIFY(w().robotActions().slotSizes().contains(10));
    // A fourth frame makes the open table differ from what was stored in group 10.
    if (!sameGroup)
        w().frameEditor().appendFrame(kPose);
    // Row 3 is the added frame, which the run does not have. If the window wrongly followed the
    // run, the current row would leave it.
    w().frameEditor().setCurrentRow(sameGroup ? 0 : 3);

    QLabel *status = w().robotActions().runStatus();
    QVERIFY(w().statusBar()->isAncestorOf(status));
    QStringList texts;
    QList<int> rows;
    // Directly connected slots run in the order of connection. The window connected its own
    // earlier, so the label and the row already show this frame when they are read here.
    connect(&w().session(), &RobotSession::storedRunProgress, this, [&] {
        texts << status->text();
        rows << formWidget<QTableView>(w(), "tableWidget")->currentIndex().row();
    });
    SignalLog ended(w().session(), &RobotSession::storedRunEnded);
    formWidget<QPushButton>(w(), "Button_RunAction")->click();
    // Read straight after the click: following begins with the request, before the robot has
    // reported a frame.
    QCOMPARE(w().robotActions().followedSlot(), 10);
    QCOMPARE(status->text(), w().message(QStringLiteral("stored_run_started"), QStringLiteral("10")));
    // Nothing else starts meanwhile.
    QVERIFY(!formWidget<QPushButton>(w(), "Button_Download")->isEnabled());
    QVERIFY(formWidget<QPushButton>(w(), "Button_StopAction")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QStringList expected;
    // Frames are counted from 1 in the messages, while the rows compared below start at 0: frame 1
    // goes with row 0.
    for (int frame = 1; frame <= 3; ++frame) {
        const QString number = QString::number(frame);
        expected << (sameGroup ? w().message(QStringLiteral("stored_run_frame_of"))
                                     .arg(QStringLiteral("10"), number, QStringLiteral("3"))
                               : w().message(QStringLiteral("stored_run_frame")).arg(QStringLiteral("10"), number));
    }
    QCOMPARE(texts, expected);
    QCOMPARE(rows, sameGroup ? (QList<int>{0, 1, 2}) : (QList<int>{3, 3, 3}));
    QCOMPARE(status->text(), w().message(QStringLiteral("stored_run_finished"), QStringLiteral("10")));
    QCOMPARE(w().notifier().entries().last().text, status->text());
    // Zero means that no group is followed, which is unambiguous because groups start at 1.
    QCOMPARE(w().robotActions().followedSlot(), 0);
    QVERIFY(formWidget<QPushButton>(w(), "Button_Download")->isEnabled());
}

void WindowCommandsTest::stopEndsTheFollowedRun()
{
    m_fx.start();
    // Long frames keep the run on its first one, so the stop arrives while there is still
    // something to stop.
    formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("5000"));
    w().frameEditor().appendFrame(kPose);
    w().frameEditor().appendFrame(kPose);
    SignalLog downloaded(w().session(), &RobotSession::downloadFinished);
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, 20000);
    QTRY_VERIFY(w().robotActions().slotSizes().contains(1));
    SignalLog progress(w().session(), &RobotSession::storedRunProgress);
    w().robotActions().runSlotAction()->trigger();
    // Waiting for the first progress signal makes sure the robot is really running before the stop
    // is sent.
    QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 1, 20000);
    QCOMPARE(w().robotActions().runStatus()->text(),
             w().message(QStringLiteral("stored_run_frame_of"))
                 .arg(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")));
    w().robotActions().stopAction()->trigger();
    // The window gives up following at once, without waiting for the robot. The stop command
    // reaches the simulator later, which is why only the transcript check below waits.
    QCOMPARE(w().robotActions().followedSlot(), 0);
    QCOMPARE(w().robotActions().runStatus()->text(),
             w().message(QStringLiteral("stored_run_stopped"), QStringLiteral("1")));
    QVERIFY(w().robotActions().downloadAction()->isEnabled());
    QTRY_VERIFY(m_fx.sim->transcript().contains(QStringLiteral("qzbot.stop_action()")));
}

void WindowCommandsTest::footMoveIsReadBack()
{
    m_fx.start();
    // What the robot reports after the move.
    QVERIFY(m_fx.sim->command(QStringLiteral("set-servos 1400,1450,1550,1600,1420,1480,1520,1580")));
    // Logged before the move, so that a pose change made while the robot's answer is handled is
    // not missed.
    SignalLog poses(w().servoPanel(), &ServoPanel::poseChanged);
    formWidget<QTabWidget>(w(), "tabWidget")->setCurrentIndex(1);
    QVERIFY(action(w(), "actionAddFrame")->isEnabled());
    // Changing the coordinate is what sends the move. The pose that comes back is the one set in
    // the simulator above, so matching it shows that the values were read from the robot.
    formWidget<SpinBox>(w(), "doubleSpinBox_legFL_X")->setValue(20);
    const ServoPose reported{1400, 1450, 1550, 1600, 1420, 1480, 1520, 1580};
    QTRY_COMPARE_WITH_TIMEOUT(w().servoPanel().pose(), reported, 10000);
    QCOMPARE(spinValues(w()), (QList<int>{1400, 1450, 1550, 1600, 1420, 1480, 1520, 1580}));
    // The pose view hears it; the read-back adds no frame and moves no servo.
    QVERIFY(poses.size() > 0);
    QVERIFY(w().document().isEmpty());
    // Filling the servo boxes with the reported values must not send them back as servo commands,
    // so the whole transcript is searched for one.
    for (const QString &line : m_fx.sim->transcript())
        QVERIFY2(!line.startsWith(QLatin1String("qzbot.set_servo")), qPrintable(line));
    // Add takes what the move produced.
    formWidget<QPushButton>(w(), "Button_AddAction")->click();
    QCOMPARE(w().document().count(), 1);
    QCOMPARE(w().document().frame(0).servoPos, reported);
}

void WindowCommandsTest::toastCoversNoControl()
{
    m_fx.window = std::make_unique<MainWindow>();
    // The window is laid out for a stated size, so the room left for the toast does not hang on
    // the test machine's screen.
    w().arrangeFor(QSize(1366, 736));
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    // Port closed: the command says to connect first, in a toast.
    action(w(), "actionDownload")->trigger();
    ToastTip *toast = w().notifier().toastTip();
    QVERIFY(toast->isVisible());
    const QRect placed = toast->frameGeometry();
    // The window's and the controls' rectangles are mapped to screen coordinates, because the
    // toast's geometry is compared with them there.
    const QRect window(w().mapToGlobal(QPoint(0, 0)), w().size());
    QVERIFY(window.contains(placed));
    int controls = 0;
    for (QWidget *control : w().findChildren<QWidget *>()) {
        // Hidden controls, such as those on a tab not shown, are passed over, since a toast cannot
        // cover them. Only widgets the user clicks or types in are counted; labels and frames may
        // lie beneath it.
        if (!control->isVisible() || !(qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control) ||
                                       qobject_cast<QAbstractSpinBox *>(control) || qobject_cast<QComboBox *>(control)))
            continue;
        const QRect rect(control->mapToGlobal(QPoint(0, 0)), control->size());
        QVERIFY2(!rect.intersects(placed), qPrintable(control->objectName()));
        ++controls;
    }
    // Guards the loop itself: if the filter matched nothing, no overlap would be found and the
    // test would pass without having compared a single control.
    QVERIFY(controls > 30);
}

QTEST_MAIN(WindowCommandsTest)
#include "tst_windowcommands.moc"
