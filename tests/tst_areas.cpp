// labels: threaded
// The window's areas each on their own, built from a few widgets, the session and the
// document they need: what each one owns can be checked without the whole window.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

#include "core/i18n/languageTool.h"
#include "core/document/framedocument.h"
#include "engine/portlist.h"
#include "engine/robotsession.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"
#include "window/components.h"
#include "window/frameeditor.h"
#include "window/frametablemodel.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/portpanel.h"
#include "window/servopanel.h"

namespace {

// What every area is built with besides its own widgets.
struct Common
{
    // Members are built top to bottom and destroyed bottom to top. The window comes first because
    // the box, the notifier and the language controller all take its address, and it must outlive
    // them. The box, a child of the window, is destroyed before it and so takes itself off the
    // window's child list, which keeps it from being deleted twice.
    QWidget window;
    QComboBox languageBox{&window};
    RobotSession session;
    Notifier notifier{&window};
    LanguageController language{&languageBox, &window};
};

// The servo panel's controls, laid out one under another (and named nothing in particular).
struct ServoControls
{
    // Every widget gets the parent as owner, and this struct keeps only raw pointers. The parent
    // must therefore outlive the controls and a panel built on them.
    explicit ServoControls(QWidget *parent)
    {
        auto *layout = new QVBoxLayout(parent);
        for (int i = 0; i < ServoPanel::servoCount; ++i) {
            auto *slider = new Slider(parent);
            slider->setOrientation(Qt::Horizontal);
            // Ranges and starting values are set before a ServoPanel is built on these widgets, so
            // these changes reach no panel.
            slider->setRange(500, 2500);
            slider->setValue(1500);
            // With eight servos, index 0 is named "control8" and index 7 "control1". Code that
            // took the servo number from the name would address the wrong servo.
            slider->setObjectName(QStringLiteral("control%1").arg(ServoPanel::servoCount - i));
            auto *box = new SpinBox(parent);
            box->setRange(500, 2500);
            box->setValue(1500);
            auto *deviation = new DevSlider(parent);
            deviation->setOrientation(Qt::Horizontal);
            deviation->setRange(-100, 100);
            // Index i holds the controls of servo i + 1. This place in the arrays is the only link
            // between a control and its servo number.
            widgets.sliders[std::size_t(i)] = slider;
            widgets.boxes[std::size_t(i)] = box;
            widgets.deviations[std::size_t(i)] = deviation;
            widgets.deviationLabels[std::size_t(i)] = new QLabel(parent);
            // The casts give the list a single element type, which the loop needs to deduce it.
            for (QWidget *w :
                 {static_cast<QWidget *>(slider), static_cast<QWidget *>(box), static_cast<QWidget *>(deviation)}) {
                // Three controls of at least 40 pixels for each of eight servos make 960 pixels or
                // more. The wheel test relies on this being far taller than its 200 pixel page, or
                // there would be nothing to scroll.
                w->setMinimumHeight(40);
                layout->addWidget(w);
            }
        }
        // From here on the widgets are left out of the layout and add nothing to its height.
        widgets.angleOffset = new QSpinBox(parent);
        widgets.mirror = new SwitchButton(parent);
        for (auto &leg : widgets.legs)
            leg = {{new SpinBox(parent), new SpinBox(parent)}};
        widgets.modes = new QTabWidget(parent);
        // The pages are made without a parent, as addTab() hands them to the tab widget, which
        // then deletes them.
        widgets.modes->addTab(new QWidget, QStringLiteral("normal"));
        widgets.modes->addTab(new QWidget, QStringLiteral("coordinate"));
    }
    ServoPanel::Widgets widgets;
};

} // namespace

// Lets a QVariant carry a pose, which loadedFrameBringsItsDuration() needs to read the argument of
// frameLoaded from its log. It has to stand outside any namespace and before the first
// value<ServoPose>().
Q_DECLARE_METATYPE(ServoPose)

class AreasTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase() runs once before the tests, cleanup()
    // after each test function and each of its data rows.
    void initTestCase();
    void cleanup();

    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // per row. Renaming one without the other parts them.
    void networkAddresses_data();
    void networkAddresses();
    void portBoxConnectsToNetworkRobot();
    void badNetworkAddressConnectsNowhere();
    void connectionInWords_data();
    void connectionInWords();
    void servoNumberComesFromTheConnection();
    void wheelScrollsThePageUnlessFocused_data();
    void wheelScrollsThePageUnlessFocused();
    void headerClickShowsNoSortArrow();
    void loadedFrameBringsItsDuration_data();
    void loadedFrameBringsItsDuration();
    void notifierKeepsEveryMessage();
    void chineseValueTakesNoBlank_data();
    void chineseValueTakesNoBlank();
    void realBoxesHaveTheirButtons_data();
    void realBoxesHaveTheirButtons();
};

void AreasTest::initTestCase()
{
    // Resources linked in from a static library may not register themselves, so it is done by
    // hand. The macro must be used outside a namespace, which a member of a global class
    // satisfies.
    Q_INIT_RESOURCE(resource);
    // The tables are loaded once, before any test compares texts in English or Chinese.
    LanguageTool::loadTables();
}

void AreasTest::cleanup()
{
    // The lister is set through a free function and outlives the test that set it. Clearing it
    // here, also after a failed row, keeps one test's ports out of the next.
    setPortLister({});
}

// An empty device means that the address is refused. The accepted rows show the normal form: the
// scheme, the host and the port, with nothing after it.
void AreasTest::networkAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("device");
    QTest::newRow("IPv4") << "192.168.4.1:23"
                          << "tcp://192.168.4.1:23";
    // Blanks at the ends are cut, while a blank inside the host, as in "my robot:23" below,
    // refuses the address.
    QTest::newRow("host name, blanks around") << "  robot.local:2323 "
                                              << "tcp://robot.local:2323";
    // A scheme that was typed is kept once and not put in front a second time.
    QTest::newRow("scheme typed too") << "tcp://bridge:8888"
                                      << "tcp://bridge:8888";
    QTest::newRow("IPv6") << "[::1]:5000"
                          << "tcp://[::1]:5000";
    // Port numbers have 16 bits, so 65535 is the last one accepted. The rows with 0 and 65536 lie
    // just outside the range at either end.
    QTest::newRow("highest port") << "h:65535"
                                  << "tcp://h:65535";
    QTest::newRow("no port") << "robot.local"
                             << "";
    QTest::newRow("port 0") << "robot:0"
                            << "";
    QTest::newRow("port too large") << "robot:65536"
                                    << "";
    QTest::newRow("no host") << ":23"
                             << "";
    QTest::newRow("a path after the port") << "robot:23/x"
                                           << "";
    QTest::newRow("a user before the host") << "me@robot:23"
                                            << "";
    QTest::newRow("a query") << "robot:23?a=b"
                             << "";
    QTest::newRow("a blank in the host") << "my robot:23"
                                         << "";
    QTest::newRow("host starting with a dash") << "-robot:23"
                                               << "";
    QTest::newRow("another scheme") << "http://robot:23"
                                    << "";
    QTest::newRow("a serial device") << "/dev/ttyUSB0"
                                     << "";
}

void AreasTest::networkAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, device);
    // The check is a static function of the text alone, so it needs no panel, session or robot.
    QCOMPARE(PortPanel::networkDevice(typed), device);
}

void AreasTest::portBoxConnectsToNetworkRobot()
{
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--tcp"), QStringLiteral("0")}));
    QVERIFY(sim.portPath().startsWith(QLatin1String("tcp://127.0.0.1:")));
    // An empty list of serial ports makes the outcome independent of what is plugged into the
    // machine running the test.
    setPortLister([] { return QStringList(); });
    Common common;
    ComboBox box;
    QLabel light;
    PortPanel panel(&box, &light, common.session, common.notifier, common.language);
    ExpectedDialogs dialogs;
    dialogs.expectText(sim.portPath().mid(6), common.language.message(QStringLiteral("network_title")));

    QTest::mousePress(&box, Qt::LeftButton);
    // No serial port here: the entry for a robot on the network stands alone.
    QCOMPARE(box.count(), 1);
    QCOMPARE(box.itemText(0), QStringLiteral("Connect to network robot…"));
    // The log is attached before the connection starts, so that a quick handshake cannot be
    // missed.
    SignalLog handshake(common.session, &RobotSession::handshakeFinished);
    box.setCurrentIndex(0);
    // This is checked without waiting: the question has been answered by the time
    // setCurrentIndex() returns.
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    // The handshake needs the event loop, which this macro keeps running for up to ten seconds
    // until the signal has come.
    QTRY_COMPARE_WITH_TIMEOUT(handshake.size(), 1, 10000);
    // The session's name for the port carries the scheme again, although the typed text had none.
    QCOMPARE(common.session.portName(), sim.portPath());
    QCOMPARE(panel.state(), PortPanel::State::Connected);
    QCOMPARE(panel.stateText(), QStringLiteral("Connected to ") + sim.portPath());
    QCOMPARE(box.currentText(), sim.portPath());

    // The box offers the disconnect, which closes the connection.
    QTest::mousePress(&box, Qt::LeftButton);
    QCOMPARE(box.count(), 1);
    box.setCurrentIndex(0);
    // No wait here either, since choosing the entry closes the session before the call returns.
    QVERIFY(!common.session.isOpen());
    QCOMPARE(panel.state(), PortPanel::State::NotConnected);
}

void AreasTest::badNetworkAddressConnectsNowhere()
{
    setPortLister([] { return QStringList(); });
    Common common;
    ComboBox box;
    QLabel light;
    PortPanel panel(&box, &light, common.session, common.notifier, common.language);
    ExpectedDialogs dialogs;
    dialogs.expectText(QStringLiteral("robot:23/../../etc"));
    // Two dialogs are queued in the order they come up: the question, answered with a bad address,
    // and then the warning that quotes this address.
    dialogs.expect(
        DialogRequest::Warning, {QMessageBox::Ok, {}, {}}, common.language.message(QStringLiteral("network_title")),
        common.language.message(QStringLiteral("network_bad_address"), QStringLiteral("robot:23/../../etc")));
    SignalLog opened(common.session, &RobotSession::opened);
    panel.connectToNetworkRobot();
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    QCOMPARE(dialogs.pending(), 0);
    // The event loop runs for a moment so that a connection begun in the background would show up.
    // Without it, a count of zero would only mean that nothing had been delivered yet.
    QTest::qWait(100);
    QCOMPARE(opened.size(), 0);
    QVERIFY(panel.port().isEmpty());
    // A cancelled question does nothing either.
    dialogs.expectText(QString());
    panel.connectToNetworkRobot();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(panel.port().isEmpty());
}

void AreasTest::connectionInWords_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("robot"); // "none", "silent" or "answers"
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("picture");
    // The rows are built before the simulator starts, when its port is not known yet. The
    // placeholder is replaced in the test itself.
    const QString port = QStringLiteral("<port>");
    QTest::newRow("en, not connected") << "en"
                                       << "none"
                                       << "Not connected"
                                       << ":/images/disconnect.png";
    QTest::newRow("en, no answer") << "en"
                                   << "silent"
                                   << "Port open, the robot does not answer"
                                   << ":/images/portopen.png";
    QTest::newRow("en, answered") << "en"
                                  << "answers"
                                  << "Connected to " + port << ":/images/connect.png";
    QTest::newRow("cn, not connected") << "cn"
                                       << "none"
                                       << "未连接"
                                       << ":/images/disconnect.png";
    QTest::newRow("cn, no answer") << "cn"
                                   << "silent"
                                   << "端口已打开，机器人没有应答"
                                   << ":/images/portopen.png";
    QTest::newRow("cn, answered") << "cn"
                                  << "answers"
                                  << "已连接到 " + port << ":/images/connect.png";
}

void AreasTest::connectionInWords()
{
    QFETCH(QString, language);
    QFETCH(QString, robot);
    QFETCH(QString, words);
    QFETCH(QString, picture);
    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready")}));
    // Bytes that are not UTF-8 are no answer to the handshake.
    if (robot == QLatin1String("silent"))
        QVERIFY(sim.command(QStringLiteral("non-utf8")));
    offerPort(sim.portPath());
    Common common;
    // The language is set before the panel is built, so the panel has the row's language from its
    // first text on.
    common.language.setLanguage(language);
    ComboBox box;
    QLabel light;
    PortPanel panel(&box, &light, common.session, common.notifier, common.language);
    // Attached before connectTo(), as the first entry is the one checked for the state reached
    // when the port opened.
    SignalLog states(panel, &PortPanel::stateChanged);
    if (robot != QLatin1String("none")) {
        SignalLog handshake(common.session, &RobotSession::handshakeFinished);
        panel.connectTo(sim.portPath());
        // The handshake is expected to finish for the silent robot too, just without an answer, so
        // one wait serves both kinds of row.
        QTRY_COMPARE_WITH_TIMEOUT(handshake.size(), 1, 10000);
        // The amber light came on when the port opened, before the robot's answer.
        QCOMPARE(states.at(0).at(0).value<PortPanel::State>(), PortPanel::State::PortOpen);
    }
    // The replacement works on a copy of the fetched words. Rows without the placeholder pass
    // through unchanged.
    QCOMPARE(panel.stateText(), QString(words).replace(QStringLiteral("<port>"), sim.portPath()));
    // Pixmaps have no comparison of their own, so both are turned into images and compared by
    // their pixels. ReturnByValue picks the overload that returns a pixmap instead of a pointer.
    QCOMPARE(light.pixmap(Qt::ReturnByValue).toImage(), QPixmap(picture).toImage());
    QVERIFY(!light.toolTip().isEmpty());
    if (robot == QLatin1String("silent"))
        QVERIFY2(light.toolTip().contains(sim.portPath()), qPrintable(light.toolTip()));
}

void AreasTest::servoNumberComesFromTheConnection()
{
    Common common;
    QWidget parent;
    ServoControls controls(&parent);
    ServoPanel panel(controls.widgets, common.session, common.notifier, common.language);
    // The controls are named backwards ("control8" is servo 1): names play no part.
    for (int servo = 1; servo <= ServoPanel::servoCount; ++servo) {
        // The value differs for each servo and from the starting 1500, since setting an unchanged
        // value emits no signal. For servo 3, sliders[2] goes to 1503 and the statement must be
        // qzbot.set_servo(3,1503,300).
        controls.widgets.sliders[std::size_t(servo - 1)]->setValue(1500 + servo);
        QCOMPARE(panel.lastStatement(), QStringLiteral("qzbot.set_servo(%1,%2,300)").arg(servo).arg(1500 + servo));
        QCOMPARE(int(controls.widgets.boxes[std::size_t(servo - 1)]->value()), 1500 + servo);
        QCOMPARE(panel.pose()[std::size_t(servo - 1)], 1500 + servo);
    }
    // Index 2 is servo 3. The label and the panel's own list must both follow the slider, sign
    // included.
    controls.widgets.deviations[2]->setValue(-7);
    QCOMPARE(controls.widgets.deviationLabels[2]->text(), QStringLiteral("-7"));
    QCOMPARE(panel.deviations()[2], -7);
}

void AreasTest::wheelScrollsThePageUnlessFocused_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("focused");
    for (const char *control : {"slider", "box", "deviation"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 without focus").arg(control))) << control << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 with focus").arg(control))) << control << true;
    }
}

void AreasTest::wheelScrollsThePageUnlessFocused()
{
    QFETCH(QString, control);
    QFETCH(bool, focused);
    Common common;
    QScrollArea page;
    auto *content = new QWidget;
    ServoControls controls(content);
    // The content is handed over only after the controls have filled its layout. A scroll area
    // takes the widget's size hint at this point, and an empty widget would give it nothing to
    // scroll.
    page.setWidget(content);
    page.resize(300, 200);
    ServoPanel panel(controls.widgets, common.session, common.notifier, common.language);
    page.show();
    // Keyboard focus is only given within the active window, so the focus steps below depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&page));

    QWidget *target = control == QLatin1String("slider") ? static_cast<QWidget *>(controls.widgets.sliders[0])
                      : control == QLatin1String("box")  ? static_cast<QWidget *>(controls.widgets.boxes[0])
                                                         : static_cast<QWidget *>(controls.widgets.deviations[0]);
    // Reads either kind of control as a double: both slider types pass the cast to QSlider, and
    // what remains is the spin box.
    const auto value = [&] {
        if (auto *slider = qobject_cast<QSlider *>(target))
            return double(slider->value());
        return static_cast<QDoubleSpinBox *>(target)->value();
    };
    if (focused) {
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
    } else {
        // Showing the window may already have given the focus to one of the controls, so it is
        // moved to the page explicitly.
        page.setFocus();
        QTRY_VERIFY(page.hasFocus());
    }
    const double before = value();
    // The page must start at the top, so that a position above 0 later can only come from the
    // wheel.
    QCOMPARE(page.verticalScrollBar()->value(), 0);
    // One notch down, over the middle of the control.
    const QPoint at = target->rect().center();
    // Angles are given in eighths of a degree: 120 is 15 degrees, one notch of a common mouse, and
    // the minus sign turns the wheel towards the user.
    QWheelEvent wheel(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is delivered before the call returns. If the control ignores it, QApplication
    // offers it to the parents in turn, which is how it reaches the scroll area.
    QApplication::sendEvent(target, &wheel);
    if (focused) {
        QVERIFY(value() != before);
        QCOMPARE(page.verticalScrollBar()->value(), 0);
    } else {
        QCOMPARE(value(), before);
        QVERIFY(page.verticalScrollBar()->value() > 0);
        // A changed value would have made the panel send a statement, so an empty one shows that
        // the robot was left alone too.
        QVERIFY(panel.lastStatement().isEmpty());
    }
}

void AreasTest::headerClickShowsNoSortArrow()
{
    Common common;
    FrameDocument document;
    QUndoStack stack;
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    FrameEditor::Widgets widgets;
    widgets.table = new QTableView(&page);
    widgets.durationEdit = new NumberEdit(&page);
    widgets.totalTime = new QLabel(&page);
    layout->addWidget(widgets.table);
    // As the form once had it.
    widgets.table->horizontalHeader()->setSortIndicatorShown(true);
    // The pose function returns a constant, as only the durations matter in this test.
    FrameEditor editor(widgets, document, stack, common.session, common.notifier, common.language,
                       [] { return PoseMath::straightPose(); });
    // Sorting these upwards would bring 100 to row 0, where the last check expects 300.
    for (const char *duration : {"300", "100", "200"}) {
        widgets.durationEdit->setText(QLatin1String(duration));
        editor.addFrame();
    }
    page.resize(800, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QHeaderView *header = widgets.table->horizontalHeader();
    // The section's position is taken in viewport coordinates, the same ones the click below uses.
    const QRect section(header->sectionViewportPosition(FrameTableModel::DurationColumn), 0,
                        header->sectionSize(FrameTableModel::DurationColumn), header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
    // The rows stay in play order, and nothing claims they were sorted.
    QVERIFY(!header->isSortIndicatorShown());
    QCOMPARE(widgets.table->model()->index(0, FrameTableModel::DurationColumn).data().toString(),
             QStringLiteral("300"));
}

void AreasTest::loadedFrameBringsItsDuration_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("marker click") << "click";
    QTest::newRow("Enter on the row") << "enter";
}

void AreasTest::loadedFrameBringsItsDuration()
{
    QFETCH(QString, how);
    Common common;
    FrameDocument document;
    QUndoStack stack;
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    FrameEditor::Widgets widgets;
    widgets.table = new QTableView(&page);
    widgets.durationEdit = new NumberEdit(&page);
    widgets.totalTime = new QLabel(&page);
    for (QWidget *w : {static_cast<QWidget *>(widgets.table), static_cast<QWidget *>(widgets.durationEdit),
                       static_cast<QWidget *>(widgets.totalTime)})
        layout->addWidget(w);
    ServoPose sliders{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    // The lambda holds the sliders by reference, so each addFrame() stores the pose as it is at
    // that moment.
    FrameEditor editor(widgets, document, stack, common.session, common.notifier, common.language,
                       [&sliders] { return sliders; });
    for (const char *duration : {"250", "0400", "900"}) {
        // The first servo rises before each frame, to 1600, 1700 and 1800, so its value tells
        // which frame was loaded.
        sliders[0] += 100;
        widgets.durationEdit->setText(QLatin1String(duration));
        editor.addFrame();
    }
    QCOMPARE(document.count(), 3);
    // 250 + 400 + 900 is 1550 milliseconds. The leading zero of "0400" does not change the sum.
    QCOMPARE(widgets.totalTime->text(), QStringLiteral("1.550s"));
    QCOMPARE(stack.count(), 3);
    page.resize(700, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // None of the frames has this duration, so the text found at the end must have come from the
    // loaded frame.
    widgets.durationEdit->setText(QStringLiteral("30"));

    // The log starts after the frames are added and counts only what the click or the key brings
    // about.
    SignalLog loaded(editor, &FrameEditor::frameLoaded);
    QTableView *table = widgets.table;
    if (how == QLatin1String("click")) {
        // Row 1 is the second frame. visualRect() answers in viewport coordinates, so the click
        // goes to the viewport and not to the table.
        const QRect marker = table->visualRect(table->model()->index(1, FrameTableModel::MarkerColumn));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, marker.center());
    } else {
        table->setFocus();
        editor.setCurrentRow(1);
        QTest::keyClick(table, Qt::Key_Return);
    }
    QCOMPARE(loaded.size(), 1);
    // 1500 + 2 × 100 is the first servo's value in the second frame.
    QCOMPARE(loaded.at(0).at(0).value<ServoPose>()[0], 1700);
    // The duration as typed for that frame, so that Update writes the frame back unchanged.
    QCOMPARE(widgets.durationEdit->text(), QStringLiteral("0400"));
    QCOMPARE(editor.currentRow(), 1);
}

void AreasTest::notifierKeepsEveryMessage()
{
    QWidget window;
    Notifier notifier(&window);
    ExpectedDialogs dialogs;
    SignalLog logged(notifier, &Notifier::logged);
    SignalLog status(notifier, &Notifier::statusMessage);
    // Taken before the first message, as the lower bound for the times of the entries.
    const QDateTime before = QDateTime::currentDateTime();
    notifier.toast(Notifier::Kind::Error, QStringLiteral("first"));
    notifier.note(QStringLiteral("routine"));
    // Queued before warning() is called, as the box is answered while that call runs.
    dialogs.expect(DialogRequest::Warning, {QMessageBox::Ok, {}, {}}, QStringLiteral("title"), QStringLiteral("boxed"));
    notifier.warning(QStringLiteral("title"), QStringLiteral("boxed"));
    QCOMPARE(logged.size(), 3);
    const QList<Notifier::Entry> entries = notifier.entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).kind, Notifier::Kind::Error);
    QCOMPARE(entries.at(0).text, QStringLiteral("first"));
    QCOMPARE(entries.at(1).kind, Notifier::Kind::Info);
    QCOMPARE(entries.at(1).text, QStringLiteral("routine"));
    // The text of a boxed message is kept in the entries without its title.
    QCOMPARE(entries.at(2).text, QStringLiteral("boxed"));
    for (const Notifier::Entry &entry : entries)
        QVERIFY(entry.time >= before && entry.time <= QDateTime::currentDateTime());
    // Only the routine note goes to the status bar; the toast shows on its own.
    QCOMPARE(status.size(), 1);
    QVERIFY(notifier.toastTip()->isShow);
    QCOMPARE(notifier.toastTip()->tipLabel->text(), QStringLiteral("first"));

    // Once the window closes, nothing more shows and nothing is kept.
    notifier.silence();
    QVERIFY(!notifier.toastTip()->isVisible());
    notifier.toast(Notifier::Kind::Info, QStringLiteral("late"));
    notifier.warning(QStringLiteral("title"), QStringLiteral("late box"));
    // Still the three entries from before silence(): neither the late toast nor the late box has
    // added one.
    QCOMPARE(notifier.entries().size(), 3);
    QVERIFY(!notifier.toastTip()->isVisible());
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

// Each message is tried with a Chinese name and with a file name in Latin letters. A blank sets
// off the file name from the Chinese text around it, while the Chinese name joins on without one.
void AreasTest::chineseValueTakesNoBlank_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("Chinese name before 的") << "save_changes_tip"
                                            << "新动作组"
                                            << "新动作组的动作帧已更改。要保存更改吗？";
    QTest::newRow("file name before 的") << "save_changes_tip"
                                         << "walk.rob"
                                         << "walk.rob 的动作帧已更改。要保存更改吗？";
    QTest::newRow("Chinese name between words") << "restore_tip"
                                                << "新动作组"
                                                << "Strider 上次结束时没有保存对新动作组的更改。要恢复吗？";
    QTest::newRow("file name between words") << "restore_tip"
                                             << "a.rob"
                                             << "Strider 上次结束时没有保存对 a.rob 的更改。要恢复吗？";
}

void AreasTest::chineseValueTakesNoBlank()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, text);
    // The language is passed in, so neither a controller nor a switch of the current language is
    // needed.
    QCOMPARE(LanguageController::message(QStringLiteral("cn"), key, value), text);
    // English keeps its blanks whatever the value.
    QVERIFY(LanguageController::message(QStringLiteral("en"), key, value).contains(QLatin1Char(' ') + value));
}

void AreasTest::realBoxesHaveTheirButtons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("buttons");
    // The default button serves twice: as what the box must show and, for a question, as the
    // answer that Enter must give.
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("information") << "information" << int(QMessageBox::Ok) << int(QMessageBox::Ok);
    QTest::newRow("warning") << "warning" << int(QMessageBox::Ok) << int(QMessageBox::Ok);
    QTest::newRow("question") << "question" << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
    QTest::newRow("question, Yes first") << "question yes" << int(QMessageBox::Yes | QMessageBox::No)
                                         << int(QMessageBox::Yes);
}

void AreasTest::realBoxesHaveTheirButtons()
{
    QFETCH(QString, kind);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QWidget window;
    window.show();
    Notifier notifier(&window);
    // No set of buttons has the value -1, so the comparison fails if the timer never found a box.
    int seenButtons = -1;
    int seenDefault = -1;
    // The real box, found once it is up and closed with Enter, as a user would.
    QTimer poll;
    poll.setInterval(20);
    // A modal box keeps the notifier's call from returning but runs an event loop of its own, in
    // which this timer still fires. The references stay valid because the timer is a local too and
    // ends with the test.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the key is sent, so that no later tick handles the same box again.
        poll.stop();
        seenButtons = int(box->standardButtons());
        seenDefault = box->defaultButton() ? int(box->standardButton(box->defaultButton())) : 0;
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Must start before the notifier is called, since nothing after that call runs until the box
    // is closed.
    poll.start();
    // Only question() gives an answer. The other two kinds leave this value, and it is not
    // compared for them.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (kind == QLatin1String("information"))
        notifier.information(QStringLiteral("title"), QStringLiteral("text"));
    else if (kind == QLatin1String("warning"))
        notifier.warning(QStringLiteral("title"), QStringLiteral("text"));
    else
        answer = notifier.question(QStringLiteral("title"), QStringLiteral("text"),
                                   kind.endsWith(QLatin1String("yes")) ? QMessageBox::Yes : QMessageBox::No);
    QCOMPARE(seenButtons, buttons);
    QCOMPARE(seenDefault, defaultButton);
    if (kind.startsWith(QLatin1String("question")))
        QCOMPARE(int(answer), defaultButton);
}

// Supplies main() with a QApplication, which widgets need before they can be made. The moc output
// is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(AreasTest)
#include "tst_areas.moc"
