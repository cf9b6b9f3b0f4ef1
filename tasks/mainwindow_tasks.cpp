// The window's device tasks: the producers on the UI thread, the worker loop with its
// tasks (reads, file upload, online run monitor, erasing) and the status displays.
#include "app/mainwindow.h"

#include <QElapsedTimer>

#include "app/dialogs.h"
#include "link/core/replylist.h"
#include "link/serial/seriallink.h"
#include "tasks/core/filelisting.h"
#include "tasks/core/fileupload.h"
#include "tasks/core/progressmarker.h"
#include "ui/components.h"

namespace {

const QString kInfo = QStringLiteral("info");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");

const QString kRunOnlineStatement = QStringLiteral("qzbot.action_run(\"runonline\")");
const QString kStopStatement = QStringLiteral("qzbot.stop_action()");
// Ctrl-C: the console drops whatever it runs and takes the next statements at its prompt.
const QString kInterruptLine = QString(QChar(0x03));

// Fields that a caller leaves out stay empty and the run id stays 0. The worker reads the document
// just for the two uploads and the run id just for the two online-run codes.
TaskEntry entryOf(const QString &code, const QString &fileName = QString(), const QString &document = QString(),
                  int runId = 0)
{
    TaskEntry entry;
    entry.code = code;
    entry.fileName = fileName;
    entry.document = document;
    entry.runId = runId;
    return entry;
}

// arg() puts the same image into both %1 places, so hovering does not change the picture. A run in
// progress gets the pause image, because the next click stops it.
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

// ---- producers (UI thread) ----

bool MainWindow::requirePort()
{
    // This is an early answer for the user, not a guarantee: the port can still close while an
    // entry waits in the queue, so the worker's tasks test their own sends and replies.
    if (comPort->isOpen())
        return true;
    toolTip->showText(kInfo, message(QStringLiteral("connect_first")));
    return false;
}

// Returns before anything is read. The worker answers the entry in handleReadAngle, and the values
// come back through read_change_signal.
void MainWindow::readAction()
{
    if (requirePort())
        taskQueue.put(entryOf(READ_ANGLE));
}

void MainWindow::readDeviation()
{
    if (requirePort())
        taskQueue.put(entryOf(READ_DEV));
}

void MainWindow::downloadDeviation()
{
    if (requirePort())
        taskQueue.put(entryOf(DOWNLOAD_DEV));
}

void MainWindow::downloadClick()
{
    // runningOnline is tested first, so a click during an online run is dropped silently and
    // requirePort, which would show a tooltip, is not reached.
    if (runningOnline || !requirePort())
        return;
    if (tableWidget->rowCount() == 0) {
        Dialogs::information(this, message(QStringLiteral("download")), message(QStringLiteral("download_add_first")));
        return;
    }
    // Disabled before the entry is queued, so a second click cannot queue the same upload again.
    // downloadStatusShow enables it once the worker reports either outcome.
    Button_Download->setEnabled(false);
    // The document is built here, on the UI thread, so the worker uploads the table as it was at
    // the click and later edits do not reach it.
    taskQueue.put(
        entryOf(DOWNLOAD_ACTION, comboBox_action->currentText() + QStringLiteral(".rob"), generateActionsJson()));
}

void MainWindow::eraseSingle()
{
    if (runningOnline || !requirePort())
        return;
    const QString fileName = comboBox_action->currentText() + QStringLiteral(".rob");
    const QMessageBox::StandardButton answer = Dialogs::question(this, message(QStringLiteral("delete_tip")),
                                                                 message(QStringLiteral("delete_file_tip"), fileName));
    if (answer != QMessageBox::Yes)
        return;
    // The file name travels inside the code: "walk" in the combo box gives ERASE_SINGLE, then
    // ":::", then "walk.rob". handleTaskThread cuts at the same separator, so both places must
    // change together.
    taskQueue.put(entryOf(ERASE_SINGLE + QStringLiteral(":::") + fileName));
}

void MainWindow::eraseAll()
{
    if (runningOnline || !requirePort())
        return;
    taskQueue.put(entryOf(ERASE_ALL));
}

// Written directly instead of queued, so the statement does not wait behind tasks the worker still
// has to do.
void MainWindow::runAction()
{
    if (runningOnline || !requirePort())
        return;
    writeComData(QStringLiteral("qzbot.action_run('%1')").arg(comboBox_action->currentText()));
}

void MainWindow::stopRunAction()
{
    if (requirePort())
        writeComData(kStopStatement);
}

void MainWindow::setRunButtonLook(bool runningLook)
{
    Button_Run->setStyleSheet(runButtonSheet(runningLook));
}

void MainWindow::runOnlineClick()
{
    if (!requirePort())
        return;
    if (tableWidget->rowCount() == 0) {
        Dialogs::information(this, message(QStringLiteral("runonline")), message(QStringLiteral("add_action_first")));
        return;
    }
    if (!runningOnline) {
        // The number tells runs apart. If run 1 is stopped and run 2 started, a late end report of
        // run 1 carries 1 while m_runCounter is 2, and handleRunonlineOver drops it.
        const int runId = ++m_runCounter;
        // Set before the entry is queued: followRunonline leaves as soon as it finds this flag
        // false, so the worker must not get there first.
        runningOnline = true;
        setRunButtonLook(true);
        taskQueue.put(entryOf(RUN_ONLINE, QString(), generateActionsJson(), runId));
        return;
    }
    // A second click stops the run. The statement halts the robot, while clearing the flag makes
    // followRunonline leave its loop at its next check.
    writeComData(kStopStatement);
    runningOnline = false;
    setRunButtonLook(false);
}

// ---- status displays (UI thread) ----

void MainWindow::downloadStatusShow(bool success)
{
    if (success)
        toolTip->showText(kSuccess, message(QStringLiteral("download_success")));
    else
        toolTip->showText(kError, message(QStringLiteral("download_fail")));
    // Needed on failure too, or the user could not try again. A failed online upload also arrives
    // here, although runOnlineClick did not disable this button.
    Button_Download->setEnabled(true);
}

void MainWindow::read_offset_state_Show(bool success)
{
    if (success)
        toolTip->showText(kSuccess, message(QStringLiteral("read_offset_ok")));
}

void MainWindow::download_offset_state_Show(bool success)
{
    if (success)
        toolTip->showText(kSuccess, message(QStringLiteral("download_offset_ok")));
}

void MainWindow::runonlineSetIndex(int row)
{
    setSelectCurrentRow(row);
}

// The signal carries no data, so the details come from m_runEnds, where reportRunEnd put them
// beforehand. With no report waiting, the end is taken to belong to the current run.
void MainWindow::handleRunonlineOver()
{
    RunEnd end;
    end.runId = m_runCounter;
    {
        // The lock covers just the removal and is released before the dialogs below, so the worker
        // can add a report while the user reads a message.
        std::lock_guard<std::mutex> lock(m_runEndsMutex);
        if (!m_runEnds.empty()) {
            end = m_runEnds.front();
            m_runEnds.pop_front();
        }
    }
    // The user stopped this run after its end was read, and may have started another.
    if (!runningOnline || end.runId != m_runCounter)
        return;

    // Both tests are needed: the port may have closed after the end marker was read normally, or
    // the monitor may have lost it although it is open again by now.
    if (!comPort->isOpen() || end.lostPort) {
        runningOnline = false;
        Dialogs::information(this, message(QStringLiteral("runonline_stop")),
                             message(QStringLiteral("disconnect_to_stop")));
        setRunButtonLook(false);
        return;
    }
    // Repeating leaves runningOnline and the run id as they are. followRunonline does not return
    // after an end marker, so the same loop follows the next round without a new upload or queue
    // entry.
    if (checkBox->isChecked()) {
        // The robot runs the file uploaded at the start of this run again.
        writeComData(kRunOnlineStatement);
        runonlineSetIndex(0);
        return;
    }
    // This is what finally ends followRunonline after a normal end. It comes before the dialog, so
    // the monitor does not keep polling until the user closes the message.
    runningOnline = false;
    Dialogs::information(this, message(QStringLiteral("runonline_over")), message(QStringLiteral("runonline_over")));
    setRunButtonLook(false);
}

// ---- worker ----

void MainWindow::handleTaskThread()
{
    // Tasks run one after another on this thread, so their statements and replies do not mix. It
    // also means that followRunonline holds up the queue for as long as a run is followed.
    while (running) {
        const std::optional<TaskEntry> entry = taskQueue.take();
        // The flag is tested again because it may have been cleared while take() waited; an entry
        // handed out after that is dropped.
        if (!entry || !running)
            return;
        const QString &code = entry->code;
        // Codes with an argument are handled first, since they equal none of the plain codes
        // below. ERASE_SINGLE + ":::walk.rob" splits into the code at index 0 and "walk.rob" at
        // index 1.
        if (code.indexOf(QStringLiteral(":::")) > 0) {
            const QStringList pieces = code.split(QStringLiteral(":::"));
            if (pieces.at(0) == ERASE_SINGLE)
                deleteActionFile(pieces.at(1));
            continue;
        }
        if (code == DOWNLOAD_ACTION)
            downloadAction(*entry);
        else if (code == ERASE_ALL)
            deleteAllActionFile();
        else if (code == READ_ANGLE)
            handleReadAngle();
        else if (code == DOWNLOAD_DEV)
            download_offset();
        else if (code == READ_DEV)
            handleReadDev();
        else if (code == RUN_ONLINE)
            downloadRunonline(*entry);
        else if (code == RUN_ONLINE_START)
            followRunonline(entry->runId);
    }
}

void MainWindow::handleReadAngle()
{
    const std::optional<QList<int>> values = ReadServos();
    // Surplus values are cut off. A missing or short reply emits nothing, so the display keeps its
    // old values.
    if (values && values->size() >= ActionInfo::servoCount)
        emit read_change_signal(READ_ANGLE, values->mid(0, ActionInfo::servoCount));
}

void MainWindow::handleReadDev()
{
    const std::optional<QString> reply = comPort->exchange(QStringLiteral("qzbot.read_all_offset()"), 50);
    if (!reply)
        return;
    const std::optional<QList<int>> values = replyList(*reply);
    if (!values || values->size() < 9)
        return;
    // The values go out before the success message, and a reply with fewer than nine of them
    // reaches neither.
    emit read_change_signal(READ_DEV, values->mid(0, 9));
    emit read_offset_signal(true);
}

void MainWindow::download_offset()
{
    // Nothing confirms the save, so at least never report one that was not sent.
    if (!comPort->send(QStringLiteral("qzbot.save_offset()"))) {
        emit tooltipShowSignal(kInfo, message(QStringLiteral("connect_first")));
        return;
    }
    emit download_offset_signal(true);
}

// Types Python statements at the robot's console: open the file, write it piece by piece, close
// it. Closing is kept apart from Failed so that callers stay silent while the window goes away.
MainWindow::UploadResult MainWindow::uploadFile(const QString &fileName, const QString &document)
{
    if (!comPort->send(QStringLiteral("import os")))
        return UploadResult::Failed;
    if (!closing.sleepFor(20))
        return UploadResult::Closing;
    if (!comPort->send(FileUpload::openStatement(fileName)))
        return UploadResult::Failed;
    // The console needs time to create the file before it takes the first piece.
    if (!closing.sleepFor(500))
        return UploadResult::Closing;
    // drain() can fail because the port is gone or because the wait was interrupted; the flag
    // tells the two apart.
    if (!comPort->drain())
        return closing.isInterrupted() ? UploadResult::Closing : UploadResult::Failed;

    // Input is never discarded: whatever the console printed since the last read,
    // including an error from before the upload, is checked with the first piece.
    const SerialLink::Steps steps{false, false};
    for (const QString &chunk : FileUpload::chunks(document)) {
        const std::optional<QString> reply = comPort->exchange(FileUpload::writeStatement(chunk), 100, steps);
        // Tested before the reply, because an interrupted exchange would otherwise be reported as
        // a failed upload.
        if (closing.isInterrupted())
            return UploadResult::Closing;
        if (!reply || reply->contains(QStringLiteral("Traceback")))
            return UploadResult::Failed;
    }
    // Python may hold written data back until the file is closed, so this must follow the last
    // piece. Done means that the statement was sent; its reply is not read here.
    return comPort->send(QStringLiteral("fp.close()")) ? UploadResult::Done : UploadResult::Failed;
}

void MainWindow::downloadAction(const TaskEntry &entry)
{
    const UploadResult result = uploadFile(entry.fileName, entry.document);
    if (result != UploadResult::Closing)
        emit downloadStatusSignal(result == UploadResult::Done);
}

void MainWindow::downloadRunonline(const TaskEntry &entry)
{
    // The fixed name belongs to kRunOnlineStatement, which runs "runonline" without the extension.
    // Each online run writes to this same file.
    const UploadResult result = uploadFile(QStringLiteral("runonline.rob"), entry.document);
    if (result == UploadResult::Closing)
        return;
    if (result == UploadResult::Failed) {
        emit downloadStatusSignal(false);
        return;
    }
    if (!closing.sleepFor(100))
        return;
    // Sent even when the user stopped the run meanwhile; the monitor then ends at once.
    comPort->send(kRunOnlineStatement);
    // Following is a queue entry of its own, so handleTaskThread tests running once more before it
    // starts. The run id goes along to show whether this run is still the current one.
    taskQueue.put(entryOf(RUN_ONLINE_START, QString(), QString(), entry.runId));
}

void MainWindow::reportRunEnd(int runId, bool lostPort)
{
    {
        std::lock_guard<std::mutex> lock(m_runEndsMutex);
        RunEnd end;
        end.runId = runId;
        end.lostPort = lostPort;
        // Stored before the signal is emitted, so the handler finds it. One report goes with one
        // signal, and the handler takes them from the front, in order.
        m_runEnds.push_back(end);
    }
    emit runonlineOverSignal();
}

void MainWindow::followRunonline(int runId)
{
    // Asked anew on each pass: it turns false when the window closes, the user stops the run, or a
    // newer run has taken a higher number.
    const auto current = [this, runId] { return running && runningOnline && m_runCounter == runId; };
    QElapsedTimer pass;
    while (current()) {
        if (!comPort->isOpen()) {
            reportRunEnd(runId, true);
            return;
        }
        pass.start();
        const std::optional<QByteArray> bytes = comPort->readEverything();
        // Must come before the test of bytes, or closing the window during a read would count as a
        // lost port.
        if (closing.isInterrupted())
            return;
        if (!bytes) {
            reportRunEnd(runId, true);
            return;
        }
        if (bytes->isEmpty()) {
            // A read of a quiet console waits one read window; never poll faster than that.
            const qint64 spent = pass.elapsed();
            // Only the rest of the window is slept: a read that came back empty after 3 ms waits
            // readWindowMs - 3. Without this, reads that return at once would spin the thread.
            if (spent < SerialLink::readWindowMs && !closing.sleepFor(int(SerialLink::readWindowMs - spent)))
                return;
            continue;
        }
        const std::optional<QString> text = SerialLink::decodeUtf8(*bytes);
        if (!text)
            continue;
        const ProgressMarker marker = parseProgressMarker(*text);
        if (marker.kind == ProgressMarker::End) {
            // Lets the robot finish the last frame before the run counts as over.
            if (!closing.sleepFor(500))
                return;
            // No return here: the UI thread decides whether the run repeats. Until it clears
            // runningOnline, the loop goes on reading.
            reportRunEnd(runId, false);
        } else if (marker.kind == ProgressMarker::Frame && current()) {
            emit runonlineSetIndexSignal(marker.row);
        }
    }
}

// The interrupt must go first, since a running action would keep the console from its prompt, and
// os must be imported before os.remove can work. The pauses give the console time between
// statements.
void MainWindow::deleteActionFile(const QString &fileName)
{
    // Nothing confirms the removal, so at least never report one that was not sent.
    const auto lost = [this] { emit tooltipShowSignal(kInfo, message(QStringLiteral("connect_first"))); };
    if (!comPort->send(kInterruptLine))
        return lost();
    if (!closing.sleepFor(100))
        return;
    if (!comPort->send(QStringLiteral("import os")))
        return lost();
    if (!closing.sleepFor(100))
        return;
    if (!comPort->send(QStringLiteral("os.remove('%1')").arg(fileName)))
        return lost();
    emit tooltipShowSignal(kSuccess, message(QStringLiteral("delete_file_success")));
}

void MainWindow::deleteAllActionFile()
{
    comPort->send(kInterruptLine);
    if (!closing.sleepFor(50))
        return;
    comPort->send(QStringLiteral("import os"));
    if (!closing.sleepFor(50))
        return;
    // Not discarded: the listing is searched in everything the console printed since.
    const std::optional<QString> reply =
        comPort->exchange(QStringLiteral("os.listdir()"), 50, SerialLink::Steps{true, false});
    if (closing.isInterrupted())
        return;
    // No reply and a reply without a list both count as failure. An empty list does not: with "[]"
    // the loop below has nothing to do and success is shown.
    const std::optional<QStringList> files = reply ? actionFilesInListing(*reply) : std::nullopt;
    if (!files) {
        emit tooltipShowSignal(kError, message(QStringLiteral("delete_file_fail")));
        return;
    }
    for (const QString &file : *files) {
        // Stops at the first statement that cannot be sent. Files removed before it stay removed,
        // although the message reports a failure.
        if (!comPort->send(QStringLiteral("os.remove('%1')").arg(file))) {
            emit tooltipShowSignal(kError, message(QStringLiteral("delete_file_fail")));
            return;
        }
        if (!closing.sleepFor(80))
            return;
    }
    emit tooltipShowSignal(kSuccess, message(QStringLiteral("delete_all_file_success")));
}
