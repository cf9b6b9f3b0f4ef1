// labels: threaded
// The window's robots panel against simulated robots: adding and removing robots, their
// names, the current robot, and the verdicts of the all-robot commands.
#include <QAction>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QToolButton>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <utility>

#include "core/audio/clicktrack.h"
#include "core/audio/wavfile.h"
#include "core/console/fileupload.h"
#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "core/document/framedocument.h"
#include "engine/audio/musicplayer.h"
#include "engine/audio/musicsync.h"
#include "engine/portlist.h"
#include "engine/robotsession.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "window/documentsession.h"
#include "window/mainwindow.h"
#include "window/notifier.h"
#include "window/robotactions.h"
#include "window/robotlistpanel.h"
#include "window/timeline/timelinecontroller.h"

namespace {

// Compared with whole transcript entries in escapeStopsEveryRobot, so it has to match the sent
// line exactly, not just a part of it.
const QString stopStatement = QStringLiteral("qzbot.stop_action()");

// Both simulators' ports, offered while they exist.
void offerBoth(const RobotSim &first, const RobotSim &second)
{
    // The paths are copied into the lister rather than read from the simulators at each call,
    // because cleanup destroys both simulators before it clears the lister.
    const QStringList paths{first.portPath(), second.portPath()};
    setPortLister([paths] {
        QStringList present;
        for (const QString &path : paths) {
            // A "tcp:" path has no file to look for, so it is offered without a check. Another
            // path is offered as long as its file exists, so it drops out of the list once that
            // file has gone.
            if (path.startsWith(QLatin1String("tcp:")) || QFileInfo::exists(path))
                present << path;
        }
        return present;
    });
}

// The name cell is found through the port shown in the same row. An unlisted port also gives
// false, so a negated check proves something just when the row is known to be there.
bool rowIsBold(const RobotListPanel &panel, const QString &port)
{
    for (int row = 0; row < panel.table()->rowCount(); ++row) {
        if (panel.table()->item(row, RobotListPanel::PortColumn)->text() == port)
            return panel.table()->item(row, RobotListPanel::NameColumn)->font().bold();
    }
    return false;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init and cleanup around
// each one and around each data row. Every test therefore begins with a new window connected to
// m_first, while m_second is running but not yet in the list; tests that need two robots call
// addSecond first. The two helpers stand outside the slots section so that they are not run as
// tests.
class RobotListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void oneRobotLooksAsBefore();
    void addRenameSelectRemove();
    void verdictsOfEachRobot();
    void escapeStopsEveryRobot();
    void slotPanelListsTheCurrentRobot();
    // Qt Test pairs this with its test by the _data ending and runs the test once for each row it
    // adds.
    void musicStartsWithARunOnMany_data();
    void musicStartsWithARunOnMany();
    void menuSlotCommandsActOnTheCurrentRobot();
    void webReplRobotAskedItsPassword_data();
    void webReplRobotAskedItsPassword();

private:
    bool addSecond();
    void fillTable(int frames);

    // The window comes last because members are destroyed in reverse order, so it goes before the
    // simulators it talks to, the same order cleanup uses.
    std::unique_ptr<RobotSim> m_first;
    std::unique_ptr<RobotSim> m_second;
    std::unique_ptr<MainWindow> m_window;
};

void RobotListTest::initTestCase()
{
    // Registers the resource collection explicitly. When resources are linked in from a static
    // library, the linker can drop their automatic registration.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void RobotListTest::init()
{
    m_first = std::make_unique<RobotSim>();
    m_second = std::make_unique<RobotSim>();
    // A failed check returns from init, and Qt Test then skips the test function. m_window may
    // still be null at that point, which cleanup tolerates because resetting an empty pointer does
    // nothing.
    QVERIFY(m_first->start({QStringLiteral("--qzbot-ready")}));
    QVERIFY(m_second->start({QStringLiteral("--qzbot-ready")}));
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // The first robot is connected through the window's own session, not through the add command,
    // so it is the one m_window->session() refers to in the tests.
    QVERIFY(connectWindow(*m_window, *m_first));
    offerBoth(*m_first, *m_second);
}

void RobotListTest::cleanup()
{
    // The window goes first, while the robots at the other end of its connections still exist.
    m_window.reset();
    m_first.reset();
    m_second.reset();
    // The lister is set through a free function and not held by the window, so it would otherwise
    // carry this test's ports on into the next one.
    setPortLister({});
}

// Returns a bool because QVERIFY can leave only a void function; callers wrap the call in QVERIFY.
// True means the second robot is connected and its slots have been counted, so callers may read
// its row at once.
bool RobotListTest::addSecond()
{
    RobotListPanel &panel = m_window->robotList();
    // As the user does: the command, then the port typed into its box.
    ExpectedDialogs dialogs;
    // The answer has to be queued before the trigger, since the box is opened and answered while
    // trigger() runs.
    dialogs.expectText(m_second->portPath(), m_window->message(QStringLiteral("add_robot_title")));
    panel.addRobotAction()->trigger();
    // Three ways to fail early: the box never came, a box came that did not match, or the port was
    // not taken into the fleet. Without this, a refused add would show up only after the long wait
    // below.
    if (dialogs.pending() != 0 || !dialogs.failures().isEmpty() || !panel.fleet().robot(m_second->portPath()))
        return false;
    // Connected, and its slots read.
    return QTest::qWaitFor(
        [&] {
            // The robot is looked up again at each poll rather than held by pointer while the
            // fleet changes. A slotCount of 0 passes, since a robot without groups has been read
            // too; a negative count means the wait goes on.
            const RobotFleet::Robot *robot = panel.fleet().robot(m_second->portPath());
            return robot && robot->state == RobotFleet::State::Connected && robot->slotCount >= 0;
        },
        20000);
}

// Inserts the frames at the top of the table. One servo moves on by 20 in each frame so that no
// two are alike: 4 frames run from 1100 to 1160, and 40 frames end at 1100 + 20 * 39 = 1880.
// Callers choose the count by how long the run has to last.
void RobotListTest::fillTable(int frames)
{
    QList<ActionInfo> list(frames);
    for (int i = 0; i < frames; ++i) {
        list[i].duration = 100;
        list[i].servoPos[2] = 1100 + 20 * i;
    }
    m_window->document().insertFrames(0, list);
}

void RobotListTest::oneRobotLooksAsBefore()
{
    RobotListPanel &panel = m_window->robotList();
    QCOMPARE(panel.table()->rowCount(), 1);
    QCOMPARE(panel.currentPort(), m_first->portPath());
    QTRY_COMPARE_WITH_TIMEOUT(panel.cellText(m_first->portPath(), RobotListPanel::StateColumn),
                              m_window->message(QStringLiteral("robot_state_connected")), 10000);
    // Neither the panel nor its toolbar takes room from the window as it was.
    QVERIFY(!panel.dock()->isVisible());
    QVERIFY(!m_window->findChild<QToolBar *>(QStringLiteral("robotsToolBar"))->isVisible());
    // The commands are in the Robot menu, and stopping all is never refused.
    for (QAction *action : panel.actions())
        QVERIFY2(!action->text().isEmpty(), qPrintable(action->objectName()));
    QVERIFY(panel.stopAllAction()->isEnabled());
    QCOMPARE(panel.stopAllAction()->shortcut(), QKeySequence(Qt::Key_Escape));
}

void RobotListTest::addRenameSelectRemove()
{
    RobotListPanel &panel = m_window->robotList();
    QTemporaryDir dir;
    // The panel takes over this settings object. It is set before the rename, so the name lands in
    // a new file where it can be the one key.
    panel.rememberNamesIn(std::make_unique<QSettings>(dir.filePath(QStringLiteral("names.ini")), QSettings::IniFormat));
    QVERIFY(addSecond());
    QCOMPARE(panel.table()->rowCount(), 2);
    QVERIFY(panel.dock()->isVisible());
    QVERIFY(m_window->findChild<QToolBar *>(QStringLiteral("robotsToolBar"))->isVisible());
    QCOMPARE(panel.cellText(m_second->portPath(), RobotListPanel::SlotsColumn), QStringLiteral("0"));
    // Its console's banner, on its port (the simulator's).
    QTRY_COMPARE_WITH_TIMEOUT(panel.table()->item(1, RobotListPanel::PortColumn)->toolTip(),
                              m_window->message(QStringLiteral("robot_banner_tip"),
                                                QStringLiteral("MicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version")),
                              10000);
    // The first robot stays connected.
    QVERIFY(m_window->session().isOpen());
    // A port that is already in the list is refused with false instead of getting a second row.
    QVERIFY(!panel.connectRobot(m_second->portPath()));

    // A name typed into the row is kept for that port.
    panel.table()->item(1, RobotListPanel::NameColumn)->setText(QStringLiteral("  Rex "));
    // The spaces typed around the name are trimmed before it is kept.
    QCOMPARE(panel.nameOf(m_second->portPath()), QStringLiteral("Rex"));
    // A second QSettings on the same file sees the panel's change without a sync, because Qt
    // shares the contents of one file between the objects of a process. The key is taken from
    // allKeys() so that the test does not depend on how the panel spells it.
    QSettings stored(dir.filePath(QStringLiteral("names.ini")), QSettings::IniFormat);
    QCOMPARE(stored.allKeys().size(), 1);
    QCOMPARE(stored.value(stored.allKeys().first()).toString(), QStringLiteral("Rex"));

    // One click makes another robot current.
    QVERIFY(rowIsBold(panel, m_first->portPath()));
    panel.table()->selectRow(1);
    QCOMPARE(panel.currentPort(), m_second->portPath());
    QVERIFY(rowIsBold(panel, m_second->portPath()));
    QVERIFY(!rowIsBold(panel, m_first->portPath()));
    // The sliders pose the current robot, and it alone.
    m_first->clearTranscript();
    // Earlier traffic is dropped from both transcripts so that the checks below see just what the
    // slider causes.
    m_second->clearTranscript();
    auto *slider = m_window->findChild<QSlider *>(QStringLiteral("slider_servo1"));
    // A slider signals a new value only when it differs from the old one, so the target is chosen
    // to differ: 1500 goes to 1700, while 1700 goes to 1650.
    slider->setValue(slider->value() == 1700 ? 1650 : 1700);
    const auto sentTo = [slider](const RobotSim &sim) {
        // The value is read at each call, so after the second move the same helper looks for the
        // new position. The comma after the number ends it, and what follows is left open: at 1700
        // the line has to begin with "qzbot.set_servo(1,1700,".
        const QString moved = QStringLiteral("qzbot.set_servo(1,%1,").arg(slider->value());
        for (const QString &line : sim.transcript()) {
            if (line.startsWith(moved))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(*m_second), 10000);
    // Checked after the command has reached the second robot; any earlier, it would pass simply
    // because nothing had been sent yet.
    QVERIFY(!sentTo(*m_first));

    // Row 1 is still selected from above, so this removes the second robot.
    panel.removeSelected();
    QCOMPARE(panel.table()->rowCount(), 1);
    QCOMPARE(panel.currentPort(), m_first->portPath());
    slider->setValue(slider->value() == 1700 ? 1650 : 1700);
    // The one left is current again, and the sliders pose it.
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(*m_first), 10000);
    QVERIFY(m_window->session().isOpen());
    QVERIFY(!panel.fleet().robot(m_second->portPath()));
}

// Downloads to both robots with one of them set to fail, then erases on both. It shows that one
// robot's failure leaves the other's result alone and that each row carries its own verdict.
void RobotListTest::verdictsOfEachRobot()
{
    RobotListPanel &panel = m_window->robotList();
    QVERIFY(addSecond());
    fillTable(4);
    // Given to the second simulator alone, so the same command ends as stored on one robot and not
    // stored on the other.
    QVERIFY(m_second->command(QStringLiteral("traceback-on-write 1")));
    panel.downloadAllAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.fleet().isBusy(), 20000);
    const int slot = m_window->robotActions().currentSlot();
    QCOMPARE(panel.cellText(m_first->portPath(), RobotListPanel::OutcomeColumn),
             m_window->message(QStringLiteral("fleet_verdict_stored")));
    // Compared with storedBytes() and not with the document text itself, because the robot keeps
    // its files with other line ends.
    QCOMPARE(m_first->robotFile(RobotSession::fileNameOfSlot(slot)),
             FileUpload::storedBytes(m_window->document().documentText()));
    const QString failed = panel.cellText(m_second->portPath(), RobotListPanel::OutcomeColumn);
    // The verdict is built from two messages, the reason being put into the "not stored" text.
    QCOMPARE(failed, m_window->message(QStringLiteral("fleet_verdict_not_stored"),
                                       m_window->message(QStringLiteral("fleet_reason_NotConfirmed"))));
    QVERIFY(m_second->robotFile(RobotSession::fileNameOfSlot(slot)).isEmpty());
    // Each verdict is in the message log, with its robot.
    const auto logged = [&] {
        for (const Notifier::Entry &entry : m_window->notifier().entries()) {
            // The log entry is the port, a colon with a space, and then the same text as in the
            // row.
            if (entry.text == m_second->portPath() + QStringLiteral(": ") + failed)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged(), 10000);

    // Erasing asks first; No erases nothing.
    ExpectedDialogs dialogs;
    dialogs.expectQuestion(QMessageBox::No, m_window->message(QStringLiteral("delete_tip")));
    panel.eraseSlotAllAction()->trigger();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(!panel.fleet().isBusy());
    QVERIFY(!m_first->robotFile(RobotSession::fileNameOfSlot(slot)).isEmpty());
    // On the selected rows only, once several are selected: here both.
    panel.table()->selectAll();
    dialogs.expectQuestion(QMessageBox::Yes, m_window->message(QStringLiteral("delete_tip")));
    panel.eraseSlotAllAction()->trigger();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(dialogs.failures().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.fleet().isBusy(), 20000);
    QCOMPARE(panel.cellText(m_first->portPath(), RobotListPanel::OutcomeColumn),
             m_window->message(QStringLiteral("fleet_verdict_done")));
    QVERIFY(m_first->robotFile(RobotSession::fileNameOfSlot(slot)).isEmpty());
}

void RobotListTest::escapeStopsEveryRobot()
{
    RobotListPanel &panel = m_window->robotList();
    QVERIFY(addSecond());
    // Forty frames, against four in the download test, keep the run going long enough for Escape
    // to arrive in the middle of it.
    fillTable(40);
    m_first->clearTranscript();
    m_second->clearTranscript();
    QSet<QString> running;
    connect(&panel.fleet(), &RobotFleet::progress, this, [&running](const QString &port, int, int total) {
        // A progress report with a total of 0 is taken as a sign that the robot is running. The
        // set counts each port once however often it reports, so a size of 2 means both robots.
        if (total == 0)
            running.insert(port);
    });
    panel.playAllAction()->trigger();
    // The wait also ends when the fleet goes idle, so a run that never got going fails at the next
    // line instead of using up the whole timeout.
    QTRY_VERIFY_WITH_TIMEOUT(running.size() == 2 || !panel.fleet().isBusy(), 20000);
    QVERIFY(panel.fleet().isBusy());
    // With an empty argument the message shrinks to its fixed text, so the check holds for
    // whichever frame is being shown.
    QTRY_VERIFY_WITH_TIMEOUT(panel.cellText(m_first->portPath(), RobotListPanel::ProgressColumn)
                                 .startsWith(m_window->message(QStringLiteral("robot_frame"), QString()).trimmed()),
                             10000);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // No wait here: the fleet has to be idle by the time the key press has been handled. The stop
    // statement still has to travel to each robot, so those checks do wait.
    QVERIFY(!panel.fleet().isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(m_first->transcript().contains(stopStatement), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_second->transcript().contains(stopStatement), 10000);
    QCOMPARE(panel.cellText(m_second->portPath(), RobotListPanel::OutcomeColumn),
             m_window->message(QStringLiteral("fleet_reason_Stopped")));
}

void RobotListTest::slotPanelListsTheCurrentRobot()
{
    // Slot 5 holds a group of two frames on the second robot only.
    const QByteArray group = ActionDocument::write({ActionInfo(), ActionInfo()}).toUtf8();
    // Written straight into the simulator's directory before addSecond, so the group is there when
    // the robot's slots are first read.
    QFile file(QDir(m_second->fsDir()).filePath(QStringLiteral("5.rob")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(group) == group.size());
    file.close();
    RobotListPanel &panel = m_window->robotList();
    auto *list = m_window->findChild<QListWidget *>(QStringLiteral("slotList"));
    auto *run = m_window->findChild<QToolButton *>(QStringLiteral("slotRunButton"));
    auto *erase = m_window->findChild<QToolButton *>(QStringLiteral("slotEraseButton"));
    auto *fetch = m_window->findChild<QToolButton *>(QStringLiteral("slotFetchButton"));
    QVERIFY(list && run && erase && fetch);
    // Row 0 is not tied to slot 1. On a robot without groups it shows slot 1 as empty, while on
    // the second robot it shows slot 5, the one that holds a group.
    const QString held = m_window->message(QStringLiteral("slot_entry")).arg(5).arg(group.size());
    const QString empty = m_window->message(QStringLiteral("slot_entry_empty")).arg(1);
    // The window's own robot holds nothing.
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 255, 10000);
    QCOMPARE(list->item(0)->text(), empty);
    QVERIFY(addSecond());
    // Adding a robot does not make it current, so the list still shows the first one.
    QCOMPARE(list->item(0)->text(), empty);

    // The current robot's slots, and its alone.
    panel.table()->selectRow(1);
    QTRY_COMPARE_WITH_TIMEOUT(list->item(0)->text(), held, 10000);
    list->setCurrentRow(0);
    QVERIFY(run->isEnabled() && erase->isEnabled() && fetch->isEnabled());

    const auto sent = [](const RobotSim &sim, const QString &part) {
        for (const QString &line : sim.transcript()) {
            if (line.contains(part))
                return true;
        }
        return false;
    };
    m_first->clearTranscript();
    m_second->clearTranscript();
    run->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(*m_second, QStringLiteral("qzbot.action_run('5')")), 10000);
    QVERIFY(!sent(*m_first, QStringLiteral("action_run")));
    // Followed in its row to the end.
    QTRY_COMPARE_WITH_TIMEOUT(panel.cellText(m_second->portPath(), RobotListPanel::OutcomeColumn),
                              m_window->message(QStringLiteral("fleet_verdict_done")), 20000);

    // Read back from the current robot into the table.
    QTRY_VERIFY_WITH_TIMEOUT(fetch->isEnabled(), 10000);
    // Nothing has edited the table so far, so the two frames counted after the fetch are those of
    // the group in slot 5.
    QVERIFY(!m_window->documentSession().isModified());
    fetch->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->document().count(), 2, 15000);
    QVERIFY(!sent(*m_first, QStringLiteral("5.rob")));

    // Erased there, after the question; the list follows.
    QTRY_VERIFY_WITH_TIMEOUT(erase->isEnabled(), 10000);
    // The row is selected again because the erase button acts on the list's current entry, which
    // has to be slot 5.
    list->setCurrentRow(0);
    ExpectedDialogs dialogs;
    dialogs.expectQuestion(QMessageBox::Yes, m_window->message(QStringLiteral("delete_tip")),
                           m_window->message(QStringLiteral("delete_file_tip"), QStringLiteral("5")));
    erase->click();
    QCOMPARE(dialogs.pending(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(list->item(0)->text(), empty, 10000);
    QVERIFY(m_second->robotFile(QStringLiteral("5.rob")).isEmpty());
    QVERIFY(!sent(*m_first, QStringLiteral("5.rob")));

    // Back to the window's robot: its own list and commands again.
    panel.table()->selectRow(0);
    QCOMPARE(panel.currentPort(), m_first->portPath());
    QTRY_COMPARE_WITH_TIMEOUT(list->item(0)->text(), empty, 10000);
    QVERIFY(!run->isEnabled());
}

void RobotListTest::musicStartsWithARunOnMany_data()
{
    QTest::addColumn<bool>("ownConnected");
    QTest::newRow("the window's own robot among them") << true;
    QTest::newRow("only another robot") << false;
}

// Plays on all robots with a song loaded and checks that the music is on at every frame report,
// whether the robot it follows is the window's own or one added to the list.
void RobotListTest::musicStartsWithARunOnMany()
{
    QFETCH(bool, ownConnected);
    RobotListPanel &panel = m_window->robotList();
    QVERIFY(addSecond());
    if (!ownConnected) {
        m_window->session().disconnectFromRobot();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->session().isOpen(), 10000);
    }
    fillTable(12);
    QTemporaryDir dir;
    ClickTrack track;
    track.bpm = 120;
    // Four seconds at 120 beats a minute makes 8 beats. The song has to outlast the twelve frames,
    // since it must still be playing at the last report.
    track.lengthSeconds = 4;
    track.sampleRate = 22050;
    const std::vector<char> wav = WavFile::write(track.render());
    QFile song(dir.filePath(QStringLiteral("song.wav")));
    // The size is cast to the signed type that write() returns, so that its -1 on failure is
    // compared as a negative number.
    QVERIFY(song.open(QIODevice::WriteOnly) && song.write(wav.data(), qint64(wav.size())) == qint64(wav.size()));
    song.close();
    TimelineController &timeline = m_window->timeline();
    // The spy exists before the file is opened, and wait() needs a signal that comes after it is
    // called: the track is expected to arrive later, from the event loop.
    QSignalSpy changed(&timeline, &TimelineController::trackChanged);
    timeline.openAudioFile(song.fileName());
    QVERIFY(changed.wait(20000));

    // The robot the music follows reports every frame: the music plays from the first on.
    RobotSession *lead = ownConnected ? &m_window->session() : panel.fleet().session(m_second->portPath());
    QVERIFY(lead);
    QList<bool> playingAtReport;
    // The player is asked through a queued call, once the other receivers of the same report have
    // run. Read directly, the answer could depend on whether the music's own handler was connected
    // before this one.
    connect(lead, &RobotSession::runProgress, this, [&](int) {
        QMetaObject::invokeMethod(
            this, [&] { playingAtReport << timeline.player().isPlaying(); }, Qt::QueuedConnection);
    });
    QSignalSpy finished(&panel.fleet(), &RobotFleet::taskFinished);
    QVERIFY(!timeline.player().isPlaying());
    panel.playAllAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(timeline.sync().isRunning(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!timeline.sync().isRunning(), 10000);
    // One report per frame makes 12. The queued calls may still be on their way when the run has
    // ended, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(playingAtReport.size(), 12, 10000);
    QVERIFY(!playingAtReport.contains(false));
    QCOMPARE(panel.cellText(m_second->portPath(), RobotListPanel::OutcomeColumn),
             m_window->message(QStringLiteral("fleet_verdict_done")));
}

void RobotListTest::menuSlotCommandsActOnTheCurrentRobot()
{
    // Each robot holds a group of its own; the second is made current.
    const QByteArray group = ActionDocument::write({ActionInfo(), ActionInfo()}).toUtf8();
    // The robots hold different slots, 9 and 5, so a command that reached the wrong robot would
    // show in its files. Each QFile closes at the end of its pass, which writes the data out
    // before the robot reads it.
    for (const auto &[sim, name] : {std::pair{m_first.get(), "9.rob"}, std::pair{m_second.get(), "5.rob"}}) {
        QFile file(QDir(sim->fsDir()).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(group) == group.size());
    }
    RobotListPanel &panel = m_window->robotList();
    QVERIFY(addSecond());
    panel.table()->selectRow(1);
    QTRY_COMPARE(panel.currentPort(), m_second->portPath());
    fillTable(3);
    RobotActions &robot = m_window->robotActions();
    // Finds a menu action by its object name, so the test goes through the same actions as the
    // menu.
    const auto action = [this](const char *name) { return m_window->findChild<QAction *>(QString::fromLatin1(name)); };

    // Download into the slot box's slot: the current robot's, after the question for a slot
    // that holds a group.
    robot.setCurrentSlot(5);
    ExpectedDialogs dialogs;
    dialogs.expectQuestion(QMessageBox::Yes, m_window->message(QStringLiteral("download")),
                           m_window->message(QStringLiteral("download_replace_tip"), QStringLiteral("5")));
    action("actionDownload")->trigger();
    // The robot keeps its files with CR line ends.
    const QByteArray table = m_window->document().documentText().toUtf8();
    // The file is read anew at each poll, and its line ends are changed in the returned bytes, not
    // on the robot.
    QTRY_COMPARE_WITH_TIMEOUT(m_second->robotFile(QStringLiteral("5.rob")).replace('\r', '\n'), table, 20000);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(m_first->robotFile(QStringLiteral("5.rob")).isEmpty());
    // Its verdict in its row.
    QTRY_COMPARE_WITH_TIMEOUT(panel.cellText(m_second->portPath(), RobotListPanel::OutcomeColumn),
                              m_window->message(QStringLiteral("fleet_verdict_stored")), 10000);
    // The next command is given once the fleet is idle, so that it does not run into the end of
    // the download.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.fleet().isBusy(), 10000);

    // Erase all: the current robot's groups, counted in the question; the other keeps its own.
    dialogs.expectQuestion(QMessageBox::Yes, m_window->message(QStringLiteral("delete_tip")),
                           m_window->message(QStringLiteral("delete_all_tip"), QStringLiteral("1")));
    action("actionEraseAll")->trigger();
    // Waits for the question as well as for the file, as neither needs to be settled when
    // trigger() returns.
    QTRY_VERIFY_WITH_TIMEOUT(m_second->robotFile(QStringLiteral("5.rob")).isEmpty() && dialogs.pending() == 0, 20000);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    // Compared byte for byte with no change of line ends, since this file was written by the test
    // and no download has touched it.
    QCOMPARE(m_first->robotFile(QStringLiteral("9.rob")), group);

    // Back on the window's own robot, the same command acts there.
    panel.table()->selectRow(0);
    QTRY_COMPARE(panel.currentPort(), m_first->portPath());
    QTRY_VERIFY_WITH_TIMEOUT(action("actionEraseAll")->isEnabled(), 10000);
    dialogs.expectQuestion(QMessageBox::Yes, m_window->message(QStringLiteral("delete_tip")),
                           m_window->message(QStringLiteral("delete_all_tip"), QStringLiteral("1")));
    action("actionEraseAll")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_first->robotFile(QStringLiteral("9.rob")).isEmpty() && dialogs.pending() == 0, 20000);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

void RobotListTest::webReplRobotAskedItsPassword_data()
{
    QTest::addColumn<QString>("typed"); // empty: the box cancelled
    QTest::addColumn<bool>("connects");
    QTest::newRow("right") << QStringLiteral("sh0wtime") << true;
    QTest::newRow("wrong") << QStringLiteral("guess") << false;
    QTest::newRow("cancelled") << QString() << false;
}

// Adds a robot that asks for a password and follows the three outcomes: the right one connects, a
// wrong one leaves a row marked as refused, and a cancelled box adds nothing.
void RobotListTest::webReplRobotAskedItsPassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, connects);
    // This simulator is not among the ports offered in init; its address is typed into the box
    // instead.
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--webrepl"), QStringLiteral("0"),
                       QStringLiteral("--password"), QStringLiteral("sh0wtime")}));
    RobotListPanel &panel = m_window->robotList();
    ExpectedDialogs dialogs;
    dialogs.expectText(sim.portPath(), m_window->message(QStringLiteral("add_robot_title")));
    DialogAnswer answer;
    answer.text = typed;
    // The second of two boxes: the port is asked for first, then the password. The label names the
    // address without the first five characters of the port path, which mid(5) drops.
    dialogs.expect(DialogRequest::Password, answer, m_window->message(QStringLiteral("webrepl_password_title")),
                   m_window->message(QStringLiteral("webrepl_password_label"), sim.portPath().mid(5)));
    panel.addRobotAction()->trigger();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    const RobotFleet::Robot *robot = panel.fleet().robot(sim.portPath());
    if (typed.isEmpty()) {
        // Nothing added, nothing opened.
        QVERIFY(!robot);
        QCOMPARE(panel.table()->rowCount(), 1);
        return;
    }
    // Holds for a wrong password too: the robot is added and keeps its row, and the refusal
    // appears there as its state.
    QVERIFY(robot);
    if (connects) {
        QTRY_VERIFY_WITH_TIMEOUT(panel.fleet().robot(sim.portPath())->state == RobotFleet::State::Connected, 20000);
        QVERIFY(!sim.transcript().isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(panel.fleet().robot(sim.portPath())->passwordRefused, 20000);
        QCOMPARE(panel.cellText(sim.portPath(), RobotListPanel::StateColumn),
                 m_window->message(QStringLiteral("webrepl_password_refused")));
        // Refused, nothing reached the console.
        QVERIFY(sim.transcript().isEmpty());
    }
    // The simulator is local and ends with this function, while the window lives on until cleanup,
    // so the robot is taken out of the fleet first.
    panel.fleet().removeRobot(sim.portPath());
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(RobotListTest)
#include "tst_robotlist.moc"
