// labels: threaded
// The slot inventory, reading groups back from the robot and the pacing of statements by
// the console's prompt, through the real serial code against the simulated console.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QListWidget>
#include <QTest>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "core/console/fileupload.h"
#include "core/document/actiondocument.h"
#include "core/console/robotfiles.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"
#include "window/components.h"

namespace {

// Writes straight into the given directory, past the serial link. The file is opened without text
// mode, so a CR stays a CR. A failed check here leaves only this helper: the test is marked as
// failed, but its caller runs on.
void putFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A missing file and an empty one both give an empty array, so a caller has to make sure by other
// means that there was something to compare.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Slots count from 1 and the rows of the box from 0, so slot 3 is row 2. The icon is the mark of
// an occupied slot.
bool marked(const MainWindow &w, int slot)
{
    return !formWidget<QComboBox>(w, "comboBox_action")->itemIcon(slot - 1).isNull();
}

// Gives an empty string for a slot without tooltip data; tests that care about the difference ask
// itemData() whether it is valid.
QString tipOf(const MainWindow &w, int slot)
{
    return formWidget<QComboBox>(w, "comboBox_action")->itemData(slot - 1, Qt::ToolTipRole).toString();
}

} // namespace

// Each test, and each data row, gets a fresh window and simulated console from init(). The port is
// still closed then: a test first prepares the console's files if the inventory should see them,
// then connects. Answers to dialogs are queued before the step that opens the dialog, and
// cleanup() checks them.
class TransferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void promptEndsAStatement_data();
    void promptEndsAStatement();
    void inventoryMarksOccupiedSlots();
    void inventoryFollowsDownloadAndErase();
    void replacingAStoredGroupIsAsked();
    void roundTripThroughTheRobot();
    void fetchReadsStoredBytes_data();
    void fetchReadsStoredBytes();
    void fetchFailures_data();
    void fetchFailures();
    void fetchOfEmptySlotInWindow();
    void fetchOfForeignFileInWindow();
    void fetchNeedsPort();
    void slotListShowsHeldSlotsFirst();
    void fetchAsksAboutUnsavedChanges_data();
    void fetchAsksAboutUnsavedChanges();

private:
    // Valid only between init() and cleanup(), as the window belongs to the fixture.
    MainWindow &w() { return *m_fx.window; }
    void fetchAndWait(int slot);

    ConnectedWindow m_fx;
};

void TransferTest::initTestCase()
{
    // Registers the compiled-in resource by hand, as a resource in a static library needs, before
    // the tables are loaded.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void TransferTest::init()
{
    m_fx.open();
}

void TransferTest::cleanup()
{
    // The expected dialogs are checked while the fixture is still open, before reset() takes it
    // down.
    m_fx.verifyDialogs();
    m_fx.reset();
}

void TransferTest::promptEndsAStatement_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("done");
    // Shared by the two rows with output between echo and prompt: one has its prompt, in the other
    // the size 523 has arrived only as far as "52".
    const QString stat = QStringLiteral("os.stat('1.rob')[6]");
    QTest::newRow("echo, output, prompt") << QByteArray("os.stat('1.rob')[6]\r\n523\r\n>>> ") << stat << true;
    QTest::newRow("echo and prompt") << QByteArray("fp.close()\r\n>>> ") << "fp.close()" << true;
    // The prompts before the echo belong to earlier statements; what counts is the one after it.
    QTest::newRow("earlier output first") << QByteArray(">>> \r\n>>> fp.close()\r\n>>> ") << "fp.close()" << true;
    // The prompt is three arrows and a space, and here it has arrived only in part.
    QTest::newRow("prompt not yet whole") << QByteArray("fp.close()\r\n>>") << "fp.close()" << false;
    QTest::newRow("output still coming") << QByteArray("os.stat('1.rob')[6]\r\n52") << stat << false;
    // A whole prompt, but after the echo of another statement, so fp.close() has not ended.
    QTest::newRow("only an earlier prompt") << QByteArray("import os\r\n>>> ") << "fp.close()" << false;
    QTest::newRow("echo cut short") << QByteArray("fp.clo") << "fp.close()" << false;
    // The statement's own echo contains the prompt text. The reply is done because of the real
    // prompt on the last line.
    QTest::newRow("prompt inside output") << QByteArray("print('>>> ')\r\n>>> ") << "print('>>> ')" << true;
    // Here the arrows are part of the bytes being printed. Taking them for the prompt would cut
    // the output short.
    QTest::newRow("prompt text not at a line start") << QByteArray("fr.read(4)\r\nb'a>>> ") << "fr.read(4)" << false;
    QTest::newRow("no prompt at all") << QByteArray("fp.close()\r\n") << "fp.close()" << false;
    // The interrupt character 0x03 is not echoed as text, so a prompt at a line start is enough to
    // end it.
    QTest::newRow("interrupt at the prompt") << QByteArray("\r\n>>> ") << QString(QChar(0x03)) << true;
    // The echo arrives as UTF-8, two bytes for the one accented character of the statement, and
    // still has to be recognised.
    QTest::newRow("text beyond ASCII") << QByteArray("print('\xc3\xa9')\r\n\xc3\xa9\r\n>>> ")
                                       << QStringLiteral("print('\u00e9')") << true;
}

void TransferTest::promptEndsAStatement()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, statement);
    QFETCH(bool, done);
    QCOMPARE(SerialLink::promptFollowsEcho(reply, statement), done);
}

void TransferTest::inventoryMarksOccupiedSlots()
{
    const QString fs = m_fx.sim->fsDir();
    // The files must be there before connecting, since the sizes are compared as soon as connect()
    // returns.
    putFile(fs, QStringLiteral("3.rob"), QByteArray(10, 'x'));
    // An empty file still occupies its slot, so 255 must be listed with size 0 rather than left
    // out.
    putFile(fs, QStringLiteral("255.rob"), QByteArray());
    // None of these names is a slot: one is not a number, two end differently, and 07.rob has a
    // leading zero where slot 7 would be 7.rob.
    for (const QString &name : {QStringLiteral("runonline.rob"), QStringLiteral("4.rob.part"),
                                QStringLiteral("notes.txt"), QStringLiteral("07.rob")})
        putFile(fs, name, "{}");
    QVERIFY(m_fx.connect());
    QCOMPARE(w().robotActions().slotSizes(), (QMap<int, qint64>{{3, 10}, {255, 0}}));
    // Every slot is checked, so a mark on a wrong row is noticed too. The row text stays the bare
    // number whether the slot is occupied or not.
    for (int slot = 1; slot <= 255; ++slot) {
        const bool occupied = slot == 3 || slot == 255;
        QVERIFY2(marked(w(), slot) == occupied, qPrintable(QString::number(slot)));
        QCOMPARE(formWidget<QComboBox>(w(), "comboBox_action")->itemText(slot - 1), QString::number(slot));
        if (!occupied)
            QVERIFY(!formWidget<QComboBox>(w(), "comboBox_action")->itemData(slot - 1, Qt::ToolTipRole).isValid());
    }
    QCOMPARE(tipOf(w(), 3), w().message(QStringLiteral("slot_size_tip"), QStringLiteral("10")));
    QCOMPARE(tipOf(w(), 255), w().message(QStringLiteral("slot_size_tip"), QStringLiteral("0")));

    // The tooltips follow the language.
    formWidget<QComboBox>(w(), "lanComboBox")
        ->setCurrentIndex(formWidget<QComboBox>(w(), "lanComboBox")->currentIndex() == 0 ? 1 : 0);
    QCOMPARE(tipOf(w(), 3), w().message(QStringLiteral("slot_size_tip"), QStringLiteral("10")));

    // Without a connection the contents are unknown, so sizes, marks and tooltips all have to go;
    // row 2 below is slot 3.
    disconnectWindow(w());
    QVERIFY(!w().session().isOpen());
    QVERIFY(w().robotActions().slotSizes().isEmpty());
    QVERIFY(!marked(w(), 3) && !marked(w(), 255));
    QVERIFY(!formWidget<QComboBox>(w(), "comboBox_action")->itemData(2, Qt::ToolTipRole).isValid());
}

void TransferTest::inventoryFollowsDownloadAndErase()
{
    QVERIFY(m_fx.connect());
    QVERIFY(w().robotActions().slotSizes().isEmpty());
    w().frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    // Row 5 is slot 6.
    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(5);
    // Created after connecting, so the inventory read at connection is not counted: the first
    // entry follows the download and the second the erase.
    const SignalLog inventories(w().session(), &RobotSession::slotsRead);
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_COMPARE_WITH_TIMEOUT(inventories.size(), 1, 10000);
    // The expected size is worked out from the document as it would be uploaded, so it needs no
    // fixed number here.
    const qint64 size = FileUpload::byteCount(w().document().documentText());
    QCOMPARE(w().robotActions().slotSizes(), (QMap<int, qint64>{{6, size}}));
    QVERIFY(marked(w(), 6));
    QCOMPARE(tipOf(w(), 6), w().message(QStringLiteral("slot_size_tip"), QString::number(size)));

    // The question is answered while the click is still being handled, so the answer has to be
    // queued first.
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    formWidget<QPushButton>(w(), "Button_DelectSingle")->click();
    QTRY_COMPARE_WITH_TIMEOUT(inventories.size(), 2, 10000);
    QVERIFY(w().robotActions().slotSizes().isEmpty());
    QVERIFY(!marked(w(), 6));
}

void TransferTest::replacingAStoredGroupIsAsked()
{
    // Stored before connecting, so that the window knows slot 3 as held and has a reason to ask.
    putFile(m_fx.sim->fsDir(), QStringLiteral("3.rob"), "old");
    QVERIFY(m_fx.connect());
    w().frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(2);

    // No: nothing is sent and the stored group stays.
    m_fx.dialogs->expectQuestion(QMessageBox::No, w().message(QStringLiteral("download")),
                                 w().message(QStringLiteral("download_replace_tip"), QStringLiteral("3")));
    formWidget<QPushButton>(w(), "Button_Download")->click();
    // The button is still enabled, so no transfer was begun.
    QVERIFY(formWidget<QPushButton>(w(), "Button_Download")->isEnabled());
    // Time for a statement sent late to reach the console; an immediate look at the transcript
    // could miss it.
    QTest::qWait(300);
    QVERIFY(m_fx.sim->transcript().isEmpty());
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("3.rob")), QByteArray("old"));

    // Yes: the group is replaced.
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    // Cleared so that a message from an earlier step cannot end the wait below.
    w().notifier().toastTip()->kind.clear();
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w().notifier().toastTip()->kind.isEmpty(), 10000);
    QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("success"));
    QByteArray stored = w().document().documentText().toUtf8();
    // The robot's file has CR where the document has LF: "{\n}" is stored as "{\r}".
    stored.replace('\n', '\r');
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("3.rob")), stored);

    // A slot not marked is not asked about.
    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(3);
    w().notifier().toastTip()->kind.clear();
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w().notifier().toastTip()->kind.isEmpty(), 10000);
    // The two questions are the No and the Yes for slot 3; row 3, which is slot 4, added none.
    QCOMPARE(m_fx.dialogs->seen().size(), 2);
}

// Fetches a slot through the window's own action and returns once the outcome is shown, either as
// a toast or as a message box. Callers queue the dialogs they expect beforehand and check
// afterwards which outcome it was.
void TransferTest::fetchAndWait(int slot)
{
    w().notifier().toastTip()->kind.clear();
    // The question about unsaved changes comes before the read; the boxes that count come after.
    const auto reports = [this] {
        int count = 0;
        for (const DialogRequest &request : m_fx.dialogs->seen())
            count += request.kind == DialogRequest::SaveChanges ? 0 : 1;
        return count;
    };
    // Taken before the action starts, so boxes from earlier in the test do not count as the
    // outcome; only a higher number ends the wait.
    const int boxes = reports();
    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(slot - 1);
    w().robotActions().fetchSlotAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w().notifier().toastTip()->kind.isEmpty() || reports() > boxes, 15000);
}

void TransferTest::roundTripThroughTheRobot()
{
    // The statements of the read-back are checked: by statements at the prompt.
    w().session().setTransferMode(RobotSession::TransferMode::Prompt);
    // The transfer mode is chosen before the port opens, so the whole connection runs in it.
    QVERIFY(m_fx.connect());
    // The action sits in the slot box's context menu.
    QCOMPARE(formWidget<QComboBox>(w(), "comboBox_action")->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(formWidget<QComboBox>(w(), "comboBox_action")->actions().contains(w().robotActions().fetchSlotAction()));
    QCOMPARE(w().robotActions().fetchSlotAction()->objectName(), QStringLiteral("actionFetchSlot"));
    QCOMPARE(w().robotActions().fetchSlotAction()->text(), w().message(QStringLiteral("fetch_slot")));

    // Long enough for several read pieces.
    formWidget<NumberEdit>(w(), "lineEdit_time")->setText(QStringLiteral("1234567"));
    // Every frame differs from the others, so a lost, repeated or swapped one shows: the first
    // value runs from 500 to 511, the second from 1900 down to 1889, and the fourth cycles through
    // 900, 1400 and 1900.
    for (int i = 0; i < 12; ++i)
        w().frameEditor().appendFrame({500 + i, 1900 - i, 1500, 900 + 500 * (i % 3), 1500, 1500, 1501, 1499});
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.rob"));
    const QString again = dir.filePath(QStringLiteral("again.rob"));
    m_fx.dialogs->expectSaveFile(saved);
    w().documentSession().save();
    const QByteArray savedBytes = readFile(saved);
    // More than two full pieces need at least three reads, which the count of read statements
    // below relies on. It also proves that the file was really saved, as readFile() gives nothing
    // for a missing one.
    QVERIFY(savedBytes.size() > 2 * RobotFiles::readPieceSize);

    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(41);
    w().notifier().toastTip()->kind.clear();
    // These poses would tip the robot over: the window asks before sending them.
    m_fx.dialogs->expectQuestion(QMessageBox::Yes, w().message(QStringLiteral("download")));
    formWidget<QPushButton>(w(), "Button_Download")->click();
    QTRY_COMPARE_WITH_TIMEOUT(w().notifier().toastTip()->kind, QStringLiteral("success"), 15000);
    // With the document emptied, the twelve frames found later can only have come from the robot.
    w().document().clear();

    // Drops the statements of the download, so the transcript begins with the first statement of
    // the fetch.
    m_fx.sim->clearTranscript();
    fetchAndWait(42);
    QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("success"));
    QCOMPARE(w().notifier().toastTip()->tipLabel->text(),
             w().message(QStringLiteral("fetch_success"), QStringLiteral("42")));
    QCOMPARE(w().document().count(), 12);
    const QStringList sent = m_fx.sim->transcript();
    // The order matters: the module is needed for the size, and the size is asked before the file
    // is opened. It is opened as binary, so the bytes come back as stored.
    QCOMPARE(sent.mid(0, 3), (QStringList{QStringLiteral("import os"), QStringLiteral("os.stat('42.rob')[6]"),
                                          QStringLiteral("fr = open('42.rob','rb')")}));
    QVERIFY(sent.count(RobotFiles::readStatement()) >= 3);
    // The file on the robot must be closed after the last read.
    QCOMPARE(sent.last(), RobotFiles::closeReadStatement());

    m_fx.dialogs->expectSaveFile(again);
    w().documentSession().save();
    // Saving once more gives the same bytes, so the change of line ends on the way to the robot
    // was undone on the way back and no value was altered.
    QCOMPARE(readFile(again), savedBytes);
}

void TransferTest::fetchReadsStoredBytes_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("prompt");
    // A lone CR comes back as LF, and so does a CR LF pair, which must not turn into two line
    // ends.
    QTest::newRow("CR line ends") << QByteArray("{\r    \"Actions\": []\r}") << "{\n    \"Actions\": []\n}" << true;
    QTest::newRow("CR LF line ends") << QByteArray("a\r\nb\r\n") << "a\nb\n" << true;
    // These characters are the ones a printed bytes literal escapes. The stored text holds a
    // backslash followed by x41, which must come back as those four characters and not as the
    // letter A.
    QTest::newRow("quotes, backslashes, tabs")
        << QByteArray("'\"\\'\t\\x41\\\\\r") << QStringLiteral("'\"\\'\t\\x41\\\\\n") << true;
    // Characters of two, three and four UTF-8 bytes, each of which must be put together again from
    // its bytes.
    QTest::newRow("text beyond ASCII") << QByteArray("caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80\r")
                                       << QStringLiteral("caf\u00e9 \u4e2d \U0001F600\n") << true;
    QTest::newRow("empty file") << QByteArray() << QString() << true;
    // Three full pieces and a rest of 17 bytes, so the last read is a short one. As every byte is
    // a line end, the length alone shows a lost or doubled piece.
    QTest::newRow("several pieces") << QByteArray(3 * RobotFiles::readPieceSize + 17, '\r')
                                    << QString(3 * RobotFiles::readPieceSize + 17, QLatin1Char('\n')) << true;
    // Without a prompt to wait for, the read has to work by another way of pacing and give the
    // same text.
    QTest::newRow("console without prompt") << QByteArray("{\r}\r") << "{\n}\n" << false;
}

void TransferTest::fetchReadsStoredBytes()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, document);
    QFETCH(bool, prompt);
    QVERIFY(m_fx.connect());
    // Switched off only after connecting, so the connection itself is made with the prompt on.
    if (!prompt)
        QVERIFY(m_fx.sim->command(QStringLiteral("prompt off")));
    // Stored after connecting, so the window's inventory does not list it; the fetch below goes
    // directly to the session.
    putFile(m_fx.sim->fsDir(), QStringLiteral("8.rob"), stored);
    // What the engine reads back, whether or not the window could load it.
    QObject::disconnect(&w().session(), &RobotSession::fetched, &w().robotActions(), nullptr);
    const SignalLog fetched(w().session(), &RobotSession::fetched);
    const SignalLog failed(w().session(), &RobotSession::fetchFailed);
    w().session().fetch(8);
    // Either signal ends the wait, so a failed read is reported at once by the next check instead
    // of after 15 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(fetched.size() + failed.size(), 1, 15000);
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(fetched.at(0).at(0).toInt(), 8);
    QCOMPARE(fetched.at(0).at(1).toString(), document);
}

void TransferTest::fetchFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<RobotSession::FetchFailure>("reason");
    // With no file name, nothing is stored and slot 8 stays empty.
    QTest::newRow("empty slot") << QString() << QByteArray() << RobotSession::FetchFailure::SlotEmpty;
    // The bytes FF and FE occur nowhere in valid UTF-8.
    QTest::newRow("not UTF-8") << "8.rob" << QByteArray("{\xff\xfe}") << RobotSession::FetchFailure::NotText;
    // E9 would begin a three-byte character in UTF-8, but the file ends there.
    QTest::newRow("Latin-1") << "8.rob" << QByteArray("caf\xe9") << RobotSession::FetchFailure::NotText;
}

void TransferTest::fetchFailures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, stored);
    QFETCH(RobotSession::FetchFailure, reason);
    QVERIFY(m_fx.connect());
    if (!file.isEmpty())
        putFile(m_fx.sim->fsDir(), file, stored);
    const SignalLog fetched(w().session(), &RobotSession::fetched);
    const SignalLog failed(w().session(), &RobotSession::fetchFailed);
    w().session().fetch(8);
    QTRY_COMPARE_WITH_TIMEOUT(fetched.size() + failed.size(), 1, 15000);
    // Together with the sum of one above, this also proves that no text was delivered.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toInt(), 8);
    QCOMPARE(failed.at(0).at(1).value<RobotSession::FetchFailure>(), reason);
}

void TransferTest::fetchOfEmptySlotInWindow()
{
    QVERIFY(m_fx.connect());
    w().frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    // Discard only lets the fetch go on; the frames are given up only when a new group has been
    // read.
    m_fx.dialogs->expectSaveChanges(QMessageBox::Discard);
    fetchAndWait(9);
    QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("info"));
    QCOMPARE(w().notifier().toastTip()->tipLabel->text(),
             w().message(QStringLiteral("slot_empty"), QStringLiteral("9")));
    // Nothing came to replace the document, so its one frame is still there despite the answer
    // Discard.
    QCOMPARE(w().document().count(), 1);
}

void TransferTest::fetchOfForeignFileInWindow()
{
    QVERIFY(m_fx.connect());
    // Valid text but no action file: reading it succeeds and only loading it fails, unlike the
    // cases in fetchFailures().
    putFile(m_fx.sim->fsDir(), QStringLiteral("9.rob"), "print('hello')\r");
    w().frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    m_fx.dialogs->expectSaveChanges(QMessageBox::Discard);
    m_fx.dialogs->expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}}, w().message(QStringLiteral("fetch_fail")));
    fetchAndWait(9);
    QCOMPARE(m_fx.dialogs->seen().size(), 2);
    // The question about unsaved changes came first, so the warning is the second dialog.
    QVERIFY(m_fx.dialogs->seen().at(1).text.contains(w().message(QStringLiteral("file_not_json"))));
    // A file that cannot be loaded must leave the open document as it was.
    QCOMPARE(w().document().count(), 1);
}

void TransferTest::fetchNeedsPort()
{
    w().notifier().toastTip()->kind.clear();
    // No connect() before this, so the action must answer with a message at once; nothing has to
    // be waited for.
    w().robotActions().fetchSlotAction()->trigger();
    QCOMPARE(w().notifier().toastTip()->kind, QStringLiteral("info"));
    QCOMPARE(w().notifier().toastTip()->tipLabel->text(), w().message(QStringLiteral("connect_first")));
}

void TransferTest::slotListShowsHeldSlotsFirst()
{
    // Slot 12 is written before slot 3, and as text "12" sorts before "3"; the list must still go
    // by number.
    putFile(m_fx.sim->fsDir(), QStringLiteral("12.rob"), QByteArray(1234, ' '));
    putFile(m_fx.sim->fsDir(), QStringLiteral("3.rob"), QByteArray(56, ' '));
    auto *list = formWidget<QListWidget>(w(), "slotList");
    // Unknown until the robot is asked.
    QCOMPARE(list->count(), 1);
    // The single row is a placeholder without flags, so it can be neither selected nor used.
    QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
    QVERIFY(m_fx.connect());
    // Waits for the list to be filled; the exact count follows, two held slots and 253 empty ones.
    QTRY_VERIFY(list->count() > 200);
    QCOMPARE(list->count(), 255);
    // The groups the robot holds first, each with its number and size, then the empty slots.
    QCOMPARE(list->item(0)->text(), QStringLiteral("Slot 3 · 56 bytes"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Slot 12 · 1,234 bytes"));
    // The row no longer tells the slot: after the two held slots, row 2 is slot 1.
    QCOMPARE(list->item(2)->text(), QStringLiteral("Slot 1 · empty"));
    QCOMPARE(list->item(254)->text(), QStringLiteral("Slot 255 · empty"));

    auto *run = formWidget<QToolButton>(w(), "slotRunButton");
    auto *erase = formWidget<QToolButton>(w(), "slotEraseButton");
    auto *fetch = formWidget<QToolButton>(w(), "slotFetchButton");
    // An empty slot is offered for nothing.
    list->setCurrentRow(2);
    // The slot box follows the choice by slot number, not by row.
    QCOMPARE(formWidget<QComboBox>(w(), "comboBox_action")->currentText(), QStringLiteral("1"));
    QVERIFY(!run->isEnabled() && !erase->isEnabled() && !fetch->isEnabled());
    // A held one for all three; the slot box follows the choice.
    list->setCurrentRow(1);
    QCOMPARE(formWidget<QComboBox>(w(), "comboBox_action")->currentText(), QStringLiteral("12"));
    QVERIFY(run->isEnabled() && erase->isEnabled() && fetch->isEnabled());
    m_fx.sim->clearTranscript();
    run->click();
    QVERIFY(m_fx.sim->waitForStatements(1));
    // The statement names the slot, 12, although its row in the list is 1.
    QCOMPARE(m_fx.sim->transcript().last(), QStringLiteral("qzbot.action_run('12')"));
    // While the run is followed nothing else is sent; Stop ends it.
    QVERIFY(!erase->isEnabled());
    formWidget<QPushButton>(w(), "Button_StopAction")->click();
    // Leaving the run takes a moment, so the button is given time to come back.
    QTRY_VERIFY(erase->isEnabled());

    // Erased, the slot goes to the empty ones.
    m_fx.dialogs->expectQuestion(QMessageBox::Yes, w().message(QStringLiteral("delete_tip")),
                                 w().message(QStringLiteral("delete_file_tip"), QStringLiteral("12")));
    erase->click();
    // Row 1 was slot 12. Once that is empty, slot 1 moves up as the first empty one, and slot 3
    // stays on top as the only one held.
    QTRY_COMPARE_WITH_TIMEOUT(list->item(1)->text(), QStringLiteral("Slot 1 · empty"), 10000);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Slot 3 · 56 bytes"));
}

void TransferTest::fetchAsksAboutUnsavedChanges_data()
{
    // The button is carried as an int and turned back into a StandardButton in the test.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("fetches");
    QTest::newRow("cancel keeps the frames") << int(QMessageBox::Cancel) << false;
    QTest::newRow("discard reads the slot") << int(QMessageBox::Discard) << true;
}

void TransferTest::fetchAsksAboutUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, fetches);
    QVERIFY(m_fx.connect());
    // Two frames are stored while the window holds one, so the frame count tells which group is
    // open: 1 is the user's, 2 the robot's.
    putFile(m_fx.sim->fsDir(), QStringLiteral("3.rob"), ActionDocument::write({ActionInfo(), ActionInfo()}).toUtf8());
    w().frameEditor().appendFrame({1500, 1400, 1500, 1500, 1500, 1500, 1500, 1500});
    // Without a change there would be no question, and the test would prove nothing.
    QVERIFY(w().documentSession().isModified());
    m_fx.dialogs->expectSaveChanges(QMessageBox::StandardButton(answer), w().message(QStringLiteral("save_changes")));
    formWidget<QComboBox>(w(), "comboBox_action")->setCurrentIndex(2);
    w().robotActions().fetchSlotAction()->trigger();
    // The queued answer was used while the action ran, so the question came before anything was
    // read.
    QCOMPARE(m_fx.dialogs->pending(), 0);
    if (!fetches) {
        // Gives a wrongly started fetch time to show up in the transcript.
        QTest::qWait(300);
        QVERIFY(m_fx.sim->transcript().isEmpty());
        QCOMPARE(w().document().count(), 1);
        // A cancelled fetch must not leave the window believing that a transfer is running.
        QCOMPARE(w().robotActions().transfer(), RobotActions::Transfer::None);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(w().document().count(), 2, 15000);
    QCOMPARE(w().notifier().toastTip()->tipLabel->text(),
             w().message(QStringLiteral("fetch_success"), QStringLiteral("3")));
}

QTEST_MAIN(TransferTest)
#include "tst_transfer.moc"
