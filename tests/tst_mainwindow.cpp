// labels: threaded
#include <QElapsedTimer>
#include <QHeaderView>
#include <QApplication>
#include <QTest>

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

// Checks the main window from the outside: start-up state is read from the form's widgets, and
// shutdown is tried against a RobotSim. Every test builds its own window, so what can leak from
// one to the next is global: the resources and language tables set up once in initTestCase, and
// the port lister, which cleanup resets. unplugWatchStopsAtClose replaces that lister to make a
// device vanish. exitPromptly runs once for each row of exitPromptly_data and closes the window in
// the middle of the work the row names.
class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void titleAndIcon();
    void actionSlots();
    void tableViewSetUp();
    void widgetListsInServoOrder();
    void unplugWatchStopsAtClose();
    void exitPromptly_data();
    void exitPromptly();
};

void MainWindowTest::initTestCase()
{
    // Qt needs this explicit call when the resources sit in a static library, where they are not
    // registered by themselves. It comes before the tables are loaded and before a window is
    // built.
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void MainWindowTest::cleanup()
{
    // Qt Test calls cleanup after each test function and each data row, even when a check failed
    // and returned early, so a faked port list never reaches the next test.
    setPortLister({});
}

void MainWindowTest::titleAndIcon()
{
    MainWindow window;
    // "[*]" is where the window shows that the document is modified.
    QCOMPARE(window.windowTitle(), QStringLiteral("Strider V1.1[*]"));
    QVERIFY(!window.windowIcon().isNull());
    // setCurrentIndex does nothing for the index already chosen. Going to 0 and then 1 makes sure
    // the language really changes at least once, whichever one the window started with.
    formWidget<QComboBox>(window, "lanComboBox")->setCurrentIndex(0);
    formWidget<QComboBox>(window, "lanComboBox")->setCurrentIndex(1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Strider V1.1[*]"));
}

void MainWindowTest::actionSlots()
{
    MainWindow window;
    QCOMPARE(formWidget<QComboBox>(window, "comboBox_action")->count(), 255);
    // The text is one more than the index: item 0 reads "1" and item 254 reads "255".
    for (int i = 0; i < 255; ++i)
        QCOMPARE(formWidget<QComboBox>(window, "comboBox_action")->itemText(i), QString::number(i + 1));
    QCOMPARE(formWidget<QComboBox>(window, "comboBox_action")->currentText(), QStringLiteral("1"));
    QCOMPARE(formWidget<QComboBox>(window, "lanComboBox")->count(), 2);
    QCOMPARE(formWidget<QComboBox>(window, "lanComboBox")->itemText(0), QStringLiteral("中文"));
    QCOMPARE(formWidget<QComboBox>(window, "lanComboBox")->itemText(1), QStringLiteral("English"));
}

void MainWindowTest::tableViewSetUp()
{
    MainWindow window;
    QHeaderView *header = formWidget<QTableView>(window, "tableWidget")->horizontalHeader();
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    // The row numbers keep a width that holds six digits; the servo columns take the rest.
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::Interactive);
    QVERIFY(header->sectionSize(1) >=
            formWidget<QTableView>(window, "tableWidget")->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    QCOMPARE(header->sectionResizeMode(2), QHeaderView::Interactive);
    for (int column = 3; column < 11; ++column)
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::Stretch);
    QCOMPARE(header->sectionSize(0), 30);
    QCOMPARE(header->sectionSize(2), 100);
    QVERIFY(qobject_cast<ReadOnlyDelegate *>(formWidget<QTableView>(window, "tableWidget")->itemDelegate()));
    auto *range =
        qobject_cast<RangeValidatorDelegate *>(formWidget<QTableView>(window, "tableWidget")->itemDelegateForColumn(2));
    QVERIFY(range);
    QCOMPARE(range->min_val, 1);
    QCOMPARE(range->max_val, 3000000);
}

void MainWindowTest::widgetListsInServoOrder()
{
    MainWindow window;
    QCOMPARE(window.servoPanel().sliders().size(), 8);
    QCOMPARE(window.servoPanel().boxes().size(), 8);
    QCOMPARE(window.servoPanel().deviationSliders().size(), 8);
    QCOMPARE(window.servoPanel().deviationLabels().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 1);
        // Position i in a list must hold the widget numbered i + 1, so position 0 is servo 1. A
        // list in another order would tie a value to the wrong servo.
        QCOMPARE(window.servoPanel().sliders().at(i)->objectName(), QStringLiteral("slider_servo") + n);
        QCOMPARE(window.servoPanel().boxes().at(i)->objectName(), QStringLiteral("doubleSpinBox_servo") + n);
        QCOMPARE(window.servoPanel().deviationSliders().at(i)->objectName(), QStringLiteral("slider_deviation") + n);
        QCOMPARE(window.servoPanel().deviationLabels().at(i)->objectName(), QStringLiteral("label_d") + n);
    }
}

void MainWindowTest::unplugWatchStopsAtClose()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    // The watch emits on its own thread: count on this one.
    QObject context;
    // A serial device goes with its node; a network console closes the connection.
    const auto pull = [](RobotSim &robot) { QVERIFY(robot.command(QStringLiteral("vanish"))); };
    MainWindow window;
    int notices = 0;
    connect(
        &window.session(), &RobotSession::lost, &context, [&notices] { ++notices; }, Qt::QueuedConnection);
    QVERIFY(SessionWait::open(window.session(), sim.portPath()).ok);
    window.close();
    pull(sim);
    QTest::qWait(600);
    QCOMPARE(notices, 0);

    // The same set-up without the close is noticed, so the check above can fail.
    setPortLister({});
    RobotSim other;
    QVERIFY(other.start({QStringLiteral("--qzbot-ready")}));
    MainWindow open;
    int openNotices = 0;
    connect(
        &open.session(), &RobotSession::lost, &context, [&openNotices] { ++openNotices; }, Qt::QueuedConnection);
    QVERIFY(SessionWait::open(open.session(), other.portPath()).ok);
    pull(other);
    QTRY_COMPARE_WITH_TIMEOUT(openNotices, 1, 2000);
    setPortLister({});
}

void MainWindowTest::exitPromptly_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("worker idle") << "idle";
    QTest::newRow("worker in a long download") << "download";
    QTest::newRow("worker in a long download by statements") << "download by statements";
    QTest::newRow("right after Save Offsets") << "offsets";
}

void MainWindowTest::exitPromptly()
{
    QFETCH(QString, state);
    RobotSim sim;
    // The programs of raw-paste at a serial line's pace: the upload lasts a while.
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")}));
    auto window = std::make_unique<MainWindow>();
    window->show();
    ExpectedDialogs dialogs;
    const bool byStatements = state == QLatin1String("download by statements");
    if (byStatements)
        window->session().setTransferMode(RobotSession::TransferMode::Prompt);
    // Uncompressed, so that the upload lasts.
    window->session().setCompression(false);
    // The first block of the group has gone into the temporary file.
    const auto uploading = [&sim, byStatements] {
        for (const RobotSim::Entry &entry : sim.entries()) {
            if (byStatements ? entry.line.startsWith(QLatin1String("fp.write("))
                             : entry.mode == QLatin1String("raw-paste") && entry.kind.isEmpty() &&
                                   entry.line.contains(QLatin1String("'wb')")))
                return true;
        }
        return false;
    };
    if (state.startsWith(QLatin1String("download"))) {
        QVERIFY(connectWindow(*window, sim));
        for (int i = 0; i < 200; ++i)
            window->frameEditor().addFrame();
        QCOMPARE(window->document().count(), 200);
        window->robotActions().download();
        QTRY_VERIFY_WITH_TIMEOUT(uploading(), 10000);
        // The frames were never saved.
        dialogs.expectSaveChanges(QMessageBox::Discard);
    }
    if (state == QLatin1String("offsets")) {
        QVERIFY(connectWindow(*window, sim));
        // A flash write the console answers late: its result arrives after the close.
        QVERIFY(sim.command(QStringLiteral("baud 9600")));
        formWidget<QPushButton>(*window, "Button_DownloadDeviation")->click();
    }
    QElapsedTimer clock;
    clock.start();
    window->close();
    window.reset();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join(QLatin1Char('\n'))));
    QCOMPARE(dialogs.pending(), 0);
    // A late result must not bring up a toast or box: a window left visible keeps the
    // program running after its main window has closed.
    QTest::qWait(300);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
    if (state.startsWith(QLatin1String("download"))) {
        // The upload stopped with the window: no close statement followed, nor the check
        // and rename of a group written whole.
        QTest::qWait(300);
        QVERIFY(!sim.transcript().contains(QStringLiteral("fp.close()")));
        for (const RobotSim::Entry &entry : sim.entries())
            QVERIFY(!entry.line.contains(QLatin1String("os.rename(")));
        QVERIFY(sim.robotFile(QStringLiteral("1.rob")).isEmpty());
    }
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
