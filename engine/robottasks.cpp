/*
 * Turns requests for the robot into Python statements typed at its console, and the console's
 * printed replies into typed signals. The asks fill a TaskEntry and queue it, and one worker
 * thread takes the entries in work() and runs each handler to its end before the next.
 * runStored(), stopStored() and stopOnlineRun() bypass the queue and write to the link at once, so
 * they are not held up by a running task. An online run passes through three stages: the upload, a
 * separate follow entry that reads progress markers, and onMonitorEnded(), which ends or repeats
 * the run. The flags m_online and m_cancel and the number m_runCounter are shared between the
 * asking side and the worker. Once m_closing is interrupted, handlers that were waiting for a
 * reply return without reporting a result.
 */
#include "engine/robottasks.h"

#include <QElapsedTimer>
#include <QMetaType>

#include "core/console/replylist.h"
#include "engine/robotlink.h"
#include "engine/seriallink.h"
#include "core/console/fileupload.h"
#include "core/console/progressmarker.h"
#include "core/console/pyliteral.h"
#include "core/console/robotfiles.h"

namespace {

// The worker's task codes.
const QString RUN_ONLINE = QStringLiteral("CMD_2");
const QString READ_ANGLE = QStringLiteral("CMD_3");
// The one code that travels with its argument inside the code string, joined by ":::"; the other
// tasks use the fields of TaskEntry.
const QString ERASE_SINGLE = QStringLiteral("CMD_5");
const QString ERASE_ALL = QStringLiteral("CMD_6");
const QString READ_DEV = QStringLiteral("CMD_7");
const QString DOWNLOAD_DEV = QStringLiteral("CMD_8");
const QString DOWNLOAD_ACTION = QStringLiteral("CMD_9");
// Queued by the worker itself after a successful online upload, not by an ask.
const QString RUN_ONLINE_START = QStringLiteral("CMD_10");
const QString READ_SLOTS = QStringLiteral("CMD_11");
const QString LIST_FOR_ERASE = QStringLiteral("CMD_12");
const QString ERASE_FILES = QStringLiteral("CMD_13");
const QString FETCH_SLOT = QStringLiteral("CMD_14");

const QString kImportOs = QStringLiteral("import os");

// Used for the first start and again for each loop pass, so both run the file named by
// kOnlineFile.
const QString kRunOnlineStatement = QStringLiteral("qzbot.action_run(\"runonline\")");
const QString kStopStatement = QStringLiteral("qzbot.stop_action()");
const QString kOnlineFile = QStringLiteral("runonline.rob");
// Ctrl-C: the console drops whatever it runs and takes the next statements at its prompt.
const QString kInterruptLine = QString(QChar(0x03));
// Also the minimum length of a positions reply; a deviations reply needs one value more, nine in
// all.
constexpr int servoCount = 8;

// Leaves slot and files at their defaults; eraseFiles() and fetch() set those on the entry before
// queueing it.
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
    // The worker emits signals that receivers on another thread get through queued calls, and Qt
    // can copy the arguments into such a call only when their types are registered.
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<RobotTasks::RunEnd>("RobotTasks::RunEnd");
    qRegisterMetaType<RobotTasks::EraseOutcome>("RobotTasks::EraseOutcome");
    qRegisterMetaType<RobotTasks::ReadKind>("RobotTasks::ReadKind");
    qRegisterMetaType<RobotTasks::FetchFailure>("RobotTasks::FetchFailure");
    qRegisterMetaType<QMap<int, qint64>>("QMap<int,qint64>");
    // Queued explicitly, because the signal is emitted on the worker while the slot must decide on
    // this object's thread whether the run ends or loops.
    connect(this, &RobotTasks::monitorEnded, this, &RobotTasks::onMonitorEnded, Qt::QueuedConnection);
    // Started last, so that the worker cannot emit before the types are registered and the
    // connection exists.
    m_worker = std::thread([this] { work(); });
}

RobotTasks::~RobotTasks()
{
    shutdown();
    // The thread may have been joined by shutdownAndWait() already. Destroying a std::thread that
    // is still joinable would terminate the program, so the join cannot be left out.
    if (m_worker.joinable())
        m_worker.join();
}

void RobotTasks::shutdownAndWait()
{
    shutdown();
    // A thread cannot join itself, so a call that arrives on the worker requests the shutdown and
    // returns without waiting.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

void RobotTasks::shutdown()
{
    // Three things can hold the worker: a wait or exchange, the loop condition in work(), and an
    // idle take() on the queue. Each of these calls releases one of them, and the interrupt comes
    // first so that a handler waking up already sees that it must stay silent.
    m_closing.interrupt();
    m_running = false;
    m_queue.close();
}

// ---- asks ----

void RobotTasks::readPositions()
{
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

void RobotTasks::eraseOne(const QString &fileName)
{
    // For "3.rob" the code becomes "CMD_5:::3.rob", which work() splits back into the task code
    // and the file name.
    m_queue.put(entryOf(ERASE_SINGLE + QStringLiteral(":::") + fileName));
}

void RobotTasks::eraseAll()
{
    m_queue.put(entryOf(ERASE_ALL));
}

void RobotTasks::listForEraseAll()
{
    m_queue.put(entryOf(LIST_FOR_ERASE));
}

void RobotTasks::eraseFiles(const QStringList &files)
{
    TaskEntry entry = entryOf(ERASE_FILES);
    entry.files = files;
    m_queue.put(entry);
}

void RobotTasks::readSlots()
{
    m_queue.put(entryOf(READ_SLOTS));
}

void RobotTasks::fetch(int slot)
{
    TaskEntry entry = entryOf(FETCH_SLOT);
    entry.slot = slot;
    m_queue.put(entry);
}

void RobotTasks::runStored(const QString &slot)
{
    // Written straight to the link, so it does not wait for queued tasks, and its reply is not
    // read here.
    m_link.write(QStringLiteral("qzbot.action_run('%1')").arg(slot));
}

void RobotTasks::stopStored()
{
    m_link.write(kStopStatement);
}

int RobotTasks::startOnlineRun(const QString &document)
{
    // The new number makes every check against an earlier run's number fail, so a follower or
    // upload of that run can no longer end this one. Number and flag are both set before the entry
    // is queued, because the worker may take it immediately and compares against them.
    const int runId = ++m_runCounter;
    m_online = true;
    m_queue.put(entryOf(RUN_ONLINE, QString(), document, runId));
    return runId;
}

void RobotTasks::stopOnlineRun()
{
    m_link.write(kStopStatement);
    // Clearing the flag is what ends followOnlineRun() at its next check, and it also makes
    // onMonitorEnded() ignore an end notice that is still under way. No runEnded() is emitted from
    // here.
    m_online = false;
}

void RobotTasks::onMonitorEnded(int runId, bool lostPort)
{
    // The run was stopped after its end was read, and another may have started.
    if (!m_online || runId != m_runCounter)
        return;
    // A closed port is tested before the loop setting, since a looping run cannot be restarted
    // without a port.
    if (!m_link.isOpen() || lostPort) {
        m_online = false;
        emit runEnded(RunEnd::PortLost);
        return;
    }
    // m_online and the run number stay as they are, so the follower on the worker is still current
    // and picks up the markers of the repeated pass without a new queue entry.
    if (m_loop) {
        // The robot runs the file uploaded at the start of this run again.
        m_link.write(kRunOnlineStatement);
        emit runRestarted();
        emit runProgress(0);
        return;
    }
    m_online = false;
    emit runEnded(RunEnd::Finished);
}

// ---- worker ----

void RobotTasks::work()
{
    while (m_running) {
        const std::optional<TaskEntry> entry = m_queue.take();
        // The flag is tested again because shutdown() may have come while take() was waiting; an
        // entry taken then is dropped unrun.
        if (!entry || !m_running)
            return;
        const QString &code = entry->code;
        // Codes with an embedded argument are dealt with first, since the plain comparisons below
        // would not match them.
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
        else if (code == READ_SLOTS)
            handleReadSlots();
        else if (code == LIST_FOR_ERASE)
            handleListForEraseAll();
        else if (code == ERASE_FILES)
            handleEraseFiles(entry->files);
        else if (code == FETCH_SLOT)
            handleFetch(entry->slot);
    }
}

void RobotTasks::handleReadAngle()
{
    const std::optional<QList<int>> values = m_link.readPositions();
    if (m_closing.isInterrupted())
        return;
    // Extra values are cut off and a shorter list counts as a failed read: ten values give the
    // first eight, seven give readFailed().
    if (values && values->size() >= servoCount)
        emit positionsRead(values->mid(0, servoCount));
    else
        emit readFailed(ReadKind::Positions);
}

void RobotTasks::handleReadDev()
{
    // Earlier output is dropped so that an old list still waiting in the port is not taken for the
    // deviations.
    const std::optional<QString> reply = ask(QStringLiteral("qzbot.read_all_offset()"), 50, true);
    if (m_closing.isInterrupted())
        return;
    const std::optional<QList<int>> values = reply ? replyList(*reply) : std::nullopt;
    // Nine values are needed, the eight servo deviations and the angle offset after them. A
    // missing reply and one that holds no list end here as well.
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

// Sends one statement and returns the text that came back, or nothing when the exchange failed.
// Callers set dropEarlier on the first statement of a task, so that leftovers of a previous one
// are not read as its answer; within a task it stays off.
std::optional<QString> RobotTasks::ask(const QString &statement, int fallbackMs, bool dropEarlier)
{
    return m_link.serial().exchange(statement, fallbackMs, SerialLink::Steps{true, dropEarlier, true});
}

// Runs on the worker for downloads and online runs alike. The order is write, last cancel check,
// rename; the cancel flag is not looked at after the rename is sent. Closing takes precedence over
// other results, so that the callers report nothing during a shutdown.
RobotTasks::UploadResult RobotTasks::uploadFile(const QString &fileName, const QString &document)
{
    // The group goes into a temporary file first and replaces the slot's file only once
    // it is complete and its size is right: a failed, cancelled or cut-off upload leaves
    // the slot as it was.
    m_cancel = false;
    const QString part = FileUpload::partName(fileName);
    // Cleans up after a failed or cancelled write and hands back the result it was given, unless
    // the session began closing. With the port closed nothing can be sent, and the temporary file
    // stays on the robot.
    const auto discardPart = [this, &part](UploadResult result) {
        if (m_link.isOpen()) {
            // Closed before it is removed; either may fail when the open never succeeded.
            ask(FileUpload::closeStatement(), 100);
            if (!m_closing.isInterrupted())
                ask(RobotFiles::removeStatement(part), 100);
        }
        return m_closing.isInterrupted() ? UploadResult::Closing : result;
    };
    UploadResult written = writePart(part, document);
    if (written == UploadResult::Closing)
        return UploadResult::Closing;
    // The last chance to cancel: after the rename the slot holds the new group.
    if (written == UploadResult::Done && m_cancel)
        written = UploadResult::Cancelled;
    if (written != UploadResult::Done)
        return discardPart(written);
    const QString replace = RobotFiles::replaceStatement(part, fileName);
    const std::optional<QString> reply = ask(replace, 100);
    if (m_closing.isInterrupted())
        return UploadResult::Closing;
    // Success needs a reply whose output is present and empty. An absent output compares unequal
    // to an empty string, so an unreadable reply falls through to the failure path, as does an
    // error text.
    if (reply && RobotFiles::outputOf(*reply, replace) == QString())
        return UploadResult::Done;
    // The old file may be gone already (removed, then the rename failed): the temporary
    // file then holds the only copy of a group and stays.
    if (m_link.isOpen())
        ask(RobotFiles::removeWhileStatement(part, fileName), 100);
    return m_closing.isInterrupted() ? UploadResult::Closing : UploadResult::Failed;
}

// Writes the document to the temporary file in the order import, open, pieces, close, size. It
// does not clean up after itself: on every result except Done, uploadFile() decides what happens
// to the file.
RobotTasks::UploadResult RobotTasks::writePart(const QString &part, const QString &document)
{
    const auto failed = [this] { return m_closing.isInterrupted() ? UploadResult::Closing : UploadResult::Failed; };
    // Dropped first: what the console printed before (an error of an earlier statement)
    // is no answer to this upload.
    std::optional<QString> reply = ask(kImportOs, 20, true);
    if (!reply)
        return failed();
    // Output that arrived late may hold the error of an earlier step, so the replies to the import
    // and the open are kept and searched for a traceback later.
    QString unread = *reply;
    // The console needs time to create the file before it takes the first piece.
    reply = ask(FileUpload::openStatement(part), 500);
    if (!reply)
        return failed();
    // The reply to the open is checked with the first piece: a failed open fails it.
    unread += *reply;

    const QStringList pieces = FileUpload::chunks(document);
    for (int i = 0; i < pieces.size(); ++i) {
        // Tested before each piece, so a cancel takes effect after at most the one statement
        // already under way.
        if (m_cancel)
            return UploadResult::Cancelled;
        reply = ask(FileUpload::writeStatement(pieces.at(i)), 100);
        if (m_closing.isInterrupted())
            return UploadResult::Closing;
        if (!reply || (unread + *reply).contains(QStringLiteral("Traceback")))
            return UploadResult::Failed;
        // The first piece has vouched for the import and the open; from the second piece on, just
        // the piece's own reply is searched.
        unread.clear();
        emit transferProgress(i + 1, int(pieces.size()));
    }
    // Matters for a document that yields no pieces: the loop did not run, and a failed open would
    // otherwise go unnoticed here. After one or more pieces the text is empty.
    if (unread.contains(QStringLiteral("Traceback")))
        return UploadResult::Failed;
    if (m_cancel)
        return UploadResult::Cancelled;

    // Closed before the size is asked, because written data may still sit in the file object's
    // buffer and the file system would report too few bytes.
    reply = ask(FileUpload::closeStatement(), 100);
    if (!reply || reply->contains(QStringLiteral("Traceback")))
        return failed();
    // What the console wrote, counted by its own file system.
    const QString size = RobotFiles::sizeStatement(part);
    reply = ask(size, 100);
    if (!reply)
        return failed();
    const std::optional<QString> output = RobotFiles::outputOf(*reply, size);
    const std::optional<qint64> stored = output ? RobotFiles::parseSize(*output) : std::nullopt;
    // A size that could not be read is an empty optional, which is unequal to any number, so it
    // fails in the same way as a wrong count.
    if (stored != FileUpload::byteCount(document))
        return failed();
    return UploadResult::Done;
}

// Each download gives exactly one signal, transferCancelled() or downloadFinished(), except while
// closing, when it gives none.
void RobotTasks::handleDownload(const TaskEntry &entry)
{
    const UploadResult result = uploadFile(entry.fileName, entry.document);
    if (result == UploadResult::Cancelled)
        emit transferCancelled();
    else if (result != UploadResult::Closing)
        emit downloadFinished(result == UploadResult::Done);
}

void RobotTasks::handleOnlineUpload(const TaskEntry &entry)
{
    const UploadResult result = uploadFile(kOnlineFile, entry.document);
    if (result == UploadResult::Closing)
        return;
    if (result == UploadResult::Cancelled) {
        // The run may have been stopped or replaced while its file was uploading. If run 4 is
        // cancelled after run 5 was asked for, the counter is 5, so the flag stays set for run 5
        // and no end is reported.
        if (m_online && m_runCounter == entry.runId) {
            m_online = false;
            emit runEnded(RunEnd::Cancelled);
        }
        return;
    }
    if (result == UploadResult::Failed) {
        emit downloadFinished(false);
        // The run never started: it must not keep the front end in online-run mode.
        if (m_online && m_runCounter == entry.runId) {
            m_online = false;
            emit runEnded(RunEnd::UploadFailed);
        }
        return;
    }
    // The file is in place: the statement that renamed it has been answered.
    // Sent even when the run was stopped meanwhile; the monitor then ends at once.
    m_link.serial().send(kRunOnlineStatement);
    // Following is a task of its own and keeps the worker busy until the run is over, so tasks
    // queued behind it wait. The number is passed on so that the follower can tell its run from a
    // later one.
    m_queue.put(entryOf(RUN_ONLINE_START, QString(), QString(), entry.runId));
}

// Reads the console until the run is stopped, replaced or loses its port. It does not end the run
// itself: monitorEnded() carries the number and the reason to onMonitorEnded(), which clears
// m_online or starts another pass.
void RobotTasks::followOnlineRun(int runId)
{
    SerialLink &port = m_link.serial();
    // Evaluated afresh at each use, since the owner may stop the run or start another at any
    // moment.
    const auto current = [this, runId] { return m_running && m_online && m_runCounter == runId; };
    QElapsedTimer pass;
    while (current()) {
        if (!port.isOpen()) {
            emit monitorEnded(runId, true, QPrivateSignal());
            return;
        }
        pass.start();
        const std::optional<QByteArray> bytes = port.readEverything();
        if (m_closing.isInterrupted())
            return;
        // No value means the read failed, which counts as a lost port; an empty value means the
        // console was merely quiet.
        if (!bytes) {
            emit monitorEnded(runId, true, QPrivateSignal());
            return;
        }
        if (bytes->isEmpty()) {
            // A read of a quiet console waits one read window; never poll faster than that.
            const qint64 spent = pass.elapsed();
            // Just the rest of the window is slept: with a window of 40 ms and a read that took
            // 10, the wait is 30. The sleep yields false when closing interrupts it.
            if (spent < SerialLink::readWindowMs && !m_closing.sleepFor(int(SerialLink::readWindowMs - spent)))
                return;
            continue;
        }
        const std::optional<QString> text = SerialLink::decodeUtf8(*bytes);
        if (!text)
            continue;
        // Short frames put several markers, the end among them, into one read.
        for (const ProgressMarker &marker : parseProgressMarkers(*text)) {
            if (marker.kind == ProgressMarker::End) {
                // Lets the robot finish the last frame before the run counts as over.
                if (!m_closing.sleepFor(500))
                    return;
                emit monitorEnded(runId, false, QPrivateSignal());
                // Leaves the marker loop only. The outer loop goes on while the run is current,
                // which is how a looping run is followed into its next pass; otherwise it stops
                // once onMonitorEnded() has cleared m_online.
                break;
            }
            // One read can hold several markers, and a stop may come between two of them; the
            // remaining rows are then not reported.
            if (current())
                emit runProgress(marker.row);
        }
    }
}

void RobotTasks::handleEraseOne(const QString &fileName)
{
    // Used for the two statements before the removal, so NotSent here means that the remove
    // statement was not sent.
    const auto lost = [this] {
        if (!m_closing.isInterrupted())
            emit eraseFinished(EraseOutcome::NotSent);
    };
    // Stops a running group, which may be the one to remove.
    if (!ask(kInterruptLine, 100, true))
        return lost();
    if (!ask(kImportOs, 100))
        return lost();
    const QString remove = RobotFiles::removeStatement(fileName);
    const std::optional<QString> reply = ask(remove, 100);
    if (m_closing.isInterrupted())
        return;
    // A removal without any reply is treated like one that the console reported as failed, and
    // ends as NotErased.
    switch (reply ? RobotFiles::removalOf(*reply, remove) : RobotFiles::Removal::Failed) {
    case RobotFiles::Removal::Removed:
        emit eraseFinished(EraseOutcome::Erased);
        break;
    case RobotFiles::Removal::Missing:
        emit eraseFinished(EraseOutcome::SlotEmpty);
        break;
    case RobotFiles::Removal::Failed:
        emit eraseFinished(EraseOutcome::NotErased);
        break;
    }
}

// Returns nothing when any step fails, whether the exchange, the extraction of the output or the
// parsing. It imports os itself, so callers need not do so first.
std::optional<QList<RobotFiles::StoredFile>> RobotTasks::listFiles()
{
    if (!ask(kImportOs, 50, true))
        return std::nullopt;
    const QString listing = RobotFiles::listingStatement();
    const std::optional<QString> reply = ask(listing, 100);
    const std::optional<QString> output = reply ? RobotFiles::outputOf(*reply, listing) : std::nullopt;
    return output ? RobotFiles::parseListing(*output) : std::nullopt;
}

void RobotTasks::handleReadSlots()
{
    const std::optional<QList<RobotFiles::StoredFile>> files = listFiles();
    if (m_closing.isInterrupted())
        return;
    if (files)
        emit slotsRead(RobotFiles::slotSizes(*files));
    else
        emit slotsReadFailed();
}

namespace {
QStringList namesOf(const QList<RobotFiles::StoredFile> &files)
{
    QStringList names;
    for (const RobotFiles::StoredFile &file : files)
        names << file.name;
    return names;
}
} // namespace

// Removes nothing and sends no Ctrl-C, so a running group is not interrupted by the listing;
// handleEraseFiles() does that when the removal follows.
void RobotTasks::handleListForEraseAll()
{
    const std::optional<QList<RobotFiles::StoredFile>> files = listFiles();
    if (m_closing.isInterrupted())
        return;
    if (files)
        emit eraseAllListed(namesOf(*files));
    else
        emit eraseFinished(EraseOutcome::Failed);
}

void RobotTasks::handleEraseAll()
{
    // Sent before the listing, so that a group still running is stopped before its file is
    // removed.
    if (!ask(kInterruptLine, 50, true)) {
        if (!m_closing.isInterrupted())
            emit eraseFinished(EraseOutcome::Failed);
        return;
    }
    const std::optional<QList<RobotFiles::StoredFile>> files = listFiles();
    if (m_closing.isInterrupted())
        return;
    if (!files) {
        emit eraseFinished(EraseOutcome::Failed);
        return;
    }
    removeFiles(namesOf(*files));
}

// Works from the names it is given and takes no new listing. That is why it has to import os here,
// which listFiles() does for handleEraseAll().
void RobotTasks::handleEraseFiles(const QStringList &files)
{
    const auto failed = [this] {
        if (!m_closing.isInterrupted())
            emit eraseFinished(EraseOutcome::Failed);
    };
    if (!ask(kInterruptLine, 50, true))
        return failed();
    if (!ask(kImportOs, 50))
        return failed();
    removeFiles(files);
}

// Emits one eraseFinished() for the whole list, or none while closing. An empty list reports
// AllErased at once.
void RobotTasks::removeFiles(const QStringList &files)
{
    bool allGone = true;
    for (const QString &file : files) {
        const QString remove = RobotFiles::removeStatement(file);
        const std::optional<QString> reply = ask(remove, 80);
        if (m_closing.isInterrupted())
            return;
        // Without a reply the exchange itself has failed, so the remaining files are not tried. An
        // error reported for one file does not stop the loop: if the second of three fails, the
        // third is still removed and the outcome is Failed.
        if (!reply) {
            emit eraseFinished(EraseOutcome::Failed);
            return;
        }
        // A file that is gone already counts as removed.
        if (RobotFiles::removalOf(*reply, remove) == RobotFiles::Removal::Failed)
            allGone = false;
    }
    emit eraseFinished(allGone ? EraseOutcome::AllErased : EraseOutcome::Failed);
}

// Reads a stored file in the order size, open, pieces, close. The size comes first because it
// tells when reading is complete, serves as the total for the progress, and shows an absent file
// before anything is opened.
void RobotTasks::handleFetch(int slot)
{
    const QString fileName = fileNameOfSlot(slot);
    const auto fail = [this, slot](FetchFailure reason) {
        if (!m_closing.isInterrupted())
            emit fetchFailed(slot, reason);
    };
    // Tells an empty slot from other errors by the console's text. With no output to judge, the
    // reason is Failed.
    const auto missingOrFailed = [](const std::optional<QString> &output) {
        return output && RobotFiles::reportsMissingFile(*output) ? FetchFailure::SlotEmpty : FetchFailure::Failed;
    };
    if (!ask(kImportOs, 50, true))
        return fail(FetchFailure::Failed);

    const QString sizeStatement = RobotFiles::sizeStatement(fileName);
    std::optional<QString> reply = ask(sizeStatement, 100);
    if (!reply)
        return fail(FetchFailure::Failed);
    std::optional<QString> output = RobotFiles::outputOf(*reply, sizeStatement);
    const std::optional<qint64> size = output ? RobotFiles::parseSize(*output) : std::nullopt;
    if (!size)
        return fail(missingOrFailed(output));

    const QString open = RobotFiles::openForReadStatement(fileName);
    reply = ask(open, 100);
    if (!reply)
        return fail(FetchFailure::Failed);
    output = RobotFiles::outputOf(*reply, open);
    // A successful open prints nothing. Anything else, an absent output included, is a failure,
    // and since no file is open then, no close is sent.
    if (output != QString())
        return fail(missingOrFailed(output));

    QByteArray bytes;
    bool readable = true;
    const QString read = RobotFiles::readStatement();
    // A file of size 0 skips the loop and goes on as an empty document. Otherwise each pass
    // appends one piece until the announced size is reached.
    while (bytes.size() < *size) {
        reply = ask(read, 100);
        if (m_closing.isInterrupted())
            return;
        output = reply ? RobotFiles::outputOf(*reply, read) : std::nullopt;
        const std::optional<QByteArray> piece = output ? PyLiteral::parseBytes(*output) : std::nullopt;
        if (!piece) {
            readable = false;
            break;
        }
        // An empty piece is the end of the file. Coming before the announced size, it would repeat
        // without end if the loop went on; the size check below then reports Failed.
        if (piece->isEmpty())
            break;
        bytes += *piece;
        // Capped at the total: with a size of 1000 and 1200 bytes received, the progress shows
        // 1000 of 1000, and the size check below rejects the surplus.
        emit transferProgress(int(qMin<qint64>(bytes.size(), *size)), int(*size));
    }
    // Sent after a failed read as well, so that the robot does not keep the file open. Its reply
    // is ignored, because the bytes are already here and are judged by their count.
    ask(RobotFiles::closeReadStatement(), 50);
    if (m_closing.isInterrupted())
        return;
    if (!readable || bytes.size() != *size)
        return fail(FetchFailure::Failed);
    const std::optional<QString> document = RobotFiles::documentOfStoredBytes(bytes);
    if (!document)
        return fail(FetchFailure::NotText);
    emit fetched(slot, *document);
}
