// labels: threaded
#include <QAbstractSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "engine/robotsession.h"
#include "core/i18n/languageTool.h"
#include "engine/portlist.h"
#include "engine/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"
#include "window/components.h"

namespace {

// Written after the statements under test: once it has arrived, everything written
// before it has arrived too, so the transcript before it is complete.
const QString fence = QStringLiteral("pass");

// Builds the expected text of one servo order; the third argument is always 300. For example
// servo(2, 1600) gives qzbot.set_servo(2,1600,300), and the comparisons need exactly this
// spelling, with no spaces.
QString servo(int n, int value)
{
    return QStringLiteral("qzbot.set_servo(%1,%2,300)").arg(n).arg(value);
}

// Expected text of a deviation change: offset(3, -7) gives qzbot.set_offset(3,-7).
QString offset(int n, int value)
{
    return QStringLiteral("qzbot.set_offset(%1,%2)").arg(n).arg(value);
}

QString angleOffset(int value)
{
    return QStringLiteral("qzbot.set_angleoffset(%1)").arg(value);
}

// Values come back in the order of the panel's slider list, so index 0 belongs to servo 1,
// matching the lists in the data tables.
QList<int> deviationValues(const MainWindow &window)
{
    QList<int> values;
    for (QSlider *slider : window.servoPanel().deviationSliders())
        values << slider->value();
    return values;
}

QStringList deviationLabels(const MainWindow &window)
{
    QStringList texts;
    for (QLabel *label : window.servoPanel().deviationLabels())
        texts << label->text();
    return texts;
}

// Finds the up arrow by asking the box's own style, because its place depends on the style in use.
// A spin box fills its style option in a protected method, so the option is rebuilt here from
// public getters. The rectangle is in the box's coordinates, as mouse events need.
QRect upArrow(QAbstractSpinBox *box)
{
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.rect = box->rect();
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = box->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = box->hasFrame();
    return box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
}

// Empties the box's text the way a user does, then types text key by key.
void typeIntoEmptied(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    // With the text emptied first, the keys build the number from nothing: typing 70 passes
    // through 7, and tests of boxes that react to each key expect both values.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// One user change of a servo, deviation or leg control, written "slider3=1600".
struct Move
{
    // The last character is the servo number, 1 to 8; the text before it selects the kind of
    // slider.
    QString control;
    int value;
};

} // namespace

// QTest columns store their values as QVariant, so QList<Move> needs Move to be a known metatype.
// The macro has to stand at global scope, outside the namespace.
Q_DECLARE_METATYPE(Move)

class ControlsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test runs each _data slot before the test of the same name and then calls the test once
    // per row, with init() and cleanup() around every row. No row therefore inherits the window of
    // another.
    void servoOrders_data();
    void servoOrders();
    void reset_data();
    void reset();
    void spinBoxEdits_data();
    void spinBoxEdits();
    void positionsRead_data();
    void positionsRead();
    void deviationSliderMovedUpAndBack();
    void angleOffsetTyped_data();
    void angleOffsetTyped();
    void deviationsRead_data();
    void deviationsRead();
    void legStatements_data();
    void legStatements();
    void legTypedIntoEmptiedBox();
    void tabSwitchKeepsFrameButtons();
    void closedPortSendsNothingButRemembers();

private:
    // The statements that reached the robot since the last call (or since connecting).
    QStringList sent();
    // Servo values given while grouping is off, then grouping set; nothing sent is kept.
    void prepare(const QList<int> &servos, bool grouping);
    void apply(const Move &move);

    // One simulator serves the whole run, while the window and the dialog watcher are made anew
    // for each test. Since the simulator's transcript outlives a window, init() has to empty it
    // before the test body begins.
    RobotSim sim;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ExpectedDialogs> dialogs;
};

// The resources and language tables are loaded before init() builds the first window. The
// simulator is started once here and stopped once in cleanupTestCase().
void ControlsTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
}

void ControlsTest::cleanupTestCase()
{
    sim.stop();
}

// The dialog watcher is created before the window, so it is already there while the window is
// built, shown and connected. The sliders are moved only after the connection, because the robot's
// reported pose could otherwise replace the rest pose.
void ControlsTest::init()
{
    dialogs = std::make_unique<ExpectedDialogs>();
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(connectWindow(*window, sim));
    // Whatever pose the robot reported, every test starts from the rest pose.
    for (QSlider *slider : window->servoPanel().sliders())
        slider->setValue(1500);
    // Called for its side effect: it throws away the traffic of connecting and of moving to the
    // rest pose, so a test sees only its own statements.
    sent();
}

void ControlsTest::cleanup()
{
    // init() creates the dialogs before the window, so an existing window means that dialogs is
    // set too.
    if (window)
        QVERIFY2(dialogs->failures().isEmpty(), qPrintable(dialogs->failures().join(QLatin1Char('\n'))));
    // The window goes first, so the watcher still exists while the window is being destroyed.
    window.reset();
    dialogs.reset();
    setPortLister({});
}

// Writes the fence, waits until the simulator's transcript contains it, empties the transcript and
// returns the lines before the fence. Each call therefore consumes what it reports, and a second
// call right after it returns an empty list.
QStringList ControlsTest::sent()
{
    window->session().write(fence);
    QStringList lines;
    // At most 500 tries of 10 ms, so a lost fence costs about five seconds instead of hanging the
    // test.
    for (int tries = 0; tries < 500; ++tries) {
        lines = sim.transcript();
        if (lines.contains(fence))
            break;
        // qWait keeps the event loop running, so queued signals and timers of the window are still
        // served during the wait.
        QTest::qWait(10);
    }
    // The fence is removed along with the rest; if it stayed, the next call would find it at once
    // and stop before its own statements had arrived.
    sim.clearTranscript();
    const int end = lines.indexOf(fence);
    // A missing fence is reported as a line of its own, so it cannot pass for an empty transcript
    // in tests that expect nothing to be sent.
    if (end < 0)
        return {QStringLiteral("<the fence never arrived>")};
    // Anything after the fence was written later, so it belongs to the next call.
    return lines.mid(0, end);
}

// The servo values are set before grouping is switched on, because afterwards each change would
// also move the partner servo and spoil the starting pose. An empty list leaves the rest pose of
// init().
void ControlsTest::prepare(const QList<int> &servos, bool grouping)
{
    for (int i = 0; i < servos.size(); ++i)
        window->servoPanel().sliders().at(i)->setValue(servos.at(i));
    if (grouping) {
        // The click toggles the switch, so this relies on grouping being off in a fresh window;
        // the check after it confirms that the click turned it on.
        QTest::mouseClick(formWidget<SwitchButton>(*window, "groupBtn"), Qt::LeftButton);
        QVERIFY(formWidget<SwitchButton>(*window, "groupBtn")->state);
    }
    sent();
    // The panel does not repeat the statement it sent last. Clearing that memory keeps the moves
    // made here from suppressing the first statement of the test.
    window->servoPanel().setLastStatement(QString());
}

void ControlsTest::apply(const Move &move)
{
    // Only one digit is read, which is enough for servos 1 to 8. Numbers start at 1 and the lists
    // at 0, so slider3 is sliders().at(2).
    const int n = move.control.right(1).toInt();
    if (move.control.startsWith(QLatin1String("slider")))
        window->servoPanel().sliders().at(n - 1)->setValue(move.value);
    else if (move.control.startsWith(QLatin1String("dev")))
        window->servoPanel().deviationSliders().at(n - 1)->setValue(move.value);
    else
        QFAIL(qPrintable(QStringLiteral("unknown control ") + move.control));
}

// With grouping on, servos 1 and 5, 2 and 6, 3 and 7, 4 and 8 are partners whose values mirror
// around 1500, adding up to 3000.
void ControlsTest::servoOrders_data()
{
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QList<Move>>("moves");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QList<int>>("end");

    const QList<int> rest{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    QTest::newRow("drag without grouping")
        << rest << false << QList<Move>{{"slider2", 1501}, {"slider2", 1502}}
        << QStringList{servo(2, 1501), servo(2, 1502)} << QList<int>{1500, 1502, 1500, 1500, 1500, 1500, 1500, 1500};
    QTest::newRow("there and back") << rest << false << QList<Move>{{"slider1", 1501}, {"slider1", 1500}}
                                    << QStringList{servo(1, 1501), servo(1, 1500)} << rest;
    // A slider set to the value it already has emits no change, so no statement is due.
    QTest::newRow("same value sends nothing")
        << rest << false << QList<Move>{{"slider5", 1500}} << QStringList{} << rest;
    // Servo 2 goes to 1600, so its partner 6 gets 3000 - 1600 = 1400, and the partner's statement
    // comes before that of the servo that was moved.
    QTest::newRow("grouping: partner first")
        << rest << true << QList<Move>{{"slider2", 1600}} << QStringList{servo(6, 1400), servo(2, 1600)}
        << QList<int>{1500, 1600, 1500, 1500, 1500, 1400, 1500, 1500};
    QTest::newRow("grouping: right side maximum")
        << rest << true << QList<Move>{{"slider1", 2300}} << QStringList{servo(5, 700), servo(1, 2300)}
        << QList<int>{2300, 1500, 1500, 1500, 700, 1500, 1500, 1500};
    QTest::newRow("grouping: left side minimum mirrors to a maximum")
        << rest << true << QList<Move>{{"slider8", 1100}} << QStringList{servo(4, 1900), servo(8, 1100)}
        << QList<int>{1500, 1500, 1500, 1900, 1500, 1500, 1500, 1100};
    // Servo 1 starts at 1600 and its partner 5 stays at 1500 after the switch. Only moving servo 3
    // to 1501 produces orders, and only for the pair 3 and 7.
    QTest::newRow("grouping switched on moves nothing until a change")
        << QList<int>{1600, 1500, 1500, 1500, 1500, 1500, 1500, 1500} << true << QList<Move>{{"slider3", 1501}}
        << QStringList{servo(7, 1499), servo(3, 1501)} << QList<int>{1600, 1500, 1501, 1500, 1500, 1500, 1499, 1500};
    // The limit of servo 2 is 1900, and the statement carries the limited value, not the 2000 that
    // was asked for.
    QTest::newRow("out of range clamped")
        << rest << false << QList<Move>{{"slider2", 2000}} << QStringList{servo(2, 1900)}
        << QList<int>{1500, 1900, 1500, 1500, 1500, 1500, 1500, 1500};
}

void ControlsTest::servoOrders()
{
    QFETCH(QList<int>, start);
    QFETCH(bool, grouping);
    QFETCH(QList<Move>, moves);
    QFETCH(QStringList, statements);
    QFETCH(QList<int>, end);

    prepare(start, grouping);
    for (const Move &move : moves)
        apply(move);
    QCOMPARE(sent(), statements);
    QCOMPARE(sliderValues(*window), end);
    QCOMPARE(spinValues(*window), end);
    // When nothing was sent, the memory is still the empty string left by prepare(); the test on
    // isEmpty() also keeps last() from being called on an empty list.
    QCOMPARE(window->servoPanel().lastStatement(), statements.isEmpty() ? QString() : statements.last());
}

void ControlsTest::reset_data()
{
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QString>("lastSent");
    QTest::addColumn<QStringList>("statements");

    const QList<int> away{1600, 1000, 1700, 1000, 1600, 1200, 1800, 1300};
    const QList<int> rest{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    QStringList eight;
    for (int n = 1; n <= 8; ++n)
        eight << servo(n, 1500);

    QTest::newRow("grouping off, away") << away << false << QString() << eight;
    // Reset sends all eight orders even though no slider moves, so a robot that stands elsewhere
    // than shown is still brought to rest.
    QTest::newRow("grouping off, at rest: sent again") << rest << false << QString() << eight;
    // Only the first order equals the remembered one, so servo 1 is left out and servos 2 to 8
    // remain.
    QTest::newRow("last statement sent is skipped") << rest << false << servo(1, 1500) << QStringList(eight.mid(1));
    // Servos 1 to 4 each bring their partner along, which makes eight statements and puts every
    // slider at 1500. Servos 5 to 8 are then sent once more, but their partners already stand at
    // 1500 and add nothing: 8 + 4 = 12.
    QTest::newRow("grouping on, away: twelve statements")
        << away << true << QString()
        << QStringList{servo(5, 1500), servo(1, 1500), servo(6, 1500), servo(2, 1500), servo(7, 1500), servo(3, 1500),
                       servo(8, 1500), servo(4, 1500), servo(5, 1500), servo(6, 1500), servo(7, 1500), servo(8, 1500)};
}

void ControlsTest::reset()
{
    QFETCH(QList<int>, start);
    QFETCH(bool, grouping);
    QFETCH(QString, lastSent);
    QFETCH(QStringList, statements);

    prepare(start, grouping);
    // Has to follow prepare(), which clears the remembered statement.
    window->servoPanel().setLastStatement(lastSent);
    QTest::mouseClick(formWidget<QPushButton>(*window, "Button_ReSetServos"), Qt::LeftButton);
    QCOMPARE(sent(), statements);
    const QList<int> rest{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    QCOMPARE(sliderValues(*window), rest);
    QCOMPARE(spinValues(*window), rest);
    // Every row ends with servo 8, whatever was skipped or doubled before it.
    QCOMPARE(window->servoPanel().lastStatement(), servo(8, 1500));
}

// whileEditing lists what is sent before Enter is pressed, atTheEnd what Enter itself adds.
void ControlsTest::spinBoxEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("lastSent");
    QTest::addColumn<QStringList>("whileEditing");
    QTest::addColumn<QStringList>("atTheEnd");
    QTest::addColumn<int>("value");

    // An arrow step is sent at once. Enter then adds nothing, because the same statement was the
    // last one sent.
    QTest::newRow("arrow click") << "arrow" << QString() << QStringList{servo(3, 1501)} << QStringList{} << 1501;
    QTest::newRow("typed digits wait for Enter")
        << "type 1600" << QString() << QStringList{} << QStringList{servo(3, 1600)} << 1600;
    QTest::newRow("Enter unchanged, last sent") << "enter" << servo(3, 1500) << QStringList{} << QStringList{} << 1500;
    // Enter sends the box's value even when it was not changed, unless that very statement was the
    // last one sent. Here servo 4 was last, so servo 3 is sent.
    QTest::newRow("Enter unchanged, other last sent")
        << "enter" << servo(4, 1500) << QStringList{} << QStringList{servo(3, 1500)} << 1500;
}

void ControlsTest::spinBoxEdits()
{
    QFETCH(QString, edit);
    QFETCH(QString, lastSent);
    QFETCH(QStringList, whileEditing);
    QFETCH(QStringList, atTheEnd);
    QFETCH(int, value);

    QDoubleSpinBox *box = formWidget<SpinBox>(*window, "doubleSpinBox_servo3");
    window->servoPanel().setLastStatement(lastSent);
    if (edit == QLatin1String("arrow")) {
        const QPoint arrow = upArrow(box).center();
        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, arrow);
        QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, arrow);
    } else if (edit.startsWith(QLatin1String("type "))) {
        // Skips the five characters of the word type and its space, leaving the digits to enter.
        typeIntoEmptied(box, edit.mid(5));
    } else {
        box->setFocus();
    }
    QCOMPARE(sent(), whileEditing);
    // Digits that were typed but not yet confirmed must not move the slider, so it still shows
    // 1500 whenever nothing has been sent.
    QCOMPARE(formWidget<Slider>(*window, "slider_servo3")->value(), whileEditing.isEmpty() ? 1500 : value);

    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(sent(), atTheEnd);
    QCOMPARE(formWidget<Slider>(*window, "slider_servo3")->value(), value);
    QCOMPARE(int(box->value()), value);
    // Losing focus also finishes editing in a Qt spin box, so this comes after the checks.
    box->clearFocus();
}

void ControlsTest::positionsRead_data()
{
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<bool>("appended");

    const QList<int> rest{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    const QList<int> pose{1600, 1000, 1700, 1000, 1600, 1200, 1800, 1300};
    // The controls and the order to the robot use 1900, while the new frame keeps the reported
    // 2000.
    QTest::newRow("outside the range: clamped and sent")
        << false << QList<int>{1500, 2000, 1500, 1500, 1500, 1500, 1500, 1500} << QStringList{servo(2, 1900)}
        << QList<int>{1500, 1900, 1500, 1500, 1500, 1500, 1500, 1500} << true;
    QTest::newRow("as shown: nothing sent") << false << rest << QStringList{} << rest << true;
    QTest::newRow("servo order without grouping")
        << false << pose << QStringList{servo(1, 1600), servo(2, 1000), servo(3, 1700), servo(4, 1000),
                                        servo(5, 1600), servo(6, 1200), servo(7, 1800), servo(8, 1300)}
        << pose << true;
    // The values are applied in servo order, each moving its partner first. Servo 1 at 1600 sets 5
    // to 1400; later the reported 1600 for servo 5 sets 1 to 1400. So servos 5 to 8 end as
    // reported and 1 to 4 as their mirrors.
    QTest::newRow("grouping: the left side wins")
        << true << pose
        << QStringList{servo(5, 1400), servo(1, 1600), servo(6, 2000), servo(2, 1000), servo(7, 1300), servo(3, 1700),
                       servo(8, 2000), servo(4, 1000), servo(1, 1400), servo(5, 1600), servo(2, 1800), servo(6, 1200),
                       servo(3, 1200), servo(7, 1800), servo(4, 1700), servo(8, 1300)}
        << QList<int>{1400, 1800, 1200, 1700, 1600, 1200, 1800, 1300} << true;
    // Seven values are not a full pose: nothing is sent, shown or appended as a frame.
    QTest::newRow("too few values: ignored")
        << false << QList<int>{1600, 1000, 1700, 1000, 1600, 1200, 1800} << QStringList{} << rest << false;
}

void ControlsTest::positionsRead()
{
    QFETCH(bool, grouping);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, statements);
    QFETCH(QList<int>, shown);
    QFETCH(bool, appended);

    prepare({}, grouping);
    // The worker's report arrives queued, as in the program.
    Q_EMIT window->session().positionsRead(values);
    QCOMPARE(sent(), statements);
    QCOMPARE(sliderValues(*window), shown);
    QCOMPARE(spinValues(*window), shown);
    QCOMPARE(window->document().frames().size(), appended ? 1 : 0);
    QCOMPARE(formWidget<QTableView>(*window, "tableWidget")->model()->rowCount(), appended ? 1 : 0);
    if (appended) {
        // The frame holds what the robot reported, not what the controls could show.
        const auto &frame = window->document().frames().first().servoPos;
        QCOMPARE(QList<int>(frame.begin(), frame.end()), values);
    }
}

void ControlsTest::deviationSliderMovedUpAndBack()
{
    // Starts from 0, so each of the four steps is a real change. The second 1 is sent again
    // because 2 came between.
    for (const int value : {1, 2, 1, 0})
        apply({QStringLiteral("dev3"), value});
    QCOMPARE(sent(), (QStringList{offset(3, 1), offset(3, 2), offset(3, 1), offset(3, 0)}));
    QCOMPARE(formWidget<QLabel>(*window, "label_d3")->text(), QStringLiteral("0"));

    formWidget<DevSlider>(*window, "slider_deviation3")->setValue(-100);
    QCOMPARE(formWidget<QLabel>(*window, "label_d3")->text(), QStringLiteral("-100"));
    QCOMPARE(sent(), QStringList{offset(3, -100)});
}

void ControlsTest::angleOffsetTyped_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<int>("value");

    // The minus sign alone is not a number and sends nothing; each digit after it gives a valid
    // value, which is sent without waiting for Enter.
    QTest::newRow("-12") << "-12" << QStringList{angleOffset(-1), angleOffset(-12)} << -12;
    QTest::newRow("15") << "15" << QStringList{angleOffset(1), angleOffset(15)} << 15;
    QTest::newRow("the value it has") << "0" << QStringList{} << 0;
}

void ControlsTest::angleOffsetTyped()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, statements);
    QFETCH(int, value);

    typeIntoEmptied(formWidget<QSpinBox>(*window, "SpinBox_angleoffset"), keys);
    // Enter must add no statement, as the last key has already sent the final value.
    QTest::keyClick(formWidget<QSpinBox>(*window, "SpinBox_angleoffset"), Qt::Key_Return);
    QCOMPARE(sent(), statements);
    QCOMPARE(formWidget<QSpinBox>(*window, "SpinBox_angleoffset")->value(), value);
    QCOMPARE(window->servoPanel().lastAngleOffset(), value);
    formWidget<QSpinBox>(*window, "SpinBox_angleoffset")->clearFocus();
}

// A report holds nine values: the deviations of servos 1 to 8, then the angle offset.
void ControlsTest::deviationsRead_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("angle");

    const QList<int> zero{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("as shown: nothing sent") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0} << QStringList{} << zero << 0;
    // Only values that differ from the shown zeros are sent, so servos 2, 4, 5 and 7 are missing
    // from the list.
    QTest::newRow("servo order, angle offset last")
        << QList<int>{5, 0, -7, 0, 0, 100, 0, -1, -5}
        << QStringList{offset(1, 5), offset(3, -7), offset(6, 100), offset(8, -1), angleOffset(-5)}
        << QList<int>{5, 0, -7, 0, 0, 100, 0, -1} << -5;
    // Deviations are limited to -100 and 100 and the angle offset to at most 15: 120 becomes 100,
    // -300 becomes -100 and 20 becomes 15. The limited values are sent to the robot.
    QTest::newRow("out of range: clamped and written back")
        << QList<int>{0, 0, 0, 120, 0, 0, 0, -300, 20} << QStringList{offset(4, 100), offset(8, -100), angleOffset(15)}
        << QList<int>{0, 0, 0, 100, 0, 0, 0, -100} << 15;
    QTest::newRow("eight values: ignored") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << QStringList{} << zero << 0;
}

void ControlsTest::deviationsRead()
{
    QFETCH(QList<int>, values);
    QFETCH(QStringList, statements);
    QFETCH(QList<int>, shown);
    QFETCH(int, angle);

    Q_EMIT window->session().deviationsRead(values);
    QCOMPARE(sent(), statements);
    QCOMPARE(deviationValues(*window), shown);
    QStringList labels;
    for (const int value : shown)
        labels << QString::number(value);
    QCOMPARE(deviationLabels(*window), labels);
    QCOMPARE(formWidget<QSpinBox>(*window, "SpinBox_angleoffset")->value(), angle);
    QCOMPARE(window->servoPanel().lastAngleOffset(), angle);
    // Unlike a report of positions, a report of deviations appends no frame.
    QCOMPARE(window->document().frames().size(), 0);
}

void ControlsTest::legStatements_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("statement");

    QTest::newRow("front right X") << "legFR_X" << 1.0 << "qzbot.leg_set_ik(3,[1.0,0,-80.0],500)";
    QTest::newRow("front left X maximum") << "legFL_X" << 140.0 << "qzbot.leg_set_ik(1,[140.0,0,-80.0],500)";
    // The back right leg has a smaller X limit than the front left one, which accepts 140: here
    // 140 is cut to 70.0 before it is sent.
    QTest::newRow("back right X stops at 70") << "legBR_X" << 140.0 << "qzbot.leg_set_ik(4,[70.0,0,-80.0],500)";
    QTest::newRow("back left X minimum") << "legBL_X" << -40.0 << "qzbot.leg_set_ik(2,[-40.0,0,-80.0],500)";
    QTest::newRow("back left Z minimum") << "legBL_Z" << -120.0 << "qzbot.leg_set_ik(2,[0.0,0,-120.0],500)";
    QTest::newRow("front right Z maximum") << "legFR_Z" << -50.0 << "qzbot.leg_set_ik(3,[0.0,0,-50.0],500)";
    // Z ends at -50, so the 0 asked for is sent as -50.0.
    QTest::newRow("front left Z beyond its maximum") << "legFL_Z" << 0.0 << "qzbot.leg_set_ik(1,[0.0,0,-50.0],500)";
    QTest::newRow("back right Z") << "legBR_Z" << -81.0 << "qzbot.leg_set_ik(4,[0.0,0,-81.0],500)";
}

void ControlsTest::legStatements()
{
    QFETCH(QString, box);
    QFETCH(double, value);
    QFETCH(QString, statement);

    auto *spin = window->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_") + box);
    QVERIFY(spin);
    // A recognisable servo statement is planted here, so the check below would notice if a leg
    // statement replaced it.
    window->servoPanel().setLastStatement(servo(2, 1500));
    spin->setValue(value);
    QCOMPARE(sent(), QStringList{statement});
    // Coordinates never touch the servo panel.
    QCOMPARE(window->servoPanel().lastStatement(), servo(2, 1500));
    QCOMPARE(sliderValues(*window), (QList<int>{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}));
}

void ControlsTest::legTypedIntoEmptiedBox()
{
    // typeIntoEmptied() gives the box the focus, and Qt hands focus only to a visible widget, so
    // the tab page is switched first.
    formWidget<QTabWidget>(*window, "tabWidget")->setCurrentIndex(1);
    typeIntoEmptied(formWidget<SpinBox>(*window, "doubleSpinBox_legBL_X"), QStringLiteral("70"));
    // Leg boxes send on every key, unlike the servo boxes, which wait for Enter: the 7 goes out as
    // 7.0 before 70 is complete.
    QCOMPARE(sent(), (QStringList{QStringLiteral("qzbot.leg_set_ik(2,[7.0,0,-80.0],500)"),
                                  QStringLiteral("qzbot.leg_set_ik(2,[70.0,0,-80.0],500)")}));
    QCOMPARE(formWidget<SpinBox>(*window, "doubleSpinBox_legBL_X")->value(), 70.0);
    formWidget<SpinBox>(*window, "doubleSpinBox_legBL_X")->clearFocus();
}

void ControlsTest::tabSwitchKeepsFrameButtons()
{
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    // Makes sure the collected list really includes the frame buttons; without them the
    // comparisons below would prove little.
    QVERIFY(buttons.contains(formWidget<QPushButton>(*window, "Button_AddAction_2")));
    // Switches to the given tab and returns the names of all disabled buttons. They are sorted
    // because the order of child widgets is no part of what is tested, so the expected list has to
    // be alphabetical too.
    auto disabledAfter = [&](int index) {
        formWidget<QTabWidget>(*window, "tabWidget")->setCurrentIndex(index);
        QStringList disabled;
        for (QPushButton *button : buttons)
            if (!button->isEnabled())
                disabled << button->objectName();
        disabled.sort();
        return disabled;
    };
    // Frames come from the sliders in both modes: the modes disable nothing. With no row
    // there is nothing to update, delete or move.
    const QStringList withoutRows{"Button_DelectAction", "Button_DelectAllAction", "Button_MoveDownAction",
                                  "Button_MoveUpAction", "Button_UpdateAction"};
    QCOMPARE(disabledAfter(1), withoutRows);
    QCOMPARE(disabledAfter(0), withoutRows);
    QCOMPARE(sent(), QStringList{});
}

// Uses a second window that is never connected at first, to show that the controls and the
// remembered statements work without a port and that nothing is sent late once one opens.
void ControlsTest::closedPortSendsNothingButRemembers()
{
    window.reset();
    window = std::make_unique<MainWindow>();
    QVERIFY(!window->session().isOpen());

    formWidget<Slider>(*window, "slider_servo1")->setValue(1600);
    formWidget<DevSlider>(*window, "slider_deviation2")->setValue(-3);
    formWidget<QSpinBox>(*window, "SpinBox_angleoffset")->setValue(4);
    formWidget<SpinBox>(*window, "doubleSpinBox_legFL_X")->setValue(10);
    QCOMPARE(formWidget<SpinBox>(*window, "doubleSpinBox_servo1")->value(), 1600.0);
    QCOMPARE(window->servoPanel().lastStatement(), servo(1, 1600));
    QCOMPARE(formWidget<QLabel>(*window, "label_d2")->text(), QStringLiteral("-3"));
    QCOMPARE(window->servoPanel().lastAngleOffset(), 4);

    // The statement sent while closed counts as sent: editing servo 1 again without a
    // change does not repeat it once the port is open.
    QVERIFY(SessionWait::open(window->session(), sim.portPath()).ok);
    // The box still holds 1600 and that order is remembered as the last one, so Enter stays
    // silent. Setting the angle offset to the 4 it already has changes nothing either.
    QTest::keyClick(formWidget<SpinBox>(*window, "doubleSpinBox_servo1"), Qt::Key_Return);
    formWidget<QSpinBox>(*window, "SpinBox_angleoffset")->setValue(4);
    // This also shows that the deviation and leg changes made while the port was closed were
    // dropped and not stored for later.
    QCOMPARE(sent(), QStringList{});
    QCOMPARE(sliderValues(*window), (QList<int>{1600, 1500, 1500, 1500, 1500, 1500, 1500, 1500}));

    // A new value differs from the remembered statement and goes out at once, so the silence above
    // came from the repeated value and not from a dead connection.
    formWidget<Slider>(*window, "slider_servo1")->setValue(1601);
    QCOMPARE(sent(), QStringList{servo(1, 1601)});
}

// Supplies main() with an application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
