// labels: threaded
// The preview as part of the connected window: F5 opens it with the table's frames,
// playing highlights the table's rows without a statement reaching the robot, the servo
// panel drives its pose, and its problem rows are flagged in the table.
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "window/frametablemodel.h"
#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/frametable.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"
#include "window/poseview.h"
#include "window/previewwindow.h"

namespace {

const QList<qint64> kDurations = {300, 400, 500};

} // namespace

class PreviewWindowingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void f5ShowsTheTablesFrames();
    void playingHighlightsRowsAndNeverTheRobot_data();
    void playingHighlightsRowsAndNeverTheRobot();
    void servoSliderMovesThePoseAtOnce();
    void outOfRangeFrameFlaggedInTable();
    void flagsDoNotOutliveTheirRowsAfterClosing();
    void previewBelongsToTheWindowAndEscapeClosesIt();
    void oneProblemRowIsOneRow();
    void everyFastServoIsNamed();
    void liveViewFollowsSlidersAndCurrentFrame();

private:
    MainWindow &w() { return *m_fixture.window; }
    RobotSim &sim() { return *m_fixture.sim; }
    PreviewWindow &preview() { return *w().posePreview().previewWindow(); }
    void activate();
    // Statements written after the call that would reach the robot within the wait.
    QStringList statementsDuring(int waitMs);

    ConnectedWindow m_fixture;
    qint64 m_now = 0;
};

void PreviewWindowingTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    qRegisterMetaType<QMap<int, QString>>();
}

void PreviewWindowingTest::init()
{
    m_fixture.open();
    QVERIFY(!QTest::currentTestFailed());
    // The frames come first: the sliders they are typed with write to the port, which the
    // connect forgets.
    addFrames(w(), kDurations);
    QCOMPARE(w().document().frames().size(), kDurations.size());
    QVERIFY(m_fixture.connect());
    m_now = 0;
    preview().playback()->setClock([this] { return m_now; });
}

void PreviewWindowingTest::cleanup()
{
    m_fixture.verifyDialogs();
    m_fixture.reset();
}

void PreviewWindowingTest::activate()
{
    w().show();
    QApplication::setActiveWindow(&w());
    QVERIFY(QTest::qWaitForWindowActive(&w()));
}

QStringList PreviewWindowingTest::statementsDuring(int waitMs)
{
    QTest::qWait(waitMs);
    SessionWait::sync(w().session());
    QTest::qWait(100);
    return sim().transcript();
}

void PreviewWindowingTest::f5ShowsTheTablesFrames()
{
    activate();
    QVERIFY(!preview().isVisible());
    QTest::keyClick(&w(), Qt::Key_F5);
    QTRY_VERIFY(preview().isVisible());
    QVERIFY(preview().isWindow());
    QCOMPARE(preview().playback()->frames(), w().document().frames());

    // An edit while it is open reaches it.
    addFrames(w(), {700});
    QCOMPARE(preview().playback()->frames().size(), kDurations.size() + 1);
    QCOMPARE(preview().playback()->frames(), w().document().frames());
}

void PreviewWindowingTest::playingHighlightsRowsAndNeverTheRobot_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<qint64>("until");
    QTest::addColumn<QList<int>>("rows");
    // 300 + 400 + 500 = 1200 ms.
    QTest::newRow("once") << false << qint64(2000) << QList<int>{0, 1, 2};
    QTest::newRow("loop") << true << qint64(1200 + 300 + 100) << QList<int>{0, 1, 2, 0, 1};
}

void PreviewWindowingTest::playingHighlightsRowsAndNeverTheRobot()
{
    QFETCH(bool, loop);
    QFETCH(qint64, until);
    QFETCH(QList<int>, rows);

    formWidget<QCheckBox>(w(), "checkBox")->setChecked(loop);
    selectTableRows(w(), {0});
    w().posePreview().previewAction()->trigger();
    QVERIFY(preview().isVisible());
    QCOMPARE(preview().playback()->loop(), loop);
    sim().clearTranscript();

    const QList<int> slidersBefore = sliderValues(w());
    QList<int> current;
    connect(formWidget<QTableView>(w(), "tableWidget")->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [&current](const QModelIndex &index) { current << index.row(); });
    QList<int> marked;
    connect(&w().document(), &FrameDocument::markedRowChanged, this, [&marked](int, int row) { marked << row; });

    preview().playback()->play();
    QCOMPARE(preview().playback()->state(), GroupPlayback::Playing);
    while (m_now < until) {
        m_now += GroupPlayback::tickIntervalMs;
        preview().playback()->tick();
        QCOMPARE(sliderValues(w()), slidersBefore);
    }

    // Row 0 was current already: the highlight moves from there.
    QCOMPARE(current, rows.mid(1));
    QCOMPARE(marked, rows.mid(1));
    QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), rows.last());
    QCOMPARE(markedRows(w()), QList<int>{rows.last()});
    QCOMPARE(selectedRows(w()), QList<int>{rows.last()});
    QCOMPARE(preview().playback()->state(), loop ? GroupPlayback::Playing : GroupPlayback::Paused);

    QCOMPARE(statementsDuring(300), QStringList());
    QCOMPARE(sliderValues(w()), slidersBefore);
    QCOMPARE(spinValues(w()), slidersBefore);
    // The frames played are still the table's own.
    QCOMPARE(durations(w()), kDurations);
}

void PreviewWindowingTest::servoSliderMovesThePoseAtOnce()
{
    w().posePreview().previewAction()->trigger();
    QVERIFY(preview().isVisible());
    QCOMPARE(preview().playback()->state(), GroupPlayback::Stopped);

    const int before = w().servoPanel().sliders().at(0)->value();
    const int target = before == 1234 ? 1432 : 1234;
    w().servoPanel().sliders().at(0)->setValue(target);
    w().servoPanel().sliders().at(4)->setValue(1900);
    // No event loop in between: the pose follows the slider in the same call.
    QCOMPARE(preview().playback()->originPose()[0], target);
    QCOMPARE(preview().poseView()->pose()[0], double(target));
    QCOMPARE(preview().poseView()->pose()[4], 1900.0);

    // A deviation slider reaches the view too.
    w().servoPanel().deviationSliders().at(2)->setValue(w().servoPanel().deviationSliders().at(2)->value() == 20 ? 10
                                                                                                                 : 20);
    QCOMPARE(preview().poseView()->deviations()[2], w().servoPanel().deviationSliders().at(2)->value());
}

void PreviewWindowingTest::outOfRangeFrameFlaggedInTable()
{
    w().posePreview().previewAction()->trigger();
    QVERIFY(preview().isVisible());
    const FrameTableModel &model = w().frameModel();
    const int bad = kDurations.size();
    // Servo 2 reaches 900 to 1900.
    Servos servos = servosFor(2000);
    servos[1] = 2200;
    w().document().append(frameOf(2000, servos), QStringLiteral("2000"));
    QCOMPARE(model.rowCount(), bad + 1);

    const QModelIndex badCell = model.index(bad, FrameTableModel::DurationColumn);
    const QString reason = badCell.data(Qt::ToolTipRole).toString();
    QVERIFY2(!reason.isEmpty(), "the out-of-range row has no tooltip");
    QVERIFY2(reason.contains(QStringLiteral("2200")), qPrintable(reason));
    QVERIFY(badCell.data(Qt::ForegroundRole).isValid());
    QVERIFY(model.index(bad, FrameTableModel::FirstServoColumn + 1).data(Qt::ForegroundRole).isValid());
    QVERIFY(preview().problemRows().contains(bad));
    for (int row = 0; row < bad; ++row) {
        if (preview().problemRows().contains(row))
            continue; // a fast move; not what this checks
        QVERIFY(model.index(row, FrameTableModel::DurationColumn).data(Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(!model.index(row, FrameTableModel::DurationColumn).data(Qt::ForegroundRole).isValid());
    }

    // Brought back in range, the flag goes.
    servos[1] = 1500;
    w().document().updateFrame(bad, frameOf(2000, servos), QStringLiteral("2000"));
    QVERIFY(!preview().problemRows().contains(bad));
    QVERIFY(model.index(bad, FrameTableModel::DurationColumn).data(Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(!model.index(bad, FrameTableModel::DurationColumn).data(Qt::ForegroundRole).isValid());
}

void PreviewWindowingTest::flagsDoNotOutliveTheirRowsAfterClosing()
{
    w().posePreview().previewAction()->trigger();
    Servos servos = servosFor(2000);
    servos[1] = 2200;
    const int bad = kDurations.size();
    w().document().append(frameOf(2000, servos), QStringLiteral("2000"));
    const FrameTableModel &model = w().frameModel();
    QVERIFY(!model.index(bad, FrameTableModel::DurationColumn).data(Qt::ToolTipRole).toString().isEmpty());

    preview().close();
    QVERIFY(!preview().isVisible());
    // A frame inserted in front moves the bad frame down; a flag left on the old row would
    // mark a frame that is fine.
    w().document().insertFrames(0, {frameOf(2000)}, {QStringLiteral("2000")});
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString tip = model.index(row, FrameTableModel::DurationColumn).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.isEmpty() || row == bad + 1, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(tip)));
    }

    // Opened again, the bad frame is flagged where it now is.
    w().posePreview().previewAction()->trigger();
    QVERIFY(!model.index(bad + 1, FrameTableModel::DurationColumn).data(Qt::ToolTipRole).toString().isEmpty());
}

void PreviewWindowingTest::previewBelongsToTheWindowAndEscapeClosesIt()
{
    activate();
    w().posePreview().previewAction()->trigger();
    QTRY_VERIFY(preview().isVisible());
    // A window of its own that the main window owns: the window manager keeps it above.
    QVERIFY(preview().isWindow());
    QCOMPARE(preview().parentWidget(), &w());
    QCOMPARE(preview().windowFlags() & Qt::WindowType_Mask, Qt::Window);
    // It fits a 1280 x 720 screen, and the screen it is on.
    QVERIFY(preview().minimumSizeHint().width() <= 1280 - 16 && preview().minimumSizeHint().height() <= 720 - 40);
    QVERIFY(preview().width() <= 1280 - 16 && preview().height() <= 720 - 40);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(preview().width() <= screen.width() && preview().height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(preview().width()).arg(preview().height())));

    QApplication::setActiveWindow(&preview());
    QVERIFY(QTest::qWaitForWindowActive(&preview()));
    preview().playback()->play();
    QTest::keyClick(&preview(), Qt::Key_Escape);
    QTRY_VERIFY(!preview().isVisible());
    // Closing ends the playback; the main window stays.
    QCOMPARE(preview().playback()->state(), GroupPlayback::Stopped);
    QVERIFY(w().isVisible());
}

void PreviewWindowingTest::oneProblemRowIsOneRow()
{
    w().posePreview().previewAction()->trigger();
    // Every frame calm, then one out of range.
    preview().setSpeedLimit(100000);
    Servos servos = servosFor(2000);
    servos[1] = 2200;
    w().document().append(frameOf(2000, servos), QStringLiteral("2000"));
    QCOMPARE(preview().problemRows().size(), 1);
    auto *label = preview().findChild<QLabel *>(QStringLiteral("previewProblemLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("1 row with problems"));
    // Two rows are rows again.
    w().document().append(frameOf(2000, servos), QStringLiteral("2000"));
    QCOMPARE(label->text(), QStringLiteral("2 rows with problems"));
    // Its tooltip says what the problems are, a line for each row.
    const QStringList lines = label->toolTip().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    const auto rows = preview().problemRows();
    for (const int row : rows.keys())
        QVERIFY2(label->toolTip().contains(rows.value(row)) && label->toolTip().contains(QString::number(row + 1)),
                 qPrintable(label->toolTip()));
    preview().setLanguage(QStringLiteral("cn"));
    w().document().removeFrames(w().document().count() - 1, 1);
    QCOMPARE(label->text(), QStringLiteral("1 帧有问题"));
}

void PreviewWindowingTest::everyFastServoIsNamed()
{
    w().posePreview().previewAction()->trigger();
    preview().setSpeedLimit(90);
    // From the last frame, servos 3 and 7 swing 1000 us (90 degrees) in 200 ms; servo 4 a little.
    Servos servos = w().document().frames().last().servoPos;
    servos[2] = servos[2] > 1500 ? servos[2] - 1000 : servos[2] + 1000;
    servos[6] = servos[6] > 1500 ? servos[6] - 1000 : servos[6] + 1000;
    servos[3] += 10;
    w().document().append(frameOf(200, servos), QStringLiteral("200"));
    const int row = w().document().count() - 1;
    const QString tip = w().frameModel().index(row, FrameTableModel::DurationColumn).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("servo 3:")) && tip.contains(QStringLiteral("servo 7:")), qPrintable(tip));
    QVERIFY2(!tip.contains(QStringLiteral("servo 4:")), qPrintable(tip));
}

void PreviewWindowingTest::liveViewFollowsSlidersAndCurrentFrame()
{
    auto *live = formWidget<PoseView>(w(), "poseView");
    QVERIFY(live != preview().poseView());
    w().servoPanel().sliders().at(0)->setValue(1234);
    QCOMPARE(live->pose()[0], 1234.0);
    // The frame chosen in the table is drawn, without a statement to the robot.
    statementsDuring(0);
    sim().clearTranscript();
    w().frameEditor().setCurrentRow(1);
    const ServoPose frame = w().document().frame(1).servoPos;
    for (int i = 0; i < ActionInfo::servoCount; ++i)
        QCOMPARE(live->pose()[std::size_t(i)], double(frame[std::size_t(i)]));
    QCOMPARE(statementsDuring(100), QStringList());
    // A slider moved again wins.
    w().servoPanel().sliders().at(5)->setValue(1800);
    QCOMPARE(live->pose()[5], 1800.0);
    w().servoPanel().deviationSliders().at(1)->setValue(33);
    QCOMPARE(live->deviations()[1], 33);
}

QTEST_MAIN(PreviewWindowingTest)
#include "tst_previewwindowing.moc"
