// The window's side of the robot link: the port box and the connection indicator.
#include "window/mainwindow.h"

#include <QDoubleSpinBox>
#include <QPixmap>
#include <QSlider>

#include <algorithm>

#include "window/dialogs.h"
#include "engine/robotlink.h"
#include "engine/portlist.h"

void MainWindow::writeComData(const QString &statement)
{
    m_link->write(statement);
}

void MainWindow::showSerialPort()
{
    // Filling an empty box makes its first entry current; that must not open a port.
    isComUpdating = true;
    serialComboBox->clear();
    serialComList.clear();
    if (m_link->isOpen()) {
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

    if (m_link->isOpen()) {
        m_link->close();
        serialComboBox->setCurrentIndex(-1);
        connectStatusImgShow(false);
        return;
    }

    SerialLink::OpenResult opened;
    if (index < serialComList.size())
        opened = m_link->open(serialComList.at(index));
    else
        opened.error = QStringLiteral("no such port");
    if (!opened.ok) {
        const QString device = serialComList.value(index);
        Dialogs::warning(this, message(QStringLiteral("serial_erro")), openFailureText(device, opened));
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
    if (connected)
        m_link->startHandshake();
    connectImg->setPixmap(
        QPixmap(connected ? QStringLiteral(":/images/connect.png") : QStringLiteral(":/images/disconnect.png")));
}

void MainWindow::handshakeShow(bool answered, const QList<int> &positions)
{
    if (!m_link->isOpen())
        return;
    // The port stays open (the robot may be switched on later), but the user learns why
    // nothing moves.
    if (!answered)
        toolTip->showText(QStringLiteral("error"), message(QStringLiteral("robot_no_answer"), m_link->portName()));
    const int count = std::min<int>(positions.size(), sliderServos.size());
    for (int i = 0; i < count; ++i) {
        sliderServos.at(i)->setValue(positions.at(i));
        textServos.at(i)->setValue(positions.at(i));
    }
}

void MainWindow::handleDisconnect()
{
    // The watch's notice is queued: the user may have closed the port meanwhile.
    if (!m_link->isOpen())
        return;
    const QString device = m_link->portName();
    m_link->close();
    toolTip->showText(QStringLiteral("error"), message(QStringLiteral("connection_lost"), device));
    connectStatusImgShow(false);
    serialComboBox->setCurrentIndex(-1);
}
