#include "engine/robotsession.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaType>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <memory>

#include "core/console/fileupload.h"
#include "core/console/pyliteral.h"
#include "core/console/replylist.h"
#include "core/console/runfollower.h"
#include "core/console/statements.h"
#include "core/document/actiondocument.h"
#include "engine/promptupload.h"
#include "engine/rawconsole.h"

namespace {

constexpr int servoCount = 8;

// True when the console reports an error: a traceback, or a line of the firmware's own
// "...Error: ..." kind.
bool reportsError(const QString &text)
{
    static const QRegularExpression errorLine(QStringLiteral("(^|\\n)\\s*[A-Za-z]*Error\\b"));
    return text.contains(QLatin1String("Traceback")) || errorLine.match(text).hasMatch();
}

// A reply that came whole (the prompt followed) and reports no error.
bool confirmed(const std::optional<SerialLink::Reply> &reply)
{
    return reply && reply->complete && !reportsError(reply->text);
}

// The frame markers a running group prints, wherever they land (on a line of their own,
// or inside the echo of a statement), with the line end that follows one.
QString withoutMarkers(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("\\$\\$>[^<\\r\\n]{0,32}<\\$\\$(\\r?\\n)?"));
    if (!text.contains(QLatin1String("$$>")))
        return text;
    QString cleaned = text;
    cleaned.remove(marker);
    return cleaned;
}

qint64 longestFrameOf(const QString &document)
{
    const ActionDocument::ReadResult read = ActionDocument::read(document.toStdString());
    qint64 longest = 0;
    for (const ActionInfo &frame : read.frames)
        longest = std::max<qint64>(longest, frame.duration);
    return longest;
}

} // namespace

RobotSession::RobotSession(QObject *parent) : QObject(parent), m_link(std::make_unique<RobotLink>())
{
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<RobotSession::RunEnd>("RobotSession::RunEnd");
    qRegisterMetaType<RobotSession::StoredRunEnd>("RobotSession::StoredRunEnd");
    qRegisterMetaType<RobotSession::EraseOutcome>("RobotSession::EraseOutcome");
    qRegisterMetaType<RobotSession::TransferOutcome>("RobotSession::TransferOutcome");
    qRegisterMetaType<RobotSession::ReadKind>("RobotSession::ReadKind");
    qRegisterMetaType<RobotSession::FetchFailure>("RobotSession::FetchFailure");
    qRegisterMetaType<SerialLink::OpenResult>("SerialLink::OpenResult");
    qRegisterMetaType<QMap<int, qint64>>("QMap<int,qint64>");
    connect(m_link.get(), &RobotLink::lost, this, &RobotSession::lost);
    connect(m_link.get(), &RobotLink::closed, this, &RobotSession::closed);
    m_worker = std::thread([this] { work(); });
}

RobotSession::~RobotSession()
{
    shutdown();
    if (m_worker.joinable())
        m_worker.join();
    m_link->shutdown();
}

void RobotSession::shutdownAndWait()
{
    shutdown();
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

void RobotSession::shutdown()
{
    ++m_generation;
    m_closing.interrupt();
    m_running = false;
    m_queue.close();
    // The running exchange ends at once; the link itself goes with the session.
    m_link->stopWatching();
    m_link->serial().cutRunning();
}

bool RobotSession::cut() const
{
    return m_closing.isInterrupted() || m_workGeneration != m_generation.load();
}

void RobotSession::put(TaskRequest request)
{
    m_queue.put(QueuedRequest{m_generation.load(), std::move(request)});
}

void RobotSession::deliver(std::function<void()> f)
{
    deliverAs(m_workGeneration, std::move(f));
}

void RobotSession::deliverAs(int generation, std::function<void()> f)
{
    // The result crosses under a lock of ours, not inside a queued call's copy of it: Qt's
    // own queue lock is invisible to a checker of threads, ours is not.
    {
        std::lock_guard<std::mutex> lock(m_deliveryMutex);
        m_deliveries.push_back(Delivery{generation, std::move(f)});
    }
    QMetaObject::invokeMethod(this, &RobotSession::runDeliveries, Qt::QueuedConnection);
}

void RobotSession::runDeliveries()
{
    std::deque<Delivery> ready;
    {
        std::lock_guard<std::mutex> lock(m_deliveryMutex);
        ready.swap(m_deliveries);
    }
    for (Delivery &delivery : ready) {
        if (delivery.generation == m_generation.load() && !m_closing.isInterrupted())
            delivery.run();
    }
}

// ---- the connection ----

void RobotSession::connectTo(const QString &port, bool handshake)
{
    if (m_link->isOpen() || !m_link->portName().isEmpty())
        disconnectFromRobot();
    ++m_generation;
    put(SessionRequest::Open{port, handshake});
}

void RobotSession::disconnectFromRobot()
{
    ++m_generation;
    m_online = false;
    m_cancel = true;
    m_link->closeSoon();
}

void RobotSession::handle(const SessionRequest::Open &request)
{
    const SerialLink::OpenResult result = m_link->open(request.port);
    if (cut()) {
        // Closed or replaced while opening: the port must not stay open behind the user's back.
        if (result.ok && !m_closing.isInterrupted())
            m_link->close();
        return;
    }
    const QString port = request.port;
    deliver([this, port, result] { emit opened(port, result); });
    if (!result.ok || !request.handshake)
        return;
    const std::optional<QList<int>> positions = m_link->handshake();
    if (cut())
        return;
    const bool answered = positions && positions->size() >= servoCount;
    const QList<int> values = positions.value_or(QList<int>());
    deliver([this, port, answered, values] { emit handshakeFinished(port, answered, values); });
}

// ---- posing ----

void RobotSession::setServo(int servo, int value)
{
    m_link->write(Console::setServo(servo, value));
}

void RobotSession::setOffset(int servo, int value)
{
    m_link->write(Console::setOffset(servo, value));
}

void RobotSession::setAngleOffset(int value)
{
    m_link->write(Console::setAngleOffset(value));
}

void RobotSession::moveLeg(int leg, double x, double z)
{
    m_link->write(Console::moveLeg(leg, x, z));
}

// ---- asks ----

void RobotSession::readPositions()
{
    put(SessionRequest::ReadPositions{});
}

void RobotSession::readDeviations()
{
    put(SessionRequest::ReadDeviations{});
}

void RobotSession::saveDeviations()
{
    put(SessionRequest::SaveDeviations{});
}

void RobotSession::ensureControlObject()
{
    put(SessionRequest::EnsureControlObject{});
}

void RobotSession::download(int slot, const QString &document)
{
    m_cancel = false;
    put(SessionRequest::Download{slot, document, m_transfer});
}

void RobotSession::eraseOne(int slot)
{
    put(SessionRequest::EraseOne{slot});
}

void RobotSession::eraseAll()
{
    put(SessionRequest::EraseAll{});
}

void RobotSession::listForEraseAll()
{
    put(SessionRequest::ListForEraseAll{});
}

void RobotSession::eraseFiles(const QStringList &files)
{
    put(SessionRequest::EraseFiles{files});
}

void RobotSession::readSlots()
{
    put(SessionRequest::ReadSlots{});
}

void RobotSession::fetch(int slot)
{
    m_cancel = false;
    put(SessionRequest::Fetch{slot, m_transfer});
}

void RobotSession::runStored(int slot)
{
    m_link->write(Console::runStored(slot));
}

void RobotSession::stopStored()
{
    ++m_storedFollow;
    m_link->write(Console::stop());
}

void RobotSession::followStoredRun(int slot)
{
    put(SessionRequest::FollowStoredRun{slot, ++m_storedFollow});
}

int RobotSession::startOnlineRun(const QString &document)
{
    const int runId = ++m_runCounter;
    m_online = true;
    m_cancel = false;
    put(SessionRequest::OnlineUpload{runId, document, m_transfer});
    return runId;
}

void RobotSession::stopOnlineRun()
{
    // First the flags, then the stop statement: the run statement is sent only by a unit of
    // the link thread that finds the run still wanted, so it can never follow the stop.
    m_online = false;
    m_cancel = true;
    m_link->write(Console::stop());
}

bool RobotSession::stopOnlineRunAndWait()
{
    m_online = false;
    m_cancel = true;
    return m_link->serial().send(Console::stop());
}

void RobotSession::onMonitorEnded(int runId, RunEnd reason)
{
    // The run was stopped after its end was read, and another may have started.
    if (!m_online || runId != m_runCounter)
        return;
    if (reason == RunEnd::Finished && !m_link->isOpen())
        reason = RunEnd::PortLost;
    if (reason == RunEnd::Finished && m_loop) {
        // The robot runs the file uploaded at the start of this run again.
        const int current = runId;
        m_link->serial().sendIf(Console::runOnline(), [this, current] { return m_online && m_runCounter == current; });
        emit runRestarted();
        emit runProgress(0);
        return;
    }
    m_online = false;
    emit runEnded(reason);
}

bool RobotSession::waitUntilIdle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (m_busy || m_queue.size() > 0) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- worker ----

void RobotSession::work()
{
    while (m_running) {
        std::optional<QueuedRequest> entry = m_queue.take();
        m_busy = true;
        if (!entry || !m_running)
            return;
        m_workGeneration = entry->generation;
        // A request of a connection that has gone since it was asked is dropped unseen.
        if (m_workGeneration != m_generation.load()) {
            m_busy = false;
            continue;
        }
        m_busy = true;
        std::visit([this](const auto &request) { handle(request); }, entry->request);
        m_busy = false;
    }
}

std::optional<SerialLink::Reply> RobotSession::ask(const QString &statement, int timeoutMs, bool dropEarlier)
{
    if (cut())
        return std::nullopt;
    std::optional<SerialLink::Reply> reply = m_link->serial().ask(statement, timeoutMs, dropEarlier);
    if (reply)
        reply->text = withoutMarkers(reply->text);
    return reply;
}

void RobotSession::handle(const SessionRequest::ReadPositions &)
{
    const std::optional<SerialLink::Reply> reply = ask(Console::readPositions(), Console::Wait::quickReply, true);
    if (cut())
        return;
    const std::optional<QList<int>> values =
        reply && reply->utf8 ? replyListOf(reply->text, Console::readPositions()) : std::nullopt;
    if (values && values->size() >= servoCount) {
        const QList<int> positions = values->mid(0, servoCount);
        deliver([this, positions] { emit positionsRead(positions); });
    } else {
        deliver([this] { emit readFailed(ReadKind::Positions); });
    }
}

void RobotSession::handle(const SessionRequest::ReadDeviations &)
{
    const std::optional<SerialLink::Reply> reply = ask(Console::readOffsets(), Console::Wait::quickReply, true);
    if (cut())
        return;
    const std::optional<QList<int>> values =
        reply && reply->utf8 ? replyListOf(reply->text, Console::readOffsets()) : std::nullopt;
    if (!values || values->size() < servoCount + 1) {
        deliver([this] { emit readFailed(ReadKind::Deviations); });
        return;
    }
    const QList<int> read = values->mid(0, servoCount + 1);
    deliver([this, read] { emit deviationsRead(read); });
}

void RobotSession::handle(const SessionRequest::SaveDeviations &)
{
    // The flash write answers late when it fails: only the prompt without an error counts.
    const std::optional<SerialLink::Reply> reply = ask(Console::saveOffsets(), Console::Wait::flashWrite, true);
    if (cut())
        return;
    const bool saved = confirmed(reply);
    deliver([this, saved] { emit deviationsSaved(saved); });
}

void RobotSession::handle(const SessionRequest::EnsureControlObject &)
{
    const std::optional<QList<int>> positions = m_link->ensureControlObject();
    if (cut())
        return;
    const bool ready = positions && positions->size() >= servoCount;
    const QList<int> values = positions.value_or(QList<int>());
    deliver([this, ready, values] { emit controlObjectChecked(ready, values); });
}

RobotSession::UploadResult RobotSession::uploadFile(const QString &fileName, const QString &document,
                                                    const TransferSettings &transfer)
{
    // The group goes into a temporary file first and replaces the slot's file only once
    // it is complete and its size is right: a failed, cancelled or cut-off upload leaves
    // the slot as it was.
    const QString part = FileUpload::partName(fileName);
    const bool small = transfer.mode == TransferMode::Auto && RawTransfer::promptSuits(FileUpload::byteCount(document));
    if (transfer.mode != TransferMode::Prompt && !small) {
        const std::optional<RawTransfer::UploadResult> raw = rawUpload(part, fileName, document, transfer);
        if (m_closing.isInterrupted())
            return UploadResult::Closing;
        if (!raw)
            return UploadResult::Failed;
        // Without raw mode, auto goes on by statements; a mode that asks for it fails.
        if (raw->end != RawTransfer::UploadEnd::NoRawMode || transfer.mode != TransferMode::Auto) {
            UploadResult result = UploadResult::Failed;
            switch (raw->end) {
            case RawTransfer::UploadEnd::Stored:
                return UploadResult::Done;
            case RawTransfer::UploadEnd::AlreadyStored:
                return fileName == Console::onlineFileName() ? UploadResult::Done : UploadResult::AlreadyStored;
            case RawTransfer::UploadEnd::Unsure:
                return settleRename(part, fileName, FileUpload::byteCount(document));
            case RawTransfer::UploadEnd::Cancelled:
                result = UploadResult::Cancelled;
                break;
            case RawTransfer::UploadEnd::NoRawMode:
                result = UploadResult::ModeMissing;
                break;
            case RawTransfer::UploadEnd::NotStored:
                break;
            }
            // Back at the friendly prompt after a program gave no whole answer: the temporary
            // file goes by statements.
            if (raw->partMayRemain && m_link->isOpen() && ask(Console::importOs(), Console::Wait::quickReply, true))
                ask(RobotFiles::removeStatement(part), Console::Wait::flashWrite);
            return m_closing.isInterrupted() ? UploadResult::Closing : result;
        }
    }

    const auto discardPart = [this, &part](UploadResult result) {
        if (m_link->isOpen() && !m_closing.isInterrupted()) {
            // Closed before it is removed; either may fail when the open never succeeded.
            m_link->serial().ask(FileUpload::closeStatement(), Console::Wait::flashWrite);
            m_link->serial().ask(RobotFiles::removeStatement(part), Console::Wait::flashWrite);
        }
        return m_closing.isInterrupted() ? UploadResult::Closing : result;
    };
    // Compressed where the console can inflate and it pays; else the plain statements.
    std::optional<UploadResult> packed;
    if (transfer.compress) {
        const auto askHere = [this](const QString &statement, int timeoutMs, bool first) {
            return ask(statement, timeoutMs, first);
        };
        const auto progress = [this](int done, int total) {
            deliver([this, done, total] { emit transferProgress(done, total); });
        };
        switch (PromptUpload::writeCompressed(
            askHere, part, FileUpload::storedBytes(document), [this] { return m_cancel.load(); }, progress)) {
        case PromptUpload::Result::Written:
            packed = UploadResult::Done;
            break;
        case PromptUpload::Result::Failed:
            packed = m_closing.isInterrupted() ? UploadResult::Closing : UploadResult::Failed;
            break;
        case PromptUpload::Result::Cancelled:
            packed = UploadResult::Cancelled;
            break;
        case PromptUpload::Result::NotPossible:
            break;
        }
    }
    UploadResult written = packed ? *packed : writePart(part, document);
    if (written == UploadResult::Closing)
        return UploadResult::Closing;
    // The last chance to cancel: after the rename the slot holds the new group.
    if (written == UploadResult::Done && m_cancel)
        written = UploadResult::Cancelled;
    if (written != UploadResult::Done)
        return discardPart(written);
    const QString replace = RobotFiles::replaceStatement(part, fileName);
    const std::optional<SerialLink::Reply> reply = ask(replace, Console::Wait::flashWrite);
    if (m_closing.isInterrupted())
        return UploadResult::Closing;
    if (reply && reply->complete && RobotFiles::outputOf(reply->text, replace) == QString())
        return UploadResult::Done;
    return settleRename(part, fileName, FileUpload::byteCount(document));
}

RobotSession::UploadResult RobotSession::settleRename(const QString &part, const QString &fileName, qint64 expectedSize)
{
    // The rename failed, or its answer did not come whole: the files say what happened.
    const std::optional<QList<RobotFiles::StoredFile>> files = m_link->isOpen() ? listFiles() : std::nullopt;
    if (m_closing.isInterrupted())
        return UploadResult::Closing;
    if (!files)
        return UploadResult::Unknown;
    bool partLeft = false;
    bool slotHolds = false;
    for (const RobotFiles::StoredFile &file : *files) {
        partLeft = partLeft || file.name == part;
        slotHolds = slotHolds || (file.name == fileName && file.size == expectedSize);
    }
    if (!partLeft && slotHolds)
        return UploadResult::Done;
    // The old file may be gone already (removed, then the rename failed): the temporary
    // file then holds the only copy of a group and stays.
    if (partLeft)
        ask(RobotFiles::removeWhileStatement(part, fileName), Console::Wait::flashWrite);
    return m_closing.isInterrupted() ? UploadResult::Closing : UploadResult::Failed;
}

std::function<void(qint64, qint64)> RobotSession::progressReporter()
{
    // Called on the link thread: the generation is taken here, on the worker.
    const int generation = m_workGeneration;
    auto lastPercent = std::make_shared<int>(-1);
    return [this, generation, lastPercent](qint64 done, qint64 total) {
        if (total <= 0)
            return;
        const int percent = int(done * 100 / total);
        if (percent == *lastPercent)
            return;
        *lastPercent = percent;
        const int doneNow = int(qMin<qint64>(done, INT_MAX));
        const int all = int(qMin<qint64>(total, INT_MAX));
        deliverAs(generation, [this, doneNow, all] { emit transferProgress(doneNow, all); });
    };
}

std::optional<RawTransfer::UploadResult> RobotSession::rawUpload(const QString &part, const QString &fileName,
                                                                 const QString &document,
                                                                 const TransferSettings &transfer)
{
    RawTransfer::Upload job;
    job.part = part;
    job.target = fileName;
    job.bytes = FileUpload::storedBytes(document);
    job.settings = transfer;
    job.cancelled = [this] { return m_cancel.load(); };
    job.progress = progressReporter();
    std::optional<RawTransfer::UploadResult> result;
    if (cut() || !m_link->serial().exclusive([&](RawConsole &console) { result = RawTransfer::upload(console, job); }))
        return std::nullopt;
    return result;
}

std::optional<RawTransfer::Fetched> RobotSession::rawFetch(const QString &fileName, const TransferSettings &transfer)
{
    RawTransfer::Fetch job;
    job.name = fileName;
    job.settings = transfer;
    job.cancelled = [this] { return m_cancel.load(); };
    job.progress = progressReporter();
    std::optional<RawTransfer::Fetched> result;
    if (cut() || !m_link->serial().exclusive([&](RawConsole &console) { result = RawTransfer::fetch(console, job); }))
        return std::nullopt;
    return result;
}

RobotSession::UploadResult RobotSession::writePart(const QString &part, const QString &document)
{
    const auto failed = [this] { return m_closing.isInterrupted() ? UploadResult::Closing : UploadResult::Failed; };
    // Dropped first: what the console printed before (an error of an earlier statement)
    // is no answer to this upload.
    std::optional<SerialLink::Reply> reply = ask(Console::importOs(), Console::Wait::quickReply, true);
    if (!reply)
        return failed();
    reply = ask(FileUpload::openStatement(part), Console::Wait::fileOpen);
    if (!reply)
        return failed();
    // A console without a prompt cannot confirm the open: the size check decides.
    if (reportsError(reply->text))
        return failed();

    const QStringList pieces = FileUpload::chunks(document);
    for (int i = 0; i < pieces.size(); ++i) {
        if (m_cancel)
            return UploadResult::Cancelled;
        reply = ask(FileUpload::writeStatement(pieces.at(i)), Console::Wait::piece);
        if (m_closing.isInterrupted())
            return UploadResult::Closing;
        if (m_cancel)
            return UploadResult::Cancelled;
        if (!reply || reportsError(reply->text))
            return UploadResult::Failed;
        const int done = i + 1;
        const int total = int(pieces.size());
        deliver([this, done, total] { emit transferProgress(done, total); });
    }
    if (m_cancel)
        return UploadResult::Cancelled;

    reply = ask(FileUpload::closeStatement(), Console::Wait::flashWrite);
    if (!reply || reportsError(reply->text))
        return failed();
    // What the console wrote, counted by its own file system.
    const QString size = RobotFiles::sizeStatement(part);
    // Read-only: what it printed counts also on a console that prints no prompt.
    reply = ask(size, Console::Wait::quickReply);
    if (!reply)
        return failed();
    const std::optional<QString> output = RobotFiles::outputOf(reply->text, size);
    const std::optional<qint64> stored = output ? RobotFiles::parseSize(*output) : std::nullopt;
    if (stored != FileUpload::byteCount(document))
        return failed();
    return UploadResult::Done;
}

void RobotSession::handle(const SessionRequest::Download &request)
{
    const UploadResult result = uploadFile(fileNameOfSlot(request.slot), request.document, request.transfer);
    if (result == UploadResult::Closing || m_closing.isInterrupted())
        return;
    const int slot = request.slot;
    if (result == UploadResult::Cancelled) {
        deliver([this, slot] { emit transferCancelled(slot); });
        return;
    }
    const TransferOutcome outcome = result == UploadResult::AlreadyStored ? TransferOutcome::AlreadyStored
                                    : result == UploadResult::ModeMissing ? TransferOutcome::ModeMissing
                                    : result == UploadResult::Done        ? TransferOutcome::Stored
                                    : result == UploadResult::Unknown     ? TransferOutcome::Unknown
                                                                          : TransferOutcome::NotStored;
    deliver([this, slot, outcome] { emit downloadFinished(slot, outcome); });
}

void RobotSession::handle(const SessionRequest::OnlineUpload &request)
{
    const int runId = request.runId;
    const auto current = [this, runId] { return m_online && m_runCounter == runId; };
    const auto end = [this, runId](RunEnd reason) {
        deliver([this, runId, reason] {
            if (m_online && m_runCounter == runId) {
                m_online = false;
                emit runEnded(reason);
            }
        });
    };
    if (!current())
        return end(RunEnd::Cancelled);
    // The run statement needs the control object; a console restarted since the connect
    // has none.
    const std::optional<QList<int>> positions = m_link->ensureControlObject();
    if (m_closing.isInterrupted())
        return;
    if (!current())
        return end(RunEnd::Cancelled);
    if (!positions || positions->size() < servoCount)
        return end(RunEnd::NoReply);

    const UploadResult result = uploadFile(Console::onlineFileName(), request.document, request.transfer);
    if (result == UploadResult::Closing || m_closing.isInterrupted())
        return;
    if (result == UploadResult::Cancelled || !current())
        return end(RunEnd::Cancelled);
    if (result != UploadResult::Done)
        return end(RunEnd::UploadFailed);
    // Written only while the run is still wanted, checked on the link thread itself: a stop
    // pressed at any moment before keeps the robot still.
    if (!m_link->serial().sendIf(Console::runOnline(), current))
        return end(current() ? RunEnd::PortLost : RunEnd::Cancelled);
    put(SessionRequest::FollowOnlineRun{runId, longestFrameOf(request.document)});
}

void RobotSession::handle(const SessionRequest::FollowOnlineRun &request)
{
    SerialLink &port = m_link->serial();
    const int runId = request.runId;
    const auto current = [this, runId] { return m_running && m_online && m_runCounter == runId; };
    const auto ended = [this, runId](RunEnd reason) {
        deliver([this, runId, reason] { onMonitorEnded(runId, reason); });
    };
    // Silence longer than the longest frame and then some: the robot is not running it.
    const qint64 silenceLimit = request.longestFrameMs + Console::Wait::runSilence;
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer pass;
    RunFollower follower;
    while (current()) {
        if (!port.isOpen())
            return ended(RunEnd::PortLost);
        pass.start();
        const std::optional<QByteArray> bytes = port.readEverything();
        if (m_closing.isInterrupted())
            return;
        if (!bytes)
            return ended(RunEnd::PortLost);
        if (bytes->isEmpty()) {
            if (quiet.elapsed() > silenceLimit)
                return ended(RunEnd::Silent);
            // A read of a quiet console waits one read window; never poll faster than that.
            const qint64 spent = pass.elapsed();
            if (spent < SerialLink::readWindowMs && !m_closing.sleepFor(int(SerialLink::readWindowMs - spent)))
                return;
            continue;
        }
        quiet.start();
        for (const RunFollower::Event &event : follower.feed(*bytes)) {
            if (event.kind == RunFollower::Event::Error)
                return ended(RunEnd::StartFailed);
            if (event.kind == RunFollower::Event::End) {
                // Lets the robot finish the last frame before the run counts as over.
                if (!m_closing.sleepFor(Console::Wait::endOfGroup))
                    return;
                ended(RunEnd::Finished);
                // A looping run restarts from the owner's thread; the monitor goes on, with
                // nothing of the pass that ended.
                follower = RunFollower();
                break;
            }
            if (event.kind == RunFollower::Event::Frame && current()) {
                const int row = event.row;
                deliver([this, runId, row] {
                    if (m_online && m_runCounter == runId)
                        emit runProgress(row);
                });
            }
        }
        if (!m_loop && !current())
            return;
    }
}

void RobotSession::handle(const SessionRequest::FollowStoredRun &request)
{
    SerialLink &port = m_link->serial();
    const int slot = request.slot;
    const int followId = request.followId;
    const auto current = [this, followId] { return m_running && m_storedFollow == followId && !cut(); };
    const auto ended = [this, slot, followId](StoredRunEnd reason, const QString &errorLine = QString()) {
        deliver([this, slot, followId, reason, errorLine] {
            if (m_storedFollow == followId)
                emit storedRunEnded(slot, reason, errorLine);
        });
    };
    RunFollower follower;
    // The console prompts again as soon as the group has started (it runs on its own); a
    // prompt and then no frame for this long means nothing runs.
    bool started = false;
    QElapsedTimer sincePrompt;
    QElapsedTimer pass;
    while (current()) {
        if (!started && sincePrompt.isValid() && sincePrompt.elapsed() > Console::Wait::runStart)
            return ended(StoredRunEnd::NotStarted);
        if (!port.isOpen())
            return ended(StoredRunEnd::PortLost);
        pass.start();
        const std::optional<QByteArray> bytes = port.readEverything();
        if (!current())
            return;
        if (!bytes)
            return ended(StoredRunEnd::PortLost);
        if (bytes->isEmpty()) {
            // A read of a quiet console waits one read window; never poll faster than that.
            const qint64 spent = pass.elapsed();
            if (spent < SerialLink::readWindowMs && !m_closing.sleepFor(int(SerialLink::readWindowMs - spent)))
                return;
            continue;
        }
        for (const RunFollower::Event &event : follower.feed(*bytes)) {
            switch (event.kind) {
            case RunFollower::Event::Frame: {
                started = true;
                const int row = event.row;
                deliver([this, slot, followId, row] {
                    if (m_storedFollow == followId)
                        emit storedRunProgress(slot, row);
                });
                break;
            }
            case RunFollower::Event::End:
                return ended(StoredRunEnd::Finished);
            case RunFollower::Event::Error:
                return ended(StoredRunEnd::Failed, event.text);
            case RunFollower::Event::Prompt:
                if (!sincePrompt.isValid())
                    sincePrompt.start();
                break;
            }
        }
    }
}

void RobotSession::handle(const SessionRequest::EraseOne &request)
{
    const int slot = request.slot;
    const QString fileName = fileNameOfSlot(slot);
    const auto finish = [this, slot](EraseOutcome outcome) {
        if (!cut())
            deliver([this, slot, outcome] { emit eraseFinished(slot, outcome); });
    };
    // Stops a running group, which may be the one to remove.
    if (!ask(Console::interrupt(), Console::Wait::interrupt, true))
        return finish(EraseOutcome::NotSent);
    if (!ask(Console::importOs(), Console::Wait::quickReply))
        return finish(EraseOutcome::NotSent);
    const QString remove = RobotFiles::removeStatement(fileName);
    const std::optional<SerialLink::Reply> reply = ask(remove, Console::Wait::flashWrite);
    if (cut())
        return;
    if (reply && reply->complete) {
        switch (RobotFiles::removalOf(reply->text, remove)) {
        case RobotFiles::Removal::Removed:
            return finish(EraseOutcome::Erased);
        case RobotFiles::Removal::Missing:
            return finish(EraseOutcome::SlotEmpty);
        case RobotFiles::Removal::Failed:
            return finish(EraseOutcome::NotErased);
        }
    }
    // No whole answer: the file itself says whether it went.
    const QString size = RobotFiles::sizeStatement(fileName);
    const std::optional<SerialLink::Reply> check = ask(size, Console::Wait::quickReply);
    if (cut())
        return;
    // The check only reads: what it printed counts even where no prompt follows.
    if (!check)
        return finish(EraseOutcome::Unknown);
    const std::optional<QString> output = RobotFiles::outputOf(check->text, size);
    if (output && RobotFiles::reportsMissingFile(*output))
        return finish(EraseOutcome::Erased);
    finish(output && RobotFiles::parseSize(*output) ? EraseOutcome::NotErased : EraseOutcome::Unknown);
}

std::optional<QList<RobotFiles::StoredFile>> RobotSession::listFiles()
{
    if (!ask(Console::importOs(), Console::Wait::quickReply, true))
        return std::nullopt;
    const QString listing = RobotFiles::listingStatement();
    // Read-only, and parsed strictly: a cut listing is no listing.
    const std::optional<SerialLink::Reply> reply = ask(listing, Console::Wait::listing);
    if (!reply)
        return std::nullopt;
    const std::optional<QString> output = RobotFiles::outputOf(reply->text, listing);
    return output ? RobotFiles::parseListing(*output) : std::nullopt;
}

void RobotSession::handle(const SessionRequest::ReadSlots &)
{
    const std::optional<QList<RobotFiles::StoredFile>> files = listFiles();
    if (cut())
        return;
    if (files) {
        const QMap<int, qint64> sizes = RobotFiles::slotSizes(*files);
        deliver([this, sizes] { emit slotsRead(sizes); });
    } else {
        deliver([this] { emit slotsReadFailed(); });
    }
}

namespace {
// The files erase all removes: the slot groups, the online run's group and the program's
// own temporaries of both; never anything else that happens to hold ".rob".
QStringList erasableNames(const QList<RobotFiles::StoredFile> &files)
{
    QStringList names;
    for (const RobotFiles::StoredFile &file : files) {
        if (RobotFiles::isProgramFile(file.name))
            names << file.name;
    }
    return names;
}
} // namespace

void RobotSession::handle(const SessionRequest::ListForEraseAll &)
{
    const std::optional<QList<RobotFiles::StoredFile>> files = listFiles();
    if (cut())
        return;
    if (files) {
        const QStringList names = erasableNames(*files);
        deliver([this, names] { emit eraseAllListed(names); });
    } else {
        deliver([this] { emit eraseFinished(0, EraseOutcome::Failed); });
    }
}

void RobotSession::handle(const SessionRequest::EraseAll &)
{
    const auto failed = [this] {
        if (!cut())
            deliver([this] { emit eraseFinished(0, EraseOutcome::Failed); });
    };
    if (!ask(Console::interrupt(), Console::Wait::interrupt, true))
        return failed();
    const std::optional<QList<RobotFiles::StoredFile>> files = listFiles();
    if (cut())
        return;
    if (!files)
        return failed();
    removeFiles(erasableNames(*files));
}

void RobotSession::handle(const SessionRequest::EraseFiles &request)
{
    const auto failed = [this] {
        if (!cut())
            deliver([this] { emit eraseFinished(0, EraseOutcome::Failed); });
    };
    if (!ask(Console::interrupt(), Console::Wait::interrupt, true))
        return failed();
    if (!ask(Console::importOs(), Console::Wait::quickReply))
        return failed();
    QStringList files;
    for (const QString &file : request.files) {
        if (RobotFiles::isProgramFile(file))
            files << file;
    }
    removeFiles(files);
}

void RobotSession::removeFiles(const QStringList &files)
{
    bool allGone = true;
    bool unsure = false;
    for (const QString &file : files) {
        const QString remove = RobotFiles::removeStatement(file);
        const std::optional<SerialLink::Reply> reply = ask(remove, Console::Wait::flashWrite);
        if (cut())
            return;
        if (!reply) {
            deliver([this] { emit eraseFinished(0, EraseOutcome::Failed); });
            return;
        }
        if (!reply->complete) {
            unsure = true;
            continue;
        }
        // A file that is gone already counts as removed.
        if (RobotFiles::removalOf(reply->text, remove) == RobotFiles::Removal::Failed)
            allGone = false;
    }
    if (unsure) {
        // Some removals were not answered whole: the listing says what is left.
        const std::optional<QList<RobotFiles::StoredFile>> left = listFiles();
        if (cut())
            return;
        allGone = allGone && left && erasableNames(*left).isEmpty();
    }
    const EraseOutcome outcome = allGone ? EraseOutcome::AllErased : EraseOutcome::Failed;
    deliver([this, outcome] { emit eraseFinished(0, outcome); });
}

void RobotSession::handle(const SessionRequest::Fetch &request)
{
    const int slot = request.slot;
    const QString fileName = fileNameOfSlot(slot);
    const auto fail = [this, slot](FetchFailure reason) {
        if (!cut())
            deliver([this, slot, reason] { emit fetchFailed(slot, reason); });
    };
    const auto missingOrFailed = [](const std::optional<QString> &output) {
        return output && RobotFiles::reportsMissingFile(*output) ? FetchFailure::SlotEmpty : FetchFailure::Failed;
    };
    const auto deliverBytes = [this, slot, &fail](const QByteArray &bytes) {
        const std::optional<QString> document = RobotFiles::documentOfStoredBytes(bytes);
        if (!document)
            return fail(FetchFailure::NotText);
        const QString text = *document;
        deliver([this, slot, text] { emit fetched(slot, text); });
    };
    if (request.transfer.mode != TransferMode::Prompt) {
        const std::optional<RawTransfer::Fetched> raw = rawFetch(fileName, request.transfer);
        if (cut())
            return;
        if (!raw)
            return fail(FetchFailure::Failed);
        switch (raw->kind) {
        case RawTransfer::Fetched::Read:
            return deliverBytes(raw->bytes);
        case RawTransfer::Fetched::Missing:
            return fail(FetchFailure::SlotEmpty);
        case RawTransfer::Fetched::Failed:
            return fail(FetchFailure::Failed);
        case RawTransfer::Fetched::NoRawMode:
            // Without raw mode, auto reads by statements; a mode that asks for it fails.
            if (request.transfer.mode != TransferMode::Auto)
                return fail(FetchFailure::ModeMissing);
            break;
        }
    }
    if (!ask(Console::importOs(), Console::Wait::quickReply, true))
        return fail(FetchFailure::Failed);

    const QString sizeStatement = RobotFiles::sizeStatement(fileName);
    // Every statement of a fetch only reads; its output is parsed strictly.
    std::optional<SerialLink::Reply> reply = ask(sizeStatement, Console::Wait::quickReply);
    if (!reply)
        return fail(FetchFailure::Failed);
    std::optional<QString> output = RobotFiles::outputOf(reply->text, sizeStatement);
    const std::optional<qint64> size = output ? RobotFiles::parseSize(*output) : std::nullopt;
    if (!size)
        return fail(missingOrFailed(output));

    const QString open = RobotFiles::openForReadStatement(fileName);
    reply = ask(open, Console::Wait::fileOpen);
    if (!reply)
        return fail(FetchFailure::Failed);
    output = RobotFiles::outputOf(reply->text, open);
    if (output != QString())
        return fail(missingOrFailed(output));

    QByteArray bytes;
    bool readable = true;
    const QString read = RobotFiles::readStatement();
    while (bytes.size() < *size) {
        if (m_cancel) {
            readable = false;
            break;
        }
        // A piece takes about 90 ms at 115200 baud as a literal; the bound leaves room for a
        // slow bridge.
        reply = ask(read, Console::Wait::readPiece);
        if (cut())
            return;
        output = reply ? RobotFiles::outputOf(reply->text, read) : std::nullopt;
        const std::optional<QByteArray> piece = output ? PyLiteral::parseBytes(*output) : std::nullopt;
        if (!piece) {
            readable = false;
            break;
        }
        if (piece->isEmpty())
            break;
        bytes += *piece;
        const int done = int(qMin<qint64>(bytes.size(), *size));
        const int total = int(*size);
        deliver([this, done, total] { emit transferProgress(done, total); });
    }
    ask(RobotFiles::closeReadStatement(), Console::Wait::quickReply);
    if (cut())
        return;
    if (!readable || bytes.size() != *size)
        return fail(FetchFailure::Failed);
    deliverBytes(bytes);
}
