// The pose preview window: it follows the live pose at once, plays a group against a
// clock the test moves (rows in order and on time, loop, pause, steps, seeking, speed),
// reports and draws problem rows, speaks both languages, and reaches nothing outside
// itself: everything it tells the program leaves through its signals.
#include "window/previewwindow.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QIODevice>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <climits>
#include <limits>
#include <memory>
#include <vector>

#include "window/poseview.h"

namespace {

// Fills each servo with the one value, so a test can name a whole pose by a single number and
// compare it with poseOf(value).
ActionInfo frame(qint64 duration, int value)
{
    ActionInfo f;
    f.duration = duration;
    f.servoPos.fill(value);
    return f;
}

ServoPose poseOf(int value)
{
    ServoPose pose{};
    pose.fill(value);
    return pose;
}

// The fixed 32-bit format lets two renders be compared pixel by pixel with ==, and it is what
// redPixels relies on when it reads scan lines as QRgb. grab() also renders a widget that was
// never shown.
QImage renderOf(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the colour problem legs are drawn in.
int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // All three channels must pass: (230, 60, 60) counts, while an orange (230, 120, 0)
            // does not, because its green is not below 90.
            if (qRed(line[x]) > 200 && qGreen(line[x]) < 90 && qBlue(line[x]) < 90)
                ++count;
        }
    }
    return count;
}

// Key shortcuts are matched only in the active window, so tests that press keys call this first.
// It returns false when activation does not come in time, which the caller has to check.
bool activate(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// A preview window whose playback runs on a clock the test moves, with the rows it
// reported and when.
struct Preview
{
    // Milliseconds on the test's own clock. Playback reads it through the lambda set in the
    // constructor, so no time passes for it unless runTo moves this value.
    qint64 now = 0;
    QList<int> rows;
    // Runs parallel to rows: entry i is the clock reading at which rows[i] was reported.
    QList<qint64> rowTimes;
    // Declared last so that it is destroyed first: the clock and the row handler write to or read
    // the members above, which must still exist while the window is being torn down.
    std::unique_ptr<PreviewWindow> window = std::make_unique<PreviewWindow>();

    Preview()
    {
        // This lambda and the next one hold the address of this Preview, so the object must stay
        // where it was built. Moving it would leave both pointing at the old place.
        window->playback()->setClock([this] { return now; });
        QObject::connect(window.get(), &PreviewWindow::rowPlaying, [this](int row) {
            rows << row;
            rowTimes << now;
        });
    }
    GroupPlayback *playback() const { return window->playback(); }
    // findChild gives null when no child has this name and type, and callers use the result
    // directly, so the names in the tests must match the object names the window sets.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    // Moves the clock in steps of one drawing interval and ticks by hand after each, so no event
    // loop or real waiting is involved. The last step is cut short to land exactly on until; if
    // the clock is already there, nothing ticks.
    void runTo(qint64 until)
    {
        while (now < until) {
            now = std::min<qint64>(now + GroupPlayback::tickIntervalMs, until);
            playback()->tick();
        }
    }
};

} // namespace

// QtTest runs initTestCase once and then each test slot, calling a slot's _data partner first to
// get its rows. The class has no members of its own, so tests share nothing and each builds the
// windows it needs.
class TestPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void isAWindowOfItsOwn();
    void followsLivePoseAndDeviationsAtOnce();
    void deviationDrawsLikeTheSameValue();
    void spaceAndButtonStartAndPause();
    void rowsPlayInOrderOnTime_data();
    void rowsPlayInOrderOnTime();
    void loopBoxIsRespected();
    void stepsStopAndSlider();
    void sliderCoversHugeGroups();
    void problemsReportedAndDrawn();
    void closingStopsPlayback();
    void language_data();
    void language();
    void resizesWithTheWindow();
    void onlySignalsLeaveTheWindow();
};

void TestPreview::initTestCase()
{
    // Both types travel as signal arguments, and QSignalSpy can only record arguments whose types
    // the meta-type system knows.
    qRegisterMetaType<GroupPlayback::State>();
    qRegisterMetaType<QMap<int, QString>>();
}

void TestPreview::isAWindowOfItsOwn()
{
    QWidget owner;
    auto *window = new PreviewWindow(&owner);
    // A widget with a parent is normally embedded in it. This one must stay a top-level window
    // even though owner owns it and deletes it.
    QVERIFY(window->isWindow());
    QCOMPARE(window->objectName(), QStringLiteral("previewWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Pose preview"));

    QAction *play = window->findChild<QAction *>(QStringLiteral("actionPreviewPlay"));
    QVERIFY(play);
    QCOMPARE(play, window->playAction());
    QCOMPARE(play->shortcut(), QKeySequence(Qt::Key_Space));
    // This context keeps Space working while a child such as the slider has the focus. It takes
    // effect only if the action was added to the window itself, which is checked next.
    QCOMPARE(play->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    QVERIFY(window->actions().contains(play));
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("previewPlayButton"))->defaultAction(), play);
    for (const char *name : {"previewPoseView", "previewPositionSlider", "previewSpeedBox", "previewSpeedLimitBox",
                             "previewPreviousButton", "previewNextButton", "previewStopButton", "previewProblemLabel",
                             "previewTimeLabel", "previewRowLabel"})
        QVERIFY2(window->findChild<QWidget *>(QLatin1String(name)), name);
    QCOMPARE(window->findChild<QSpinBox *>(QStringLiteral("previewSpeedLimitBox"))->value(), 360);
    QCOMPARE(window->speedLimit(), 360.0);
}

void TestPreview::followsLivePoseAndDeviationsAtOnce()
{
    Preview p;
    // Sized before the first render, so that later images differ because of the pose and not
    // because of their dimensions.
    p.window->resize(800, 600);
    PoseView *view = p.window->poseView();
    const QImage straight = renderOf(view);

    // Eight different values, so a mix-up between two servos would show in the comparison.
    const ServoPose live{1200, 1700, 1900, 1100, 1600, 1400, 1300, 1800};
    p.window->setLivePose(live);
    // No event loop turn: the view holds the pose the moment it is given.
    QCOMPARE(view->pose(), PoseMath::toPoseF(live));
    const QImage moved = renderOf(view);
    QVERIFY(moved != straight);

    const ServoPose deviations{50, -50, 0, 0, 0, 0, 100, -100};
    p.window->setDeviations(deviations);
    QCOMPARE(view->deviations(), deviations);
    QVERIFY(renderOf(view) != moved);

    // While playing the view shows the group; the live pose waits for the stop.
    p.window->setFrames({frame(1000, 2000)});
    // The clock is not moved after this, so playback stays at position 0, where the pose shown is
    // still the one the group starts from.
    p.playback()->play();
    p.window->setLivePose(poseOf(1500));
    QCOMPARE(view->pose(), PoseMath::toPoseF(live)); // play began where the robot stood
    p.window->playAction()->trigger();               // pause
    p.window->playAction()->trigger();               // resume
    QCOMPARE(view->pose(), PoseMath::toPoseF(live));
    // The 1500 pose given during playback was kept aside, and only the stop brings it to the view.
    p.playback()->stop();
    QCOMPARE(view->pose(), PoseMath::toPoseF(poseOf(1500)));
}

void TestPreview::deviationDrawsLikeTheSameValue()
{
    // A deviation of +100 turns a servo as far as 100 more microseconds do.
    PoseView byValue;
    PoseView byDeviation;
    byValue.resize(700, 400);
    byDeviation.resize(700, 400);
    // byDeviation never gets a pose, so the images can match only if a new view starts with 1500
    // for every servo: 1500 + 300 = 1800 for index 2 and 1500 - 250 = 1250 for index 7.
    ServoPose pose = poseOf(1500);
    pose[2] = 1800;
    pose[7] = 1250;
    byValue.setPose(PoseMath::toPoseF(pose));
    ServoPose deviations{};
    deviations[2] = 300;
    deviations[7] = -250;
    byDeviation.setDeviations(deviations);
    const QImage a = renderOf(&byValue);
    QCOMPARE(a, renderOf(&byDeviation));
    // Shows that the match above came from the deviations: without them the same view must draw
    // something else.
    byDeviation.setDeviations({});
    QVERIFY(renderOf(&byDeviation) != a);
}

void TestPreview::spaceAndButtonStartAndPause()
{
    Preview p;
    p.window->setFrames({frame(1000, 1000), frame(1000, 2000)});
    QVERIFY(activate(*p.window));
    QAction *play = p.window->playAction();
    QCOMPARE(play->text(), QStringLiteral("Play"));

    QTest::keyClick(p.window.get(), Qt::Key_Space);
    QCOMPARE(p.playback()->state(), GroupPlayback::Playing);
    QCOMPARE(play->text(), QStringLiteral("Pause"));
    // Also with a child focused: the shortcut belongs to the whole window.
    auto *slider = p.child<QSlider>("previewPositionSlider");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Space);
    QCOMPARE(p.playback()->state(), GroupPlayback::Paused);
    QCOMPARE(play->text(), QStringLiteral("Play"));

    QTest::mouseClick(p.child<QToolButton>("previewPlayButton"), Qt::LeftButton);
    QCOMPARE(p.playback()->state(), GroupPlayback::Playing);
    // Starting, pausing and resuming with the clock standing still reports row 0 once; resuming
    // does not announce the row again.
    QCOMPARE(p.rows, (QList<int>{0}));
}

void TestPreview::rowsPlayInOrderOnTime_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("0.25x") << 0.25;
    QTest::newRow("4x") << 4.0;
}

void TestPreview::rowsPlayInOrderOnTime()
{
    QFETCH(double, speed);
    Preview p;
    // The starts are 0, 120, 120, 420 and 465 ms and the total is 665. Row 1 lasts no time, so it
    // and row 2 are due at the same moment, yet both must be reported, in order.
    p.window->setFrames({frame(120, 1000), frame(0, 2000), frame(300, 1400), frame(45, 1600), frame(200, 1500)});
    p.window->setStartRow(1);
    p.child<QDoubleSpinBox>("previewSpeedBox")->setValue(speed);
    QCOMPARE(p.playback()->speed(), speed);
    QSignalSpy states(p.window.get(), &PreviewWindow::playbackStateChanged);

    p.window->playAction()->trigger();
    // From row 1 the group needs 545 ms at normal speed, so 2000 / speed leaves time to reach the
    // end at each speed tested.
    p.runTo(qint64(2000 / speed));

    QCOMPARE(p.rows, (QList<int>{1, 2, 3, 4}));
    const FrameTimeline &timeline = p.playback()->timeline();
    for (int i = 0; i < p.rows.size(); ++i) {
        const int row = p.rows.at(i);
        // Real time since play began, at this speed: within one drawing frame.
        const double due = double(timeline.start(row) - timeline.start(1)) / speed;
        const double late = double(p.rowTimes.at(i)) - due;
        // A row may not come early and must come with the first tick at or after its due time.
        // Rows 1 and 2 are due at 0, and the first tick is already a full interval later, so play
        // itself has to report them.
        QVERIFY2(late >= 0 && late < GroupPlayback::tickIntervalMs,
                 qPrintable(QStringLiteral("row %1 due %2 at %3").arg(row).arg(due).arg(p.rowTimes.at(i))));
    }
    // Exactly two changes: Playing, then Paused. Reaching the end pauses on the last pose instead
    // of stopping, which would return to the live pose.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(1).at(0).value<GroupPlayback::State>(), GroupPlayback::Paused);
    auto *slider = p.child<QSlider>("previewPositionSlider");
    QCOMPARE(slider->value(), slider->maximum());
    // For a group this short the slider counts one step per millisecond. The label below rounds
    // 0.665 s to 0.67, and rows are numbered from 1 for the reader.
    QCOMPARE(slider->maximum(), 665);
    QCOMPARE(p.child<QLabel>("previewTimeLabel")->text(), QStringLiteral("0.67 s / 0.67 s"));
    QCOMPARE(p.child<QLabel>("previewRowLabel")->text(), QStringLiteral("Row 5 / 5"));
    QCOMPARE(p.window->poseView()->pose(), PoseMath::toPoseF(poseOf(1500)));
}

void TestPreview::loopBoxIsRespected()
{
    Preview p;
    p.window->setFrames({frame(100, 1000), frame(100, 2000)});
    p.window->setLoop(true);
    p.window->playAction()->trigger();
    // One pass lasts 200 ms, so rows start at 0, 100, 200, 300, 400 and 500 ms, and 520 lies
    // inside row 1 of the third pass.
    p.runTo(520);
    QCOMPARE(p.rows, (QList<int>{0, 1, 0, 1, 0, 1}));
    QCOMPARE(p.playback()->state(), GroupPlayback::Playing);

    // Switching the loop off in mid-pass lets that pass finish at 600 ms. Playback then rests at
    // position 200, the end, and does not wrap to 0 or report row 0 again.
    p.window->setLoop(false);
    p.runTo(700);
    QCOMPARE(p.rows, (QList<int>{0, 1, 0, 1, 0, 1}));
    QCOMPARE(p.playback()->state(), GroupPlayback::Paused);
    QCOMPARE(p.playback()->position(), qint64(200));
}

void TestPreview::stepsStopAndSlider()
{
    Preview p;
    p.window->setLivePose(poseOf(1500));
    p.window->setFrames({frame(100, 1000), frame(200, 2000), frame(100, 1200)});
    PoseView *view = p.window->poseView();
    QAction *next = p.child<QAction>("actionPreviewNext");
    QAction *previous = p.child<QAction>("actionPreviewPrevious");
    QAction *stop = p.child<QAction>("actionPreviewStop");

    // The first step from the stopped state goes to row 0, not row 1. A step shows the pose the
    // frame ends in, not the one it starts from.
    next->trigger();
    QCOMPARE(view->pose(), PoseMath::toPoseF(poseOf(1000)));
    next->trigger();
    QCOMPARE(view->pose(), PoseMath::toPoseF(poseOf(2000)));
    QCOMPARE(p.child<QLabel>("previewRowLabel")->text(), QStringLiteral("Row 2 / 3"));
    previous->trigger();
    QCOMPARE(view->pose(), PoseMath::toPoseF(poseOf(1000)));
    QCOMPARE(p.rows, (QList<int>{0, 1, 0}));

    // Dragging the slider to the middle of frame 1 shows the pose half way there.
    auto *slider = p.child<QSlider>("previewPositionSlider");
    QCOMPARE(slider->maximum(), 400);
    // Frame 1 runs from 100 to 300 ms and moves from 1000 to 2000, so at 200 ms the pose is 1500.
    // Setting the value in code takes the same path as a drag as far as playback is concerned.
    slider->setValue(200);
    QCOMPARE(p.playback()->position(), qint64(200));
    QCOMPARE(view->pose(), PoseMath::toPoseF(poseOf(1500)));
    QCOMPARE(p.rows.last(), 1);

    // Playing moves the slider; pausing holds it.
    p.window->playAction()->trigger();
    // Playing goes on from the position sought, so 48 ms on the clock turn 200 into 248.
    p.runTo(p.now + 48);
    QCOMPARE(slider->value(), 248);
    p.window->playAction()->trigger();
    // The clock and the ticks go on while paused; neither may move the position.
    p.runTo(p.now + 48);
    QCOMPARE(slider->value(), 248);

    stop->trigger();
    QCOMPARE(p.playback()->state(), GroupPlayback::Stopped);
    // At 248 ms the pose stood at 1740, so 1500 can only be the live pose set at the start of the
    // test.
    QCOMPARE(view->pose(), PoseMath::toPoseF(poseOf(1500)));
    QCOMPARE(slider->value(), 0);
}

void TestPreview::sliderCoversHugeGroups()
{
    Preview p;
    // A third of the range each, so the three durations add up to one less than the largest qint64
    // and do not overflow. The slider counts in int and cannot hold that, so its steps have to be
    // scaled.
    const qint64 huge = std::numeric_limits<qint64>::max() / 3;
    p.window->setFrames({frame(huge, 1000), frame(huge, 2000), frame(huge, 1200)});
    auto *slider = p.child<QSlider>("previewPositionSlider");
    QVERIFY(slider->maximum() > 0);
    slider->setValue(slider->maximum());
    // Scaling may lose some precision, so the last slider step has to land within a thousandth of
    // the end, not exactly on it.
    QVERIFY(p.playback()->position() > p.playback()->timeline().total() - p.playback()->timeline().total() / 1000);
    QCOMPARE(p.playback()->row(), 2);
    // Half of the slider is the middle of frame 1, half way from 1000 to 2000. The tolerance below
    // allows for the rounding of the scaled steps.
    slider->setValue(slider->maximum() / 2);
    QCOMPARE(p.playback()->row(), 1);
    QVERIFY(std::abs(p.window->poseView()->pose()[0] - 1500.0) < 1.0);
}

void TestPreview::problemsReportedAndDrawn()
{
    Preview p;
    p.window->resize(800, 600);
    QSignalSpy reported(p.window.get(), &PreviewWindow::problemRowsChanged);
    ActionInfo bad = frame(1000, 1500);
    // Index 1 is servo 2: texts count servos from 1, arrays and row keys from 0.
    bad.servoPos[1] = 2000; // servo 2 reaches 1900 at most
    p.window->setFrames({frame(1000, 1500), bad, frame(1000, 1500)});
    QCOMPARE(reported.size(), 1);
    using RowTexts = QMap<int, QString>;
    auto rows = reported.last().at(0).value<RowTexts>();
    QCOMPARE(rows.keys(), (QList<int>{1}));
    QCOMPARE(rows.value(1), QStringLiteral("servo 2: 2000 outside 900..1900"));
    QCOMPARE(p.window->problemRows(), rows);

    // The same group again reports nothing new.
    p.window->setFrames({frame(1000, 1500), bad, frame(1000, 1500)});
    QCOMPARE(reported.size(), 1);

    // A lower limit makes the moves to and from that frame too fast.
    p.child<QSpinBox>("previewSpeedLimitBox")->setValue(30);
    QCOMPARE(p.window->speedLimit(), 30.0);
    QCOMPARE(reported.size(), 2);
    rows = reported.last().at(0).value<RowTexts>();
    QCOMPARE(rows.keys(), (QList<int>{1, 2}));
    QCOMPARE(rows.value(2), QStringLiteral("servo 2: 45°/s, over the limit of 30°/s"));

    // Where the robot stands counts for the first frame.
    p.window->setLivePose(poseOf(2000));
    QCOMPARE(reported.size(), 3);
    QVERIFY(reported.last().at(0).value<RowTexts>().contains(0));
    p.window->setLivePose(poseOf(1500));
    QCOMPARE(reported.size(), 4);

    // Texts follow the language.
    p.window->setLanguage(QStringLiteral("cn"));
    QCOMPARE(reported.size(), 5);
    QCOMPARE(reported.last().at(0).value<RowTexts>().value(1),
             QStringLiteral("舵机2：2000 超出 900..1900；舵机2：45°/s，超过上限 30°/s"));
    p.window->setLanguage(QStringLiteral("en"));
    // Back to the high limit so that row 2 has no problem left; the last checks below need it to
    // draw without red.
    p.window->setSpeedLimit(360);

    // Drawn in red while the frame plays, not while stopped.
    PoseView *view = p.window->poseView();
    QCOMPARE(redPixels(renderOf(view)), 0);
    p.window->playAction()->trigger();
    QCOMPARE(view->problemServos(), PoseView::ServoFlags{});
    // The middle of row 1, which plays from 1000 to 2000 ms. The later 2500 is likewise the middle
    // of row 2.
    p.runTo(1500);
    QCOMPARE(p.playback()->row(), 1);
    PoseView::ServoFlags servo2{};
    servo2[1] = true;
    QCOMPARE(view->problemServos(), servo2);
    // More than a few stray pixels: a visible part of a leg has to be red.
    QVERIFY(redPixels(renderOf(view)) > 50);
    QVERIFY(p.child<QLabel>("previewProblemLabel")->text().contains(QStringLiteral("servo 2")));
    p.runTo(2500);
    QCOMPARE(view->problemServos(), PoseView::ServoFlags{});
    QCOMPARE(redPixels(renderOf(view)), 0);
}

void TestPreview::closingStopsPlayback()
{
    Preview p;
    p.window->setFrames({frame(1000, 1000)});
    p.window->show();
    p.window->playAction()->trigger();
    QCOMPARE(p.playback()->state(), GroupPlayback::Playing);
    p.window->close();
    // The clock never moved, so the group cannot have ended by itself, and an end would leave
    // Paused. Stopped must come from the close.
    QCOMPARE(p.playback()->state(), GroupPlayback::Stopped);
}

void TestPreview::language_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("play");
    QTest::addColumn<QString>("rowLabel");

    QTest::newRow("cn") << "cn" << QStringLiteral("动作预览") << QStringLiteral("播放")
                        << QStringLiteral("第 1 / 2 帧");
    QTest::newRow("en") << "en" << QStringLiteral("Pose preview") << QStringLiteral("Play")
                        << QStringLiteral("Row 1 / 2");
    // An unknown code must select English. It must not be ignored, which would leave the language
    // set before it.
    QTest::newRow("unknown reads English")
        << "xx" << QStringLiteral("Pose preview") << QStringLiteral("Play") << QStringLiteral("Row 1 / 2");
}

void TestPreview::language()
{
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(QString, play);
    QFETCH(QString, rowLabel);
    Preview p;
    p.window->setFrames({frame(100, 1000), frame(100, 2000)});
    // Starting from Chinese makes the English rows meaningful: their texts must be put back by the
    // second call and cannot just be the ones the window began with.
    p.window->setLanguage(QStringLiteral("cn"));
    p.window->setLanguage(code);
    QCOMPARE(p.window->windowTitle(), title);
    QCOMPARE(p.window->playAction()->text(), play);
    QCOMPARE(p.child<QLabel>("previewRowLabel")->text(), rowLabel);
    // The view gets the language actually chosen, so for "xx" it holds "en" and not the unknown
    // code.
    QCOMPARE(p.window->poseView()->language(), code == QLatin1String("cn") ? code : QStringLiteral("en"));
    // A button's text changes with the play state in the chosen language.
    p.window->playAction()->trigger();
    QCOMPARE(p.window->playAction()->text(),
             code == QLatin1String("cn") ? QStringLiteral("暂停") : QStringLiteral("Pause"));
}

void TestPreview::resizesWithTheWindow()
{
    Preview p;
    p.window->resize(600, 450);
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    // The sums below start from this size, so it must be the one asked for, not one changed by a
    // minimum size or the window system.
    QCOMPARE(p.window->size(), QSize(600, 450));
    const QSize window = p.window->size();
    const QSize view = p.window->poseView()->size();
    // The view takes all the room the window gains.
    p.window->resize(1200, 900);
    // Layout follows a resize through events, hence the waiting compare. The view must gain the
    // full 600 pixels here and the full 450 in height, with no other widget taking a share.
    QTRY_COMPARE(p.window->poseView()->width(), view.width() + 1200 - window.width());
    QCOMPARE(p.window->poseView()->height(), view.height() + 900 - window.height());
    const QImage wide = renderOf(p.window->poseView());
    p.window->resize(600, 1000);
    QTRY_VERIFY(p.window->poseView()->height() > p.window->poseView()->width());
    const QImage tall = renderOf(p.window->poseView());
    // Both shapes draw the robot, each its own way.
    QImage blank(tall.size(), QImage::Format_RGB32);
    // Same size and format as the render, so the two differ only if something besides this plain
    // grey was painted.
    blank.fill(QColor(250, 250, 250));
    QVERIFY(tall != blank);
    QVERIFY(wide.size() != tall.size());
}

void TestPreview::onlySignalsLeaveTheWindow()
{
    // Taken before the window exists, to be compared with the list at the end.
    const QWidgetList before = QApplication::topLevelWidgets();
    Preview p;
    p.window->show();

    // Every signal the window has, its QWidget ones included.
    const QMetaObject *meta = p.window->metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList names;
    // methodCount includes inherited methods, so counting from 0 also reaches the signals of
    // QWidget and QObject.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        // The spies are attached after show(), so what showing emits is not counted. Spies and
        // names grow together and share their indexes.
        spies.push_back(std::make_unique<QSignalSpy>(p.window.get(), method));
        names << QString::fromLatin1(method.methodSignature());
    }

    // The middle frame takes no time and puts servo 2 at 2600, beyond its 1900, so that the
    // problem signal has a reason to fire.
    const QList<ActionInfo> frames{frame(100, 1000), frame(0, 2600), frame(100, 1200)};
    p.window->setFrames(frames);
    p.window->setLivePose(poseOf(1400));
    p.window->setDeviations(poseOf(10));
    p.window->setLoop(true);
    p.window->playAction()->trigger();
    p.runTo(500);
    p.child<QAction>("actionPreviewNext")->trigger();
    p.child<QAction>("actionPreviewPrevious")->trigger();
    p.child<QSlider>("previewPositionSlider")->setValue(50);
    p.child<QAction>("actionPreviewStop")->trigger();
    // Lets anything still queued be delivered before the spies are read.
    QCoreApplication::processEvents();

    const QStringList allowed{QStringLiteral("rowPlaying(int)"),
                              QStringLiteral("problemRowsChanged(QMap<int,QString>)"),
                              QStringLiteral("playbackStateChanged(GroupPlayback::State)")};
    QStringList emitted;
    for (std::size_t i = 0; i < spies.size(); ++i) {
        if (!spies[i]->isEmpty())
            emitted << names.at(int(i));
    }
    emitted.sort();
    QStringList expected = allowed;
    expected.sort();
    // Equality works both ways: a signal outside the list fails the test, and so does a listed one
    // that was never emitted. Both lists are sorted because spies follow the order of the
    // meta-object.
    QCOMPARE(emitted, expected);

    // No other window opened, no device or file held, no object outside it made its child.
    QWidgetList after = QApplication::topLevelWidgets();
    // The preview is a top-level window itself and was not in the first list, so it is taken out.
    // Sets are compared because the order of the widgets does not matter.
    after.removeOne(p.window.get());
    const QSet<QWidget *> afterSet(after.begin(), after.end());
    const QSet<QWidget *> beforeSet(before.begin(), before.end());
    QCOMPARE(afterSet, beforeSet);
    const QList<QIODevice *> devices = p.window->findChildren<QIODevice *>();
    QVERIFY(devices.isEmpty());
    QCOMPARE(p.playback()->frames(), frames);
}

// Supplies main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
