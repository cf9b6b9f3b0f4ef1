// The window's side of the robot link: the port box, the connect handshake, the
// connection indicator and the unplug watch.
#include "app/mainwindow.h"

#include <QDoubleSpinBox>
#include <QPixmap>
#include <QSlider>
#include <QThread>

#include "app/dialogs.h"
#include "link/core/replylist.h"
#include "link/serial/portlist.h"
#include "link/serial/seriallink.h"

void MainWindow::writeComData(const QString &statement)
{
    comPort->write(statement);
}

std::optional<QList<int>> MainWindow::ReadServos()
{
    const std::optional<QString> reply = comPort->exchange(QStringLiteral("qzbot.read_all_servo()"), 50);
    if (!reply)
        return std::nullopt;
    return replyList(*reply);
}

void MainWindow::showSerialPort()
{
    // Filling an empty box makes its first entry current; that must not open a port.
    isComUpdating = true;
    serialComboBox->clear();
    serialComList.clear();
    if (comPort->isOpen()) {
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

    if (comPort->isOpen()) {
        comPort->close();
        serialComboBox->setCurrentIndex(-1);
        connectStatusImgShow(false);
        curPort.set(QString());
        return;
    }

    SerialLink::OpenResult opened;
    if (index < serialComList.size())
        opened = comPort->open(serialComList.at(index));
    else
        opened.error = QStringLiteral("no such port");
    if (!opened.ok) {
        Dialogs::information(this, message(QStringLiteral("serial_erro")),
                             message(QStringLiteral("serial_erro_tip"), opened.error));
        return;
    }
    connectStatusImgShow(true);
    curPort.set(serialComList.at(index));
}

void MainWindow::connectStatusImgShow(bool connected)
{
    if (connected) {
        // The console needs these pauses to carry out the pose and, on a fresh start,
        // to create the control object before it can report the servo positions.
        const std::optional<QString> reply =
            comPort->exchange(QStringLiteral("qzbot.set_default_pose(duration = 500)"), 100);
        if (reply) {
            if (reply->contains(QStringLiteral("NameError"))) {
                comPort->send(QStringLiteral("from QZ_Strider import Strider"));
                QThread::msleep(100);
                comPort->send(QStringLiteral("qzbot = Strider(duration = 500)"));
                QThread::msleep(600);
            } else {
                QThread::msleep(500);
            }
            if (const std::optional<QList<int>> positions = ReadServos()) {
                const int count = std::min<int>(positions->size(), sliderServos.size());
                for (int i = 0; i < count; ++i) {
                    sliderServos.at(i)->setValue(positions->at(i));
                    textServos.at(i)->setValue(positions->at(i));
                }
            }
        }
    }
    connectImg->setPixmap(QPixmap(connected ? QStringLiteral(":/images/connect.png")
                                            : QStringLiteral(":/images/disconnect.png")));
}

void MainWindow::handleDisconnect()
{
    comPort->close();
    connectStatusImgShow(false);
    serialComboBox->setCurrentIndex(-1);
    curPort.set(QString());
}

void MainWindow::handleTimer()
{
    if (++checkComCnt < 5)
        return;
    checkComCnt = 0;
    const QString port = curPort.get();
    if (port.isEmpty() || listPorts().contains(port)) {
        reportedPort.clear();
        return;
    }
    // One notice per pulled cable, even if the window has not handled it by the next check.
    if (port != reportedPort) {
        reportedPort = port;
        Q_EMIT disconnectSignal();
    }
}
