// The robot connection's transfers, runs and slot files.
#include "engine/robotconnection.h"

#include <QDeadlineTimer>
#include <QTimer>

#include "core/console/statements.h"
#include "core/document/actiondocument.h"
#include "engine/linktrace.h"
#include "engine/protocol/filetransfer.h"
#include "engine/protocol/handshake.h"
#include "engine/protocol/slotfiles.h"
#include "engine/robotsession.h"

namespace {
// An online upload goes ahead only when the robot has answered with at least this many positions;
// a shorter list counts as no reply.
constexpr int servoCount = 8;

// The longest frame duration in the document, handed to the monitor of an online run. The search
// starts at 0, so a document without frames gives 0; durations of 200, 1500 and 800 give 1500.
qint64 longestFrameOf(const QString &document)
{
    const ActionDocument::ReadResult read = ActionDocument::read(document.toStdString());
    qint64 longest = 0;
    for (const ActionInfo &frame : read.frames)
        longest = std::max<qint64>(longest, frame.duration);
    return longest;
}

// Turns the protocol's erase result into the session's own, so that listeners of the session need
// not know SlotFiles. There is no default label, so a compiler can warn when an enumerator is
// added and not handled here.
RobotSession::EraseOutcome outcomeOf(SlotFiles::Erase erase)
{
    switch (erase) {
    case SlotFiles::Erase::Erased:
        return RobotSession::EraseOutcome::Erased;
    case SlotFiles::Erase::AllErased:
        return RobotSession::EraseOutcome::AllErased;
    case SlotFiles::Erase::Failed:
        return RobotSession::EraseOutcome::Failed;
    case SlotFiles::Erase::NotSent:
        return RobotSession::EraseOutcome::NotSent;
    case SlotFiles::Erase::SlotEmpty:
        return RobotSession::EraseOutcome::SlotEmpty;
    case SlotFiles::Erase::NotErased:
        return RobotSession::EraseOutcome::NotErased;
    case SlotFiles::Erase::Unknown:
        break;
    }
    return RobotSession::EraseOutcome::Unknown;
}
} // namespace

// ---- transfers ----

void RobotConnection::handle(const SessionRequest::Download &request)
{
    // The delivered lambdas carry copies of the session pointer, the slot and the counts, since
    // they may run after this unit's locals are gone.
    RobotSession *session = m_session;
    const int id = m_unitId;
    FileTransfer::Hooks hooks;
    // The hook reads the shared state directly, so a cancel set on the owner's thread counts in
    // the middle of the upload instead of waiting its turn in the queue.
    hooks.cancelled = [state = m_state, id] { return state->isCancelled(id); };
    hooks.progress = [this, session](int done, int total) {
        deliver([session, done, total] { emit session->transferProgress(done, total); });
    };
    FileTransfer transfer(m_link, request.transfer, hooks);
    const FileTransfer::Uploaded result = transfer.upload(RobotSession::fileNameOfSlot(request.slot), request.document);
    const int slot = request.slot;
    switch (result) {
    // Stopped ends the unit without a word to the session; each of the other results reaches it as
    // a signal.
    case FileTransfer::Uploaded::Stopped:
        return;
    case FileTransfer::Uploaded::Cancelled:
        return deliver([session, slot] { emit session->transferCancelled(slot); });
    case FileTransfer::Uploaded::Done:
        return deliver([session, slot] { emit session->downloadFinished(slot, RobotSession::TransferOutcome::Stored); });
    case FileTransfer::Uploaded::Unknown:
        return deliver(
            [session, slot] { emit session->downloadFinished(slot, RobotSession::TransferOutcome::Unknown); });
    case FileTransfer::Uploaded::AlreadyStored:
        return deliver(
            [session, slot] { emit session->downloadFinished(slot, RobotSession::TransferOutcome::AlreadyStored); });
    case FileTransfer::Uploaded::ModeMissing:
        return deliver(
            [session, slot] { emit session->downloadFinished(slot, RobotSession::TransferOutcome::ModeMissing); });
    case FileTransfer::Uploaded::Failed:
        break;
    }
    // A port that failed during the upload is told as lost right after this outcome; it
    // reads as closed already, so that the outcome's reader knows why.
    if (m_lossPending)
        m_state->open = false;
    deliver([session, slot] { emit session->downloadFinished(slot, RobotSession::TransferOutcome::NotStored); });
}

void RobotConnection::handle(const SessionRequest::Fetch &request)
{
    RobotSession *session = m_session;
    const int id = m_unitId;
    const int slot = request.slot;
    FileTransfer::Hooks hooks;
    hooks.cancelled = [state = m_state, id] { return state->isCancelled(id); };
    hooks.progress = [this, session](int done, int total) {
        deliver([session, done, total] { emit session->transferProgress(done, total); });
    };
    // Each failure leaves through here with its slot number, so a listener can match it to what
    // was asked.
    const auto fail = [this, session, slot](RobotSession::FetchFailure reason) {
        deliver([session, slot, reason] { emit session->fetchFailed(slot, reason); });
    };
    const FileTransfer::Fetched fetched =
        FileTransfer(m_link, request.transfer, hooks).fetch(RobotSession::fileNameOfSlot(slot));
    switch (fetched.kind) {
    case FileTransfer::Fetched::Stopped:
        return;
    case FileTransfer::Fetched::Missing:
        return fail(RobotSession::FetchFailure::SlotEmpty);
    case FileTransfer::Fetched::Failed:
        return fail(RobotSession::FetchFailure::Failed);
    case FileTransfer::Fetched::ModeMissing:
        return fail(RobotSession::FetchFailure::ModeMissing);
    case FileTransfer::Fetched::Read:
        break;
    }
    // Bytes that were read may still not make a document. The result is then empty, and the slot
    // is reported as NotText rather than as a failed transfer.
    const std::optional<QString> document = RobotFiles::documentOfStoredBytes(fetched.bytes);
    if (!document)
        return fail(RobotSession::FetchFailure::NotText);
    const QString text = *document;
    deliver([session, slot, text] { emit session->fetched(slot, text); });
}

// ---- the online run ----

void RobotConnection::onlineEnded(int runId, int reason)
{
    // The end goes to a method of the session with the run's number, not straight out as a signal.
    // The reason travels as an int because the header only forward-declares RobotSession and
    // cannot name its enum; callers must pass a RunEnd value.
    RobotSession *session = m_session;
    const auto end = RobotSession::RunEnd(reason);
    deliver([session, runId, end] { session->onlineEnded(runId, end); });
}

void RobotConnection::handle(const SessionRequest::OnlineUpload &request)
{
    // The order is control object, upload, then the run statement: typed without its Return for a
    // prepared run, written whole for one that starts at once. After each of the first two the
    // run's number is looked at again, as a stop may have come during the wait.
    const int runId = request.runId;
    const int id = m_unitId;
    const std::shared_ptr<ConnectionState> state = m_state;
    // True while this run is the wanted one. With runId 4, a stop (online is false) and a newer
    // run (runCounter is 5) both make it false.
    const auto current = [state, runId] { return state->online && state->runCounter == runId; };
    RobotSession *session = m_session;
    const bool prepareOnly = request.prepareOnly;
    // A run that is only being prepared reports a failure as runPrepared(0, false), and the reason
    // is dropped; a run meant to start at once ends with the reason.
    const auto end = [this, runId, prepareOnly, session](RobotSession::RunEnd reason) {
        if (prepareOnly)
            return deliver([session, runId] {
                // A newer run may have begun before this is delivered. Its online flag must stay
                // up, so the flag goes down only while the number is still ours.
                if (session->m_state->runCounter == runId)
                    session->m_state->online = false;
                emit session->runPrepared(0, false);
            });
        onlineEnded(runId, int(reason));
    };
    if (!current())
        return end(RobotSession::RunEnd::Cancelled);
    // The run statement needs the control object; a console restarted since the connect
    // has none.
    const std::optional<QList<int>> positions = Handshake(m_link).ensureControlObject();
    // Asked before the tests below, so that a connection being closed is not reported as a missing
    // reply or a cancelled run.
    if (stopped())
        return;
    if (!current())
        return end(RobotSession::RunEnd::Cancelled);
    if (!positions || positions->size() < servoCount)
        return end(RobotSession::RunEnd::NoReply);

    FileTransfer::Hooks hooks;
    // Either the cancel of this request or the run no longer being wanted ends the upload, so a
    // stop need not wait for the whole file.
    hooks.cancelled = [state, id, current] { return state->isCancelled(id) || !current(); };
    hooks.progress = [this, session](int done, int total) {
        deliver([session, done, total] { emit session->transferProgress(done, total); });
    };
    const FileTransfer::Uploaded result =
        FileTransfer(m_link, request.transfer, hooks).upload(Console::onlineFileName(), request.document);
    if (result == FileTransfer::Uploaded::Stopped || stopped())
        return;
    // The run is checked even after an upload that went through: a stop in its last moments still
    // gives Cancelled, and nothing is started.
    if (result == FileTransfer::Uploaded::Cancelled || !current())
        return end(RobotSession::RunEnd::Cancelled);
    if (result != FileTransfer::Uploaded::Done)
        return end(RobotSession::RunEnd::UploadFailed);
    const qint64 longest = longestFrameOf(request.document);
    if (prepareOnly) {
        // m_prepared is set after the typing because typeWithoutReturn() empties it first. A
        // typing that fails is told through end(), unless the connection itself is being stopped.
        const bool typed = typeWithoutReturn(Console::runOnline());
        if (typed)
            m_prepared = Prepared{false, 0, runId, longest};
        else if (!stopped())
            end(RobotSession::RunEnd::PortLost);
        if (typed)
            deliver([session] { emit session->runPrepared(0, true); });
        return;
    }
    // Written only while the run is still wanted, checked here on the robot's thread: a stop
    // asked at any moment before keeps the robot still.
    if (!current())
        return end(RobotSession::RunEnd::Cancelled);
    if (!m_link.write(Console::runOnline()))
        return end(RobotSession::RunEnd::PortLost);
    startOnlineFollow(runId, longest);
}

void RobotConnection::startOnlineFollow(int runId, qint64 longestFrameMs)
{
    // A follow still held is replaced together with its monitor, so nothing read for an earlier
    // run mixes with this one. The monitor is made anew because it takes this run's longest frame.
    m_onlineRun.emplace();
    m_onlineRun->runId = runId;
    m_onlineRun->monitor = RunMonitor(RunMonitor::Kind::Online, longestFrameMs);
    postFollowStep();
}

// ---- prepared runs ----

bool RobotConnection::typeWithoutReturn(const QString &statement)
{
    // Whatever was prepared before no longer counts, even if the typing then fails; callers set
    // m_prepared again only on true. Nothing is typed unless drain() and discard() both succeed.
    m_prepared.reset();
    if (!m_link.drain() || !m_link.discard())
        return false;
    if (!m_link.type(statement.toUtf8()))
        return false;
    // The console echoes the line as it is typed.
    return m_link.readUntil(statement.toUtf8(), Console::Wait::quickReply);
}

void RobotConnection::dropPrepared()
{
    // Forgotten before the write, so that even if it fails no later StartPrepared sends a Return
    // for this statement.
    m_prepared.reset();
    // The interrupt character at the prompt clears the line typed so far and prompts again.
    if (m_link.type(QByteArrayLiteral("\x03")))
        m_link.readUntil(QByteArrayLiteral(">>> "), Console::Wait::quickReply);
}

void RobotConnection::handle(const SessionRequest::PrepareStored &request)
{
    // The session is told of success and failure alike: RobotFleet waits for this answer from each
    // robot of a group before it starts the runs.
    const int slot = request.slot;
    const bool typed = typeWithoutReturn(Console::runStored(slot));
    if (typed)
        m_prepared = Prepared{true, slot, 0, 0};
    RobotSession *session = m_session;
    deliver([session, slot, typed] { emit session->runPrepared(slot, typed); });
}

void RobotConnection::handle(const SessionRequest::StartPrepared &)
{
    // A second request finds nothing to start, because the first one empties m_prepared before it
    // sends the Return.
    if (!m_prepared)
        return;
    const Prepared prepared = *m_prepared;
    m_prepared.reset();
    // An online run is called off through the flags alone, without a request on this thread, so
    // they are read right before the Return that would set the robot moving.
    if (!prepared.stored && !(m_state->online && m_state->runCounter == prepared.runId)) {
        // Stopped meanwhile: the typed line goes, without its Return.
        m_prepared = prepared;
        dropPrepared();
        return;
    }
    if (!m_link.type(QByteArrayLiteral("\r\n"))) {
        if (!prepared.stored)
            onlineEnded(prepared.runId, int(RobotSession::RunEnd::PortLost));
        return;
    }
    LinkTrace::note(QStringLiteral("prepared run started"));
    if (prepared.stored) {
        m_stored.emplace();
        m_stored->slot = prepared.slot;
        // The new number ends an earlier follow and voids its reports still on their way: when it
        // goes from 3 to 4, a lambda holding 3 no longer matches. A FollowStoredRun request brings
        // its number along instead.
        m_stored->followId = ++m_state->storedFollow;
        postFollowStep();
    } else {
        startOnlineFollow(prepared.runId, prepared.longestFrameMs);
    }
}

// ---- following runs ----

void RobotConnection::handle(const SessionRequest::FollowStoredRun &request)
{
    // Nothing is read yet. If storedFollow has moved past the request's number by the first step,
    // that step drops the follow.
    m_stored.emplace();
    m_stored->slot = request.slot;
    m_stored->followId = request.followId;
    postFollowStep();
}

void RobotConnection::postFollowStep()
{
    // The step carries the running unit's generation, so a disconnect drops it along with the
    // other waiting requests.
    postFollowStepOf(m_unitGeneration);
}

void RobotConnection::postFollowStepOf(int generation)
{
    // Behind whatever was asked meanwhile: a follow yields after every read.
    if (m_stepPosted)
        return;
    // A stored and an online follow share one step, so at most one needs to wait in the queue.
    m_stepPosted = true;
    post(Queued{generation, 0, SessionRequest::FollowStep{}});
}

void RobotConnection::handle(const SessionRequest::FollowStep &)
{
    // Cleared before the reads, so that the next step can be posted below. An online run that is
    // ending gets no more steps; finishOnlineRun() ends it, or posts the next step when it loops.
    m_stepPosted = false;
    followStored();
    followOnline();
    if (m_stored || (m_onlineRun && !m_onlineRun->ending))
        postFollowStep();
}

void RobotConnection::followStored()
{
    if (!m_stored)
        return;
    // The follow's number is compared before the read, after it and again when a report is
    // delivered, since stopStored() can change it at each of these moments.
    const int followId = m_stored->followId;
    const int slot = m_stored->slot;
    if (m_state->storedFollow != followId) {
        m_stored.reset();
        return;
    }
    const RunMonitor::Step step = m_stored->monitor.step(m_link);
    if (stopped() || m_state->storedFollow != followId) {
        m_stored.reset();
        return;
    }
    RobotSession *session = m_session;
    const std::shared_ptr<ConnectionState> state = m_state;
    // Taken once for the rows of this read, close to when they were heard; the lambdas may run
    // later and would give a later time.
    const qint64 heardAt = QDeadlineTimer::current().deadline();
    for (const int row : step.rows)
        deliver([session, state, slot, followId, row, heardAt] {
            if (state->storedFollow != followId)
                return;
            session->m_reportHeardAt = heardAt;
            emit session->storedRunProgress(slot, row);
        });
    if (step.end == RunMonitor::End::None)
        return;
    // The follow is dropped before its end is reported, so no further step is posted for it. The
    // step result is a separate object, so its error line outlasts the monitor. Ends without a
    // case below keep the preset PortLost.
    m_stored.reset();
    RobotSession::StoredRunEnd reason = RobotSession::StoredRunEnd::PortLost;
    switch (step.end) {
    case RunMonitor::End::Finished:
        reason = RobotSession::StoredRunEnd::Finished;
        break;
    case RunMonitor::End::Failed:
        reason = RobotSession::StoredRunEnd::Failed;
        break;
    case RunMonitor::End::NotStarted:
        reason = RobotSession::StoredRunEnd::NotStarted;
        break;
    default:
        break;
    }
    const QString errorLine = step.errorLine;
    deliver([session, state, slot, followId, reason, errorLine] {
        if (state->storedFollow == followId)
            emit session->storedRunEnded(slot, reason, errorLine);
    });
}

void RobotConnection::followOnline()
{
    if (!m_onlineRun || m_onlineRun->ending)
        return;
    const int runId = m_onlineRun->runId;
    const std::shared_ptr<ConnectionState> state = m_state;
    const auto current = [state, runId] { return state->online && state->runCounter == runId; };
    // A run stopped or replaced since the last step is let go before the port is read, and without
    // a report.
    if (!current()) {
        m_onlineRun.reset();
        return;
    }
    const RunMonitor::Step step = m_onlineRun->monitor.step(m_link);
    if (stopped()) {
        m_onlineRun.reset();
        return;
    }
    RobotSession *session = m_session;
    const qint64 heardAt = QDeadlineTimer::current().deadline();
    for (const int row : step.rows)
        deliver([session, state, runId, row, heardAt] {
            if (!state->online || state->runCounter != runId)
                return;
            session->m_reportHeardAt = heardAt;
            emit session->runProgress(row);
        });
    switch (step.end) {
    case RunMonitor::End::None:
        return;
    case RunMonitor::End::Finished: {
        // Lets the robot finish the last frame before the run counts as over; other
        // requests run meanwhile.
        m_onlineRun->ending = true;
        // The follow stays in m_onlineRun, marked as ending so that it is not read. The generation
        // is kept for the timer, since m_unitGeneration may belong to another unit when it fires.
        const int generation = m_unitGeneration;
        QTimer::singleShot(Console::Wait::endOfGroup, this,
                           [this, runId, generation] { finishOnlineRun(runId, generation); });
        return;
    }
    // In this and the cases below the follow goes first, so that handle(FollowStep) posts no more
    // reads for a run that is over.
    case RunMonitor::End::Failed:
        m_onlineRun.reset();
        return onlineEnded(runId, int(RobotSession::RunEnd::StartFailed));
    case RunMonitor::End::Silent:
        m_onlineRun.reset();
        return onlineEnded(runId, int(RobotSession::RunEnd::Silent));
    case RunMonitor::End::PortLost:
    case RunMonitor::End::NotStarted:
        m_onlineRun.reset();
        return onlineEnded(runId, int(RobotSession::RunEnd::PortLost));
    }
}

void RobotConnection::finishOnlineRun(int runId, int generation)
{
    // A timer may fire inside a unit's wait (a nested event loop): the end waits for it.
    if (m_inUnit) {
        QTimer::singleShot(SerialLink::readWindowMs, this,
                           [this, runId, generation] { finishOnlineRun(runId, generation); });
        return;
    }
    // While the timer ran, the run may have been replaced or the connection closed and opened
    // again; this end then no longer concerns anyone. A timer's call is not a queued request, so
    // the generation has to be compared here.
    if (!m_onlineRun || m_onlineRun->runId != runId || generation != m_state->generation)
        return;
    // Cleared before the choice below, because in a loop the same follow goes on and has to be
    // read again.
    m_onlineRun->ending = false;
    const bool wanted = m_state->online && m_state->runCounter == runId;
    if (!wanted) {
        m_onlineRun.reset();
        return;
    }
    if (!m_link.isOpen()) {
        m_onlineRun.reset();
        return m_session->deliverAs(generation, [session = m_session, runId] {
            session->onlineEnded(runId, RobotSession::RunEnd::PortLost);
        });
    }
    if (m_state->loop) {
        // The robot runs the file uploaded at the start of this run again.
        m_onlineRun->monitor.restart();
        m_posing.forget();
        // The statement goes into the queue ahead of the follow step posted below, so the first
        // read of the new pass comes after its start.
        post(Queued{generation, 0, SessionRequest::Write{Console::runOnline(), runId}});
        RobotSession *session = m_session;
        m_session->deliverAs(generation, [session, runId] {
            if (session->m_state->online && session->m_state->runCounter == runId) {
                // Listeners see the new pass at its first row at once, before the robot has
                // reported one.
                emit session->runRestarted();
                emit session->runProgress(0);
            }
        });
        postFollowStepOf(generation);
        return;
    }
    m_onlineRun.reset();
    m_session->deliverAs(generation, [session = m_session, runId] {
        session->onlineEnded(runId, RobotSession::RunEnd::Finished);
    });
}

// ---- slot files ----

void RobotConnection::handle(const SessionRequest::EraseOne &request)
{
    // An empty result means there is no outcome to tell, and no signal is sent.
    const std::optional<SlotFiles::Erase> erase = SlotFiles(m_link).eraseOne(RobotSession::fileNameOfSlot(request.slot));
    if (!erase)
        return;
    const int slot = request.slot;
    const RobotSession::EraseOutcome outcome = outcomeOf(*erase);
    RobotSession *session = m_session;
    deliver([session, slot, outcome] { emit session->eraseFinished(slot, outcome); });
}

void RobotConnection::handle(const SessionRequest::EraseAll &)
{
    const std::optional<SlotFiles::Erase> erase = SlotFiles(m_link).eraseAll();
    if (!erase)
        return;
    const RobotSession::EraseOutcome outcome = outcomeOf(*erase);
    RobotSession *session = m_session;
    // Slot 0 in the report stands for the whole set, as no single slot was asked for; EraseFiles
    // reports the same way.
    deliver([session, outcome] { emit session->eraseFinished(0, outcome); });
}

void RobotConnection::handle(const SessionRequest::EraseFiles &request)
{
    const std::optional<SlotFiles::Erase> erase = SlotFiles(m_link).eraseFiles(request.files);
    if (!erase)
        return;
    const RobotSession::EraseOutcome outcome = outcomeOf(*erase);
    RobotSession *session = m_session;
    deliver([session, outcome] { emit session->eraseFinished(0, outcome); });
}

void RobotConnection::handle(const SessionRequest::ListForEraseAll &)
{
    // This lists names and erases nothing; EraseFiles is the request that takes such a list. A
    // failed listing is told as a failed erase of slot 0, so whoever waits for the erase hears of
    // it.
    const std::optional<QStringList> names = SlotFiles(m_link).listErasable();
    RobotSession *session = m_session;
    if (names) {
        const QStringList files = *names;
        deliver([session, files] { emit session->eraseAllListed(files); });
    } else {
        deliver([session] { emit session->eraseFinished(0, RobotSession::EraseOutcome::Failed); });
    }
}

void RobotConnection::handle(const SessionRequest::ReadSlots &)
{
    // Failure has a signal of its own, so an empty map still means that the read worked and found
    // no slot files.
    const std::optional<QMap<int, qint64>> sizes = SlotFiles(m_link).slotSizes();
    RobotSession *session = m_session;
    if (sizes) {
        const QMap<int, qint64> read = *sizes;
        deliver([session, read] { emit session->slotsRead(read); });
    } else {
        deliver([session] { emit session->slotsReadFailed(); });
    }
}
