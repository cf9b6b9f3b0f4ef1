#include "tests/support/testwindow.h"

#include <QFileInfo>
#include <QTest>

#include "app/mainwindow.h"
#include "link/serial/portlist.h"
#include "link/serial/seriallink.h"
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
    window.serialComboBox->setCurrentIndex(index);
    return window.comPort->isOpen() && window.curPort.get() == sim.portPath();
}

void disconnectWindow(MainWindow &window)
{
    pressPortBox(window);
    window.serialComboBox->setCurrentIndex(0);
}
