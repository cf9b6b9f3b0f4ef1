// The window's side of the robot link: the port box and the connection indicator.
#include "window/mainwindow.h"

#include <QDoubleSpinBox>
#include <QPixmap>
#include <QSlider>

#include <algorithm>

#include "window/dialogs.h"
#include "engine/robotlink.h"
#include "engine/portlist.h"

void MainWindow::showSerialPort()
{
    // Filling an empty box makes its first entry current; that must not open a port.
    isComUpdating = true;
    serialComboBox->clear();
    serialComList.clear();
    if (!m_session->portName().isEmpty()) {
        serialComboBox->addItem(message(QStringLiteral("disconnect")));
    } else {
        for (const QString &device : listPorts()) {
            serialComList << device;
            serialComboBox->addItem(device);
        }
    }
    serialComboBox->setCurrentIndex(-1);
    isComUpdating = false;
}

void MainWindow::serialComboBoxChange(int index)
{
    if (index == -1 || isComUpdating)
        return;

    if (!m_session->portName().isEmpty() || !m_connectingPort.isEmpty()) {
        m_connectingPort.clear();
        m_session->disconnectFromRobot();
        serialComboBox->setCurrentIndex(-1);
        connectStatusImgShow(false);
        clearSlotMarks();
        return;
    }
    if (index >= serialComList.size()) {
        serialComboBox->setCurrentIndex(-1);
        return;
    }
    // Opening and the handshake run off the UI thread; portOpened() and handshakeShow()
    // take their results.
    m_connectingPort = serialComList.at(index);
    m_session->connectTo(m_connectingPort);
}

void MainWindow::portOpened(const QString &port, const SerialLink::OpenResult &opened)
{
    // An answer for a port the user has left since is stale.
    if (port != m_connectingPort)
        return;
    if (!opened.ok) {
        m_connectingPort.clear();
        Dialogs::warning(this, message(QStringLiteral("serial_erro")), openFailureText(port, opened));
        // The box must not go on naming a port that is not open.
        serialComboBox->setCurrentIndex(-1);
        return;
    }
    connectStatusImgShow(true);
}

QString MainWindow::openFailureText(const QString &device, const SerialLink::OpenResult &opened) const
{
    switch (opened.failure) {
    case SerialLink::OpenFailure::InUse:
        return message(QStringLiteral("port_in_use"), device);
    case SerialLink::OpenFailure::PermissionDenied:
        return message(QStringLiteral("port_denied"), device);
    case SerialLink::OpenFailure::Gone:
        return message(QStringLiteral("port_gone"), device);
    case SerialLink::OpenFailure::None:
    case SerialLink::OpenFailure::Other:
        break;
    }
    return message(QStringLiteral("serial_erro_tip"), opened.error);
}

void MainWindow::connectStatusImgShow(bool connected)
{
    connectImg->setPixmap(
        QPixmap(connected ? QStringLiteral(":/images/connect.png") : QStringLiteral(":/images/disconnect.png")));
}

void MainWindow::handshakeShow(const QString &port, bool answered, const QList<int> &positions)
{
    if (port != m_connectingPort || !m_session->isOpen())
        return;
    // The port stays open (the robot may be switched on later), but the user learns why
    // nothing moves.
    if (!answered)
        toolTip->showText(QStringLiteral("error"), message(QStringLiteral("robot_no_answer"), port));
    const int count = std::min<int>(positions.size(), sliderServos.size());
    for (int i = 0; i < count; ++i) {
        sliderServos.at(i)->setValue(positions.at(i));
        textServos.at(i)->setValue(positions.at(i));
    }
}

void MainWindow::handleDisconnect()
{
    // The watch's notice is queued: the user may have closed the port meanwhile.
    if (m_session->portName().isEmpty())
        return;
    const QString device = m_session->portName();
    m_connectingPort.clear();
    m_session->disconnectFromRobot();
    clearSlotMarks();
    toolTip->showText(QStringLiteral("error"), message(QStringLiteral("connection_lost"), device));
    connectStatusImgShow(false);
    serialComboBox->setCurrentIndex(-1);
}
