// The physics view in the window: drawn offscreen (the feet on the ground, the support
// polygon, the path, the centre of mass outside it when the robot falls), the orbit camera,
// F6 simulating the document's group with the report under the view, and the question
// before a group that falls is downloaded or run online.
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/document/posemath.h"
#include "core/i18n/languageTool.h"
#include "core/motion/gait.h"
#include "core/physics/reportwords.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "tests/support/windowparts.h"
#include "window/gaitdialog.h"
#include "window/physics/modelchoice.h"
#include "window/physics/physicspreview.h"
#include "window/physics/physicsview.h"

namespace {

// Runs two frame groups through Physics::simulate, a generated walk that stays up and a lift of
// two servos that makes the robot fall. The view tests need no main window: they grab a
// PhysicsView into an image and count pixels near the colours below. The window tests work through
// m_fx, find actions and widgets by object name, and queue the dialogs they expect before
// triggering the action that opens them. The chosen model and the warning switch outlast a window,
// so the tests that change them put them back.
QList<ActionInfo> forwardWalk(int cycles = 2)
{
    Motion::GaitParameters parameters;
    parameters.cycles = cycles;
    return Motion::generateGait(parameters).frames;
}

// The first frame keeps the default pose, so the run starts standing. The lifted pose is copied
// after the duration is set, so all three frames last 800 ms, 2400 ms together, and its repeat
// holds the pose for another 800 ms. Callers depend on this group ending in a fall.
QList<ActionInfo> leftFeetLifted()
{
    ActionInfo still;
    still.duration = 800;
    ActionInfo lifted = still;
    lifted.servoPos[5] = 1100;
    lifted.servoPos[7] = 1100;
    return {still, lifted, lifted};
}

// Pixels within a small distance of a colour: antialiased edges blend, fills do not.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 12)
{
    // The tolerance applies to each channel separately and includes its limits: with 12, footDown
    // (60, 200, 90) matches red 48 to 72, green 188 to 212 and blue 78 to 102.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// These must stay within the tolerance of what the view paints, and further apart from one another
// than that. The colours expected to be absent from one picture are expected in another, so a
// change of paint fails a test instead of passing as a zero count.
const QColor footDown(60, 200, 90);
const QColor path(230, 140, 20);
const QColor comOutside(210, 40, 40);
const QColor comInside(30, 90, 200);

} // namespace

// Qt Test runs the private slots in the order declared: initTestCase once before them, cleanup
// after each test and after each row of a data-driven one.
class PhysicsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void drawsFeetSupportAndPath();
    void fallShowsTheCentreOfMassOutside();
    void cameraTurnsAndZooms();
    void simulateActionShowsTheReport();
    void gaitDialogShowsSimulatedSpeed();
    void modelFileChosenInTheWindow();
    void fallingGroupIsQuestionedBeforeSending_data();
    void fallingGroupIsQuestionedBeforeSending();

private:
    // A member, not a local of initTestCase, because the folder is deleted with this object and
    // must outlast the tests.
    QTemporaryDir m_config;
    // Opened by the tests that need a window; cleanup resets it after the others too.
    ConnectedWindow m_fx;
};

void PhysicsViewTest::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves; this call does
    // it and is harmless when repeated.
    Q_INIT_RESOURCE(resource);
    // The warning's switch is remembered: in this run's own folder.
    QVERIFY(m_config.isValid());
    // Set before the first window or dialog exists, so that the settings are already looked up in
    // the temporary folder.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    LanguageTool::loadTables();
}

void PhysicsViewTest::cleanup()
{
    m_fx.reset();
}

void PhysicsViewTest::drawsFeetSupportAndPath()
{
    PhysicsView view;
    view.resize(400, 320);
    Physics::Options options;
    options.sampleIntervalMs = 20;
    // Far enough for the path to show beside the robot.
    view.setSimulation(Physics::simulate(forwardWalk(6), RobotModel::defaults(), options), RobotModel::defaults());
    // At one sample every 20 ms, 50 samples are about a second of walking; fewer would leave
    // nothing to compare between start and end.
    QVERIFY(view.sampleCount() > 50);

    // grab() paints the widget without showing it. No index has been set yet, so this is the
    // picture the view starts with.
    const QImage start = view.grab().toImage();
    // Standing on four feet: each is marked, nothing walked yet.
    QVERIFY(pixelsNear(start, footDown) > 40);
    // The tolerance of 8 narrows the match to red 222 to 238, green 132 to 148 and blue 12 to 28.
    // The count at the end uses the same value, so the two can be compared.
    QCOMPARE(pixelsNear(start, path, 8), 0);
    QVERIFY(pixelsNear(start, comInside) > 5);

    // Indexes run from 0 to sampleCount() - 1, so this is the end of the walk, where the path is
    // longest.
    view.setSampleIndex(view.sampleCount() - 1);
    const QImage end = view.grab().toImage();
    QVERIFY2(pixelsNear(end, path, 8) > 20, "the path walked is not drawn");
    QVERIFY(end != start);
}

void PhysicsViewTest::fallShowsTheCentreOfMassOutside()
{
    PhysicsView view;
    view.resize(400, 320);
    const Physics::Result result = Physics::simulate(leftFeetLifted(), RobotModel::defaults());
    // Without a fall the colour checks below would say nothing about the view, so the simulation
    // is checked first.
    QVERIFY(result.report.fell);
    view.setSimulation(result, RobotModel::defaults());
    // The group opens with the still frame, so the centre of mass starts over the feet.
    QCOMPARE(pixelsNear(view.grab().toImage(), comOutside), 0);
    view.setSampleIndex(view.sampleCount() - 1);
    const QImage fallen = view.grab().toImage();
    QVERIFY(pixelsNear(fallen, comOutside) > 5);
    // The marker changes colour; the inside colour must not remain beside the outside one.
    QCOMPARE(pixelsNear(fallen, comInside), 0);
}

void PhysicsViewTest::cameraTurnsAndZooms()
{
    PhysicsView view;
    view.resize(300, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Both values are read before any input, as the checks compare against them and not against
    // fixed defaults.
    const double yaw = view.cameraYaw();
    const double distance = view.cameraDistance();
    // A drag of 60 pixels to the right at constant height. The test asks that the yaw changes,
    // leaving its direction and amount open.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(160, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(160, 100));
    QVERIFY(view.cameraYaw() != yaw);
    // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user, which
    // must bring the camera nearer. sendEvent delivers it before returning, so the distance can be
    // read straight after.
    QWheelEvent wheel(QPointF(150, 120), view.mapToGlobal(QPointF(150, 120)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QVERIFY(view.cameraDistance() < distance);
}

void PhysicsViewTest::simulateActionShowsTheReport()
{
    m_fx.open();
    MainWindow &w = *m_fx.window;
    w.document().insertFrames(0, forwardWalk());
    QAction *simulate = w.findChild<QAction *>(QStringLiteral("actionSimulate"));
    QVERIFY(simulate);
    QCOMPARE(simulate->shortcut(), QKeySequence(Qt::Key_F6));
    QMenu *view = w.findChild<QMenu *>(QStringLiteral("menuView"));
    QVERIFY(view && view->actions().contains(simulate));
    auto *dock = w.findChild<QDockWidget *>(QStringLiteral("physicsDock"));
    QVERIFY(dock);
    // tabifiedDockWidgets lists the docks sharing a tab bar with the one given, so this fails if
    // the physics dock is placed on its own.
    QVERIFY(w.tabifiedDockWidgets(formWidget<QDockWidget>(w, "poseDock")).contains(dock));

    // The spy is connected before the trigger, so the signal cannot be missed however soon the
    // simulation ends.
    QSignalSpy simulated(&w.physicsPreview(), &PhysicsPreview::simulated);
    simulate->trigger();
    // It runs on its own thread: the window goes on meanwhile.
    QVERIFY(simulated.wait(20000));
    QCOMPARE(simulated.size(), 1);
    auto *physicsView = w.findChild<PhysicsView *>(QStringLiteral("physicsView"));
    QVERIFY(physicsView && physicsView->hasSimulation());
    // The expected report comes from a second, identical walk and the window's own model. It
    // matches as long as the document holds just that walk and equal input gives equal results.
    const Physics::Report expected = Physics::simulate(forwardWalk(), w.physicsPreview().model()).report;
    auto *report = w.findChild<QLabel *>(QStringLiteral("physicsReport"));
    QCOMPARE(report->text(), Physics::reportWords(expected, w.languages().language()));
    QVERIFY(report->text().contains(QStringLiteral("forward")) || report->text().contains(QStringLiteral("前")));
    // It plays, and the slider scrubs through it.
    auto *slider = w.findChild<QSlider *>(QStringLiteral("physicsSlider"));
    // The slider counts samples, not milliseconds: its value is the view's sample index.
    QCOMPARE(slider->maximum(), physicsView->sampleCount() - 1);
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() > 0, 10000);
    // Playback is running at this point, so the toggle pauses it and leaves the slider alone to
    // set the index.
    w.physicsPreview().togglePlay();
    slider->setValue(slider->maximum() / 2);
    QCOMPARE(physicsView->sampleIndex(), slider->maximum() / 2);

    // An edit makes the report old until F6 again.
    w.document().insertFrames(0, {ActionInfo()});
    // Looks for the added line and not its words, so the check holds in either language.
    QVERIFY(report->text().contains(QLatin1Char('\n')));
}

void PhysicsViewTest::gaitDialogShowsSimulatedSpeed()
{
    // The dialog gets its texts from this function; English is fixed because the pattern below
    // matches English words.
    const auto message = [](const QString &key) { return LanguageTool::getTranslateStr(QStringLiteral("en"), key); };
    GaitDialog dialog(PoseMath::straightPose(), message, QStringLiteral("en"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("gaitSimulationLabel"));
    QVERIFY(label);
    // The figures follow the fields at once: the change's own signal updates them.
    const QRegularExpression speed(QStringLiteral(
        "^Simulated: ([0-9.]+) cm/s (forward|backward)(, turning ([0-9.]+)°/s (left|right)|, no turn)$"));
    QRegularExpressionMatch match = speed.match(label->text());
    QVERIFY2(match.hasMatch(), qPrintable(label->text()));
    QCOMPARE(match.captured(2), QStringLiteral("forward"));
    QVERIFY(match.captured(1).toDouble() > 1.0);

    auto *direction = dialog.findChild<QComboBox *>(QStringLiteral("directionBox"));
    // Chosen by the enum value stored with the item, so the order of the list may change.
    direction->setCurrentIndex(direction->findData(int(Motion::Direction::Backward)));
    match = speed.match(label->text());
    QVERIFY2(match.hasMatch() && match.captured(2) == QLatin1String("backward"), qPrintable(label->text()));

    direction->setCurrentIndex(direction->findData(int(Motion::Direction::Left)));
    match = speed.match(label->text());
    QVERIFY2(match.hasMatch() && match.captured(4).toDouble() > 5.0 && match.captured(5) == QLatin1String("left"),
             qPrintable(label->text()));

    direction->setCurrentIndex(direction->findData(int(Motion::Direction::Forward)));
    // The direction went back to Forward first, so the missing stride is what brings the speed
    // down. The limit of 0.3 leaves room for a little drift, and the way is not checked, since it
    // means little near zero.
    dialog.findChild<QDoubleSpinBox *>(QStringLiteral("strideBox"))->setValue(0.0);
    match = speed.match(label->text());
    QVERIFY2(match.hasMatch() && match.captured(1).toDouble() < 0.3, qPrintable(label->text()));
}

void PhysicsViewTest::modelFileChosenInTheWindow()
{
    m_fx.open();
    MainWindow &w = *m_fx.window;
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    const QString good = dir.filePath(QStringLiteral("long-legs.json"));
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    // Valid JSON with two different faults, a negative length and a text in place of a number. The
    // error must name both, so reading may not stop at the first.
    badFile.write(R"({"leg": {"length_mm": -3}, "servo": {"torque_kg_cm": "strong"}})");
    badFile.close();
    // Starts from the defaults, so the leg length is the one value that tells this model apart.
    RobotModel longLegs = RobotModel::defaults();
    longLegs.legLengthMm = 70.0;
    QFile goodFile(good);
    QVERIFY(goodFile.open(QIODevice::WriteOnly));
    goodFile.write(RobotModelFile::toJson(longLegs));
    goodFile.close();

    // Refused with the bad fields named; the model stays as it was.
    const QString error = RobotModelFile::read(bad).error;
    QVERIFY(error.contains(QStringLiteral("leg.length_mm")) && error.contains(QStringLiteral("servo.torque_kg_cm")));
    // Queued in the order they appear, the file choice and then the warning, before the trigger
    // that opens them. Path and error go into one arg() call, so a percent sign in the path is not
    // taken for a placeholder.
    m_fx.dialogs->expectOpenFile(bad);
    m_fx.dialogs->expect(DialogRequest::Warning, {}, w.message(QStringLiteral("sim_choose_model")),
                         w.message(QStringLiteral("sim_model_refused")).arg(bad, error));
    w.physicsPreview().modelAction()->trigger();
    m_fx.verifyDialogs();
    QCOMPARE(w.physicsPreview().model().legLengthMm, RobotModel::defaults().legLengthMm);

    // No warning is queued this time: a good file is taken without a word.
    m_fx.dialogs->expectOpenFile(good);
    w.physicsPreview().modelAction()->trigger();
    m_fx.verifyDialogs();
    QCOMPARE(w.physicsPreview().model().legLengthMm, 70.0);
    // Remembered: the next window and the gait dialog use it too.
    m_fx.reset();
    m_fx.open();
    QCOMPARE(m_fx.window->physicsPreview().model().legLengthMm, 70.0);
    // The choice is stored for the whole run and its file goes with dir at the end of this test.
    // Clearing it lets later tests simulate the default model.
    ModelChoice::setChosenPath(QString());
}

void PhysicsViewTest::fallingGroupIsQuestionedBeforeSending_data()
{
    QTest::addColumn<QString>("command"); // the action's name
    QTest::addColumn<bool>("falls");
    QTest::addColumn<bool>("warn");
    QTest::addColumn<int>("answer"); // a QMessageBox button; NoButton: no question
    // A row needs an answer exactly when the group falls and the warning is on; the last two rows
    // each lack one of these.
    QTest::newRow("download of a fall, refused") << "actionDownload" << true << true << int(QMessageBox::No);
    QTest::newRow("online run of a fall, refused") << "actionRunOnline" << true << true << int(QMessageBox::No);
    QTest::newRow("download of a fall, sent anyway") << "actionDownload" << true << true << int(QMessageBox::Yes);
    QTest::newRow("download of a walk") << "actionDownload" << false << true << int(QMessageBox::NoButton);
    QTest::newRow("question turned off") << "actionDownload" << true << false << int(QMessageBox::NoButton);
}

void PhysicsViewTest::fallingGroupIsQuestionedBeforeSending()
{
    QFETCH(QString, command);
    QFETCH(bool, falls);
    QFETCH(bool, warn);
    QFETCH(int, answer);
    m_fx.start();
    MainWindow &w = *m_fx.window;
    w.physicsPreview().warnAction()->setChecked(warn);
    w.document().insertFrames(0, falls ? leftFeetLifted() : forwardWalk());
    const auto button = QMessageBox::StandardButton(answer);
    const QString title = w.message(command == QLatin1String("actionDownload") ? QStringLiteral("download")
                                                                               : QStringLiteral("runonline"));
    if (button != QMessageBox::NoButton) {
        // Simulates the document's own frames with the window's model, so the report quoted in the
        // question can be compared word for word.
        const QString words = Physics::reportWords(w.physicsPreview().simulationOf(w.document().frames()).report,
                                                   w.languages().language());
        m_fx.dialogs->expectQuestion(button, title, w.message(QStringLiteral("sim_send_falls")).arg(words));
    }
    QAction *action = w.findChild<QAction *>(command);
    QVERIFY(action && action->isEnabled());
    QSignalSpy runs(&w.robotActions(), &RobotActions::onlineRunChanged);
    action->trigger();
    m_fx.verifyDialogs();
    // NoButton counts as sent too: where no question is asked, the command goes straight through.
    const bool sent = button != QMessageBox::No;
    if (sent) {
        // The group goes to the console: its first statements arrive.
        QVERIFY(m_fx.sim->waitForStatements(1));
    } else {
        // Refused before anything began: no transfer holds the commands back.
        QCOMPARE(runs.size(), 0);
        QVERIFY(action->isEnabled());
        QVERIFY(w.findChild<QAction *>(QStringLiteral("actionDownload"))->isEnabled());
        QVERIFY(m_fx.sim->transcript().isEmpty());
    }
    if (command == QLatin1String("actionRunOnline") && sent)
        QCOMPARE(runs.size(), 1);
    // The switch is remembered between windows, so the row that turned it off must not leave it
    // off.
    w.physicsPreview().warnAction()->setChecked(true);
}

QTEST_MAIN(PhysicsViewTest)
#include "tst_physicsview.moc"
