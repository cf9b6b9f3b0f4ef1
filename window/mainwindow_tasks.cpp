// The window's side of the robot tasks: what a click asks of them and how each result
// is shown.
#include "window/mainwindow.h"

#include "window/dialogs.h"
#include "engine/framedocument.h"
#include "engine/robotlink.h"
#include "window/components.h"

namespace {

const QString kInfo = QStringLiteral("info");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");

QString runButtonSheet(bool runningLook)
{
    const QString image =
        runningLook ? QStringLiteral(":/images/pause-online.png") : QStringLiteral(":/images/play-online.png");
    return QStringLiteral("QPushButton{border-image:url(%1);font-family: \"Microsoft YaHei\";font-size: 17px;"
                          "color: rgb(255, 255, 255);font-weight: bold;}\n"
                          "QPushButton:hover{border-image:url(%1);}")
        .arg(image);
}

} // namespace

bool MainWindow::requirePort()
{
    if (m_link->isOpen())
        return true;
    toolTip->showText(kInfo, message(QStringLiteral("connect_first")));
    return false;
}

void MainWindow::readAction()
{
    if (requirePort())
        m_tasks->readPositions();
}

void MainWindow::readDeviation()
{
    if (requirePort())
        m_tasks->readDeviations();
}

void MainWindow::downloadDeviation()
{
    if (requirePort())
        m_tasks->saveDeviations();
}

void MainWindow::downloadClick()
{
    if (m_tasks->isOnlineRunning() || !requirePort())
        return;
    if (m_document->isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("download")), message(QStringLiteral("download_add_first")));
        return;
    }
    const QString slot = comboBox_action->currentText();
    if (m_slotSizes.contains(slot.toInt())) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, message(QStringLiteral("download")), message(QStringLiteral("download_replace_tip"), slot));
        if (answer != QMessageBox::Yes)
            return;
    }
    Button_Download->setEnabled(false);
    beginProgress(LongTask::Download, slot);
    m_tasks->download(RobotTasks::fileNameOfSlot(slot), generateActionsJson());
}

void MainWindow::eraseSingle()
{
    if (m_tasks->isOnlineRunning() || !requirePort())
        return;
    const QString fileName = RobotTasks::fileNameOfSlot(comboBox_action->currentText());
    const QMessageBox::StandardButton answer = Dialogs::question(this, message(QStringLiteral("delete_tip")),
                                                                 message(QStringLiteral("delete_file_tip"), fileName));
    if (answer != QMessageBox::Yes)
        return;
    m_tasks->eraseOne(fileName);
}

void MainWindow::eraseAll()
{
    if (m_tasks->isOnlineRunning() || !requirePort())
        return;
    // The question names the number of groups, so the listing comes first (eraseAllAsk).
    m_tasks->listForEraseAll();
}

void MainWindow::runAction()
{
    if (m_tasks->isOnlineRunning() || !requirePort())
        return;
    m_tasks->runStored(comboBox_action->currentText());
}

void MainWindow::stopRunAction()
{
    if (requirePort())
        m_tasks->stopStored();
}

void MainWindow::setRunButtonLook(bool runningLook)
{
    Button_Run->setStyleSheet(runButtonSheet(runningLook));
}

void MainWindow::runOnlineClick()
{
    if (!requirePort())
        return;
    if (m_document->isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("runonline")), message(QStringLiteral("add_action_first")));
        return;
    }
    if (!m_tasks->isOnlineRunning()) {
        beginProgress(LongTask::OnlineUpload);
        m_tasks->startOnlineRun(generateActionsJson());
        setRunButtonLook(true);
        return;
    }
    if (m_progressTask == LongTask::OnlineUpload)
        endProgress();
    m_tasks->stopOnlineRun();
    setRunButtonLook(false);
}

// ---- results ----

void MainWindow::downloadStatusShow(bool success)
{
    if (success)
        toolTip->showText(kSuccess, message(QStringLiteral("download_success")));
    else
        toolTip->showText(kError, message(QStringLiteral("download_fail")));
    Button_Download->setEnabled(true);
    if (m_link->isOpen())
        m_tasks->readSlots();
}

void MainWindow::read_offset_state_Show(const QList<int> &values)
{
    if (values.size() < ActionInfo::servoCount + 1)
        return;
    for (int i = 0; i < ActionInfo::servoCount; ++i)
        sliderDev.at(i)->setValue(values.at(i));
    SpinBox_angleoffset->setValue(values.at(ActionInfo::servoCount));
    toolTip->showText(kSuccess, message(QStringLiteral("read_offset_ok")));
}

void MainWindow::download_offset_state_Show(bool sent)
{
    if (sent)
        toolTip->showText(kSuccess, message(QStringLiteral("download_offset_ok")));
    else
        toolTip->showText(kInfo, message(QStringLiteral("connect_first")));
}

void MainWindow::eraseStatusShow(RobotTasks::EraseOutcome outcome)
{
    switch (outcome) {
    case RobotTasks::EraseOutcome::Erased:
        toolTip->showText(kSuccess, message(QStringLiteral("delete_file_success")));
        break;
    case RobotTasks::EraseOutcome::AllErased:
        toolTip->showText(kSuccess, message(QStringLiteral("delete_all_file_success")));
        break;
    case RobotTasks::EraseOutcome::Failed:
        toolTip->showText(kError, message(QStringLiteral("delete_file_fail")));
        break;
    case RobotTasks::EraseOutcome::NotSent:
        toolTip->showText(kInfo, message(QStringLiteral("connect_first")));
        break;
    case RobotTasks::EraseOutcome::SlotEmpty:
        toolTip->showText(kInfo, message(QStringLiteral("delete_file_empty")));
        break;
    case RobotTasks::EraseOutcome::NotErased:
        toolTip->showText(kError, message(QStringLiteral("delete_file_not_erased")));
        break;
    }
    if (m_link->isOpen())
        m_tasks->readSlots();
}

void MainWindow::readFailedShow(RobotTasks::ReadKind kind)
{
    if (kind == RobotTasks::ReadKind::Positions)
        toolTip->showText(kInfo, message(QStringLiteral("read_angle_no_reply")));
    else
        toolTip->showText(kInfo, message(QStringLiteral("read_offset_no_reply")));
}

void MainWindow::runonlineSetIndex(int row)
{
    setSelectCurrentRow(row);
}

void MainWindow::handleRunonlineOver(RobotTasks::RunEnd reason)
{
    switch (reason) {
    case RobotTasks::RunEnd::PortLost:
        Dialogs::information(this, message(QStringLiteral("runonline_stop")),
                             message(QStringLiteral("disconnect_to_stop")));
        break;
    case RobotTasks::RunEnd::Finished:
        Dialogs::information(this, message(QStringLiteral("runonline_over")),
                             message(QStringLiteral("runonline_over")));
        break;
    case RobotTasks::RunEnd::UploadFailed:
        // The failed download has been reported already.
        break;
    case RobotTasks::RunEnd::Cancelled:
        // The user cancelled the upload: nothing to tell.
        break;
    }
    setRunButtonLook(false);
}
