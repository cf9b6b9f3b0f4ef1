// The window's side of the robot tasks: what a click asks of them and how each result
// is shown.
#include "window/mainwindow.h"

#include "window/dialogs.h"
#include "engine/framedocument.h"
#include "engine/robotlink.h"
#include "window/components.h"

namespace {

// The kind given to each tooltip below: info for a missing precondition, an empty slot or an
// unanswered read, error for a failed task or one with an unknown result.
const QString kInfo = QStringLiteral("info");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");

// Both rules use the same %1, and the single arg() call fills both places. The hover rule
// therefore names the same image as the normal state.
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

// Shows the hint itself when the port is closed, so callers just return. They test
// isOnlineRunning() before it: during an online run such a click ends silently, without the hint.
bool MainWindow::requirePort()
{
    if (m_session->isOpen())
        return true;
    toolTip->showText(kInfo, message(QStringLiteral("connect_first")));
    return false;
}

void MainWindow::readAction()
{
    if (requirePort())
        m_session->readPositions();
}

void MainWindow::readDeviation()
{
    if (requirePort())
        m_session->readDeviations();
}

void MainWindow::downloadDeviation()
{
    if (requirePort())
        m_session->saveDeviations();
}

// The checks run from cheap to costly for the user: online run, port, empty table, then the
// question about replacing a stored group. Nothing changes on screen until the last one has
// passed.
void MainWindow::downloadClick()
{
    if (m_session->isOnlineRunning() || !requirePort())
        return;
    if (m_document->isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("download")), message(QStringLiteral("download_add_first")));
        return;
    }
    const QString slot = comboBox_action->currentText();
    // m_slotSizes is the last listing kept by showSlots(). It is empty after a failed listing or a
    // closed port, and then no replace question is asked.
    if (m_slotSizes.contains(slot.toInt())) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, message(QStringLiteral("download")), message(QStringLiteral("download_replace_tip"), slot));
        if (answer != QMessageBox::Yes)
            return;
    }
    // The button goes off before the session gets the request. In the other order, a result
    // delivered from inside download() would enable the button first and this line would leave it
    // disabled.
    Button_Download->setEnabled(false);
    beginProgress(LongTask::Download, slot);
    m_session->download(slot.toInt(), generateActionsJson());
}

// Asks without looking at the slot marks. A slot that turns out to hold nothing is reported
// afterwards, through EraseOutcome::SlotEmpty.
void MainWindow::eraseSingle()
{
    if (m_session->isOnlineRunning() || !requirePort())
        return;
    const int slot = comboBox_action->currentText().toInt();
    const QString fileName = RobotSession::fileNameOfSlot(slot);
    const QMessageBox::StandardButton answer = Dialogs::question(this, message(QStringLiteral("delete_tip")),
                                                                 message(QStringLiteral("delete_file_tip"), fileName));
    if (answer != QMessageBox::Yes)
        return;
    m_session->eraseOne(slot);
}

// Erases nothing itself. The listing comes back through eraseAllListed, which initTransfer()
// connects to eraseAllAsk(), and the erase starts there after a Yes.
void MainWindow::eraseAll()
{
    if (m_session->isOnlineRunning() || !requirePort())
        return;
    // The question names the number of groups, so the listing comes first (eraseAllAsk).
    m_session->listForEraseAll();
}

void MainWindow::runAction()
{
    if (m_session->isOnlineRunning() || !requirePort())
        return;
    m_session->runStored(comboBox_action->currentText().toInt());
}

// Unlike runAction(), this has no test for an online run: a stop needs just the open port.
void MainWindow::stopRunAction()
{
    if (requirePort())
        m_session->stopStored();
}

void MainWindow::setRunButtonLook(bool runningLook)
{
    Button_Run->setStyleSheet(runButtonSheet(runningLook));
}

// One button both starts and stops. The session's isOnlineRunning() decides which, not the look of
// the button, so the look must be set on each path.
void MainWindow::runOnlineClick()
{
    if (!requirePort())
        return;
    if (m_document->isEmpty()) {
        Dialogs::information(this, message(QStringLiteral("runonline")), message(QStringLiteral("add_action_first")));
        return;
    }
    if (!m_session->isOnlineRunning()) {
        beginProgress(LongTask::OnlineUpload);
        m_session->startOnlineRun(generateActionsJson());
        setRunButtonLook(true);
        return;
    }
    // The progress is ended only if it still belongs to the upload. A stop after the upload is
    // over must not end the progress of another task.
    if (m_progressTask == LongTask::OnlineUpload)
        endProgress();
    m_session->stopOnlineRun();
    setRunButtonLook(false);
}

// ---- results ----

void MainWindow::downloadStatusShow(int slot, RobotSession::TransferOutcome outcome)
{
    // Unknown is kept apart from NotStored because the slot's content is then uncertain; its text
    // names the slot so that the user can check it.
    switch (outcome) {
    case RobotSession::TransferOutcome::Stored:
        toolTip->showText(kSuccess, message(QStringLiteral("download_success")));
        break;
    case RobotSession::TransferOutcome::NotStored:
        toolTip->showText(kError, message(QStringLiteral("download_fail")));
        break;
    case RobotSession::TransferOutcome::Unknown:
        toolTip->showText(kError, message(QStringLiteral("download_unknown"), QString::number(slot)));
        break;
    }
    // Reached for each outcome, so a failed download also gives the button back. The slots are
    // listed again because the marks and the replace question rely on what the robot holds, not on
    // the reported outcome.
    Button_Download->setEnabled(true);
    if (m_session->isOpen())
        m_session->readSlots();
}

void MainWindow::read_offset_state_Show(const QList<int> &values)
{
    // The list carries one offset per servo and then the angle offset. With 8 servos, for example,
    // it needs 9 values: 0 to 7 go to the sliders and 8 to the spin box. A shorter list is dropped
    // whole, before a slider moves.
    if (values.size() < ActionInfo::servoCount + 1)
        return;
    for (int i = 0; i < ActionInfo::servoCount; ++i)
        sliderDev.at(i)->setValue(values.at(i));
    SpinBox_angleoffset->setValue(values.at(ActionInfo::servoCount));
    toolTip->showText(kSuccess, message(QStringLiteral("read_offset_ok")));
}

void MainWindow::download_offset_state_Show(bool saved)
{
    // The order matters: a save that failed because the port is closed gets the connect hint, and
    // the error text is left for failures with the port still open.
    if (saved)
        toolTip->showText(kSuccess, message(QStringLiteral("download_offset_ok")));
    else if (!m_session->isOpen())
        toolTip->showText(kInfo, message(QStringLiteral("connect_first")));
    else
        toolTip->showText(kError, message(QStringLiteral("download_offset_fail")));
}

void MainWindow::eraseStatusShow(int slot, RobotSession::EraseOutcome outcome)
{
    // Single and whole erases both report here, so AllErased has its own text. NotSent shares the
    // connect hint of requirePort(), and just the Unknown text takes the slot number.
    switch (outcome) {
    case RobotSession::EraseOutcome::Erased:
        toolTip->showText(kSuccess, message(QStringLiteral("delete_file_success")));
        break;
    case RobotSession::EraseOutcome::AllErased:
        toolTip->showText(kSuccess, message(QStringLiteral("delete_all_file_success")));
        break;
    case RobotSession::EraseOutcome::Failed:
        toolTip->showText(kError, message(QStringLiteral("delete_file_fail")));
        break;
    case RobotSession::EraseOutcome::NotSent:
        toolTip->showText(kInfo, message(QStringLiteral("connect_first")));
        break;
    case RobotSession::EraseOutcome::SlotEmpty:
        toolTip->showText(kInfo, message(QStringLiteral("delete_file_empty")));
        break;
    case RobotSession::EraseOutcome::NotErased:
        toolTip->showText(kError, message(QStringLiteral("delete_file_not_erased")));
        break;
    case RobotSession::EraseOutcome::Unknown:
        toolTip->showText(kError, message(QStringLiteral("delete_file_unknown"), QString::number(slot)));
        break;
    }
    // Listed again after failures too, since the outcome alone does not tell which slots still
    // hold a group.
    if (m_session->isOpen())
        m_session->readSlots();
}

void MainWindow::readFailedShow(RobotSession::ReadKind kind)
{
    // Tests for Positions alone, so another ReadKind added later would be shown as a failed offset
    // read until it gets its own branch.
    if (kind == RobotSession::ReadKind::Positions)
        toolTip->showText(kInfo, message(QStringLiteral("read_angle_no_reply")));
    else
        toolTip->showText(kInfo, message(QStringLiteral("read_offset_no_reply")));
}

void MainWindow::runonlineSetIndex(int row)
{
    setSelectCurrentRow(row);
}

// An end the user may not be watching for, a finished run or a lost port, opens a dialog; failures
// to upload, start or answer show as tooltips.
void MainWindow::handleRunonlineOver(RobotSession::RunEnd reason)
{
    switch (reason) {
    case RobotSession::RunEnd::PortLost:
        Dialogs::information(this, message(QStringLiteral("runonline_stop")),
                             message(QStringLiteral("disconnect_to_stop")));
        break;
    case RobotSession::RunEnd::Finished:
        Dialogs::information(this, message(QStringLiteral("runonline_over")),
                             message(QStringLiteral("runonline_over")));
        break;
    case RobotSession::RunEnd::UploadFailed:
        toolTip->showText(kError, message(QStringLiteral("download_fail")));
        break;
    case RobotSession::RunEnd::StartFailed:
        toolTip->showText(kError, message(QStringLiteral("runonline_start_failed")));
        break;
    case RobotSession::RunEnd::NoReply:
        toolTip->showText(kError, message(QStringLiteral("robot_no_answer"), m_session->portName()));
        break;
    case RobotSession::RunEnd::Silent:
        toolTip->showText(kError, message(QStringLiteral("runonline_silent")));
        break;
    case RobotSession::RunEnd::Cancelled:
        // The user cancelled the upload: nothing to tell.
        break;
    }
    // Stands after the switch so that a cancelled run, which shows no message, also returns the
    // button to its start look.
    setRunButtonLook(false);
}
