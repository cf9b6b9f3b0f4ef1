// The motion tools in the window: each dialog's defaults, the frames each tool inserts or
// changes, one undo step per use, refusals (out of range, during an online run), servo
// values typed into their cells, and the preview following the group.
#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <limits>
#include <memory>

#include "core/document/actiondocument.h"
#include "core/document/playback.h"
#include "core/i18n/languageTool.h"
#include "core/motion/gait.h"
#include "core/motion/motiontexts.h"
#include "core/motion/smoothing.h"
#include "core/motion/speed.h"
#include "core/document/framedocument.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/frametable.h"
#include "tests/support/testwindow.h"
#include "window/components.h"
#include "window/frametablemodel.h"
#include "window/gaitdialog.h"
#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "window/motiontools.h"
#include "window/poseview.h"
#include "window/previewwindow.h"

using namespace Motion;

namespace {

// Takes the language code explicitly, so an expected text does not depend on the language the
// window is showing at that moment.
QString text(const QString &code, const char *key)
{
    return LanguageTool::getTranslateStr(code, QLatin1String(key));
}

QString en(const char *key)
{
    return text(QStringLiteral("en"), key);
}

template <typename T> T *child(QDialog &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no %s in %s", name, qPrintable(dialog.objectName()));
    return widget;
}

// Picks an item by its stored data, so neither the order of the items nor the language of their
// labels matters. If no item carries the data, findData() returns -1 and the box is left without a
// current item, which a later check of currentData() then shows.
void choose(QComboBox *box, int data)
{
    box->setCurrentIndex(box->findData(data));
}

// Takes the first button box found in the dialog and uses it unchecked, so a dialog passed here
// must have one. Its state is what the tests read to learn whether a dialog would accept its
// present fields.
QPushButton *okButton(QDialog &dialog)
{
    return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

// The window's words for a problem: parameters named by the gait dialog's fields.
QString windowWords(const MotionProblem &problem)
{
    // Parameters other than these two get an empty name. A new case whose problem names another
    // field needs an entry here, or the expected sentence will lack the name.
    const auto names = [](Parameter parameter) {
        switch (parameter) {
        case Parameter::Stride:
            return en("gait_stride");
        case Parameter::CycleTime:
            return en("gait_cycle");
        default:
            return QString();
        }
    };
    return describeProblem(problem, names, [](const QString &key) { return LanguageTool::getTranslateStr("en", key); });
}

} // namespace

// A test stores its checks and clicks in answer, triggers an action, and compares the document,
// the undo stack and the selection afterwards. The tool calls answer while the action is being
// triggered, so its effects are there when trigger() returns. A failed check inside an answer
// leaves that lambda alone; the test function carries on after the trigger.
class MotionToolsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ExpectedDialogs> dialogs;
    // Declared after dialogs, so it is destroyed before it even when cleanup() has not run, and
    // the window does not outlive the object that watches its dialogs.
    std::unique_ptr<MainWindow> window;
    // What the next dialog of a tool does: set its fields and press its buttons. Unset,
    // a dialog that opens fails the test.
    std::function<void(QDialog &)> answer;
    QStringList opened; // object names of the dialogs the tools opened

    MainWindow &w() { return *window; }
    QUndoStack &stack() { return w().documentSession().undoStack(); }
    // Looked up afresh on each call because init() builds a new window for each test. The lookup
    // is dereferenced unchecked, so the window must keep a MotionTools child under this object
    // name.
    MotionTools &tools() { return *w().findChild<MotionTools *>(QStringLiteral("motionTools")); }
    // A missing action fails the test, but the check returns from this helper and not from the
    // calling test.
    void trigger(const char *name)
    {
        QAction *action = windowAction(w(), name);
        QVERIFY2(action, name);
        action->trigger();
    }
    // Four frames with typed durations, the texts a tool must keep where it changes nothing.
    void addFixture()
    {
        // The leading zeros are deliberate: 0400 and 400 are the same duration but different
        // texts, so a tool that rewrites a row it should leave alone shows up in durationTexts().
        // The durations add up to 1500 ms.
        addTypedFrames(
            w(), {QStringLiteral("0400"), QStringLiteral("0300"), QStringLiteral("0600"), QStringLiteral("0200")});
    }
    QString undoText() { return windowAction(w(), "actionUndo")->text(); }

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each test function, and for a data-driven one
    // around each data row, so no row sees the frames or undo steps of the one before it.
    void init();
    void cleanup();

    void actionsInTheTableMenuInBothLanguages();
    void gaitDialogDefaults();
    void gaitPreviewPlaysTheFrames();
    void gaitInsertsAfterTheCurrentRow_data();
    void gaitInsertsAfterTheCurrentRow();
    void gaitOutOfRangeIsRefused_data();
    void gaitOutOfRangeIsRefused();
    void gaitOpensOnABaseThatWorks();
    void eachToolIsOneUndoStep_data();
    void eachToolIsOneUndoStep();
    void smoothReplacesTheSelectedTransitions();
    void speedScalesOnlyTheSelectedRows();
    void speedBeyondADurationIsReported();
    void dialogsCountTheFramesTooFast();
    void smoothRefusesStepsUnderAMillisecond();
    void setDurationSetsEverySelectedRow();
    void servoCellsTakeValuesWithinTheServosRange();
    void toolsRefusedDuringOnlineRun();
    void previewFollowsTheGroup();
};

void MotionToolsTest::initTestCase()
{
    // Registers the resources explicitly, which matters when they are linked in from a static
    // library, where nothing else may pull in their initialiser. It comes first, before the tables
    // are loaded and a window is built.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    // Sends the standard locations to test directories, so windows created later do not read or
    // write the user's own files there.
    QStandardPaths::setTestModeEnabled(true);
}

void MotionToolsTest::init()
{
    // The watcher exists before the window, so it is in place while the window is being
    // constructed.
    dialogs = std::make_unique<ExpectedDialogs>();
    window = std::make_unique<MainWindow>();
    // The expected texts are mostly built with en(), so a window starting in another language
    // would make the later comparisons fail for the wrong reason.
    QCOMPARE(w().language(), QStringLiteral("en"));
    answer = {};
    opened.clear();
    // The runner stands in for showing a dialog and waiting for the user. It looks at answer when
    // a dialog opens, not now, so a test may assign a new answer between two triggers. It returns
    // nothing: the outcome has to be left in the dialog itself through accept(), reject() or a
    // button click.
    tools().setDialogRunner([this](QDialog &dialog) {
        opened << dialog.objectName();
        if (!answer) {
            // Records the failure and leaves the dialog untouched. A new QDialog has the result
            // Rejected, so an unexpected dialog counts as cancelled.
            QTest::qFail(qPrintable(QStringLiteral("unexpected dialog ") + dialog.objectName()), __FILE__, __LINE__);
            return;
        }
        answer(dialog);
    });
}

void MotionToolsTest::cleanup()
{
    // The results are read out first and checked last. A failing check returns at once, so
    // checking before the two resets would leave the old window alive; reading after them would
    // use a deleted object.
    const QStringList failures = dialogs->failures();
    const int pending = dialogs->pending();
    window.reset();
    dialogs.reset();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    // An expected dialog that did not appear is a failure too, which is why a test can announce a
    // warning and leave the check to this line.
    QCOMPARE(pending, 0);
}

void MotionToolsTest::actionsInTheTableMenuInBothLanguages()
{
    const QList<QAction *> actions = tools().actions();
    const QStringList names{"actionGenerateGait", "actionSmooth", "actionChangeSpeed", "actionSetDuration"};
    const char *keys[] = {"action_generate_gait", "action_smooth", "action_change_speed", "action_set_duration"};
    QCOMPARE(actions.size(), names.size());
    // The menu is searched for the same action objects that the tools return, so a second action
    // with an equal caption would not satisfy the check below.
    const QList<QAction *> menu = w().findChild<QMenu *>(QStringLiteral("tableMenu"))->actions();
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(actions.at(i)->objectName(), names.at(i));
        // The lookup by name has to give the same object, because the other tests reach the tools
        // through windowAction().
        QCOMPARE(windowAction(w(), qPrintable(names.at(i))), actions.at(i));
        QVERIFY2(menu.contains(actions.at(i)), qPrintable(names.at(i)));
        QCOMPARE(actions.at(i)->text(), en(keys[i]));
    }
    QCOMPARE(actions.first()->text(), QStringLiteral("Generate gait…"));
    // Without frames only the gait has something to work on.
    QVERIFY(actions.at(0)->isEnabled());
    for (int i = 1; i < actions.size(); ++i)
        QVERIFY(!actions.at(i)->isEnabled());
    // One frame is enough to enable the other three actions; no selection is made here first.
    addFrames(w(), {100});
    for (QAction *action : actions)
        QVERIFY(action->isEnabled());

    // Index 0 is Chinese, as the next check confirms. The captions are expected to change on the
    // existing actions, without a new window.
    formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(w().language(), QStringLiteral("cn"));
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(actions.at(i)->text(), text(QStringLiteral("cn"), keys[i]));
        // Guards against a translation that is missing or merely copied from the English one,
        // which the comparison above would accept.
        QVERIFY(actions.at(i)->text() != en(keys[i]));
    }
}

void MotionToolsTest::gaitDialogDefaults()
{
    // The checks run while the dialog is open but not shown, so they read what its constructor and
    // the tool have set up.
    answer = [](QDialog &dialog) {
        QCOMPARE(dialog.objectName(), QStringLiteral("gaitDialog"));
        QCOMPARE(dialog.windowTitle(), en("gait_title"));
        auto *gait = formWidget<QComboBox>(dialog, "gaitBox");
        auto *duty = formWidget<QDoubleSpinBox>(dialog, "dutyBox");
        auto *frames = formWidget<QSpinBox>(dialog, "framesBox");
        auto *cycles = formWidget<QSpinBox>(dialog, "cyclesBox");
        QVERIFY(gait && duty && frames && cycles);
        QCOMPARE(gait->currentData().toInt(), int(Gait::Walk));
        QCOMPARE(formWidget<QComboBox>(dialog, "directionBox")->currentData().toInt(), int(Direction::Forward));
        QCOMPARE(formWidget<QDoubleSpinBox>(dialog, "strideBox")->value(), 30.0);
        QCOMPARE(formWidget<QDoubleSpinBox>(dialog, "liftBox")->value(), 20.0);
        QCOMPARE(duty->value(), 0.75);
        QCOMPARE(formWidget<QSpinBox>(dialog, "cycleBox")->value(), 800);
        QCOMPARE(frames->value(), 8);
        QCOMPARE(cycles->value(), 2);
        // A new window's sliders give a workable base, so the dialog opens on them.
        // gaitOpensOnABaseThatWorks covers the case where they do not.
        QCOMPARE(formWidget<QComboBox>(dialog, "baseBox")->currentData().toInt(), int(GaitDialog::Base::Sliders));
        QCOMPARE(formWidget<QComboBox>(dialog, "baseBox")->count(), 2);
        QCOMPARE((QList<int>{frames->minimum(), frames->maximum()}), (QList<int>{4, 48}));
        QCOMPARE((QList<int>{cycles->minimum(), cycles->maximum()}), (QList<int>{1, 50}));
        QVERIFY(okButton(dialog)->isEnabled());
        QVERIFY(formWidget<QLabel>(dialog, "gaitProblemLabel")->text().isEmpty());
        // Follows from the defaults above: 8 frames in each of 2 cycles make 16 frames, and 2
        // cycles of 800 ms make 1.600s.
        QCOMPARE(formWidget<QLabel>(dialog, "gaitSummaryLabel")->text(),
                 en("gait_summary").arg(16).arg(QStringLiteral("1.600s")));

        // The duty factor follows the gait.
        for (const auto &[which, expected] : {std::pair{Gait::Trot, 0.5}, {Gait::Bound, 0.5}, {Gait::Walk, 0.75}}) {
            // The list ends with the gait the dialog opened on, so the duty factor is also seen to
            // come back from 0.5 to 0.75.
            choose(gait, int(which));
            QCOMPARE(duty->value(), expected);
        }
        dialog.reject();
    };
    // Rejecting the dialog must leave no trace: the document stays empty and the undo stack keeps
    // its count, although the dialog's fields were changed.
    const int steps = stack().count();
    trigger("actionGenerateGait");
    QCOMPARE(opened, QStringList{"gaitDialog"});
    QVERIFY(w().document().isEmpty());
    QCOMPARE(stack().count(), steps);
}

void MotionToolsTest::gaitPreviewPlaysTheFrames()
{
    answer = [](QDialog &dialog) {
        // The cast is unchecked and relies on this action opening a GaitDialog; it gives access to
        // playback() and gait(), which QDialog lacks.
        auto &gaitDialog = static_cast<GaitDialog &>(dialog);
        choose(formWidget<QComboBox>(dialog, "gaitBox"), int(Gait::Trot));
        // This answer shows the dialog itself, since the runner does not, and the preview is
        // expected to start playing once it is shown.
        dialog.show();
        GroupPlayback *playback = gaitDialog.playback();
        // Playback needs a running event loop. The QTRY macros process events while they wait, so
        // the timers behind the preview can fire here.
        QTRY_COMPARE(playback->state(), GroupPlayback::Playing);
        QVERIFY(playback->loop());
        QCOMPARE(playback->frames(), gaitDialog.gait().frames);
        // The view moves with the playback, on and on.
        auto *view = formWidget<PoseView>(dialog, "gaitPreview");
        QVERIFY(view);
        // Taken while the playback is already running; the next line waits until the view shows a
        // different pose.
        const ServoPoseF first = view->pose();
        QTRY_VERIFY(view->pose() != first);
        QTRY_VERIFY(playback->row() >= 2);
        // A change of the parameters plays the new frames.
        formWidget<QSpinBox>(dialog, "framesBox")->setValue(12);
        // 12 frames in each of the 2 default cycles make 24. This check and the next do not wait,
        // so the dialog has to swap the frames and keep playing within the setValue() call itself.
        QCOMPARE(playback->frames().size(), 24);
        QCOMPARE(playback->state(), GroupPlayback::Playing);
        dialog.reject();
        // Closing has to stop the playback. The pointer may still be used here because the dialog
        // lives on until the answer has returned.
        QCOMPARE(playback->state(), GroupPlayback::Stopped);
    };
    trigger("actionGenerateGait");
    QVERIFY(w().document().isEmpty());
}

void MotionToolsTest::gaitInsertsAfterTheCurrentRow_data()
{
    QTest::addColumn<int>("current"); // -1: no current row
    QTest::addColumn<int>("at");
    // With four fixture rows, appending means row 4. A current row puts the first new frame
    // directly below itself, so row 1 gives 2, and row 3, the last, gives 4 again.
    QTest::newRow("no current row: appended") << -1 << 4;
    QTest::newRow("after the current row") << 1 << 2;
    QTest::newRow("after the last row") << 3 << 4;
}

void MotionToolsTest::gaitInsertsAfterTheCurrentRow()
{
    QFETCH(int, current);
    QFETCH(int, at);
    addFixture();
    const QList<ActionInfo> before = w().document().frames();
    // The fixture may leave a row current, so the case without one has to clear the current index
    // explicitly.
    if (current >= 0)
        w().frameEditor().setCurrentRow(current);
    else
        formWidget<QTableView>(w(), "tableWidget")->setCurrentIndex(QModelIndex());
    // The base pose: the sliders as they stand.
    Servos sliders{1400, 1450, 1500, 1550, 1600, 1650, 1700, 1750};
    // Eight different values, so a base pose that mixed up two sliders would not match the
    // expected one.
    setSliders(w(), sliders);

    // Fields not set here keep the defaults for Trot, and the answer below leaves the same fields
    // alone in the dialog. A field changed in one place must be changed in the other, or the two
    // sets of frames differ.
    GaitParameters expected = GaitParameters::defaultsFor(Gait::Trot);
    expected.direction = Direction::Left;
    expected.framesPerCycle = 6;
    expected.cycles = 3;
    expected.cycleMs = 601;
    expected.basePose = sliders;
    const GaitResult gait = generateGait(expected);
    // Makes sure that the expected gait itself is valid; 6 frames in each of 3 cycles then give
    // the 18 checked next.
    QVERIFY(gait.ok());
    QCOMPARE(gait.frames.size(), 18);

    answer = [](QDialog &dialog) {
        choose(formWidget<QComboBox>(dialog, "gaitBox"), int(Gait::Trot));
        choose(formWidget<QComboBox>(dialog, "directionBox"), int(Direction::Left));
        formWidget<QSpinBox>(dialog, "framesBox")->setValue(6);
        formWidget<QSpinBox>(dialog, "cyclesBox")->setValue(3);
        formWidget<QSpinBox>(dialog, "cycleBox")->setValue(601);
        okButton(dialog)->click();
    };
    const int steps = stack().count();
    trigger("actionGenerateGait");
    // The 18 frames together are one step, not 18.
    QCOMPARE(stack().count(), steps + 1);

    QList<ActionInfo> after = before;
    // The insertion index moves on with i, which keeps the frames in order. With at = 2 they take
    // rows 2 to 19, and the old rows 2 and 3 move down to 20 and 21.
    for (int i = 0; i < gait.frames.size(); ++i)
        after.insert(at + i, gait.frames.at(i));
    QCOMPARE(w().document().frames(), after);
    // 601 ms over 6 frames: 101 ms on the first, 100 on the others, each cycle.
    QCOMPARE(w().document().frame(at).duration, 101);
    QCOMPARE(w().document().frame(at + 1).duration, 100);
    QList<int> inserted;
    for (int i = 0; i < gait.frames.size(); ++i)
        inserted << at + i;
    // The new rows become the selection and the first of them the current row, so a following tool
    // would work on the gait just inserted.
    QCOMPARE(selectedRows(w()), inserted);
    QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->currentIndex().row(), at);
    QCOMPARE(w().document().durationText(0), QStringLiteral("0400"));
}

void MotionToolsTest::gaitOutOfRangeIsRefused_data()
{
    QTest::addColumn<double>("stride");
    QTest::addColumn<int>("cycleMs");
    QTest::addColumn<int>("slider1"); // servo 1's slider: the base pose's back right hip
    QTest::addColumn<int>("base");    // GaitDialog::Base
    QTest::addColumn<int>("problemServo");
    QTest::addColumn<QString>("problem");

    // The expected messages come from running generateGait() with the same parameters, so a row
    // states the input and the core decides which frame and servo are named. The checks on the
    // results keep a row from being built on a gait that turned out valid.
    GaitParameters wide = GaitParameters::defaultsFor(Gait::Walk);
    wide.strideDegrees = 170;
    const GaitResult tooWide = generateGait(wide);
    QVERIFY(!tooWide.ok());
    QCOMPARE(tooWide.problem->kind, MotionProblem::Kind::FrameOutOfRange);
    QTest::newRow("stride too wide") << 170.0 << 800 << 1500 << int(GaitDialog::Base::Straight)
                                     << tooWide.problem->servo
                                     << windowWords(*tooWide.problem) + QLatin1Char(' ') + en("gait_problem_hint");

    // The same gait fits around 1500 but not around a hip already at its end.
    GaitParameters edge = GaitParameters::defaultsFor(Gait::Walk);
    // Index 0 is servo 1. With its centre already at 2300 the default stride of 30 is too much,
    // while the same stride is accepted around 1500.
    edge.basePose[0] = 2300;
    const GaitResult atEdge = generateGait(edge);
    QVERIFY(!atEdge.ok());
    QCOMPARE(atEdge.problem->servo, 1);
    QTest::newRow("sliders at a servo's end")
        << 30.0 << 800 << 2300 << int(GaitDialog::Base::Sliders) << 1
        << windowWords(*atEdge.problem) + QLatin1Char(' ') + en("gait_problem_hint");

    GaitParameters fast = GaitParameters::defaultsFor(Gait::Walk);
    // 5 ms shared by the 8 default frames leaves less than 1 ms for each. This concerns the cycle
    // and no servo, so the row passes 0 as the servo, and its text comes without the hint that the
    // two range problems carry.
    fast.cycleMs = 5;
    const GaitResult tooFast = generateGait(fast);
    QVERIFY(!tooFast.ok());
    QTest::newRow("cycle shorter than its frames")
        << 30.0 << 5 << 1500 << int(GaitDialog::Base::Straight) << 0 << windowWords(*tooFast.problem);
}

void MotionToolsTest::gaitOutOfRangeIsRefused()
{
    QFETCH(double, stride);
    QFETCH(int, cycleMs);
    QFETCH(int, slider1);
    QFETCH(int, base);
    QFETCH(int, problemServo);
    QFETCH(QString, problem);
    addFixture();
    // Set before the table state is recorded and before the dialog opens, since the dialog takes
    // its base pose from the sliders.
    w().servoPanel().sliders().at(0)->setValue(slider1);
    const TableState before = tableState(w());
    const int steps = stack().count();

    // Starts as true, so the check after the trigger also fails if the dialog did not open and the
    // answer did not run.
    bool accepted = true;
    answer = [&](QDialog &dialog) {
        // The base is chosen explicitly in both cases. With the slider at 2300 the dialog would
        // open on the straight base, and the problem would not appear.
        choose(formWidget<QComboBox>(dialog, "baseBox"), base);
        formWidget<QDoubleSpinBox>(dialog, "strideBox")->setValue(stride);
        formWidget<QSpinBox>(dialog, "cycleBox")->setValue(cycleMs);
        QCOMPARE(formWidget<QLabel>(dialog, "gaitProblemLabel")->text(), problem);
        QVERIFY(!okButton(dialog)->isEnabled());
        if (problemServo > 0) {
            // The word names the frame, the servo and its leg; the preview marks the servo.
            QVERIFY(problem.contains(en("motion_leg_back_right")) || problemServo != 1);
            // Servos are numbered from 1 but the marks are indexed from 0, so servo 1 is mark 0.
            // The guard above keeps 0, which means no servo, from becoming a negative index.
            QVERIFY(formWidget<PoseView>(dialog, "gaitPreview")->problemServos()[std::size_t(problemServo - 1)]);
        }
        // Clicking a disabled button does nothing. The direct accept() that follows takes the way
        // that does not pass through the button.
        okButton(dialog)->click();
        dialog.accept(); // Enter, say: refused all the same
        // Read before the reject() below, which would set the result to Rejected in either case.
        accepted = dialog.result() == QDialog::Accepted;
        dialog.reject();
    };
    trigger("actionGenerateGait");
    QVERIFY(!accepted);
    QCOMPARE(tableState(w()), before);
    QCOMPARE(stack().count(), steps);

    // The tool itself refuses the same parameters.
    GaitParameters parameters = GaitParameters::defaultsFor(Gait::Walk);
    // Repeats the row's input without a dialog. For the straight base the pose from defaultsFor()
    // is kept; for the sliders just servo 1 is replaced, the one this test moved.
    parameters.strideDegrees = stride;
    parameters.cycleMs = cycleMs;
    if (base == int(GaitDialog::Base::Sliders))
        parameters.basePose[0] = slider1;
    const MotionTools::Outcome outcome = tools().insertGait(parameters);
    QVERIFY(!outcome.applied);
    QVERIFY(outcome.problem);
    QCOMPARE(tableState(w()), before);
    QCOMPARE(stack().count(), steps);
}

void MotionToolsTest::gaitOpensOnABaseThatWorks()
{
    addFixture();
    // A hip at its end gives no gait around the sliders; around 1500 it does.
    w().servoPanel().sliders().at(0)->setValue(2300);
    // Row 1 as the current row is what the placement text below reports as 2, because the user
    // sees rows counted from 1.
    w().frameEditor().setCurrentRow(1);
    // The checks sit inside the answer, so without this flag the test would pass if no dialog
    // opened.
    bool ran = false;
    answer = [&](QDialog &dialog) {
        ran = true;
        QCOMPARE(formWidget<QComboBox>(dialog, "baseBox")->currentData().toInt(), int(GaitDialog::Base::Straight));
        QVERIFY(okButton(dialog)->isEnabled());
        // The dialog is not shown here, so isVisible() would be false for all its labels.
        // isHidden() tells whether the label itself was hidden.
        QVERIFY(formWidget<QLabel>(dialog, "gaitProblemLabel")->isHidden());
        // It says why the sliders are not the base, and where the frames go.
        const QString note = formWidget<QLabel>(dialog, "gaitBaseNoteLabel")->text();
        QVERIFY2(!formWidget<QLabel>(dialog, "gaitBaseNoteLabel")->isHidden() &&
                     note.contains(en("motion_leg_back_right")),
                 qPrintable(note));
        QCOMPARE(formWidget<QLabel>(dialog, "gaitPlacementLabel")->text(), en("gait_goes_after").arg(2));
        // The sliders, chosen again, show the problem.
        choose(formWidget<QComboBox>(dialog, "baseBox"), int(GaitDialog::Base::Sliders));
        // Falling back to the straight base is just the opening choice. The user may still go back
        // to the sliders, and then OK is disabled.
        QVERIFY(!okButton(dialog)->isEnabled());
        dialog.reject();
    };
    trigger("actionGenerateGait");
    QVERIFY(ran);
}

void MotionToolsTest::eachToolIsOneUndoStep_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("caption"); // key
    QTest::newRow("gait") << "gait"
                          << "edit_gait";
    QTest::newRow("smooth") << "smooth"
                            << "edit_smooth";
    QTest::newRow("speed") << "speed"
                           << "edit_speed";
    QTest::newRow("duration") << "duration"
                              << "edit_set_duration";
    QTest::newRow("servo cell") << "servo"
                                << "edit_servo_value";
}

void MotionToolsTest::eachToolIsOneUndoStep()
{
    QFETCH(QString, tool);
    QFETCH(QString, caption);
    addFixture();
    // Rows 1 and 2 have something to change in each case: both are preceded by a frame, and their
    // durations, 300 and 600, differ from the 250 entered below.
    selectTableRows(w(), {1, 2});
    const TableState before = tableState(w());
    const int steps = stack().count();

    if (tool == QLatin1String("gait")) {
        answer = [](QDialog &dialog) {
            // Keeps this case independent of where the sliders stand.
            choose(formWidget<QComboBox>(dialog, "baseBox"), int(GaitDialog::Base::Straight));
            okButton(dialog)->click();
        };
        trigger("actionGenerateGait");
    } else if (tool == QLatin1String("smooth")) {
        answer = [](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("smoothDialog"));
            // Accepts the dialog's defaults, which must already be enough to change the selected
            // rows.
            okButton(dialog)->click();
        };
        trigger("actionSmooth");
    } else if (tool == QLatin1String("speed")) {
        answer = [](QDialog &dialog) {
            formWidget<QPushButton>(dialog, "speedPreset2")->click();
            okButton(dialog)->click();
        };
        trigger("actionChangeSpeed");
    } else if (tool == QLatin1String("duration")) {
        answer = [](QDialog &dialog) {
            formWidget<QSpinBox>(dialog, "durationBox")->setValue(250);
            okButton(dialog)->click();
        };
        trigger("actionSetDuration");
    } else {
        // The cell has no dialog; the value goes through the model, as an edit in the table would.
        // Column FirstServoColumn + 3 belongs to servo 4.
        QAbstractItemModel *model = formWidget<QTableView>(w(), "tableWidget")->model();
        QVERIFY(model->setData(model->index(2, FrameTableModel::FirstServoColumn + 3), QStringLiteral("1234")));
    }
    // A tool changing several rows must group its work: two steps here would make the undo below
    // restore just half of it.
    QCOMPARE(stack().count(), steps + 1);
    const TableState after = tableState(w());
    QVERIFY(after != before);
    QCOMPARE(undoText(), en("action_undo_named").replace(QLatin1String("{}"), en(qPrintable(caption))));
    // Switching the language after the edit must also change the caption of a step already on the
    // stack, so the caption cannot be fixed in one language when the step is recorded.
    formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(0);
    QCOMPARE(undoText(), text(QStringLiteral("cn"), "action_undo_named")
                             .replace(QLatin1String("{}"), text(QStringLiteral("cn"), qPrintable(caption))));

    trigger("actionUndo");
    QCOMPARE(tableState(w()), before);
    QVERIFY(!stack().canUndo() || stack().count() == steps + 1);
    // Undo moves the stack's index back but keeps the step, which is what the redo below needs.
    // The table states compared around it cover the complete round trip.
    QCOMPARE(stack().index(), steps);
    trigger("actionRedo");
    QCOMPARE(tableState(w()), after);
    QCOMPARE(formWidget<QLabel>(w(), "label_TotalTime")->text(), totalDurationText(w().document().frames()));
}

void MotionToolsTest::smoothReplacesTheSelectedTransitions()
{
    addFixture();
    // Selected in reverse order, while the expected result below is computed for rows 1 and 2 in
    // ascending order: the order of selecting must not matter.
    selectTableRows(w(), {2, 1});
    const QList<ActionInfo> before = w().document().frames();

    SmoothingParameters parameters;
    parameters.steps = 3;
    parameters.easing = Easing::OutBack;
    const SmoothingResult expected = smoothTransitions(before, {1, 2}, parameters);
    QVERIFY(expected.ok());
    // Two of the four rows are replaced by 3 steps each: 4 - 2 + 2 × 3 = 8.
    QCOMPARE(expected.frames.size(), 8);

    answer = [](QDialog &dialog) {
        auto *steps = formWidget<QSpinBox>(dialog, "stepsBox");
        auto *curve = formWidget<QComboBox>(dialog, "curveBox");
        QCOMPARE(steps->value(), 4);
        QCOMPARE((QList<int>{steps->minimum(), steps->maximum()}), (QList<int>{2, 10}));
        QCOMPARE(curve->currentData().toInt(), int(Easing::InOutSine));
        QCOMPARE(curve->count(), 5);
        steps->setValue(3);
        choose(curve, int(Easing::OutBack));
        okButton(dialog)->click();
    };
    trigger("actionSmooth");
    QCOMPARE(w().document().frames(), expected.frames);
    // Smoothing splits a duration without adding to it: 300 ms becomes 3 × 100 and 600 ms becomes
    // 3 × 200, so the total remains 1500 ms.
    QCOMPARE(totalDurationText(w().document().frames()), totalDurationText(before));
    // The rows it left alone keep their typed texts; the new steps show their numbers.
    QCOMPARE(w().document().durationTexts(), (QStringList{"0400", "100", "100", "100", "200", "200", "200", "0200"}));
    // The selection grows from the two old rows to the six that replaced them.
    QCOMPARE(selectedRows(w()), (QList<int>{1, 2, 3, 4, 5, 6}));

    // Only the first row selected: it has no move into it, and nothing is a step.
    const int steps = stack().count();
    selectTableRows(w(), {0});
    // Supplied in case a dialog opens, which the test neither demands nor forbids.
    answer = [](QDialog &dialog) { okButton(dialog)->click(); };
    trigger("actionSmooth");
    QCOMPARE(stack().count(), steps);
    QCOMPARE(w().document().frames(), expected.frames);
}

void MotionToolsTest::speedScalesOnlyTheSelectedRows()
{
    addFixture();
    // Rows 0 and 2 last 400 and 600 ms, which gives the 1.000s in the dialog. It totals the
    // selection, not the complete group of 1.500s.
    selectTableRows(w(), {0, 2});
    answer = [](QDialog &dialog) {
        QCOMPARE(dialog.objectName(), QStringLiteral("speedDialog"));
        auto *factor = formWidget<QDoubleSpinBox>(dialog, "factorBox");
        QCOMPARE(factor->value(), 1.0);
        QCOMPARE(factor->minimum(), 0.25);
        QCOMPARE(factor->maximum(), 4.0);
        QCOMPARE(formWidget<QLabel>(dialog, "speedTotalLabel")->text(),
                 en("speed_total").arg(QStringLiteral("1.000s"), QStringLiteral("1.000s")));
        formWidget<QPushButton>(dialog, "speedPreset05")->click();
        // The factor is a speed, so durations are divided by it: at 0.5 the 1.000s becomes 2.000s.
        QCOMPARE(factor->value(), 0.5);
        QCOMPARE(formWidget<QLabel>(dialog, "speedTotalLabel")->text(),
                 en("speed_total").arg(QStringLiteral("1.000s"), QStringLiteral("2.000s")));
        // 400 / 0.4 = 1000 and 600 / 0.4 = 1500. The unselected rows keep 300 and 200, together
        // with their typed texts.
        factor->setValue(0.4);
        okButton(dialog)->click();
    };
    trigger("actionChangeSpeed");
    QCOMPARE(durations(w()), (QList<qint64>{1000, 300, 1500, 200}));
    QCOMPARE(w().document().durationTexts(), (QStringList{"1000", "0300", "1500", "0200"}));
    QCOMPARE(selectedRows(w()), (QList<int>{0, 2}));
    // 1× changes nothing and is no step.
    const int steps = stack().count();
    // OK is pressed with the factor untouched, so this also relies on the dialog opening at 1
    // again and not at the 0.4 used last.
    answer = [](QDialog &dialog) { okButton(dialog)->click(); };
    trigger("actionChangeSpeed");
    QCOMPARE(stack().count(), steps);
    // Cancel changes nothing either.
    answer = [](QDialog &dialog) {
        formWidget<QPushButton>(dialog, "speedPreset2")->click();
        dialog.reject();
    };
    trigger("actionChangeSpeed");
    QCOMPARE(stack().count(), steps);
    QCOMPARE(durations(w()), (QList<qint64>{1000, 300, 1500, 200}));
}

namespace {

// Every servo of a row at the value: 400 us is 36 degrees.
QList<ActionInfo> paceFixture()
{
    // Row 3 makes the same 36 degree move in a full second, 36 per second. Row 4 repeats the pose
    // of row 3, so its 3 ms are very short but involve no movement;
    // smoothRefusesStepsUnderAMillisecond needs exactly that.
    const qint64 durations[] = {1000, 400, 40, 1000, 3};
    const int values[] = {1500, 1900, 1500, 1900, 1900};
    QList<ActionInfo> frames;
    for (int row = 0; row < 5; ++row) {
        ActionInfo frame;
        frame.duration = durations[row];
        frame.servoPos.fill(values[row]);
        frames << frame;
    }
    return frames;
}

QString tooFastText(int count, const char *limit)
{
    return en("motion_too_fast").arg(QString::number(count), QLatin1String(limit));
}

} // namespace

void MotionToolsTest::dialogsCountTheFramesTooFast()
{
    w().document().resetFrames(paceFixture());
    selectTableRows(w(), {1, 2, 3});
    // Row 2 moves 36 degrees in 40 ms (900 per second); row 1 in 400 ms (90 per second).
    answer = [](QDialog &dialog) {
        auto *factor = formWidget<QDoubleSpinBox>(dialog, "factorBox");
        auto *pace = formWidget<QLabel>(dialog, "speedPaceLabel");
        QCOMPARE(pace->text(), tooFastText(1, "360"));
        // A quarter of the speed stretches row 2 to 160 ms, which is 225 degrees per second and
        // below the limit of 360.
        factor->setValue(0.25);
        QCOMPARE(pace->text(), en("motion_pace_ok").arg(QStringLiteral("360")));
        // Four times the speed gives row 1 100 ms, exactly 360 degrees per second, and row 3 250
        // ms, 144 per second. The count stays at 1, so a move at the limit itself is not too fast.
        factor->setValue(4);
        QCOMPARE(pace->text(), tooFastText(1, "360"));
        dialog.reject();
    };
    trigger("actionChangeSpeed");

    // The preview's limit is the servos' limit.
    w().posePreview().previewWindow()->setSpeedLimit(80);
    // With the limit at 80, row 1 at 90 per second now counts as well as row 2 at 900; row 3 at 36
    // does not.
    answer = [](QDialog &dialog) {
        QCOMPARE(formWidget<QLabel>(dialog, "speedPaceLabel")->text(), tooFastText(2, "80"));
        dialog.reject();
    };
    trigger("actionChangeSpeed");

    // Smoothing row 1 into 4 steps of 100 ms: linear moves 9 degrees a step (90 per second),
    // in-out-cubic 15.75 degrees in its two middle steps (157.5 per second).
    w().posePreview().previewWindow()->setSpeedLimit(120);
    // Row 1 alone, with the dialog's default of 4 steps: 400 ms become 4 × 100 ms.
    selectTableRows(w(), {1});
    answer = [](QDialog &dialog) {
        auto *check = formWidget<QLabel>(dialog, "smoothCheckLabel");
        choose(formWidget<QComboBox>(dialog, "curveBox"), int(Easing::Linear));
        QCOMPARE(check->text(), en("motion_pace_ok").arg(QStringLiteral("120")));
        choose(formWidget<QComboBox>(dialog, "curveBox"), int(Easing::InOutCubic));
        QCOMPARE(check->text(), tooFastText(2, "120"));
        // Too fast is a warning and not a refusal: OK stays enabled and the smoothing is applied.
        QVERIFY(okButton(dialog)->isEnabled());
        okButton(dialog)->click();
    };
    trigger("actionSmooth");
    // One of the five rows became 4 steps: 5 - 1 + 4 = 8.
    QCOMPARE(w().document().count(), 8);
}

void MotionToolsTest::smoothRefusesStepsUnderAMillisecond()
{
    w().document().resetFrames(paceFixture());
    const int steps = stack().count();
    // Row 1 could be smoothed without trouble. It is selected along with row 4 to show that one
    // unsuitable row holds back the whole use.
    selectTableRows(w(), {1, 4});
    // Row 4 lasts 3 ms: 4 steps would be shorter than 1 ms each, 3 are not.
    answer = [](QDialog &dialog) {
        auto *check = formWidget<QLabel>(dialog, "smoothCheckLabel");
        auto *stepsBox = formWidget<QSpinBox>(dialog, "stepsBox");
        QCOMPARE(stepsBox->value(), 4);
        // The message counts rows from 1, so row 4 is named as 5, followed by its 3 ms and the 4
        // steps asked for.
        QCOMPARE(check->text(), en("motion_frame_too_short").arg("5", "3", "4", en("smooth_steps")));
        QVERIFY(!okButton(dialog)->isEnabled());
        stepsBox->setValue(3);
        QVERIFY(okButton(dialog)->isEnabled());
        // At 3 steps the 3 ms row gives 1 ms each, which is just long enough. Its pose does not
        // change, so steps this short still pass the speed check.
        QCOMPARE(check->text(), en("motion_pace_ok").arg(QStringLiteral("360")));
        // Going back to 4 checks that the refusal returns, not just that it can be cleared.
        stepsBox->setValue(4);
        QVERIFY(!okButton(dialog)->isEnabled());
        dialog.reject();
    };
    trigger("actionSmooth");
    QCOMPARE(stack().count(), steps);
    QCOMPARE(w().document().frames(), paceFixture());

    // The tool itself refuses too, with the same problem, and changes nothing.
    SmoothingParameters parameters;
    parameters.steps = 4;
    // Works on the selection made above, which the cancelled dialog has left in place.
    const MotionTools::Outcome outcome = tools().smoothSelected(parameters);
    QVERIFY(!outcome.applied);
    QVERIFY(outcome.problem);
    QCOMPARE(outcome.problem->kind, MotionProblem::Kind::FrameTooShort);
    // The problem itself counts rows from 0, unlike the message in the dialog.
    QCOMPARE(outcome.problem->row, 4);
    QCOMPARE(w().document().frames(), paceFixture());
}

void MotionToolsTest::speedBeyondADurationIsReported()
{
    QString error;
    constexpr qint64 longest = std::numeric_limits<qint64>::max();
    // The frames are loaded as document text because this duration lies far beyond the 3000000 a
    // duration cell takes.
    QVERIFY(w().documentSession().loadDocumentText(
        ActionDocument::write({frameOf(100), frameOf(longest / 2, servosFor(1))}), &error));
    // The first row would scale without trouble, from 100 to 400 ms. It must stay as it is too,
    // because the second cannot follow.
    selectTableRows(w(), {0, 1});
    const TableState before = tableState(w());
    const int steps = stack().count();
    MotionProblem problem;
    problem.kind = MotionProblem::Kind::DurationTooLong;
    problem.row = 1;
    // The problem reports the duration the row has now, not the scaled one. At factor 0.25 it
    // would be four times half the largest qint64, about twice what the type can hold.
    problem.value = double(longest / 2);
    // Has to be announced before the trigger. Here the dialog accepts the factor and the refusal
    // comes afterwards as a warning; cleanup() fails the test if the warning does not come.
    dialogs->expect(DialogRequest::Warning, {}, en("speed_title"), windowWords(problem));
    answer = [](QDialog &dialog) {
        formWidget<QDoubleSpinBox>(dialog, "factorBox")->setValue(0.25);
        okButton(dialog)->click();
    };
    trigger("actionChangeSpeed");
    QCOMPARE(tableState(w()), before);
    QCOMPARE(stack().count(), steps);
}

void MotionToolsTest::setDurationSetsEverySelectedRow()
{
    addFixture();
    // The first row listed becomes the current one, as the check below confirms, so the dialog has
    // to start from row 2's 600 ms and not from the topmost selected row.
    selectTableRows(w(), {2, 1, 3});
    const int current = formWidget<QTableView>(w(), "tableWidget")->currentIndex().row();
    QCOMPARE(current, 2);
    answer = [&](QDialog &dialog) {
        QCOMPARE(dialog.objectName(), QStringLiteral("durationDialog"));
        auto *box = formWidget<QSpinBox>(dialog, "durationBox");
        // It starts from the current row's duration.
        QCOMPARE(box->value(), int(w().document().frame(current).duration));
        QCOMPARE((QList<int>{box->minimum(), box->maximum()}), (QList<int>{1, 3000000}));
        box->setValue(250);
        okButton(dialog)->click();
    };
    trigger("actionSetDuration");
    // Three different durations become 250, and row 0, which is not selected, keeps its 400. The
    // new cells show the plain number without a leading zero.
    QCOMPARE(durations(w()), (QList<qint64>{400, 250, 250, 250}));
    QCOMPARE(w().document().durationTexts(), (QStringList{"0400", "250", "250", "250"}));
    QCOMPARE(selectedRows(w()), (QList<int>{1, 2, 3}));

    // Outside what a duration cell takes: refused by the tool as well.
    const int steps = stack().count();
    // 0 and 3000001 lie just outside the accepted range of 1 to 3000000. Rows 1 to 3 are still
    // selected, so it is the value that is refused and not an empty selection.
    for (const qint64 duration : {qint64(0), qint64(-5), qint64(3000001)})
        QVERIFY(!tools().setDurationOfSelected(duration).applied);
    QCOMPARE(stack().count(), steps);
}

void MotionToolsTest::servoCellsTakeValuesWithinTheServosRange()
{
    addFixture();
    QTableView *table = formWidget<QTableView>(w(), "tableWidget");
    QAbstractItemModel *model = table->model();
    const PoseMath::ServoRanges ranges = PoseMath::panelServoRanges();
    // Servos count from 1 here, while columns and ranges count from 0, hence the two subtractions.
    // Each delegate's limits are compared with the panel's range for the same servo, so cells and
    // sliders cannot drift apart.
    for (int servo = 1; servo <= 8; ++servo) {
        const QModelIndex cell = model->index(0, FrameTableModel::FirstServoColumn + servo - 1);
        QVERIFY(cell.flags() & Qt::ItemIsEditable);
        auto *delegate = qobject_cast<RangeValidatorDelegate *>(table->itemDelegateForColumn(cell.column()));
        QVERIFY(delegate);
        QCOMPARE(delegate->min_val, ranges[std::size_t(servo - 1)].minimum);
        QCOMPARE(delegate->max_val, ranges[std::size_t(servo - 1)].maximum);
    }
    // The other columns keep theirs.
    QVERIFY(qobject_cast<ReadOnlyDelegate *>(table->itemDelegate()));
    // Column 2 keeps the limit that the duration dialog uses as its maximum.
    QCOMPARE(qobject_cast<RangeValidatorDelegate *>(table->itemDelegateForColumn(2))->max_val, 3000000);

    // Through the cell's editor, as typed: servo 2 takes 900 to 1900.
    const QModelIndex cell = model->index(1, FrameTableModel::FirstServoColumn + 1);
    const TableState before = tableState(w());
    const int steps = stack().count();
    table->setCurrentIndex(cell);
    table->edit(cell);
    // The editor is a child of the table's viewport. The QPointer turns null when the editor is
    // deleted, which is how the checks below tell an open editor from a closed one.
    QPointer<QLineEdit> editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // setText() does not consult the validator, so 1950 gets into the field although it is above
    // this servo's maximum of 1900. It is the Return key that must not commit it.
    editor->setText(QStringLiteral("1950"));
    QTest::keyClick(editor, Qt::Key_Return);
    // A commit would be queued: let it run, were there one.
    QCoreApplication::processEvents();
    QCOMPARE(tableState(w()), before);
    QCOMPARE(stack().count(), steps);
    QVERIFY(editor); // it stays open with what it cannot take
    editor->setText(QStringLiteral("1234"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit is queued, so the value has to be waited for, and so does the editor's removal.
    QTRY_COMPARE(w().document().frame(1).servoPos[1], 1234);
    QTRY_VERIFY(!editor);
    // Editing a servo value leaves the row's duration as it was typed.
    QCOMPARE(w().document().durationText(1), QStringLiteral("0300"));
    QCOMPARE(stack().count(), steps + 1);

    // From elsewhere than the editor the model checks the range all the same.
    const TableState after = tableState(w());
    // 899 and 1901 lie one outside the range at either end. The others are not plain whole
    // numbers; 1e3 would be in range if it were read as a floating-point value.
    for (const char *value : {"899", "1901", "abc", "", "1e3"})
        QVERIFY2(!model->setData(cell, QString::fromLatin1(value)), value);
    QCOMPARE(tableState(w()), after);
    // The same value again is no step.
    QVERIFY(model->setData(cell, QStringLiteral("1234")));
    // setData() reported success for the unchanged value, yet the count is still the one step from
    // the editor.
    QCOMPARE(stack().count(), steps + 1);
    QCOMPARE(tools().setServoValue(1, 1, 2301).problem->kind, MotionProblem::Kind::FrameOutOfRange);
    QCOMPARE(stack().count(), steps + 1);
}

void MotionToolsTest::toolsRefusedDuringOnlineRun()
{
    addFixture();
    // Frames and a selection are in place before the run starts, so the refusals below cannot come
    // from having nothing to work on.
    selectTableRows(w(), {1, 2});
    forceOnlineRun(w());
    const TableState before = tableState(w());
    const int steps = stack().count();
    // No dialog opens (the runner fails the test if one does) and nothing changes.
    for (const char *action : {"actionGenerateGait", "actionSmooth", "actionChangeSpeed", "actionSetDuration"})
        trigger(action);
    QVERIFY(opened.isEmpty());
    // The tools are also called directly, past their menu actions, so disabling the actions alone
    // would not be enough to pass.
    QVERIFY(!tools().insertGait(GaitParameters::defaultsFor(Gait::Trot)).applied);
    QVERIFY(!tools().smoothSelected(SmoothingParameters()).applied);
    QVERIFY(!tools().changeSpeedOfSelected(2.0).applied);
    QVERIFY(!tools().setDurationOfSelected(123).applied);
    QAbstractItemModel *model = formWidget<QTableView>(w(), "tableWidget")->model();
    // The return value is not looked at; the unchanged table and undo stack below decide.
    model->setData(model->index(1, FrameTableModel::FirstServoColumn), QStringLiteral("1234"));
    QCOMPARE(tableState(w()), before);
    QCOMPARE(stack().count(), steps);
}

void MotionToolsTest::previewFollowsTheGroup()
{
    addFixture();
    // The preview is opened before the edits, so the comparisons test that it is updated while
    // open and not just filled when it opens.
    w().posePreview().showPreview();
    PreviewWindow *preview = w().posePreview().previewWindow();
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->playback()->frames(), w().document().frames());
    w().frameEditor().setCurrentRow(0);
    QVERIFY(tools().insertGait(GaitParameters::defaultsFor(Gait::Bound)).applied);
    // The 4 fixture rows and the 16 frames of the default gait.
    QCOMPARE(w().document().count(), 20);
    QCOMPARE(preview->playback()->frames(), w().document().frames());
    selectTableRows(w(), {1, 2});
    // Rows 1 and 2 now belong to the inserted gait. This edit changes durations and leaves the
    // number of rows alone, so the preview has to notice more than a changed count.
    QVERIFY(tools().changeSpeedOfSelected(2.0).applied);
    QCOMPARE(preview->playback()->frames(), w().document().frames());
    // Two tools were used, so two undo steps lead back to the four fixture rows.
    trigger("actionUndo");
    trigger("actionUndo");
    QCOMPARE(preview->playback()->frames(), w().document().frames());
    QCOMPARE(w().document().count(), 4);
    preview->close();
}

// Supplies main(), including the application object that widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MotionToolsTest)
#include "tst_motiontools.moc"
