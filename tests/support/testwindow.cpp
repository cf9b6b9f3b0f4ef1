#include "tests/support/testwindow.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "app/mainwindow.h"
#include "link/robotlink.h"
#include "link/serial/portlist.h"
#include "link/serial/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"

void offerPort(const QString &device)
{
    setPortLister([device] { return QFileInfo::exists(device) ? QStringList{device} : QStringList{}; });
}

static void pressPortBox(MainWindow &window)
{
    // A press refreshes the list; the release would open the popup, which a test does
    // not need, so only the press is sent.
    QTest::mousePress(window.serialComboBox, Qt::LeftButton);
}

bool connectWindow(MainWindow &window, const RobotSim &sim)
{
    offerPort(sim.portPath());
    pressPortBox(window);
    const int index = window.serialComboBox->findText(sim.portPath());
    if (index < 0)
        return false;
    // The handshake runs off the UI thread; the sliders take the positions when it ends.
    QSignalSpy handshake(&window.link(), &RobotLink::handshakeFinished);
    window.serialComboBox->setCurrentIndex(index);
    if (!window.link().isOpen() || window.link().portName() != sim.portPath())
        return false;
    return handshake.count() > 0 || handshake.wait(10000);
}

void forceOnlineRun(MainWindow &window)
{
    window.tasks().shutdown();
    window.tasks().startOnlineRun(QString());
}

void disconnectWindow(MainWindow &window)
{
    pressPortBox(window);
    window.serialComboBox->setCurrentIndex(0);
}

QList<int> sliderValues(const MainWindow &window)
{
    QList<int> values;
    for (QSlider *slider : window.sliderServos)
        values << slider->value();
    return values;
}

QList<int> spinValues(const MainWindow &window)
{
    QList<int> values;
    for (QDoubleSpinBox *box : window.textServos)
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
    if (!connectWindow(*window, *sim) || !window->link().serial().drain())
        return false;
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
