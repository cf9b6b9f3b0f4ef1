// labels: threaded
// Live control against the robot console simulator: the body-pose tab, live drive from the
// keys and from a gamepad that exists only in software, the newest pose replacing one that a
// slow line has not taken yet, the stand on every way out of drive mode, and takes recorded
// into keyframes.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>

#include "core/console/statements.h"
#include "core/i18n/languageTool.h"
#include "core/motion/bodypose.h"
#include "core/motion/takereduction.h"
#include "engine/input/gamepads.h"
#include "engine/robotsession.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/sessionwait.h"
#include "tests/support/testwindow.h"
#include "tests/support/windowparts.h"
#include "window/documentsession.h"
#include "window/drive/bodyposepanel.h"
#include "window/drive/drivecontroller.h"
#include "window/drive/drivetools.h"
#include "window/drive/takerecorder.h"
#include "window/frameeditor.h"
#include "window/mainwindow.h"

namespace {

// The poses the console received, in order.
QList<ServoPose> posesOf(const QStringList &transcript)
{
    static const QRegularExpression pose(QStringLiteral("^_sp\\(\\[(\\d+(?:,\\d+){7})\\]\\)$"));
    QList<ServoPose> poses;
    for (const QString &line : transcript) {
        const QRegularExpressionMatch match = pose.match(line);
        if (!match.hasMatch())
            continue;
        ServoPose values{};
        const QStringList numbers = match.captured(1).split(QLatin1Char(','));
        for (int i = 0; i < 8; ++i)
            values[std::size_t(i)] = numbers.at(i).toInt();
        poses << values;
    }
    return poses;
}

ServoPose body(double height, double pitch = 0, double roll = 0, double yaw = 0)
{
    return Motion::bodyPoseServos(Motion::BodyPose{height, pitch, roll, yaw}).values;
}

} // namespace

class DriveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resource);
        LanguageTool::loadTables();
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    void init() { m_fx.start(); }
    void cleanup()
    {
        m_fx.verifyDialogs();
        m_fx.reset();
    }

    void keysWalkAndReleaseStands()
    {
        startDriving();
        // The pose function is defined once, before the first pose.
        QTRY_VERIFY_WITH_TIMEOUT(!posesOf(m_fx.sim->transcript()).isEmpty(), 5000);
        QCOMPARE(m_fx.sim->transcript().count(Console::defineStreamPose()), 1);
        QCOMPARE(m_fx.sim->transcript().indexOf(Console::defineStreamPose()), 0);
        QCOMPARE(posesOf(m_fx.sim->transcript()).last(), PoseMath::straightPose());

        QTest::keyPress(target(), Qt::Key_W);
        // The phase advances in real time: the poses keep changing while W is held.
        QTRY_VERIFY_WITH_TIMEOUT(distinct(posesOf(m_fx.sim->transcript())) >= 6, 10000);
        QTest::keyRelease(target(), Qt::Key_W);
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), PoseMath::straightPose(), 5000);
        QCOMPARE(m_fx.sim->transcript().count(Console::defineStreamPose()), 1);
        for (const ServoPose &pose : posesOf(m_fx.sim->transcript()))
            QCOMPARE(Motion::servoOutOfRange(pose, PoseMath::panelServoRanges()), std::optional<int>());

        // R and F step the height; the stand follows each step.
        QTest::keyClick(target(), Qt::Key_R);
        QTest::keyClick(target(), Qt::Key_R);
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(10), 5000);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(target(), Qt::Key_F);
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(-15), 5000);

        // Space stops the walk while W is still held, until W is let go.
        QTest::keyPress(target(), Qt::Key_W);
        QTRY_VERIFY_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last() != body(-15), 5000);
        QTest::keyClick(target(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(-15), 5000);
        QVERIFY(drive().isDriving());
        QTest::keyRelease(target(), Qt::Key_W);
        QCOMPARE(drive().command().forward, 0.0);

        // A key held while the window loses the keyboard is let go: its release goes elsewhere.
        QTest::keyPress(target(), Qt::Key_A);
        QTRY_VERIFY_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last() != body(-15), 5000);
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(target(), &deactivate);
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(-15), 5000);
        QCOMPARE(drive().command().turn, 0.0);
    }

    void keysAreListedInTheShortcuts()
    {
        QStringList keys;
        for (const auto &entry : m_fx.window->shortcutList())
            keys << entry.second;
        for (const char *key : {"W", "S", "A", "D", "R", "F", "Space"})
            QVERIFY2(keys.contains(QLatin1String(key)), key);
    }

    void gamepadWalksPosesAndStartsSlots()
    {
        VirtualGamepad pad;
        QVERIFY(pad.attach(QStringLiteral("Software pad")));
        startDriving();
        QTRY_VERIFY_WITH_TIMEOUT(drive().gamepads().names().contains(QStringLiteral("Software pad")), 5000);
        QVERIFY(logHas(m_fx.window->message(QStringLiteral("drive_pad_connected"), QStringLiteral("Software pad"))));

        QVERIFY(pad.setAxis(VirtualGamepad::Axis::LeftY, 1.0));
        QTRY_VERIFY_WITH_TIMEOUT(distinct(posesOf(m_fx.sim->transcript())) >= 6, 10000);
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::LeftY, 0.0));
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), PoseMath::straightPose(), 5000);

        // The right trigger raises the body all the way; the right stick up raises the nose.
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::RightTrigger, 1.0));
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(40), 5000);
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::RightTrigger, 0.0));
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::RightY, 1.0));
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(0, 15), 5000);
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::RightY, 0.0));
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), PoseMath::straightPose(), 5000);

        // The south button stops a walk while the stick is still held.
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::LeftY, 1.0));
        QTRY_VERIFY_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last() != PoseMath::straightPose(), 5000);
        QVERIFY(pad.setButton(Gamepads::Button::South, true));
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), PoseMath::straightPose(), 5000);
        QVERIFY(pad.setAxis(VirtualGamepad::Axis::LeftY, 0.0));

        // The shoulders start stored groups 1 and 2.
        QVERIFY(pad.setButton(Gamepads::Button::LeftShoulder, true));
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.sim->transcript().contains(Console::runStored(1)), 5000);
        QVERIFY(pad.setButton(Gamepads::Button::RightShoulder, true));
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.sim->transcript().contains(Console::runStored(2)), 5000);

        // Unplugging is announced and drive goes on with the keys.
        pad.detach();
        QTRY_VERIFY_WITH_TIMEOUT(drive().gamepads().names().isEmpty(), 5000);
        QVERIFY(logHas(m_fx.window->message(QStringLiteral("drive_pad_disconnected"), QStringLiteral("Software pad"))));
        QVERIFY(drive().isDriving());
    }

    void slowLineGetsTheNewestPoseNotAQueue()
    {
        startDriving();
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).size(), 1, 5000);
        // A pose now takes about half a second each way.
        QVERIFY(m_fx.sim->command(QStringLiteral("baud 1200")));
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(target(), Qt::Key_R);
        // The last height is the last pose the console gets; it arrives after at most the one
        // already on its way.
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(40), 15000);
        const QList<ServoPose> poses = posesOf(m_fx.sim->transcript());
        QVERIFY2(poses.size() <= 3, qPrintable(QString::number(poses.size())));
    }

    void everyWayOutStands_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("toggle off") << QStringLiteral("toggle");
        QTest::newRow("window closed") << QStringLiteral("close");
        QTest::newRow("port lost") << QStringLiteral("lost");
        QTest::newRow("disconnected by the user") << QStringLiteral("disconnect");
    }

    void everyWayOutStands()
    {
        QFETCH(QString, way);
        VirtualGamepad pad;
        QVERIFY(pad.attach(QStringLiteral("Software pad")));
        startDriving();
        QTest::keyPress(target(), Qt::Key_W);
        QTRY_VERIFY_WITH_TIMEOUT(distinct(posesOf(m_fx.sim->transcript())) >= 3, 10000);
        QPointer<DriveController> controller = &drive();
        if (way == QLatin1String("toggle")) {
            m_fx.window->driveTools().driveAction()->trigger();
        } else if (way == QLatin1String("close")) {
            QVERIFY(m_fx.window->close());
        } else if (way == QLatin1String("disconnect")) {
            disconnectWindow(*m_fx.window);
            QTRY_VERIFY_WITH_TIMEOUT(!m_fx.window->session().isOpen(), 5000);
        } else {
            QVERIFY(m_fx.sim->command(QStringLiteral("vanish")));
            QTRY_VERIFY_WITH_TIMEOUT(!controller->isDriving(), 10000);
        }
        QVERIFY(!controller->isDriving());
        QVERIFY(!controller->driveAction()->isChecked());
        // Nothing polls the pads any more.
        QVERIFY(!controller->gamepads().isRunning());
        if (way != QLatin1String("lost")) {
            // The stand has reached the console (closing waits for it).
            QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), PoseMath::straightPose(), 5000);
            // The held key no longer walks it: whatever reaches the console after the stand
            // (a stand still on its way on a loaded machine) is the stand again, never a step.
            const int stand = int(posesOf(m_fx.sim->transcript()).size()) - 1;
            QTest::keyRelease(target(), Qt::Key_W);
            QTest::keyPress(target(), Qt::Key_W);
            QCOMPARE(controller->command().forward, 0.0);
            // Driving only toggled off, the port stays open: everything sent before the sync
            // has reached the console.
            if (way == QLatin1String("toggle"))
                QVERIFY(SessionWait::sync(m_fx.window->session()));
            const QList<ServoPose> after = posesOf(m_fx.sim->transcript()).mid(stand);
            for (const ServoPose &pose : after)
                QCOMPARE(pose, PoseMath::straightPose());
        }
    }

    void driveNeedsAPort()
    {
        disconnectWindow(*m_fx.window);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fx.window->session().isOpen(), 5000);
        m_fx.window->driveTools().driveAction()->trigger();
        QVERIFY(!drive().isDriving());
        QVERIFY(!m_fx.window->driveTools().driveAction()->isChecked());
    }

    void bodyPoseTabMovesTheRobotAndRefusesTheUnreachable()
    {
        BodyPosePanel *panel = m_fx.window->findChild<BodyPosePanel *>(QStringLiteral("bodyPosePanel"));
        QVERIFY(panel);
        auto *tabs = formWidget<QTabWidget>(*m_fx.window, "tabWidget");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->widget(2), panel);

        panel->slider(BodyPosePanel::Height)->setValue(-20);
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).value(0), body(-20), 5000);
        panel->slider(BodyPosePanel::Roll)->setValue(10);
        QTRY_COMPARE_WITH_TIMEOUT(posesOf(m_fx.sim->transcript()).last(), body(-20, 0, 10), 5000);

        // Too far: refused with the servo named, the slider back, nothing sent.
        const int sent = posesOf(m_fx.sim->transcript()).size();
        const Motion::BodyPoseResult tooFar = Motion::bodyPoseServos(Motion::BodyPose{-20, 0, 30, 0});
        QVERIFY(!tooFar.ok());
        panel->slider(BodyPosePanel::Roll)->setValue(30);
        QCOMPARE(panel->slider(BodyPosePanel::Roll)->value(), 10);
        const QString problem = panel->findChild<QLabel *>(QStringLiteral("bodyPoseProblem"))->text();
        QVERIFY2(problem.contains(QString::number(*tooFar.unreachableServo)), qPrintable(problem));
        QCOMPARE(panel->values(), body(-20, 0, 10));

        // The pose as a frame.
        auto *table = formWidget<QTableView>(*m_fx.window, "tableWidget");
        const int rows = table->model()->rowCount();
        panel->findChild<QPushButton *>(QStringLiteral("bodyAddFrameButton"))->click();
        QCOMPARE(table->model()->rowCount(), rows + 1);
        QCOMPARE(m_fx.window->document().frames().last().servoPos, body(-20, 0, 10));
        QCOMPARE(posesOf(m_fx.sim->transcript()).size(), sent);
    }

    void takeBecomesKeyframesInOneUndoStep()
    {
        // Two frames; the take goes in after the first.
        m_fx.window->frameEditor().appendFrame(PoseMath::straightPose());
        m_fx.window->frameEditor().appendFrame(PoseMath::straightPose());
        m_fx.window->frameEditor().setCurrentRow(0);
        startDriving();
        QAction *record = m_fx.window->driveTools().recordTakeAction();
        record->trigger();
        QVERIFY(m_fx.window->driveTools().recorder()->isRecording());
        QTest::keyPress(target(), Qt::Key_W);
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.window->driveTools().recorder()->samples().size() >= 30, 15000);
        QTest::keyRelease(target(), Qt::Key_W);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.window->driveTools().recorder()->samples().last().values,
                                  PoseMath::straightPose(), 5000);
        const QList<Motion::TakeSample> samples = m_fx.window->driveTools().recorder()->samples();

        // The dialog: the default tolerance, then OK.
        double shownTolerance = -1;
        acceptingTheTake([&](QDialog &dialog) {
            shownTolerance = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("takeToleranceBox"))->value();
        }, [&] { record->trigger(); });
        QCOMPARE(shownTolerance, Motion::defaultTakeToleranceDegrees);

        const QVector<int> kept = Motion::reduceTake(samples, Motion::defaultTakeToleranceDegrees);
        const QList<ActionInfo> expected = Motion::takeFrames(samples, kept);
        const QList<ActionInfo> frames = m_fx.window->document().frames();
        QCOMPARE(frames.size(), 2 + expected.size());
        QCOMPARE(frames.mid(1, expected.size()), expected);
        QCOMPARE(frames.first().servoPos, PoseMath::straightPose());
        QCOMPARE(frames.last().servoPos, PoseMath::straightPose());

        m_fx.window->documentSession().undoStack().undo();
        QCOMPARE(m_fx.window->document().frames().size(), 2);
    }

    void closingWhileRecordingOffersTheTake()
    {
        startDriving();
        m_fx.window->driveTools().recordTakeAction()->trigger();
        QTest::keyPress(target(), Qt::Key_W);
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.window->driveTools().recorder()->samples().size() >= 10, 15000);
        QTest::keyRelease(target(), Qt::Key_W);
        QVERIFY(m_fx.window->document().frames().isEmpty());
        // The take's box comes first and keeps it; the save question then sees the frames,
        // and Cancel calls the close off with nothing lost.
        bool offered = false;
        m_fx.dialogs->expectSaveChanges(QMessageBox::Cancel);
        bool closed = true;
        acceptingTheTake([&](QDialog &) { offered = true; }, [&] { closed = m_fx.window->close(); });
        QVERIFY(!closed);
        QVERIFY(offered);
        QVERIFY(!m_fx.window->driveTools().recorder()->isRecording());
        QVERIFY(!m_fx.window->document().frames().isEmpty());
        QVERIFY(m_fx.window->isVisible());
        m_fx.window->documentSession().undoStack().setClean();
    }

private:
    DriveController &drive() { return *m_fx.window->driveTools().drive(); }

    // Runs act; the take's box it opens is seen by look, then accepted.
    void acceptingTheTake(const std::function<void(QDialog &)> &look, const std::function<void()> &act)
    {
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("takeDialog"))
                return;
            look(*dialog);
            dialog->accept();
        });
        answer.start();
        act();
        answer.stop();
    }
    QWidget *target() { return m_fx.window.get(); }

    void startDriving()
    {
        m_fx.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
        m_fx.sim->clearTranscript();
        m_fx.window->driveTools().driveAction()->trigger();
        QVERIFY(drive().isDriving());
        QVERIFY(m_fx.window->driveTools().driveAction()->isChecked());
    }

    bool logHas(const QString &text) const
    {
        const auto *log = m_fx.window->findChild<QListWidget *>(QStringLiteral("messageLog"));
        for (int i = 0; log && i < log->count(); ++i) {
            if (log->item(i)->text().endsWith(text))
                return true;
        }
        return false;
    }

    static int distinct(const QList<ServoPose> &poses)
    {
        QList<ServoPose> seen;
        for (const ServoPose &pose : poses) {
            if (!seen.contains(pose))
                seen << pose;
        }
        return int(seen.size());
    }

    ConnectedWindow m_fx;
};

QTEST_MAIN(DriveTest)
#include "tst_drive.moc"
