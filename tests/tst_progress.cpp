// labels: threaded
// The progress strip of long tasks and their cancel, through the real serial code against
// the simulated console paced like a slow serial line.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "window/components.h"

// Slows the simulated serial line so that a transfer lasts long enough to be watched and
// cancelled, then checks both ends of it. In the window these are the strip, the disabled controls
// and the message or signal that ends the task; on the robot, its files and the statements it
// received. init() gives every test a fresh connected window with the strip hidden, and the tests
// set mode and frames before pressing the button. One last test keeps the line fast and expects no
// strip. The declaration lets TransferMode be a column of the data tables.
Q_DECLARE_METATYPE(RobotSession::TransferMode)

namespace {

// The checks here return from this helper and not from the calling test, which goes on with the
// failure recorded. The file is closed, and so flushed, when the function returns.
void putFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    // The counter is a local of the test: when it is destroyed Qt removes the event filter, so the
    // widget may outlive it.
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Counting the events catches a strip that appeared briefly and was hidden again, which a
        // look at its state afterwards would miss.
        if (event->type() == QEvent::Show)
            ++shows;
        // The base class returns false, so the widget still receives the event.
        return QObject::eventFilter(watched, event);
    }
};

// The geometry of every widget of the form outside the strip.
QList<QRect> formGeometry(MainWindow &w)
{
    // The rectangles come in the order of findChildren and are relative to each parent. Two lists
    // are comparable just while the same widgets exist, so the baseline must be taken after the
    // rows are added.
    QList<QRect> rects;
    // The message log fills as messages come; the form around it stays.
    const QWidget *log = formWidget<QWidget>(w, "messageLog");
    // isAncestorOf does not count the widget itself, so the strip is excluded by name as well as
    // its children. The log and the status bar keep their own rectangles in the list; just their
    // contents are left out.
    const QWidget *strip = w.robotActions().progressStrip();
    const QList<QWidget *> widgets = w.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // The status bar makes room for its own progress.
        if (widget != strip && !strip->isAncestorOf(widget) && !log->isAncestorOf(widget) &&
            !w.statusBar()->isAncestorOf(widget))
            rects << widget->geometry();
    }
    return rects;
}

} // namespace

class ProgressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void slowDownloadShowsProgressAndCancelKeepsSlot_data();
    void slowDownloadShowsProgressAndCancelKeepsSlot();
    void cancelledOnlineUploadEndsTheRun_data();
    void cancelledOnlineUploadEndsTheRun();
    void shortTaskNeverShowsStrip();

private:
    // Valid between init() and cleanup(). The bar and the button are looked up at each call
    // because every test has a new window.
    MainWindow &w() { return *m_fx.window; }
    QProgressBar *bar() { return w().findChild<QProgressBar *>(QStringLiteral("transferProgressBar")); }
    QToolButton *cancelButton() { return w().findChild<QToolButton *>(QStringLiteral("transferCancelButton")); }
    void addFrames(int count);

    ConnectedWindow m_fx;
};

void ProgressTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void ProgressTest::init()
{
    // A check that fails inside start() returns from start() alone, so the result is asked for
    // before the window is used.
    m_fx.start();
    if (QTest::currentTestFailed())
        return;
    // The window has to be on screen: the tests compare laid-out geometry and ask isVisible(),
    // which is false for children of a hidden window.
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QVERIFY(w().robotActions().progressStrip());
    QCOMPARE(w().robotActions().progressStrip()->objectName(), QStringLiteral("transferProgress"));
    QVERIFY(bar() && cancelButton());
    QVERIFY(w().robotActions().progressStrip()->isHidden());
}

void ProgressTest::cleanup()
{
    // The dialogs are checked before the reset takes the fixture down.
    m_fx.verifyDialogs();
    m_fx.reset();
}

void ProgressTest::addFrames(int count)
{
    // The second servo takes 1400 + i, so no two frames are alike; with 80 frames it ends at 1479.
    for (int i = 0; i < count; ++i)
        w().frameEditor().appendFrame({1500, 1400 + i, 1500, 1500, 1500, 1500, 1500, 1500});
}

void ProgressTest::slowDownloadShowsProgressAndCancelKeepsSlot_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<RobotSession::TransferMode>("mode");
    QTest::addColumn<int>("frames");
    QTest::newRow("en") << QStringLiteral("en") << RobotSession::TransferMode::Prompt << 6;
    QTest::newRow("cn") << QStringLiteral("cn") << RobotSession::TransferMode::Prompt << 6;
    // Plain programs in raw-paste: many more frames for as long an upload, over several programs.
    QTest::newRow("en, raw-paste") << QStringLiteral("en") << RobotSession::TransferMode::Auto << 80;
}

void ProgressTest::slowDownloadShowsProgressAndCancelKeepsSlot()
{
    QFETCH(QString, language);
    QFETCH(RobotSession::TransferMode, mode);
    QFETCH(int, frames);
    w().session().setTransferMode(mode);
    // Uncompressed, so that the upload lasts.
    w().session().setCompression(false);
    // Entry 0 of the box is Chinese and entry 1 English; the next check confirms it.
    formWidget<QComboBox>(w(), "lanComboBox")->setCurrentIndex(language == QLatin1String("cn") ? 0 : 1);
    QCOMPARE(w().language(), language);
    QCOMPARE(cancelButton()->toolTip(), w().message(QStringLiteral("progress_cancel_tip")));
    // Stands for a group already in the slot. Its bytes are compared after the cancel to show that
    // the download did not touch them.
    const QByteArray old("{\"Actions\": []}\r");
    putFile(m_fx.sim->fsDir(), QStringLiteral("7.rob"), old);
    addFrames(frames);
    // At ten bits a byte, 9600 baud carries about 960 bytes a second. The line is slowed after the
    // connection is made, so the setup does not wait for it.
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 9600")));
    // Index 6 is slot 7, which is why the file is 7.rob and the progress text is filled with 7.
    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(6);
    // The layout settles after the language switch and the new rows.
    QTest::qWait(100);
    const QList<QRect> before = formGeometry(w());
    const QRect tableBefore = formWidget<QTableView>(w(), "tableWidget")->geometry();

    // Emptied so that a kind found after the cancel must come from a message shown since.
    w().notifier().toastTip()->kind.clear();
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_VERIFY_WITH_TIMEOUT(w().robotActions().progressStrip()->isHidden() == false, 10000);
    // The value at the moment the strip appears; the bar must later rise above it.
    const int first = bar()->value();
    // Fills in the slot and keeps what stands before the next percent sign. A text like "Slot %1:
    // %2" would give "Slot 7: ", whatever the percentage is by then.
    const QString prefix = LanguageTool::getTranslateStr(w().language(), QStringLiteral("progress_download"))
                               .arg(7)
                               .section(QLatin1Char('%'), 0, 0);
    QVERIFY2(bar()->text().startsWith(prefix), bar()->text().toUtf8().constData());
    QVERIFY2(bar()->text().contains(QString::number(bar()->value()) + QLatin1Char('%')),
             bar()->text().toUtf8().constData());
    QVERIFY(!cancelButton()->isHidden());
    // In the slot panel and in the status bar, the same words; nothing of the form moved.
    QVERIFY(formWidget<QWidget>(w(), "slotPanel")->isAncestorOf(w().robotActions().progressStrip()));
    QWidget *status = w().robotActions().statusProgress();
    QVERIFY(w().statusBar()->isAncestorOf(status));
    QVERIFY(status->isVisible());
    QVERIFY(status->findChild<QToolButton *>(QStringLiteral("statusCancelButton"))->isVisible());
    QCOMPARE(status->findChild<QProgressBar *>(QStringLiteral("statusProgressBar"))->format(), bar()->format());
    QCOMPARE(formWidget<QTableView>(w(), "tableWidget")->geometry(), tableBefore);
    // While it runs, nothing else may start a transfer or touch the slots.
    for (const char *button : {"Button_Download", "Button_RunAction", "Button_DelectSingle", "Button_AllDelect"})
        QVERIFY2(!formWidget<QPushButton>(w(), button)->isEnabled(), button);
    for (const char *action :
         {"actionDownload", "actionRunSlot", "actionEraseSlot", "actionEraseAll", "actionFetchSlot"})
        QVERIFY2(!formWidget<QAction>(w(), action)->isEnabled(), action);
    // Stopping the robot has to stay possible during a transfer.
    QVERIFY(formWidget<QPushButton>(w(), "Button_StopAction")->isEnabled());
    QCOMPARE(formGeometry(w()), before);
    // The wait keeps the event loop running, which the transfer needs to move on.
    QTRY_VERIFY_WITH_TIMEOUT(bar()->value() > first, 10000);
    // A program writes a whole block: the temporary file comes with the first.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("7.rob.part"))), 60000);
    // With the temporary file present and the bar below 100, the cancel is sure to fall in the
    // middle of the upload.
    QVERIFY(bar()->value() < 100);

    cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w().notifier().toastTip()->kind.isEmpty(), 10000);
    QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("info"));
    QCOMPARE(w().notifier().toastTip()->tipLabel->text(),
             w().message(QStringLiteral("download_cancelled"), QStringLiteral("7")));
    QVERIFY(w().robotActions().progressStrip()->isHidden());
    for (const char *button : {"Button_Download", "Button_RunAction", "Button_DelectSingle", "Button_AllDelect"})
        QVERIFY2(formWidget<QPushButton>(w(), button)->isEnabled(), button);
    // The slot's file byte for byte, no temporary file, and the rename never sent.
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("7.rob")), old);
    // Waited for, because the file may be removed on the robot a little after the window has shown
    // its message.
    QTRY_VERIFY(!QFile::exists(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("7.rob.part"))));
    // The statement is built by the same helpers as the upload's, so the test follows a change in
    // its wording. The list comparison finds it just as a whole line; the loop below searches
    // inside each line, for a rename that is part of a longer one.
    const QString rename =
        RobotFiles::replaceStatement(FileUpload::partName(QStringLiteral("7.rob")), QStringLiteral("7.rob"));
    QVERIFY(!m_fx.sim->transcript().contains(rename));
    for (const RobotSim::Entry &entry : m_fx.sim->entries())
        QVERIFY(!entry.line.contains(QLatin1String("os.rename(")));
    // With the strip hidden again, the form must be back to the same rectangles.
    QCOMPARE(formGeometry(w()), before);
}

void ProgressTest::cancelledOnlineUploadEndsTheRun_data()
{
    QTest::addColumn<RobotSession::TransferMode>("mode");
    QTest::addColumn<int>("frames");
    // Plain programs travel faster than single statements, so the raw-paste row needs 80 frames
    // where 6 are enough here.
    QTest::newRow("by statements") << RobotSession::TransferMode::Prompt << 6;
    QTest::newRow("raw-paste") << RobotSession::TransferMode::Auto << 80;
}

void ProgressTest::cancelledOnlineUploadEndsTheRun()
{
    QFETCH(RobotSession::TransferMode, mode);
    QFETCH(int, frames);
    w().session().setTransferMode(mode);
    // Created before the click, so that an end that comes early is recorded too.
    SignalLog ends(w().session(), &RobotSession::runEnded);
    addFrames(frames);
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 9600")));
    formWidget<QPushButton>(w(), "Button_Run")->click();
    // The run counts as running from the click on, while the file is still being uploaded; the
    // button shows its pause icon from then.
    QVERIFY(w().session().isOnlineRunning());
    QVERIFY(formWidget<QPushButton>(w(), "Button_Run")->styleSheet().contains(QStringLiteral("pause-online")));
    QTRY_VERIFY_WITH_TIMEOUT(w().robotActions().progressStrip()->isHidden() == false, 10000);
    // No number is filled in here, so the cut falls at the first placeholder of the text.
    const QString prefix = LanguageTool::getTranslateStr(w().language(), QStringLiteral("progress_upload"))
                               .section(QLatin1Char('%'), 0, 0);
    QVERIFY2(bar()->text().startsWith(prefix), bar()->text().toUtf8().constData());

    cancelButton()->click();
    // Exactly one end is expected: a cancel that also reported a normal finish would make two.
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 10000);
    QCOMPARE(ends.at(0).at(0).value<RobotSession::RunEnd>(), RobotSession::RunEnd::Cancelled);
    QVERIFY(!w().session().isOnlineRunning());
    QVERIFY(formWidget<QPushButton>(w(), "Button_Run")->styleSheet().contains(QStringLiteral("play-online")));
    QVERIFY(!formWidget<QPushButton>(w(), "Button_Run")->styleSheet().contains(QStringLiteral("pause-online")));
    QVERIFY(w().robotActions().progressStrip()->isHidden());
    QTRY_VERIFY(!QFile::exists(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("runonline.rob.part"))));
    // The final name must be missing as well: a cancelled upload may not be renamed into place.
    QVERIFY(!QFile::exists(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("runonline.rob"))));
    // The run was never started on the robot.
    QTest::qWait(200);
    // The wait gives a late statement time to arrive. This one has 29 characters, about 30 ms at
    // 9600 baud, well within the 200 ms.
    QVERIFY(!m_fx.sim->transcript().contains(QStringLiteral("qzbot.action_run(\"runonline\")")));
}

void ProgressTest::shortTaskNeverShowsStrip()
{
    SignalLog done(w().session(), &RobotSession::downloadFinished);
    SignalLog progress(w().session(), &RobotSession::transferProgress);
    ShowCounter shown(w().robotActions().progressStrip());
    // One frame and no baud command: the line keeps its full speed and the upload stays short.
    addFrames(1);
    QElapsedTimer clock;
    clock.start();
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
    // Read after the wait has noticed the end, so it can exceed the real duration but not fall
    // below it. Under 150 ms here means that the download was that short too.
    const qint64 took = clock.elapsed();
    QVERIFY(done.at(0).at(0).toBool());
    // Progress was reported, so the strip stayed hidden because the task was short and not because
    // there was nothing to show.
    QVERIFY(progress.size() > 0);
    // On a slow machine the strip may rightly appear, so the test is skipped instead of failing.
    if (took >= 150)
        QSKIP("the download took longer than the progress waits before it shows, on this machine");
    QCOMPARE(shown.shows, 0);
    QVERIFY(w().robotActions().progressStrip()->isHidden());
}

// QTEST_MAIN creates the application object that the widgets need. The moc file is included
// because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(ProgressTest)
#include "tst_progress.moc"
