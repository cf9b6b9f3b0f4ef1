// The timeline under the frame table: keys and lane points dragged as single undo steps,
// the selection shared with the table, the music linked beside the group in its .show
// file (relative, surviving a moved folder, a missing file named), and the beat tools.
#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include "core/audio/clicktrack.h"
#include "core/audio/showfile.h"
#include "core/audio/wavfile.h"
#include "core/document/actiondocument.h"
#include "core/document/playback.h"
#include "core/document/posemath.h"
#include "core/i18n/languageTool.h"
#include "engine/audio/musicplayer.h"
#include "core/document/framedocument.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/formchild.h"
#include "window/documentsession.h"
#include "window/frameeditor.h"
#include "window/gaitdialog.h"
#include "window/mainwindow.h"
#include "window/notifier.h"
#include "window/posepreview.h"
#include "window/poseview.h"
#include "window/previewwindow.h"
#include "window/timeline/timelinecontroller.h"
#include "window/timeline/timelineview.h"

namespace {

// Builds one frame per duration and gives servoPos[2] a value that tells the rows apart: 1300,
// 1350, 1400 and so on. pointDragStaysInRange relies on row 1 holding 1350.
QList<ActionInfo> framesOf(const QList<qint64> &durations)
{
    QList<ActionInfo> frames;
    for (int i = 0; i < durations.size(); ++i) {
        ActionInfo frame;
        frame.duration = durations.at(i);
        frame.servoPos[2] = 1300 + 50 * i;
        frames << frame;
    }
    return frames;
}

// Reduces the document to its durations in row order, so one comparison covers a changed row, its
// neighbours and the row count.
QList<qint64> durationsOf(const FrameDocument &document)
{
    QList<qint64> list;
    for (const ActionInfo &frame : document.frames())
        list << frame.duration;
    return list;
}

// Creates the parent folders first, so tests can name nested paths freely. A short write counts as
// failure, as does a file that cannot be opened.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives empty bytes, the same as an empty file; tests that care about
// the difference ask QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a click track whose beats are known in advance. Times are in seconds: 120 BPM after 0.5 s
// of silence puts clicks at 0.5, 1.0, 1.5 and so on, which the tests compare with the beats found
// in the sound.
bool writeClicks(const QString &path, double bpm, double silence, double length)
{
    ClickTrack track;
    track.bpm = bpm;
    track.silenceSeconds = silence;
    track.lengthSeconds = length;
    track.sampleRate = 22050;
    const std::vector<char> wav = WavFile::write(track.render());
    return writeFile(path, QByteArray(wav.data(), int(wav.size())));
}

} // namespace

// Sends mouse and key events to the timeline of a real window and reads the outcome from the
// document, the undo stack, the table's selection and the .show file. Each test gets its own
// window and temporary folder. Tests fix scale and scroll after opening a group, so that pixels
// convert to milliseconds by a known factor.
class TimelineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dockStandsUnderTheTable();
    void keyDragIsOneStep_data();
    void keyDragIsOneStep();
    void pointDragStaysInRange();
    void selectionIsShared();
    void musicLinkedBesideTheGroup();
    void movedFolderAndMissingMusic();
    void snapAndFitAreOneStepEach();
    void keyDragSnapsToBeats();
    void gaitCycleInBeats();
    void spacePlaysPreviewAndMusicFromTheCursor();

private:
    // Dereferences the window without a check, so these shortcuts hold only between init() and
    // cleanup().
    MainWindow &w() { return *m_window; }
    TimelineController &timeline() { return w().timeline(); }
    TimelineView *view() { return timeline().view(); }
    // Mouse events go to the viewport, not to the view around it; the view's points and rectangles
    // are used as viewport coordinates throughout.
    QWidget *viewport() { return view()->viewport(); }
    void openGroup(const QString &path, const QList<qint64> &durations);
    bool openMusic(const QString &path);

    std::unique_ptr<ExpectedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TimelineTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void TimelineTest::init()
{
    // Made before the window and released after it, so dialogs raised while the window is built or
    // torn down fall within its lifetime.
    m_dialogs = std::make_unique<ExpectedDialogs>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<MainWindow>();
    // A fixed size keeps the layout and the pixel positions from depending on the screen of the
    // machine.
    m_window->arrangeFor(QSize(1600, 900));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TimelineTest::cleanup()
{
    if (m_window)
        m_window->documentSession().undoStack().setClean();
    m_window.reset();
    // Read after the window is gone, so that a dialog raised by its closing counts too.
    QVERIFY2(m_dialogs->failures().isEmpty(), qPrintable(m_dialogs->failures().join(QLatin1Char('\n'))));
    m_dialogs.reset();
    m_dir.reset();
}

// With durations it writes the group first and then opens it; with an empty list it opens the file
// already on disk, which is how a test returns to a group it has moved or left.
void TimelineTest::openGroup(const QString &path, const QList<qint64> &durations)
{
    if (!durations.isEmpty())
        QVERIFY(writeFile(path, ActionDocument::write(framesOf(durations)).toUtf8()));
    // The group open until now may have edits, and opening another must not stop at unsaved
    // changes.
    w().documentSession().undoStack().setClean();
    QVERIFY(w().documentSession().openFilePath(path));
}

// The track is loaded in the background: the spy waits up to 20 s for a change that arrives after
// openAudioFile has returned. The change alone is not success, so the readable flag decides the
// result.
bool TimelineTest::openMusic(const QString &path)
{
    QSignalSpy changed(&timeline(), &TimelineController::trackChanged);
    timeline().openAudioFile(path);
    return changed.wait(20000) && timeline().trackReadable();
}

void TimelineTest::dockStandsUnderTheTable()
{
    auto *dock = formWidget<QDockWidget>(w(), "timelineView");
    auto *frames = formWidget<QDockWidget>(w(), "framesDock");
    QVERIFY(dock->isVisible());
    // Sharing a dock area is not enough, since docks there can stand side by side or in tabs; the
    // geometry below settles the order.
    QCOMPARE(w().dockWidgetArea(dock), w().dockWidgetArea(frames));
    QVERIFY(dock->geometry().top() >= frames->geometry().bottom());
    // Two spans overlap when each begins before the other ends, so this asks for the docks to
    // share some width without demanding equal edges.
    QVERIFY(dock->geometry().left() < frames->geometry().right() &&
            dock->geometry().right() > frames->geometry().left());
    QVERIFY(viewport()->height() > 100);
    // Its commands are in the menus.
    for (const char *name : {"actionOpenAudio", "actionRemoveAudio", "actionSnapToBeats", "actionFitToTempo",
                             "actionZoomIn", "actionZoomOut", "actionZoomFit"})
        QVERIFY2(!formWidget<QAction>(w(), name)->associatedObjects().isEmpty(), name);
}

void TimelineTest::keyDragIsOneStep_data()
{
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QList<qint64>>("expected");
    // A key stands at the end of its frame. Key 1 moves 30 px at 10 ms each, from 1000 to 1300 ms,
    // so its frame grows from 500 to 800.
    QTest::newRow("later keys move along") << false << QList<qint64>{500, 800, 500, 500};
    // With Alt, key 2 keeps its place at 1500 ms, so the frame after the dragged key shrinks to
    // 1500 - 1300 = 200.
    QTest::newRow("Alt: later keys stay") << true << QList<qint64>{500, 800, 200, 500};
}

void TimelineTest::keyDragIsOneStep()
{
    QFETCH(bool, alt);
    QFETCH(QList<qint64>, expected);
    openGroup(m_dir->filePath(QStringLiteral("drag.rob")), {500, 500, 500, 500});
    view()->setMsPerPixel(10);
    view()->scrollToMs(0);
    QUndoStack &undo = w().documentSession().undoStack();
    // The index is noted after opening, so the later comparison counts the steps of the drag and
    // nothing else.
    const int steps = undo.index();
    const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
    const QPoint key = view()->keyPoint(1);
    QTest::mousePress(viewport(), Qt::LeftButton, modifiers, key);
    // Several moves, one step.
    for (int dx = 5; dx <= 30; dx += 5)
        QTest::mouseMove(viewport(), key + QPoint(dx, 0));
    // During the drag the document is untouched; the change is made on release, which is what
    // keeps several moves down to one undo step.
    QCOMPARE(durationsOf(w().document()), (QList<qint64>{500, 500, 500, 500}));
    // QTest::mouseMove takes no modifiers, so the last move is built by hand to carry Alt. It
    // names no button as its cause but the left one as held, as a move during a drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(key + QPoint(30, 0)), viewport()->mapToGlobal(key + QPoint(30, 0)),
                     Qt::NoButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(viewport(), &move);
    QTest::mouseRelease(viewport(), Qt::LeftButton, modifiers, key + QPoint(30, 0));
    QCOMPARE(durationsOf(w().document()), expected);
    QCOMPARE(undo.index(), steps + 1);
    // Dragging a key also selects its row in the table.
    QCOMPARE(w().frameEditor().selectedRows(), QList<int>{1});
    undo.undo();
    QCOMPARE(durationsOf(w().document()), (QList<qint64>{500, 500, 500, 500}));
    undo.redo();
    QCOMPARE(durationsOf(w().document()), expected);
}

void TimelineTest::pointDragStaysInRange()
{
    openGroup(m_dir->filePath(QStringLiteral("point.rob")), {400, 400});
    view()->setMsPerPixel(5);
    view()->scrollToMs(0);
    QUndoStack &undo = w().documentSession().undoStack();
    const int steps = undo.index();
    const int before = w().document().frame(0).servoPos[2];
    const PoseMath::ServoRange range = PoseMath::panelServoRanges()[2];
    // Servos are counted in two ways: lanePoint and valueAtY take 3 for the third servo, while
    // laneRect and servoPos take 2 for the same one.
    const QPoint point = view()->lanePoint(0, 3);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // Far above the lane: the top of the servo's range, no further.
    QTest::mouseMove(viewport(), QPoint(point.x(), 0));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(point.x(), 0));
    // The value stops at the maximum of the panel's range for this servo. The next frame, the
    // duration and the step count show that the drag changed this one value.
    QCOMPARE(w().document().frame(0).servoPos[2], range.maximum);
    QCOMPARE(w().document().frame(1).servoPos[2], 1350);
    QCOMPARE(w().document().frame(0).duration, 400);
    QCOMPARE(undo.index(), steps + 1);
    undo.undo();
    QCOMPARE(w().document().frame(0).servoPos[2], before);
    // A drag within the lane lands on the value drawn there.
    const QRect lane = view()->laneRect(2);
    // Asked for again after the undo, because the point moves with its value and the press has to
    // hit it.
    const QPoint again = view()->lanePoint(0, 3);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, again);
    QTest::mouseMove(viewport(), QPoint(again.x(), lane.center().y()));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(again.x(), lane.center().y()));
    QCOMPARE(w().document().frame(0).servoPos[2], view()->valueAtY(3, lane.center().y()));
    // Converting a pixel to a servo value and back may round, hence the tolerance of one pixel.
    QVERIFY(std::abs(view()->lanePoint(0, 3).y() - lane.center().y()) <= 1);
}

void TimelineTest::selectionIsShared()
{
    openGroup(m_dir->filePath(QStringLiteral("select.rob")), {300, 300, 300, 300, 300});
    view()->setMsPerPixel(5);
    view()->scrollToMs(0);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, view()->keyPoint(2));
    QCOMPARE(w().frameEditor().selectedRows(), QList<int>{2});
    QCOMPARE(w().frameEditor().currentRow(), 2);
    // Ctrl adds row 4 to row 2. The plain click that follows drops both and sets the anchor from
    // which Shift selects rows 0 to 3.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, view()->keyPoint(4));
    QCOMPARE(w().frameEditor().selectedRows(), (QList<int>{2, 4}));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, view()->keyPoint(0));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, view()->keyPoint(3));
    QCOMPARE(w().frameEditor().selectedRows(), (QList<int>{0, 1, 2, 3}));
    // The other way: rows chosen in the table are the ones the timeline draws selected.
    w().frameEditor().selectRows(1, 2);
    QItemSelectionModel *selection = w().frameEditor().table()->selectionModel();
    // The two arguments of selectRows are the first and last row, both included, so row 3 has to
    // stay unselected.
    QVERIFY(selection->isRowSelected(1) && selection->isRowSelected(2) && !selection->isRowSelected(3));
    // The snap tool acts on them: without music it is off.
    QVERIFY(!formWidget<QAction>(w(), "actionSnapToBeats")->isEnabled());
}

void TimelineTest::musicLinkedBesideTheGroup()
{
    const QString group = m_dir->filePath(QStringLiteral("show/dance.rob"));
    const QString song = m_dir->filePath(QStringLiteral("show/music/clicks.wav"));
    QVERIFY(writeClicks(song, 120, 0.5, 6));
    openGroup(group, {500, 500, 500});
    // The bytes of the group are kept to prove that linking music writes to the .show file alone.
    const QByteArray robBefore = readFile(group);
    QVERIFY(openMusic(song));
    // Tempo and beats are estimated from the sound, so they are allowed 1 BPM and 20 ms of error.
    QVERIFY(std::abs(timeline().tempo() - 120) <= 1);
    QVERIFY(std::abs(timeline().beats().front() - 0.5) <= 0.02);
    // Linked at once, relative to the group; the group itself untouched.
    const ShowFile::ReadResult show = ShowFile::read(readFile(group + QStringLiteral(".show")));
    QVERIFY2(show.ok, qPrintable(show.error));
    QCOMPARE(show.link.audio, QStringLiteral("music/clicks.wav"));
    // Compared exactly: the numbers must come through the file without loss, or a reopened group
    // would have slightly different beats.
    QCOMPARE(show.link.beats, timeline().beats());
    QCOMPARE(show.link.tempo, timeline().tempo());
    QCOMPARE(readFile(group), robBefore);
    timeline().setOffset(-250);
    // The offset is on disk as soon as it is set, without the group being saved.
    QCOMPARE(ShowFile::read(readFile(group + QStringLiteral(".show"))).link.offsetMs, -250);
    // Saved under another name elsewhere: the link goes along, relative to the new folder.
    const QString elsewhere = m_dir->filePath(QStringLiteral("other/copy.rob"));
    // The target folder is made beforehand, and the file dialog's answer is registered before the
    // save asks for it.
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    m_dialogs->expectSaveFile(elsewhere);
    QVERIFY(w().documentSession().saveDocumentAs());
    QCOMPARE(readFile(elsewhere), robBefore);
    const ShowFile::ReadResult copied = ShowFile::read(readFile(elsewhere + QStringLiteral(".show")));
    QVERIFY(copied.ok);
    // The music is not copied along. From other/ the path climbs one level and goes down into
    // show/, while the offset is carried over unchanged.
    QCOMPARE(copied.link.audio, QStringLiteral("../show/music/clicks.wav"));
    QCOMPARE(copied.link.offsetMs, -250);
    // Removing the music removes the link.
    formWidget<QAction>(w(), "actionRemoveAudio")->trigger();
    // An empty link file would not do: removing the music deletes the .show file beside the open
    // group.
    QVERIFY(!QFile::exists(elsewhere + QStringLiteral(".show")));
    QVERIFY(!timeline().hasTrack());
}

void TimelineTest::movedFolderAndMissingMusic()
{
    const QString group = m_dir->filePath(QStringLiteral("show/dance.rob"));
    const QString song = m_dir->filePath(QStringLiteral("show/music/clicks.wav"));
    QVERIFY(writeClicks(song, 100, 0.3, 5));
    openGroup(group, {400, 400});
    QVERIFY(openMusic(song));
    // A copy, because opening other groups replaces the track these beats belong to.
    const std::vector<double> beats = timeline().beats();
    const QString other = m_dir->filePath(QStringLiteral("other.rob"));
    openGroup(other, {300});
    // A group without a .show file has to clear the track of the group opened before it.
    QVERIFY(!timeline().hasTrack());

    // Group, link and music move together. The link holds music/clicks.wav relative to the group,
    // so it leads to moved/music/clicks.wav without being rewritten.
    QVERIFY(QDir(m_dir->path()).rename(QStringLiteral("show"), QStringLiteral("moved")));
    const QString moved = m_dir->filePath(QStringLiteral("moved/dance.rob"));
    QSignalSpy changed(&timeline(), &TimelineController::trackChanged);
    openGroup(moved, {});
    QTRY_VERIFY_WITH_TIMEOUT(timeline().trackReadable(), 20000);
    QCOMPARE(timeline().audioPath(), m_dir->filePath(QStringLiteral("moved/music/clicks.wav")));
    QCOMPARE(timeline().beats(), beats);

    // The music gone: the link stays and the file is named, in the log and on the timeline.
    openGroup(other, {});
    // Removed while another group is open, so the loss is first met when the moved group is opened
    // again.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("moved/music/clicks.wav"))));
    QStringList logged;
    // Connected before the group is opened, because the report comes during opening.
    connect(&w().notifier(), &Notifier::logged, this,
            [&logged](const Notifier::Entry &entry) { logged << Notifier::kindName(entry.kind) + QLatin1Char(' ') + entry.text; });
    openGroup(moved, {});
    // A track can be linked without being readable. Both are checked straight after opening with
    // no wait, so a missing file has to be noticed right away.
    QVERIFY(timeline().hasTrack());
    QVERIFY(!timeline().trackReadable());
    // The status may show the path with the platform's own separators or with forward slashes, and
    // either form is accepted.
    const QString missing = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("moved/music/clicks.wav")));
    QVERIFY2(!logged.filter(QStringLiteral("error"))
                  .filter(m_dir->filePath(QStringLiteral("moved/music/clicks.wav")))
                  .isEmpty(),
             qPrintable(logged.join(QLatin1Char('\n'))));
    QVERIFY(formWidget<QLabel>(w(), "timelineStatus")
                ->text()
                .contains(m_dir->filePath(QStringLiteral("moved/music/clicks.wav"))) ||
            formWidget<QLabel>(w(), "timelineStatus")->text().contains(missing));
    // Its beats are still there to work with.
    QCOMPARE(timeline().beats(), beats);
    // The tools work from the beats kept in the link and not from the sound, so they stay
    // available.
    QVERIFY(formWidget<QAction>(w(), "actionSnapToBeats")->isEnabled());
}

void TimelineTest::snapAndFitAreOneStepEach()
{
    const QString group = m_dir->filePath(QStringLiteral("tools.rob"));
    // The frames end at 480, 1010, 1480 and 1780 ms; the first three ends lie near beats 500 ms
    // apart.
    openGroup(group, {480, 530, 470, 300});
    QVERIFY(writeClicks(m_dir->filePath(QStringLiteral("c.wav")), 120, 0.5, 8));
    QVERIFY(openMusic(m_dir->filePath(QStringLiteral("c.wav"))));
    timeline().setOffset(-500); // the first click at the group's start
    QUndoStack &undo = w().documentSession().undoStack();
    // Row 3 is left out on purpose: its 300 ms must survive both tools.
    w().frameEditor().selectRows(0, 2);
    int steps = undo.index();
    QVERIFY(formWidget<QAction>(w(), "actionSnapToBeats")->isEnabled());
    formWidget<QAction>(w(), "actionSnapToBeats")->trigger();
    QCOMPARE(undo.index(), steps + 1);
    const QList<qint64> snapped = durationsOf(w().document());
    qint64 end = 0;
    // Sums the durations to get the end of each frame, which is what snaps: 500, 1000 and 1500 ms,
    // within 3 ms because the beats are estimates.
    for (int row = 0; row < 3; ++row) {
        end += snapped.at(row);
        QVERIFY2(std::abs(end - 500 * (row + 1)) <= 3, qPrintable(QString::number(end)));
    }
    QCOMPARE(snapped.at(3), 300);
    undo.undo();
    QCOMPARE(durationsOf(w().document()), (QList<qint64>{480, 530, 470, 300}));

    // Fit: 1480 ms become three beats, in proportion.
    steps = undo.index();
    formWidget<QAction>(w(), "actionFitToTempo")->trigger();
    QCOMPARE(undo.index(), steps + 1);
    const QList<qint64> fitted = durationsOf(w().document());
    // At 120 BPM a beat lasts 500 ms, so 1480 ms become 1500 and the middle frame becomes 530 *
    // 1500 / 1480, about 537 ms. The tempo is the one found in the sound, and whole milliseconds
    // allow 1 ms of rounding.
    const double period = 60000.0 / timeline().tempo();
    QVERIFY(std::abs(double(fitted.at(0) + fitted.at(1) + fitted.at(2)) - 3 * period) <= 1.0);
    QVERIFY(std::abs(fitted.at(1) - 530.0 * 3 * period / 1480) <= 1.0);
    QCOMPARE(fitted.at(3), 300);
    undo.undo();
    QCOMPARE(durationsOf(w().document()), (QList<qint64>{480, 530, 470, 300}));

    // By hand: 100 BPM from 0.2 s; the beats follow and the tools use them.
    timeline().setTempoByHand(100, 0.2);
    // A tempo set by hand is not an estimate: 100 BPM means 0.6 s per beat, so the beats start at
    // 0.2 and 0.8 s.
    QCOMPARE(timeline().beats().front(), 0.2);
    QVERIFY(std::abs(timeline().beats().at(1) - 0.8) < 1e-9);
    // The link records that the tempo was entered by hand, along with the values.
    QVERIFY(ShowFile::read(readFile(group + QStringLiteral(".show"))).link.tempoByHand);
}

void TimelineTest::keyDragSnapsToBeats()
{
    openGroup(m_dir->filePath(QStringLiteral("snap.rob")), {430, 500});
    QVERIFY(writeClicks(m_dir->filePath(QStringLiteral("s.wav")), 120, 0.5, 6));
    QVERIFY(openMusic(m_dir->filePath(QStringLiteral("s.wav"))));
    // Group time is music time plus the offset, so the click at 500 ms falls at 0 and the next
    // ones at 500 and 1000 ms.
    timeline().setOffset(-500);
    view()->setMsPerPixel(5);
    view()->scrollToMs(0);
    const QPoint key = view()->keyPoint(0);
    // Dropped 3 px (15 ms) short of the beat at 500 ms: it lands on the beat.
    const QPoint near(view()->xOfMs(485), key.y());
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, key);
    QTest::mouseMove(viewport(), near);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, near);
    // The drop alone would give 485 ms. Three milliseconds are allowed because the beat is found
    // in the sound.
    QVERIFY2(std::abs(w().document().frame(0).duration - 500) <= 3,
             qPrintable(QString::number(w().document().frame(0).duration)));
    // With Shift it stays where it was dropped.
    const QPoint again = view()->keyPoint(0);
    const QPoint free(view()->xOfMs(470), again.y());
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, again);
    // Built by hand for the same reason as in keyDragIsOneStep: the move has to carry Shift. The 5
    // ms allowed below are one pixel at this scale.
    QMouseEvent move(QEvent::MouseMove, QPointF(free), viewport()->mapToGlobal(free), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QCoreApplication::sendEvent(viewport(), &move);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, free);
    QVERIFY2(std::abs(w().document().frame(0).duration - 470) <= 5,
             qPrintable(QString::number(w().document().frame(0).duration)));
}

void TimelineTest::gaitCycleInBeats()
{
    // Needs no window. The text lookup returns the key itself, so the test depends on no language
    // table.
    GaitDialog dialog(
        PoseMath::straightPose(), [](const QString &key) { return key; }, QStringLiteral("en"));
    auto *beats = formWidget<QDoubleSpinBox>(dialog, "cycleBeatsBox");
    auto *cycle = formWidget<QSpinBox>(dialog, "cycleBox");
    // A beat at 120 BPM lasts 500 ms: 2 beats give 1000 ms, and 1.5 beats give 750.
    dialog.setTempo(120);
    beats->setValue(2);
    QCOMPARE(cycle->value(), 1000);
    beats->setValue(1.5);
    QCOMPARE(cycle->value(), 750);
    // The beats are held and the milliseconds follow: 1.5 * 60000 / 90 = 1000. The dialog's
    // parameters have to agree with the box.
    dialog.setTempo(90);
    QCOMPARE(cycle->value(), 1000);
    QCOMPARE(dialog.parameters().cycleMs, 1000);
}

void TimelineTest::spacePlaysPreviewAndMusicFromTheCursor()
{
    openGroup(m_dir->filePath(QStringLiteral("play.rob")), {1000, 1000, 1000});
    QVERIFY(writeClicks(m_dir->filePath(QStringLiteral("p.wav")), 120, 0.5, 6));
    QVERIFY(openMusic(m_dir->filePath(QStringLiteral("p.wav"))));
    // The music starts 300 ms into the group, so with the cursor at 1500 ms it has to begin at
    // 1200 ms of its own time.
    timeline().setOffset(300);
    view()->setMsPerPixel(10);
    view()->scrollToMs(0);
    // A click on the ruler puts the cursor at 1.5 s.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(view()->xOfMs(1500), view()->rulerRect().center().y()));
    // One pixel is 10 ms at this scale, which is as exact as a click can be.
    QVERIFY(std::abs(view()->cursor() - 1500) <= 10);
    w().activateWindow();
    // Activation and focus come from the window system with a delay, so both are awaited before
    // the key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&w()));
    view()->setFocus();
    QTRY_VERIFY(view()->hasFocus());
    // The preview window owns the clock of the play; the timeline and the music are measured
    // against it.
    GroupPlayback *playback = w().posePreview().previewWindow()->playback();
    QTest::keyClick(view(), Qt::Key_Space);
    QTRY_COMPARE(playback->state(), GroupPlayback::Playing);
    QVERIFY(playback->position() >= view()->cursor() - 5);
    MusicPlayer &music = timeline().player();
    // Checked without a wait: once the group reports that it plays, the music must have been
    // started as well.
    QVERIFY(music.isPlaying());
    // The music stands where the group does, less its offset.
    QVERIFY2(std::abs(music.position() + 300 - playback->position()) <= 60,
             qPrintable(QStringLiteral("%1 %2").arg(music.position()).arg(playback->position())));
    // The playhead follows the play.
    QTRY_VERIFY(view()->playhead() > view()->cursor());
    // The player has to follow the preview's pause at once, since no wait stands between the two
    // lines.
    playback->pause();
    QVERIFY(!music.isPlaying());
    playback->stop();
    // Stopping brings the playhead back to the cursor, where the next play would start, and not to
    // the beginning of the group.
    QCOMPARE(view()->playhead(), view()->cursor());
}

QTEST_MAIN(TimelineTest)
#include "tst_timeline.moc"
