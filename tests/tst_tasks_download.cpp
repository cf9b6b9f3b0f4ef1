// labels: threaded
#include <QDir>
#include <QFile>
#include <QTest>

#include "window/mainwindow.h"
#include "window/portpanel.h"
#include "tests/support/windowparts.h"
#include "engine/robotsession.h"
#include "core/i18n/languageTool.h"
#include "engine/seriallink.h"
#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/document/actiondocument.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"
#include "window/components.h"

namespace {

// The first statement of the one-frame group, as the robot console must receive it.
const QString firstWriteOfOneFrame = QStringLiteral(
    "fp.write(b'{\\r    \"Actions\": [\\r        {\\r            \"Duration\": 1000,\\r            \"Servos\": "
    "[\\r                1500,\\r                1500,\\r ')");

QStringList writesIn(const QStringList &transcript)
{
    QStringList writes;
    for (const QString &line : transcript) {
        if (line.startsWith(QStringLiteral("fp.write(")))
            writes << line;
    }
    return writes;
}

// Everything a download of document into fileName types, in order.
QStringList uploadStatements(const QString &fileName, const QString &document)
{
    const QString part = FileUpload::partName(fileName);
    QStringList statements{QStringLiteral("import os"), FileUpload::openStatement(part)};
    for (const QString &chunk : FileUpload::chunks(document))
        statements << FileUpload::writeStatement(chunk);
    statements << QStringLiteral("fp.close()") << RobotFiles::sizeStatement(part)
               << RobotFiles::replaceStatement(part, fileName);
    return statements;
}

// The bytes a document lands in on the robot: CR line ends.
QByteArray storedBytes(const QString &document)
{
    QByteArray bytes = document.toUtf8();
    bytes.replace('\n', '\r');
    return bytes;
}

void putFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QStringList filesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TasksDownloadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void storesGroupInSlot_data();
    void storesGroupInSlot();
    void tracebackAfterSecondPieceStopsUpload();
    void tracebackAtThirdPieceKeepsOldGroup();
    void earlierTracebackIsDropped();
    void failedOpenFailsFirstPiece();
    void refusedReplaceKeepsSlot();
    void lostPortFailsDownload();
    void closingMidDownloadKeepsSlot();
    void portClosedBeforeTaskRuns();
    void emptyTableAsksForFrames();
    void groupTheRobotCannotDoIsNotSent_data();
    void groupTheRobotCannotDoIsNotSent();

private:
    void addFrames(int count);
    void clickDownloadAndWait(const QString &kind);
    void eraseAllAgreeing(int count);

    ConnectedWindow m_fx;
};

void TasksDownloadTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void TasksDownloadTest::init()
{
    m_fx.start();
    // These follow the statements of a download at the prompt, piece by piece; the
    // programs of raw-paste and raw mode are tst_rawtransfer's.
    if (m_fx.window)
        m_fx.window->session().setTransferMode(RobotSession::TransferMode::Prompt);
}

void TasksDownloadTest::cleanup()
{
    m_fx.verifyDialogs();
    m_fx.reset();
}

void TasksDownloadTest::addFrames(int count)
{
    for (int i = 0; i < count; ++i)
        m_fx.window->frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
    QCOMPARE(formWidget<QTableView>(*m_fx.window, "tableWidget")->model()->rowCount(), count);
}

void TasksDownloadTest::clickDownloadAndWait(const QString &kind)
{
    MainWindow &w = *m_fx.window;
    w.notifier().toastTip()->kind.clear();
    QVERIFY(formWidget<QPushButton>(w, "Button_Download")->isEnabled());
    formWidget<QPushButton>(w, "Button_Download")->click();
    QVERIFY(!formWidget<QPushButton>(w, "Button_Download")->isEnabled());
    // A console without a prompt is waited for at every statement's bound.
    QTRY_VERIFY_WITH_TIMEOUT(!w.notifier().toastTip()->kind.isEmpty(), 60000);
    QCOMPARE(w.notifier().toastTip()->kind, kind);
    QCOMPARE(w.notifier().toastTip()->tipLabel->text(),
             w.message(kind == QLatin1String("success") ? QStringLiteral("download_success")
                                                        : QStringLiteral("download_fail")));
    QVERIFY(formWidget<QPushButton>(w, "Button_Download")->isEnabled());
}

void TasksDownloadTest::eraseAllAgreeing(int count)
{
    MainWindow &w = *m_fx.window;
    w.notifier().toastTip()->kind.clear();
    m_fx.dialogs->expectQuestion(QMessageBox::Yes, w.message(QStringLiteral("delete_tip")),
                                 w.message(QStringLiteral("delete_all_tip"), QString::number(count)));
    formWidget<QPushButton>(w, "Button_AllDelect")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.notifier().toastTip()->kind.isEmpty(), 10000);
    QCOMPARE(w.notifier().toastTip()->tipLabel->text(), w.message(QStringLiteral("delete_all_file_success")));
}

void TasksDownloadTest::storesGroupInSlot_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("writes");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("one frame, slot 7") << 1 << 7 << 3 << true;
    QTest::newRow("two frames, slot 1") << 2 << 1 << 5 << true;
    QTest::newRow("three frames, slot 255") << 3 << 255 << 7 << true;
    QTest::newRow("no prompt: one frame, slot 7") << 1 << 7 << 3 << false;
    QTest::newRow("no prompt: three frames, slot 255") << 3 << 255 << 7 << false;
}

void TasksDownloadTest::storesGroupInSlot()
{
    QFETCH(int, frames);
    QFETCH(int, slot);
    QFETCH(int, writes);
    QFETCH(bool, prompt);
    MainWindow &w = *m_fx.window;
    if (!prompt)
        QVERIFY(m_fx.sim->command(QStringLiteral("prompt off")));
    addFrames(frames);
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(slot - 1);
    const QString fileName = QString::number(slot) + QStringLiteral(".rob");
    const QString document = w.document().documentText();

    clickDownloadAndWait(QStringLiteral("success"));

    QStringList expected = uploadStatements(fileName, document);
    // After the download the window reads the slot inventory again.
    const QStringList inventory{QStringLiteral("import os"), RobotFiles::listingStatement()};
    // A console without a prompt cannot confirm the rename: the listing checks it.
    if (!prompt)
        expected += inventory;
    QVERIFY(m_fx.sim->waitForStatements(int(expected.size() + inventory.size())));
    const QStringList sent = m_fx.sim->transcript();
    QCOMPARE(sent, expected + inventory);
    QCOMPARE(writesIn(sent).size(), writes);
    if (frames == 1)
        QCOMPARE(writesIn(sent).first(), firstWriteOfOneFrame);

    // The console's own reading of the literals is the judge of the stored bytes.
    QCOMPARE(m_fx.sim->robotFile(fileName), storedBytes(document));
    QCOMPARE(filesIn(m_fx.sim->fsDir()), QStringList{fileName});

    if (!prompt) {
        // Without a prompt the fixed waits pace the upload: time to open the file, and
        // each piece its pause before the read.
        const QVector<RobotSim::Entry> entries = m_fx.sim->entries();
        QVERIFY(entries.at(2).time - entries.at(1).time >= 0.49);
        for (int i = 3; i < 2 + writes; ++i)
            QVERIFY(entries.at(i).time - entries.at(i - 1).time >= 0.09);
    }
}

void TasksDownloadTest::tracebackAfterSecondPieceStopsUpload()
{
    QVERIFY(m_fx.sim->command(QStringLiteral("traceback-on-write 2")));
    addFrames(1);
    clickDownloadAndWait(QStringLiteral("error"));
    QTest::qWait(300); // nothing more may follow the failed piece but the clean-up
    const QStringList sent = m_fx.sim->transcript();
    QCOMPARE(writesIn(sent).size(), 2);
    const int failed = int(sent.indexOf(writesIn(sent).last()));
    QCOMPARE(sent.mid(failed + 1, 2),
             (QStringList{QStringLiteral("fp.close()"), QStringLiteral("os.remove('1.rob.part')")}));
    QVERIFY(!sent.join(QLatin1Char('\n')).contains(QStringLiteral("os.rename")));
    QVERIFY(filesIn(m_fx.sim->fsDir()).isEmpty());
}

void TasksDownloadTest::tracebackAtThirdPieceKeepsOldGroup()
{
    MainWindow &w = *m_fx.window;
    const QByteArray old("{\r    \"Actions\": []\r}");
    putFile(m_fx.sim->fsDir(), QStringLiteral("4.rob"), old);
    QVERIFY(m_fx.sim->command(QStringLiteral("traceback-on-write 3")));
    addFrames(3);
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(3);
    // The slot holds a group: replacing it is asked first.
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    w.robotActions().showSlots({{4, old.size()}});
    clickDownloadAndWait(QStringLiteral("error"));
    QCOMPARE(writesIn(m_fx.sim->transcript()).size(), 3);
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("4.rob")), old);
    QTRY_COMPARE_WITH_TIMEOUT(filesIn(m_fx.sim->fsDir()), QStringList{QStringLiteral("4.rob")}, 3000);
}

void TasksDownloadTest::earlierTracebackIsDropped()
{
    // An error printed before the download (by a statement nobody read) is no answer to it.
    addFrames(1);
    QVERIFY(m_fx.sim->command(QStringLiteral("say Traceback (most recent call last):\r\n")));
    clickDownloadAndWait(QStringLiteral("success"));
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("1.rob")), storedBytes(m_fx.window->document().documentText()));
}

void TasksDownloadTest::failedOpenFailsFirstPiece()
{
    // A directory in the way of the temporary file: the open fails with a traceback, and
    // no piece is sent after it.
    QVERIFY(QDir(m_fx.sim->fsDir()).mkdir(QStringLiteral("1.rob.part")));
    putFile(m_fx.sim->fsDir(), QStringLiteral("1.rob"), "old");
    addFrames(2);
    m_fx.window->robotActions().showSlots({{1, 3}});
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    clickDownloadAndWait(QStringLiteral("error"));
    QCOMPARE(writesIn(m_fx.sim->transcript()).size(), 0);
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("1.rob")), QByteArray("old"));
}

void TasksDownloadTest::refusedReplaceKeepsSlot()
{
    // The slot's name is taken by a directory, which the replacing statement cannot
    // remove: the download fails, and the temporary file goes since the slot still holds
    // what it held.
    QVERIFY(QDir(m_fx.sim->fsDir()).mkdir(QStringLiteral("1.rob")));
    addFrames(1);
    clickDownloadAndWait(QStringLiteral("error"));
    const QStringList sent = m_fx.sim->transcript();
    const QString replace = RobotFiles::replaceStatement(QStringLiteral("1.rob.part"), QStringLiteral("1.rob"));
    // The files are listed to learn what the refused rename left, then the temporary goes.
    const QStringList after = sent.mid(sent.indexOf(replace) + 1);
    QCOMPARE(after.mid(0, 3),
             (QStringList{QStringLiteral("import os"), RobotFiles::listingStatement(),
                          RobotFiles::removeWhileStatement(QStringLiteral("1.rob.part"), QStringLiteral("1.rob"))}));
    QCOMPARE(filesIn(m_fx.sim->fsDir()), QStringList{QStringLiteral("1.rob")});
}

void TasksDownloadTest::lostPortFailsDownload()
{
    MainWindow &w = *m_fx.window;
    // Plain statements, so that the upload lasts long enough to be cut.
    w.session().setCompression(false);
    putFile(m_fx.sim->fsDir(), QStringLiteral("1.rob"), "old");
    // A line as slow as the robot's, so that the cable is pulled in the middle of the upload.
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 115200")));
    addFrames(20);
    w.notifier().toastTip()->kind.clear();
    w.robotActions().showSlots({{1, 3}});
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    const SignalLog finished(w.session(), &RobotSession::downloadFinished);
    formWidget<QPushButton>(w, "Button_Download")->click();
    // Gone after the first piece arrived: the next piece's read finds no port.
    QVERIFY(m_fx.sim->waitForStatements(3, 5000));
    QVERIFY(m_fx.sim->command(QStringLiteral("vanish")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(finished.at(0).at(1).value<RobotSession::TransferOutcome>(), RobotSession::TransferOutcome::NotStored);
    // The failed download and the pulled cable both show as errors, in either order.
    QCOMPARE(w.notifier().toastTip()->kind, QStringLiteral("error"));
    QVERIFY(formWidget<QPushButton>(w, "Button_Download")->isEnabled());
    QVERIFY(!m_fx.sim->transcript().contains(QStringLiteral("fp.close()")));
    QTRY_VERIFY_WITH_TIMEOUT(!w.session().isOpen(), 5000);
    // The window takes in the loss on its own (its watch's notice is queued): until then its
    // port box offers only to disconnect.
    QTRY_VERIFY_WITH_TIMEOUT(w.portPanel().port().isEmpty(), 10000);
    // The slot holds what it held before; the temporary file that was left behind holds
    // ".rob", so the next erase of all groups clears it, though it counts only the slot's group.
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("1.rob")), QByteArray("old"));
    QCOMPARE(filesIn(m_fx.sim->fsDir()), (QStringList{QStringLiteral("1.rob"), QStringLiteral("1.rob.part")}));
    QVERIFY(m_fx.sim->start({QStringLiteral("--qzbot-ready")}));
    QVERIFY(m_fx.connect());
    QCOMPARE(w.robotActions().slotSizes(), (QMap<int, qint64>{{1, 3}}));
    // The question counts the slot group; the leftover temporary goes with it.
    eraseAllAgreeing(1);
    QVERIFY(filesIn(m_fx.sim->fsDir()).isEmpty());
}

void TasksDownloadTest::closingMidDownloadKeepsSlot()
{
    MainWindow &w = *m_fx.window;
    // Plain statements, so that the upload lasts long enough to be cut.
    w.session().setCompression(false);
    putFile(m_fx.sim->fsDir(), QStringLiteral("9.rob"), "old");
    // A line as slow as the robot's, so that the window closes in the middle of the upload.
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 115200")));
    addFrames(30);
    formWidget<QComboBox>(w, "comboBox_action")->setCurrentIndex(8);
    w.robotActions().showSlots({{9, 3}});
    m_fx.dialogs->expectQuestion(QMessageBox::Yes);
    formWidget<QPushButton>(w, "Button_Download")->click();
    QTRY_VERIFY_WITH_TIMEOUT(writesIn(m_fx.sim->transcript()).size() >= 3, 10000);
    m_fx.window.reset();
    QTest::qWait(300);
    QVERIFY(!m_fx.sim->transcript().contains(QStringLiteral("fp.close()")));
    QCOMPARE(m_fx.sim->robotFile(QStringLiteral("9.rob")), QByteArray("old"));

    // The next session's erase of all groups clears the temporary file too.
    QVERIFY(m_fx.sim->command(QStringLiteral("baud 0")));
    m_fx.window = std::make_unique<MainWindow>();
    QVERIFY(m_fx.connect());
    QCOMPARE(filesIn(m_fx.sim->fsDir()), (QStringList{QStringLiteral("9.rob"), QStringLiteral("9.rob.part")}));
    // The question counts the slot group; the leftover temporary goes with it.
    eraseAllAgreeing(1);
    QVERIFY(filesIn(m_fx.sim->fsDir()).isEmpty());
}

void TasksDownloadTest::portClosedBeforeTaskRuns()
{
    MainWindow &w = *m_fx.window;
    addFrames(1);
    // The entry was made while the port was open; the port is gone when the task runs.
    SessionWait::close(w.session());
    w.notifier().toastTip()->kind.clear();
    w.session().download(1, w.document().documentText());
    QTRY_VERIFY_WITH_TIMEOUT(!w.notifier().toastTip()->kind.isEmpty(), 5000);
    QCOMPARE(w.notifier().toastTip()->kind, QStringLiteral("error"));
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

void TasksDownloadTest::emptyTableAsksForFrames()
{
    MainWindow &w = *m_fx.window;
    m_fx.dialogs->expectInformation(w.message(QStringLiteral("download")),
                                    w.message(QStringLiteral("download_add_first")));
    formWidget<QPushButton>(w, "Button_Download")->click();
    QVERIFY(formWidget<QPushButton>(w, "Button_Download")->isEnabled());
    QTest::qWait(200);
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

void TasksDownloadTest::groupTheRobotCannotDoIsNotSent_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("duration"); // of the second frame
    QTest::addColumn<int>("servo3");      // of the second frame; its range is 500 to 2300
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("numbers");
    for (const auto &[button, title] :
         {std::pair{"Button_Download", "download"}, std::pair{"Button_Run", "runonline"}}) {
        const QString name = QString::fromLatin1(button);
        QTest::newRow(qPrintable(name + QStringLiteral(", servo below its range")))
            << name << QString::fromLatin1(title) << qint64(100) << -1500 << "group_servo_out_of_range"
            << QStringList{"2", "3", "-1500", "500", "2300"};
        QTest::newRow(qPrintable(name + QStringLiteral(", servo above its range")))
            << name << QString::fromLatin1(title) << qint64(100) << 2301 << "group_servo_out_of_range"
            << QStringList{"2", "3", "2301", "500", "2300"};
        QTest::newRow(qPrintable(name + QStringLiteral(", negative duration")))
            << name << QString::fromLatin1(title) << qint64(-5) << 1500 << "group_duration_too_short"
            << QStringList{"2", "-5"};
    }
}

void TasksDownloadTest::groupTheRobotCannotDoIsNotSent()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(qint64, duration);
    QFETCH(int, servo3);
    QFETCH(QString, key);
    QFETCH(QStringList, numbers);
    MainWindow &w = *m_fx.window;
    ActionInfo second;
    second.duration = duration;
    second.servoPos[2] = servo3;
    QVERIFY(w.documentSession().loadDocumentText(ActionDocument::write({ActionInfo{}, second})));
    QString text = w.message(key);
    for (const QString &number : qAsConst(numbers))
        text = text.arg(number);
    m_fx.dialogs->expect(DialogRequest::Warning, {QMessageBox::Yes, {}, {}}, w.message(title),
                         text + QLatin1Char('\n') + w.message(QStringLiteral("group_not_sent")));
    formWidget<QPushButton>(w, qPrintable(button))->click();
    QCOMPARE(m_fx.dialogs->pending(), 0);
    // Refused before anything was sent: no transfer began.
    QVERIFY(formWidget<QPushButton>(w, "Button_Download")->isEnabled());
    QVERIFY(!w.session().isOnlineRunning());
    QVERIFY(m_fx.sim->transcript().isEmpty());
}

QTEST_MAIN(TasksDownloadTest)
#include "tst_tasks_download.moc"
