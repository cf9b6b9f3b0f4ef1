// The window's side of the robot link: the port box and the connection indicator.
#include "app/mainwindow.h"

#include <QDoubleSpinBox>
#include <QPixmap>
#include <QSlider>

#include <algorithm>

#include "app/dialogs.h"
#include "link/robotlink.h"
#include "link/serial/portlist.h"

// Queued without waiting; the statement is dropped when the port is closed.
void MainWindow::writeComData(const QString &statement)
{
    m_link->write(statement);
}

// Refills the box to match the link: a single disconnect entry while a port is open, otherwise the
// listed devices. serialComList runs parallel to the box, so an entry's index also finds its
// device name.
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
    // With nothing selected, picking the first entry still counts as a change of index. This
    // happens before the flag is cleared.
    serialComboBox->setCurrentIndex(-1);
    isComUpdating = false;
}

void MainWindow::serialComboBoxChange(int index)
{
    if (index == -1 || isComUpdating)
        return;

    // While a port is open any choice means disconnect, whatever its index.
    if (m_link->isOpen()) {
        m_link->close();
        serialComboBox->setCurrentIndex(-1);
        connectStatusImgShow(false);
        return;
    }

    SerialLink::OpenResult opened;
    // The box can hold an entry with no device behind it, such as the disconnect entry after the
    // link has closed elsewhere.
    if (index < serialComList.size())
        opened = m_link->open(serialComList.at(index));
    else
        opened.error = QStringLiteral("no such port");
    if (!opened.ok) {
        Dialogs::information(this, message(QStringLiteral("serial_erro")),
                             message(QStringLiteral("serial_erro_tip"), opened.error));
        return;
    }
    connectStatusImgShow(true);
}

// Showing the connected state also starts the handshake, so call it with true only once the port
// is open.
void MainWindow::connectStatusImgShow(bool connected)
{
    if (connected)
        m_link->startHandshake();
    connectImg->setPixmap(
        QPixmap(connected ? QStringLiteral(":/images/connect.png") : QStringLiteral(":/images/disconnect.png")));
}

void MainWindow::handshakeShow(bool, const QList<int> &positions)
{
    // A result that arrives after the port was closed must not move the controls.
    if (!m_link->isOpen())
        return;
    // A short or long answer fills only the pairs both lists cover; textServos has to be at least
    // as long as sliderServos.
    const int count = std::min<int>(positions.size(), sliderServos.size());
    for (int i = 0; i < count; ++i) {
        sliderServos.at(i)->setValue(positions.at(i));
        textServos.at(i)->setValue(positions.at(i));
    }
}

void MainWindow::handleDisconnect()
{
    m_link->close();
    connectStatusImgShow(false);
    serialComboBox->setCurrentIndex(-1);
}
