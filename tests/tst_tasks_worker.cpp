// labels: threaded
#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "core/console/robotfiles.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"
#include "window/components.h"

using Click = std::function<void(MainWindow &)>;
// Test data tables keep their cells as meta-typed values, so the function type needs a declaration
// before addColumn and QFETCH can carry it. A column's type and the type named in QFETCH have to
// match.
Q_DECLARE_METATYPE(Click)
using Ask = std::function<void(RobotSession &)>;
// Serves rows that call the session directly instead of pressing a button in the window.
Q_DECLARE_METATYPE(Ask)

namespace {

// Character 3 is Ctrl-C in ASCII. The simulator's transcript lists it as an entry of its own, so
// the expected lists below compare it like any other statement.
const QString interruptLine = QString(QChar(0x03));

// Puts a two-byte file into the simulator's folder, where names matter and content does not.
// QVERIFY returns from this helper alone: a failed open marks the test as failed, but the calling
// test runs on.
void touch(const QString &dir, const QString &name)
{
    // The file is closed, and its buffer written out, when it goes out of scope at the end of the
    // helper.
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

} // namespace

// Drives a window against a simulated robot and judges each task by three traces: the toast the
// user sees, the statements in the simulator's transcript, and the files left in its folder. Tests
// that need the port call connect() themselves, because init() leaves it closed. Expected
// questions are registered before the action that raises them, and cleanup() checks them.
class TasksWorkerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void closedPortToastAtClick_data();
    void closedPortToastAtClick();
    void activeRunRefusesSilently_data();
    void activeRunRefusesSilently();
    void taskFindingPortClosedSaysConnectFirst_data();
    void taskFindingPortClosedSaysConnectFirst();
    void saveDeviations();
    void readDeviations();
    void readAnglesInClickOrder();
    void eraseOneAfterYes_data();
    void eraseOneAfterYes();
    void eraseOneAnsweredNoSendsNothing();
    void eraseOfEmptySlotSaysSo();
    void eraseOfEmptySlotThenDownload();
    void eraseAllRemovesActionFiles();
    void eraseAllAnsweredNoRemovesNothing();
    void eraseAllWithNothingStoredSaysSo();
    void eraseAllWithoutListingFails_data();
    void eraseAllWithoutListingFails();

private:
    // Hides QObject::connect inside this class, so a signal connection made in a test has to be
    // written with its QObject qualifier.
    bool connect();
    // The value is handed to the window's message lookup along with the key, for texts that name a
    // slot; most callers leave it empty.
    void waitForToast(const QString &kind, const QString &key, const QString &value = QString());

    // One object serves all tests in turn; open() in init() and reset() in cleanup() bracket each
    // use.
    ConnectedWindow m_fx;
};

void TasksWorkerTest::initTestCase()
{
    // Resources that come from a static library are registered by this explicit call. It stands
    // before the tables are loaded, so whatever they take from the resources can be found.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void TasksWorkerTest::init()
{
    // Runs before each data row as well, so no row inherits the window state of the row before.
    m_fx.open();
}

// Wraps the fixture's connect and then forgets the toast kind, so that the next non-empty kind
// belongs to the task under test. If the fixture fails to connect, the kind is left as it is and
// the caller's QVERIFY ends the test.
bool TasksWorkerTest::connect()
{
    if (!m_fx.connect())
        return false;
    m_fx.window->notifier().toastTip()->kind.clear();
    return true;
}

void TasksWorkerTest::cleanup()
{
    // The dialogs are checked while the fixture still holds them; after the reset there would be
    // nothing left to compare.
    m_fx.verifyDialogs();
    m_fx.reset();
}

// Takes a non-empty kind as the sign that a toast has come. The kind must therefore be empty
// before the task starts, or an older toast satisfies the wait at once. The first toast decides:
// one of the wrong kind fails immediately instead of being waited out. A failure returns from this
// helper, not from the calling test.
void TasksWorkerTest::waitForToast(const QString &kind, const QString &key, const QString &value)
{
    MainWindow &w = *m_fx.window;
    // A console without a prompt is waited for at every statement's bound.
    QTRY_VERIFY_WITH_TIMEOUT(!w.notifier().toastTip()->kind.isEmpty(), 30000);
    QCOMPARE(w.notifier().toastTip()->kind, kind);
    QCOMPARE(w.notifier().toastTip()->tipLabel->text(), w.message(key, value));
}

// Each row presses one button that needs the robot. The rows are built before init() has opened a
// window, so a row holds a function that looks up its button later, in the window passed to it.
void TasksWorkerTest::closedPortToastAtClick_data()
{
    QTest::addColumn<Click>("click");
    QTest::newRow("read angles") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_AddAction_2")->click(); });
    QTest::newRow("read deviations") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_ReadDeviation")->click(); });
    QTest::newRow("save deviations") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_DownloadDeviation")->click(); });
    QTest::newRow("download") << Click([](MainWindow &w) { formWidget<QPushButton>(w, "Button_Download")->click(); });
    QTest::newRow("erase one") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_DelectSingle")->click(); });
    QTest::newRow("erase all") << Click([](MainWindow &w) { formWidget<QPushButton>(w, "Button_AllDelect")->click(); });
    QTest::newRow("run stored") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_RunAction")->click(); });
    QTest::newRow("stop stored") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_StopAction")->click(); });
    QTest::newRow("run online") << Click([](MainWindow &w) { formWidget<QPushButton>(w, "Button_Run")->click(); });
}

void TasksWorkerTest::closedPortToastAtClick()
{
    QFETCH(Click, click);
    MainWindow &w = *m_fx.window;
    QVERIFY(!w.session().isOpen());
    // The toast is compared straight after the click with no wait between, so the refusal has to
    // be shown inside the click handler. Moving that check to the worker would break this test.
    click(w);
    QCOMPARE(w.notifier().toastTip()->kind, QStringLiteral("info"));
    QCOMPARE(w.notifier().toastTip()->tipLabel->text(), w.message(QStringLiteral("connect_first")));
    // The refused click must not leave the window busy: Download stays enabled and no online run
    // has begun.
    QVERIFY(formWidget<QPushButton>(w, "Button_Download")->isEnabled());
    QVERIFY(!w.session().isOnlineRunning());
}

// These four buttons are refused without a word while a run is active, in contrast to the closed
// port, which earns a toast.
void TasksWorkerTest::activeRunRefusesSilently_data()
{
    QTest::addColumn<Click>("click");
    QTest::newRow("download") << Click([](MainWindow &w) { formWidget<QPushButton>(w, "Button_Download")->click(); });
    QTest::newRow("erase one") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_DelectSingle")->click(); });
    QTest::newRow("erase all") << Click([](MainWindow &w) { formWidget<QPushButton>(w, "Button_AllDelect")->click(); });
    QTest::newRow("run stored") << Click(
        [](MainWindow &w) { formWidget<QPushButton>(w, "Button_RunAction")->click(); });
}

void TasksWorkerTest::activeRunRefusesSilently()
{
    QFETCH(Click, click);
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    // Gives the download row a group with one frame to send, so its silence is not that of an
    // empty table.
    w.frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    // The run has to be in place without statements of its own, since the transcript is expected
    // to be empty at the end.
    forceOnlineRun(w);
    click(w);
    QVERIFY(w.notifier().toastTip()->kind.isEmpty());
    QVERIFY(formWidget<QPushButton>(w, "Button_Download")->isEnabled());
    // Nothing signals that a statement was not sent, so the test leaves 300 ms for a late one to
    // show up.
    QTest::qWait(300);
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

void TasksWorkerTest::taskFindingPortClosedSaysConnectFirst_data()
{
    // The rows call the session itself. A button press would already be refused at the click, as
    // closedPortToastAtClick shows, and the task's own check would go untested.
    QTest::addColumn<Ask>("ask");
    QTest::newRow("save deviations") << Ask([](RobotSession &tasks) { tasks.saveDeviations(); });
    QTest::newRow("erase one") << Ask([](RobotSession &tasks) { tasks.eraseOne(7); });
}

void TasksWorkerTest::taskFindingPortClosedSaysConnectFirst()
{
    QFETCH(Ask, ask);
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    // Attached before the request so that no early report is missed.
    SignalLog saved(w.session(), &RobotSession::deviationsSaved);
    // Asked while the port was open; closed before the worker takes it.
    SessionWait::close(w.session());
    ask(w.session());
    waitForToast(QStringLiteral("info"), QStringLiteral("connect_first"));
    // A second toast would replace the first, so the kind is read again after a pause. A save may
    // report, but then with false; the loop also passes with no report, which lets the erase row
    // share it.
    QTest::qWait(300);
    QCOMPARE(w.notifier().toastTip()->kind, QStringLiteral("info"));
    for (const QVariantList &call : saved.calls())
        QCOMPARE(call.at(0).toBool(), false);
}

void TasksWorkerTest::saveDeviations()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    // The save reads no reply: an error printed by the console changes nothing.
    QVERIFY(m_fx.sim->command(QStringLiteral("say Traceback (most recent call last):")));
    formWidget<QPushButton>(w, "Button_DownloadDeviation")->click();
    waitForToast(QStringLiteral("success"), QStringLiteral("download_offset_ok"));
    // The success toast does not depend on a reply, so it says nothing about how far the simulator
    // has got. The statement is awaited separately before the transcript is compared.
    QVERIFY(m_fx.sim->waitForStatements(1));
    QCOMPARE(m_fx.sim->transcript(), QStringList{QStringLiteral("qzbot.save_offset()")});
}

void TasksWorkerTest::readDeviations()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    SignalLog reads(w.session(), &RobotSession::deviationsRead);
    formWidget<QPushButton>(w, "Button_ReadDeviation")->click();
    waitForToast(QStringLiteral("success"), QStringLiteral("read_offset_ok"));
    QCOMPARE(reads.size(), 1);
    // A deviation read delivers nine values, one more than the eight of an angle read.
    QCOMPARE(reads.at(0).at(0).value<QList<int>>().size(), 9);
    QCOMPARE(m_fx.sim->transcript(), QStringList{QStringLiteral("qzbot.read_all_offset()")});
}

void TasksWorkerTest::readAnglesInClickOrder()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    SignalLog reads(w.session(), &RobotSession::positionsRead);
    // The clicks follow each other without returning to the event loop, so the later requests are
    // made before the window can handle a first reply. Three reports and three statements show
    // that requests queue up and are not merged or dropped.
    for (int i = 0; i < 3; ++i)
        formWidget<QPushButton>(w, "Button_AddAction_2")->click();
    QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 3, 5000);
    for (const QVariantList &read : reads.calls())
        QCOMPARE(read.at(0).value<QList<int>>().size(), 8);
    QCOMPARE(m_fx.sim->transcript().count(QStringLiteral("qzbot.read_all_servo()")), 3);
}

void TasksWorkerTest::eraseOneAfterYes_data()
{
    // The erase has to work whether or not the console prints a prompt to wait for.
    QTest::addColumn<bool>("prompt");
    QTest::newRow("console with prompt") << true;
    QTest::newRow("console without prompt") << false;
}

void TasksWorkerTest::eraseOneAfterYes()
{
    QFETCH(bool, prompt);
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    if (!prompt)
        QVERIFY(m_fx.sim->command(QStringLiteral("prompt off")));
    // The name 1.rob is the start of 12.rob's number, so a slot number cut short would remove the
    // wrong file and be noticed below.
    touch(m_fx.sim->fsDir(), QStringLiteral("12.rob"));
    touch(m_fx.sim->fsDir(), QStringLiteral("1.rob"));
    // The list counts from 0 and the slots from 1: index 11 is slot 12.
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(11);
    // Registered before the click, because the question comes up as a result of it.
    m_fx.dialogs->expectQuestion(QMessageBox::Yes, w.message(QStringLiteral("delete_tip")),
                                 w.message(QStringLiteral("delete_file_tip"), QStringLiteral("12")));
    formWidget<QPushButton>(w, "Button_DelectSingle")->click();
    waitForToast(QStringLiteral("success"), QStringLiteral("delete_file_success"));
    // Three statements are due: the interrupt, the import and the removal. The toast may come
    // before the simulator has noted them all.
    QVERIFY(m_fx.sim->waitForStatements(3));
    const QVector<RobotSim::Entry> sent = m_fx.sim->entries();
    QCOMPARE(m_fx.sim->transcript().mid(0, 3),
             (QStringList{interruptLine, QStringLiteral("import os"), QStringLiteral("os.remove('12.rob')")}));
    if (!prompt) {
        // Without a prompt the fixed waits pace the statements.
        QVERIFY(sent.at(1).time - sent.at(0).time >= 0.09);
        // Just the lower bound is checked, so a slow machine passes while two statements sent back
        // to back do not.
        QVERIFY(sent.at(2).time - sent.at(1).time >= 0.09);
    }
    QVERIFY(!QFile::exists(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("12.rob"))));
    QVERIFY(QFile::exists(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("1.rob"))));
}

void TasksWorkerTest::eraseOneAnsweredNoSendsNothing()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    // No title or text is given, so this test settles the answer alone; eraseOneAfterYes checks
    // the wording.
    m_fx.dialogs->expectQuestion(QMessageBox::No);
    formWidget<QPushButton>(w, "Button_DelectSingle")->click();
    QTest::qWait(400);
    QVERIFY(m_fx.sim->transcript().isEmpty());
    QVERIFY(w.notifier().toastTip()->kind.isEmpty());
}

void TasksWorkerTest::eraseOfEmptySlotSaysSo()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    // A neighbour for slot 4: an index off by one would remove 5.rob and report success.
    touch(m_fx.sim->fsDir(), QStringLiteral("5.rob"));
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(4 - 1);
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    formWidget<QPushButton>(w, "Button_DelectSingle")->click();
    waitForToast(QStringLiteral("info"), QStringLiteral("slot_empty"), QStringLiteral("4"));
    // The slot is not looked up first. The removal is sent anyway, and its failure is what becomes
    // the slot_empty toast.
    QVERIFY(m_fx.sim->transcript().contains(QStringLiteral("os.remove('4.rob')")));
    QVERIFY(QFile::exists(QDir(m_fx.sim->fsDir()).filePath(QStringLiteral("5.rob"))));
}

void TasksWorkerTest::eraseOfEmptySlotThenDownload()
{
    // The removal's error report is read by the erase; the download after it succeeds.
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(2);
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    formWidget<QPushButton>(w, "Button_DelectSingle")->click();
    waitForToast(QStringLiteral("info"), QStringLiteral("slot_empty"), QStringLiteral("3"));
    // The second servo runs from 1400 to 1403, so the four frames differ and a lost or swapped one
    // shows in the stored file.
    for (int i = 0; i < 4; ++i)
        w.frameEditor().appendFrame({1500, 1400 + i, 1500, 1500, 1500, 1500, 1500, 1600});
    // Clears the slot_empty toast, which would otherwise end the next wait before the download has
    // finished.
    w.notifier().toastTip()->kind.clear();
    formWidget<QPushButton>(w, "Button_Download")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.notifier().toastTip()->kind.isEmpty(), 15000);
    QCOMPARE(w.notifier().toastTip()->kind, QStringLiteral("success"));
    QCOMPARE(w.notifier().toastTip()->tipLabel->text(), w.message(QStringLiteral("download_success")));
    QByteArray stored = w.document().documentText().toUtf8();
    // The robot's copy ends its lines with a carriage return where the document has a newline; the
    // length stays the same.
    stored.replace('\n', '\r');
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("3.rob")), stored);
}

void TasksWorkerTest::eraseAllRemovesActionFiles()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    const QString fs = m_fx.sim->fsDir();
    // Ten names around the edge of the rule. 1.rob, runonline.rob and 7.rob.part are to go;
    // 256.rob has a number but is no slot, old.rob.txt and 5.rob.bak merely contain the suffix,
    // and the apostrophe in it's.rob would end a quoted Python string early.
    for (const QString &name : {QStringLiteral("1.rob"), QStringLiteral("notes.txt"), QStringLiteral("runonline.rob"),
                                QStringLiteral("old.rob.txt"), QStringLiteral("my group.rob"),
                                QStringLiteral("it's.rob"), QStringLiteral("notes.robot"), QStringLiteral("5.rob.bak"),
                                QStringLiteral("7.rob.part"), QStringLiteral("256.rob")})
        touch(fs, name);
    // Only the slot groups, the online run's group and the program's temporaries go; the
    // question counts the one group the slot list shows.
    m_fx.dialogs->expectQuestion(QMessageBox::Yes, w.message(QStringLiteral("delete_tip")),
                                 w.message(QStringLiteral("delete_all_tip"), QStringLiteral("1")));
    formWidget<QPushButton>(w, "Button_AllDelect")->click();
    waitForToast(QStringLiteral("success"), QStringLiteral("delete_all_file_success"));

    const QStringList sent = m_fx.sim->transcript();
    const QString listing = RobotFiles::listingStatement();
    // The listing comes first, since the question needs its count. After the Yes the removal
    // starts afresh with an interrupt and its own import.
    QCOMPARE(sent.mid(0, 4),
             (QStringList{QStringLiteral("import os"), listing, interruptLine, QStringLiteral("import os")}));
    QStringList removes;
    for (const QString &line : sent) {
        if (line.startsWith(QStringLiteral("os.remove(")))
            removes << line;
    }
    // Sorted because the order of removal is left open. Comparing the whole list also proves that
    // no removal was even tried for the other files.
    removes.sort();
    QCOMPARE(removes, (QStringList{QStringLiteral("os.remove('1.rob')"), QStringLiteral("os.remove('7.rob.part')"),
                                   QStringLiteral("os.remove('runonline.rob')")}));
    QStringList kept = QDir(fs).entryList(QDir::Files);
    kept.sort();
    QCOMPARE(kept, (QStringList{QStringLiteral("256.rob"), QStringLiteral("5.rob.bak"), QStringLiteral("it's.rob"),
                                QStringLiteral("my group.rob"), QStringLiteral("notes.robot"),
                                QStringLiteral("notes.txt"), QStringLiteral("old.rob.txt")}));
}

void TasksWorkerTest::eraseAllAnsweredNoRemovesNothing()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    touch(m_fx.sim->fsDir(), QStringLiteral("1.rob"));
    touch(m_fx.sim->fsDir(), QStringLiteral("2.rob"));
    m_fx.dialogs->expectQuestion(QMessageBox::No, w.message(QStringLiteral("delete_tip")),
                                 w.message(QStringLiteral("delete_all_tip"), QStringLiteral("2")));
    formWidget<QPushButton>(w, "Button_AllDelect")->click();
    // The click returns before the listing is done, so the question appears later and has to be
    // waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.dialogs->seen().size(), 1, 5000);
    QTest::qWait(300);
    // The No leaves the two listing statements and nothing after them, not even the interrupt that
    // opens a removal.
    QCOMPARE(m_fx.sim->transcript(), (QStringList{QStringLiteral("import os"), RobotFiles::listingStatement()}));
    QCOMPARE(QDir(m_fx.sim->fsDir()).entryList(QDir::Files).size(), 2);
    QVERIFY(w.notifier().toastTip()->kind.isEmpty());
}

void TasksWorkerTest::eraseAllWithNothingStoredSaysSo()
{
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    // A file that is no group, so the folder is not empty and yet there is nothing to erase.
    touch(m_fx.sim->fsDir(), QStringLiteral("notes.txt"));
    formWidget<QPushButton>(w, "Button_AllDelect")->click();
    waitForToast(QStringLiteral("info"), QStringLiteral("delete_all_none"));
    QTest::qWait(200);
    // No question is registered and none is needed: the listing alone settles the outcome.
    QCOMPARE(m_fx.sim->transcript(), (QStringList{QStringLiteral("import os"), RobotFiles::listingStatement()}));
}

// Both entries start with the listing: one goes on to erase, the other brings the names back for
// the question.
void TasksWorkerTest::eraseAllWithoutListingFails_data()
{
    QTest::addColumn<Ask>("ask");
    QTest::newRow("in one step") << Ask([](RobotSession &tasks) { tasks.eraseAll(); });
    QTest::newRow("listing for the question") << Ask([](RobotSession &tasks) { tasks.listForEraseAll(); });
}

void TasksWorkerTest::eraseAllWithoutListingFails()
{
    QFETCH(Ask, ask);
    MainWindow &w = *m_fx.window;
    QVERIFY(connect());
    // Entry made while open; the listing exchange then has no port.
    SessionWait::close(w.session());
    ask(w.session());
    // A listing that cannot be made is an error about the erase itself, unlike eraseOne, which
    // answers a closed port with connect_first.
    waitForToast(QStringLiteral("error"), QStringLiteral("delete_file_fail"));
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

// Supplies main() with an application object. The moc file is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TasksWorkerTest)
#include "tst_tasks_worker.moc"
