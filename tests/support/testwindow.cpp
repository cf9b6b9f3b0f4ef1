#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"

#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QSlider>
#include <QTest>

#include "window/mainwindow.h"
#include "window/components.h"
#include "tests/support/windowparts.h"
#include "engine/portlist.h"
#include "engine/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"

void offerPort(const QString &device)
{
    setPortLister([device] {
        return SerialLink::isNetworkName(device) || QFileInfo::exists(device) ? QStringList{device} : QStringList{};
    });
}

static void pressPortBox(MainWindow &window)
{
    // A press refreshes the list; the release would open the popup, which a test does
    // not need, so only the press is sent.
    QTest::mousePress(formWidget<ComboBox>(window, "serialComboBox"), Qt::LeftButton);
}

bool connectWindow(MainWindow &window, const RobotSim &sim)
{
    offerPort(sim.portPath());
    pressPortBox(window);
    const int index = formWidget<ComboBox>(window, "serialComboBox")->findText(sim.portPath());
    if (index < 0) {
        qWarning("connectWindow: the port box does not offer %s", qPrintable(sim.portPath()));
        return false;
    }
    // The handshake runs off the UI thread; the sliders take the positions when it ends.
    // Its signal is logged on the UI thread, after the window has handled it.
    const SignalLog handshake(window.session(), &RobotSession::handshakeFinished);
    const SignalLog slotsRead(window.session(), &RobotSession::slotsRead);
    const SignalLog slotsFailed(window.session(), &RobotSession::slotsReadFailed);
    formWidget<ComboBox>(window, "serialComboBox")->setCurrentIndex(index);
    QDeadlineTimer deadline(30000); // generous: sanitizer builds on a loaded machine
    while (handshake.size() == 0 && !deadline.hasExpired())
        QTest::qWait(5);
    if (handshake.size() == 0) {
        qWarning("connectWindow: no handshake on %s", qPrintable(sim.portPath()));
        return false;
    }
    if (!window.session().isOpen() || window.session().portName() != sim.portPath()) {
        qWarning("connectWindow: after the handshake the session is %s on %s, not on %s",
                 window.session().isOpen() ? "open" : "closed", qPrintable(window.session().portName()),
                 qPrintable(sim.portPath()));
        return false;
    }
    // An answered handshake is followed by the slot inventory; its statements belong to
    // the connect, not to what a test does next.
    if (handshake.at(0).at(1).toBool()) {
        deadline.setRemainingTime(30000);
        while (slotsRead.size() + slotsFailed.size() == 0 && !deadline.hasExpired())
            QTest::qWait(5);
    }
    return true;
}

void forceOnlineRun(MainWindow &window)
{
    window.session().shutdown();
    window.session().startOnlineRun(QString());
}

void disconnectWindow(MainWindow &window)
{
    pressPortBox(window);
    formWidget<ComboBox>(window, "serialComboBox")->setCurrentIndex(0);
}

QList<int> sliderValues(const MainWindow &window)
{
    QList<int> values;
    for (QSlider *slider : window.servoPanel().sliders())
        values << slider->value();
    return values;
}

QList<int> spinValues(const MainWindow &window)
{
    QList<int> values;
    for (QDoubleSpinBox *box : window.servoPanel().boxes())
        values << int(box->value());
    return values;
}

ConnectedWindow::ConnectedWindow() = default;
ConnectedWindow::~ConnectedWindow() = default;

void ConnectedWindow::open()
{
    sim = std::make_unique<RobotSim>();
    QVERIFY(sim->start({QStringLiteral("--qzbot-ready")}));
    window = std::make_unique<MainWindow>();
    dialogs = std::make_unique<ExpectedDialogs>();
}

bool ConnectedWindow::connect()
{
    if (!connectWindow(*window, *sim))
        return false;
    if (!SessionWait::sync(window->session())) {
        qWarning("ConnectedWindow: the session did not sync after connecting");
        return false;
    }
    QTest::qWait(100);
    sim->clearTranscript();
    return true;
}

void ConnectedWindow::start()
{
    open();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(connect());
}

void ConnectedWindow::verifyDialogs()
{
    if (!dialogs)
        return;
    QVERIFY2(dialogs->failures().isEmpty(), qPrintable(dialogs->failures().join(QLatin1Char('\n'))));
    QCOMPARE(dialogs->pending(), 0);
}

void ConnectedWindow::reset()
{
    window.reset();
    dialogs.reset();
    sim.reset();
    setPortLister({});
}
