/*
 * Carries out the robot's tasks on one worker thread, fed by a queue, and reports results as
 * signals. The public calls mostly just queue an entry, which work() hands to a handler that talks
 * to the console; running or stopping an action writes to the link directly. An online run passes
 * through three stages: handleOnlineUpload sends the file, followOnlineRun reads the progress, and
 * onMonitorEnded decides on the owner's thread whether to repeat or finish. These stages share
 * m_online and m_runCounter, which together tell whether a run is still the current one. Shutting
 * down interrupts the pauses and closes the queue before the thread is joined.
 */
#include "tasks/robottasks.h"

#include <QElapsedTimer>
#include <QMetaType>

#include "link/core/replylist.h"
#include "link/robotlink.h"
#include "link/serial/seriallink.h"
#include "tasks/core/filelisting.h"
#include "tasks/core/fileupload.h"
#include "tasks/core/progressmarker.h"

namespace {

// The worker's task codes.
const QString RUN_ONLINE = QStringLiteral("CMD_2");
const QString READ_ANGLE = QStringLiteral("CMD_3");
// Queued with ":::" and the file name appended, so work() compares just the part before the
// separator with it.
const QString ERASE_SINGLE = QStringLiteral("CMD_5");
const QString ERASE_ALL = QStringLiteral("CMD_6");
const QString READ_DEV = QStringLiteral("CMD_7");
const QString DOWNLOAD_DEV = QStringLiteral("CMD_8");
const QString DOWNLOAD_ACTION = QStringLiteral("CMD_9");
// Queued by the worker itself after an online upload, not by one of the public calls.
const QString RUN_ONLINE_START = QStringLiteral("CMD_10");

const QString kRunOnlineStatement = QStringLiteral("qzbot.action_run(\"runonline\")");
const QString kStopStatement = QStringLiteral("qzbot.stop_action()");
// Must stay the name that kRunOnlineStatement runs, plus ".rob"; otherwise the robot would start a
// different file from the one just uploaded.
const QString kOnlineFile = QStringLiteral("runonline.rob");
// Ctrl-C: the console drops whatever it runs and takes the next statements at its prompt.
const QString kInterruptLine = QString(QChar(0x03));
// Positions need this many values, deviations one more, so 9.
constexpr int servoCount = 8;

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

} // namespace

RobotTasks::RobotTasks(RobotLink &link, QObject *parent) : QObject(parent), m_link(link)
{
    // Arguments of signals that cross threads are copied into an event, which needs their types
    // known to Qt at run time.
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<RobotTasks::RunEnd>("RobotTasks::RunEnd");
    qRegisterMetaType<RobotTasks::EraseOutcome>("RobotTasks::EraseOutcome");
    qRegisterMetaType<RobotTasks::ReadKind>("RobotTasks::ReadKind");
    // The worker emits monitorEnded, but the queued connection runs the handler on the thread this
    // object lives in, where a run is also started and stopped.
    connect(this, &RobotTasks::monitorEnded, this, &RobotTasks::onMonitorEnded, Qt::QueuedConnection);
    // Started last, so the types and the connection are in place before the worker can emit
    // anything.
    m_worker = std::thread([this] { work(); });
}

RobotTasks::~RobotTasks()
{
    shutdown();
    // Destroying a joinable std::thread ends the program, so the join cannot be left out. After
    // shutdownAndWait has joined, this is skipped.
    if (m_worker.joinable())
        m_worker.join();
}

void RobotTasks::shutdownAndWait()
{
    shutdown();
    // A thread cannot join itself, so a call from the worker merely asks for the shutdown and
    // returns.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

// Does not wait. The interrupt ends the pauses of the running task, and closing the queue releases
// a worker waiting in take(). m_running is cleared before that, so the woken worker sees it. The
// destructor repeats the call after shutdownAndWait.
void RobotTasks::shutdown()
{
    m_closing.interrupt();
    m_running = false;
    m_queue.close();
}

// ---- asks ----

void RobotTasks::readPositions()
{
    // The port is not tested here; if it is closed, the answer is readFailed from the worker.
    m_queue.put(entryOf(READ_ANGLE));
}

void RobotTasks::readDeviations()
{
    m_queue.put(entryOf(READ_DEV));
}

void RobotTasks::saveDeviations()
{
    m_queue.put(entryOf(DOWNLOAD_DEV));
}

void RobotTasks::download(const QString &fileName, const QString &document)
{
    m_queue.put(entryOf(DOWNLOAD_ACTION, fileName, document));
}

// "walk.rob" is queued as "CMD_5:::walk.rob", which work() splits again for handleEraseOne.
void RobotTasks::eraseOne(const QString &fileName)
{
    m_queue.put(entryOf(ERASE_SINGLE + QStringLiteral(":::") + fileName));
}

void RobotTasks::eraseAll()
{
    m_queue.put(entryOf(ERASE_ALL));
}

// Goes past the queue, so it is not held up by an upload or a run being followed.
void RobotTasks::runStored(const QString &slot)
{
    m_link.write(QStringLiteral("qzbot.action_run('%1')").arg(slot));
}

void RobotTasks::stopStored()
{
    m_link.write(kStopStatement);
}

// A call during a run replaces it: the higher number makes the older monitor stop and its late end
// report be ignored. m_online is set before queueing, because followOnlineRun would leave at once
// if it found it false.
int RobotTasks::startOnlineRun(const QString &document)
{
    const int runId = ++m_runCounter;
    m_online = true;
    m_queue.put(entryOf(RUN_ONLINE, QString(), document, runId));
    return runId;
}

// Emits no runEnded; the caller knows that it stopped the run. An upload still in progress is not
// cut short.
void RobotTasks::stopOnlineRun()
{
    m_link.write(kStopStatement);
    m_online = false;
}

void RobotTasks::onMonitorEnded(int runId, bool lostPort)
{
    // The run was stopped after its end was read, and another may have started.
    if (!m_online || runId != m_runCounter)
        return;
    // The port is tested again because it may have closed between the end marker and this queued
    // call.
    if (!m_link.isOpen() || lostPort) {
        m_online = false;
        emit runEnded(RunEnd::PortLost);
        return;
    }
    // m_online and the run number stay unchanged, so followOnlineRun, still in its loop, follows
    // the next round too. Progress 0 takes the front end back to the first row.
    if (m_loop) {
        // The robot runs the file uploaded at the start of this run again.
        m_link.write(kRunOnlineStatement);
        emit runRestarted();
        emit runProgress(0);
        return;
    }
    // Cleared before the signal: a slot that starts a new run right away sets the flag again, and
    // clearing it afterwards would cancel that run.
    m_online = false;
    emit runEnded(RunEnd::Finished);
}

// ---- worker ----

void RobotTasks::work()
{
    // One entry at a time keeps statements and replies of different tasks apart. While a run is
    // followed, entries behind it wait.
    while (m_running) {
        const std::optional<TaskEntry> entry = m_queue.take();
        if (!entry || !m_running)
            return;
        const QString &code = entry->code;
        if (code.indexOf(QStringLiteral(":::")) > 0) {
            const QStringList pieces = code.split(QStringLiteral(":::"));
            if (pieces.at(0) == ERASE_SINGLE)
                handleEraseOne(pieces.at(1));
            continue;
        }
        if (code == DOWNLOAD_ACTION)
            handleDownload(*entry);
        else if (code == ERASE_ALL)
            handleEraseAll();
        else if (code == READ_ANGLE)
            handleReadAngle();
        else if (code == DOWNLOAD_DEV)
            handleSaveDev();
        else if (code == READ_DEV)
            handleReadDev();
        else if (code == RUN_ONLINE)
            handleOnlineUpload(*entry);
        else if (code == RUN_ONLINE_START)
            followOnlineRun(entry->runId);
    }
}

void RobotTasks::handleReadAngle()
{
    const std::optional<QList<int>> values = m_link.readPositions();
    // During a shutdown a missing value says nothing about the robot, so no failure is reported.
    if (m_closing.isInterrupted())
        return;
    if (values && values->size() >= servoCount)
        emit positionsRead(values->mid(0, servoCount));
    else
        emit readFailed(ReadKind::Positions);
}

void RobotTasks::handleReadDev()
{
    const std::optional<QString> reply = m_link.serial().exchange(QStringLiteral("qzbot.read_all_offset()"), 50);
    if (m_closing.isInterrupted())
        return;
    // A missing reply and one that holds no list both become nullopt and end as the same
    // readFailed.
    const std::optional<QList<int>> values = reply ? replyList(*reply) : std::nullopt;
    if (!values || values->size() < servoCount + 1) {
        emit readFailed(ReadKind::Deviations);
        return;
    }
    emit deviationsRead(values->mid(0, servoCount + 1));
}

void RobotTasks::handleSaveDev()
{
    // Nothing confirms the save, so at least never report one that was not sent.
    emit deviationsSaved(m_link.serial().send(QStringLiteral("qzbot.save_offset()")));
}

// Sends import, open, one write per piece and close, in that order. A missing reply or a Python
// traceback ends it as Failed, while a shutdown gives Closing, which the callers do not report.
RobotTasks::UploadResult RobotTasks::uploadFile(const QString &fileName, const QString &document)
{
    SerialLink &port = m_link.serial();
    if (!port.send(QStringLiteral("import os")))
        return UploadResult::Failed;
    if (!m_closing.sleepFor(20))
        return UploadResult::Closing;
    if (!port.send(FileUpload::openStatement(fileName)))
        return UploadResult::Failed;
    // The console needs time to create the file before it takes the first piece.
    if (!m_closing.sleepFor(500))
        return UploadResult::Closing;
    if (!port.drain())
        return m_closing.isInterrupted() ? UploadResult::Closing : UploadResult::Failed;

    // Input is never discarded: whatever the console printed since the last read,
    // including an error from before the upload, is checked with the first piece.
    const SerialLink::Steps steps{false, false};
    // Cut up beforehand so that the total is known for the progress signal.
    const QStringList pieces = FileUpload::chunks(document);
    for (int i = 0; i < pieces.size(); ++i) {
        const std::optional<QString> reply = port.exchange(FileUpload::writeStatement(pieces.at(i)), 100, steps);
        if (m_closing.isInterrupted())
            return UploadResult::Closing;
        if (!reply || reply->contains(QStringLiteral("Traceback")))
            return UploadResult::Failed;
        // Counts pieces the console has taken: three pieces give 1, 2 and 3 of 3. The last one
        // comes before the file is closed, so it does not yet mean success; downloadFinished does.
        emit transferProgress(i + 1, int(pieces.size()));
    }
    return port.send(QStringLiteral("fp.close()")) ? UploadResult::Done : UploadResult::Failed;
}

void RobotTasks::handleDownload(const TaskEntry &entry)
{
    const UploadResult result = uploadFile(entry.fileName, entry.document);
    if (result != UploadResult::Closing)
        emit downloadFinished(result == UploadResult::Done);
}

void RobotTasks::handleOnlineUpload(const TaskEntry &entry)
{
    const UploadResult result = uploadFile(kOnlineFile, entry.document);
    if (result == UploadResult::Closing)
        return;
    if (result == UploadResult::Failed) {
        // Sent even if the run was stopped meanwhile, whereas runEnded below goes out just when
        // this run is still the current one. A newer run must not be ended by the failure of an
        // older upload.
        emit downloadFinished(false);
        // The run never started: it must not keep the front end in online-run mode.
        if (m_online && m_runCounter == entry.runId) {
            m_online = false;
            emit runEnded(RunEnd::UploadFailed);
        }
        return;
    }
    if (!m_closing.sleepFor(100))
        return;
    // Sent even when the run was stopped meanwhile; the monitor then ends at once.
    m_link.serial().send(kRunOnlineStatement);
    m_queue.put(entryOf(RUN_ONLINE_START, QString(), QString(), entry.runId));
}

// Reads the console until the run is stopped, replaced or loses its port. An end marker does not
// leave the loop, since onMonitorEnded may start the same file again.
void RobotTasks::followOnlineRun(int runId)
{
    SerialLink &port = m_link.serial();
    const auto current = [this, runId] { return m_running && m_online && m_runCounter == runId; };
    QElapsedTimer pass;
    while (current()) {
        if (!port.isOpen()) {
            emit monitorEnded(runId, true, QPrivateSignal());
            return;
        }
        pass.start();
        const std::optional<QByteArray> bytes = port.readEverything();
        // Tested before bytes, so that a read broken off by the shutdown is not taken for a lost
        // port.
        if (m_closing.isInterrupted())
            return;
        if (!bytes) {
            emit monitorEnded(runId, true, QPrivateSignal());
            return;
        }
        if (bytes->isEmpty()) {
            // A read of a quiet console waits one read window; never poll faster than that.
            const qint64 spent = pass.elapsed();
            if (spent < SerialLink::readWindowMs && !m_closing.sleepFor(int(SerialLink::readWindowMs - spent)))
                return;
            continue;
        }
        const std::optional<QString> text = SerialLink::decodeUtf8(*bytes);
        // Bytes that are not valid UTF-8 are dropped and the run is followed further.
        if (!text)
            continue;
        const ProgressMarker marker = parseProgressMarker(*text);
        if (marker.kind == ProgressMarker::End) {
            // Lets the robot finish the last frame before the run counts as over.
            if (!m_closing.sleepFor(500))
                return;
            emit monitorEnded(runId, false, QPrivateSignal());
        } else if (marker.kind == ProgressMarker::Frame && current()) {
            // current() was asked again just before, because the run may have been stopped during
            // the read and its rows must not move the display any more.
            emit runProgress(marker.row);
        }
    }
}

void RobotTasks::handleEraseOne(const QString &fileName)
{
    SerialLink &port = m_link.serial();
    // Nothing confirms the removal, so at least never report one that was not sent.
    const auto lost = [this] { emit eraseFinished(EraseOutcome::NotSent); };
    // NotSent covers a failure at any of the three sends; Erased means that all three went out. A
    // shutdown in a pause emits neither.
    if (!port.send(kInterruptLine))
        return lost();
    if (!m_closing.sleepFor(100))
        return;
    if (!port.send(QStringLiteral("import os")))
        return lost();
    if (!m_closing.sleepFor(100))
        return;
    if (!port.send(QStringLiteral("os.remove('%1')").arg(fileName)))
        return lost();
    emit eraseFinished(EraseOutcome::Erased);
}

// The first two sends are not tested; the outcome rests on the listing. Without one nothing is
// removed and Failed is emitted.
void RobotTasks::handleEraseAll()
{
    SerialLink &port = m_link.serial();
    port.send(kInterruptLine);
    if (!m_closing.sleepFor(50))
        return;
    port.send(QStringLiteral("import os"));
    if (!m_closing.sleepFor(50))
        return;
    // Not discarded: the listing is searched in everything the console printed since.
    const std::optional<QString> reply =
        port.exchange(QStringLiteral("os.listdir()"), 50, SerialLink::Steps{true, false});
    if (m_closing.isInterrupted())
        return;
    const std::optional<QStringList> files = reply ? actionFilesInListing(*reply) : std::nullopt;
    if (!files) {
        emit eraseFinished(EraseOutcome::Failed);
        return;
    }
    for (const QString &file : *files) {
        if (!port.send(QStringLiteral("os.remove('%1')").arg(file))) {
            emit eraseFinished(EraseOutcome::Failed);
            return;
        }
        // Gives the console time for each removal, so ten files take at least 800 ms. A shutdown
        // leaves the remaining files in place.
        if (!m_closing.sleepFor(80))
            return;
    }
    // Also emitted when the listing held no action files, since the loop then has nothing to send.
    emit eraseFinished(EraseOutcome::AllErased);
}
