#include "engine/robotconnection.h"

#include <QAbstractSocket>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include "core/console/statements.h"
#include "engine/link/webreplport.h"
#include "engine/linktrace.h"
#include "engine/protocol/consolebanner.h"
#include "engine/protocol/handshake.h"
#include "engine/robotsession.h"

namespace {
constexpr int servoCount = 8;
} // namespace

// ---- the shared state ----

bool ConnectionState::isCancelled(int request) const
{
    if (request <= cancelledUpTo.load())
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled.count(request) > 0;
}

void ConnectionState::cancel(int request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled.insert(request);
}

void ConnectionState::setPose(const QList<int> &pose, bool *wasPending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *wasPending = m_pose.has_value();
    m_pose = pose;
}

std::optional<QList<int>> ConnectionState::takePose()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<QList<int>> pose;
    pose.swap(m_pose);
    return pose;
}

void ConnectionState::setPortName(const QString &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_portName = name;
}

QString ConnectionState::portName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_portName;
}

// ---- the connection ----

RobotConnection::RobotConnection(RobotSession *session, std::shared_ptr<ConnectionState> state)
    : m_session(session), m_state(std::move(state)), m_link([this] { return stopped(); })
{
}

RobotConnection::~RobotConnection() = default;

void RobotConnection::finish()
{
    m_nodeWatch.reset();
    m_link.close();
    m_state->open = false;
}

bool RobotConnection::stopped() const
{
    return m_state->closing.load() || m_unitGeneration != m_state->generation.load();
}

void RobotConnection::post(Queued request, bool first)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (first)
            m_waiting.push_front(std::move(request));
        else
            m_waiting.push_back(std::move(request));
        wake = !m_pumpPosted;
        m_pumpPosted = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, &RobotConnection::pump, Qt::QueuedConnection);
}

void RobotConnection::finishWhenDone()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finishAsked = true;
        wake = !m_pumpPosted;
        m_pumpPosted = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, &RobotConnection::pump, Qt::QueuedConnection);
}

void RobotConnection::pump()
{
    // A wait inside the running unit may run a nested event loop that brings this call:
    // the request stays waiting until the unit has ended, and the end of the unit posts the
    // pump again (this one is spent).
    if (m_inUnit) {
        m_pumpSpent = true;
        return;
    }
    std::optional<Queued> next;
    bool more = false;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_waiting.empty()) {
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        more = !m_waiting.empty();
        last = !more && m_finishAsked;
        m_pumpPosted = more;
    }
    if (next)
        run(*next);
    if (last) {
        finish();
        // Everything done on this thread is handed over here (afterThreadEnded()).
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        QThread::currentThread()->quit();
        return;
    }
    // One unit per turn of the event loop: the port's own events come in between.
    if (more)
        QMetaObject::invokeMethod(this, &RobotConnection::pump, Qt::QueuedConnection);
}

void RobotConnection::run(const Queued &queued)
{
    const bool always = std::holds_alternative<SessionRequest::Close>(queued.request);
    const bool plain = std::holds_alternative<SessionRequest::Write>(queued.request);
    // A request of a connection that has gone since it was asked is dropped unseen, but for
    // plain statements: the close comes after them in the queue, so they still reach the port
    // they were meant for. Once shut down, only plain statements still go out.
    if (!always && !plain && (queued.generation != m_state->generation.load() || m_state->closing))
        return;
    m_inUnit = true;
    m_unitGeneration = queued.generation;
    m_unitId = queued.id;
    std::visit([this](const auto &request) { handle(request); }, queued.request);
    m_inUnit = false;
    if (m_link.unanswered())
        reportUnanswered();
    if (m_link.takeTooLong()) {
        const QString port = m_link.portName();
        RobotSession *session = m_session;
        LinkTrace::note(QStringLiteral("%1: a reply passed its bound").arg(port));
        m_session->deliverAs(m_unitGeneration, [session, port] { emit session->replyTooLong(port); });
    }
    if (m_lossPending)
        handleLoss();
    // Whatever came while the unit ran.
    bool posted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A pump spent inside the unit is queued no more.
        if (m_pumpSpent)
            m_pumpPosted = false;
        posted = (!m_waiting.empty() || m_finishAsked) && !m_pumpPosted;
        m_pumpPosted = m_pumpPosted || posted;
    }
    m_pumpSpent = false;
    if (posted)
        QMetaObject::invokeMethod(this, &RobotConnection::pump, Qt::QueuedConnection);
}

void RobotConnection::deliver(std::function<void()> f)
{
    if (!stopped())
        m_session->deliverAs(m_unitGeneration, std::move(f));
}

void RobotConnection::deliverAlways(std::function<void()> f)
{
    if (!m_state->closing)
        m_session->deliverAs(-1, std::move(f));
}

void RobotConnection::reportUnanswered()
{
    if (m_unansweredReported)
        return;
    m_unansweredReported = true;
    const QString port = m_link.portName();
    RobotSession *session = m_session;
    deliver([session, port] { emit session->unanswered(port); });
}

// ---- the unplug watch ----

void RobotConnection::watchPort()
{
    // The port itself tells: a serial device that went reports a resource error, a network
    // connection its close. Nothing runs while the port is quiet.
    QObject *device = m_link.device();
    if (auto *serial = qobject_cast<QSerialPort *>(device)) {
        connect(serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
            // The device went away; a read that found nothing (the blocking reads of a unit
            // and the port's notifier race for the bytes, which on a loaded machine even
            // reads as a resource error) is no loss unless the node is gone. A pulled adapter
            // takes its node with it, which the watch below tells too.
            if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) &&
                !QFileInfo::exists(m_link.portName())) {
                LinkTrace::note(QStringLiteral("%1: port error %2").arg(m_link.portName()).arg(int(error)));
                portFailed();
            }
        });
        // The device node going away (a pulled adapter) is told by the file system.
        m_nodeWatch = std::make_unique<QFileSystemWatcher>();
        const QString node = m_link.portName();
        m_nodeWatch->addPath(node);
        m_nodeWatch->addPath(QFileInfo(node).absolutePath());
        const auto check = [this, node] {
            if (!QFileInfo::exists(node)) {
                LinkTrace::note(QStringLiteral("%1: the device node is gone").arg(node));
                portFailed();
            }
        };
        connect(m_nodeWatch.get(), &QFileSystemWatcher::fileChanged, this, check);
        connect(m_nodeWatch.get(), &QFileSystemWatcher::directoryChanged, this, check);
    } else if (auto *socket = qobject_cast<QAbstractSocket *>(device)) {
        connect(socket, &QAbstractSocket::disconnected, this, &RobotConnection::portFailed);
    } else if (auto *webRepl = qobject_cast<WebReplPort *>(device)) {
        connect(webRepl, &WebReplPort::lost, this, &RobotConnection::portFailed);
    }
}

void RobotConnection::portFailed()
{
    // Called from the port's own signals, possibly inside a unit's wait: the loss is handled
    // from the event loop, once the unit (which sees the failure itself and reports its own
    // end first) has ended.
    if (m_lostReported || m_lossPending || m_link.portName().isEmpty())
        return;
    m_lossPending = true;
    QMetaObject::invokeMethod(this, &RobotConnection::handleLoss, Qt::QueuedConnection);
}

void RobotConnection::handleLoss()
{
    if (m_inUnit || !m_lossPending || m_lostReported || m_link.portName().isEmpty())
        return;
    m_lostReported = true;
    m_lossPending = false;
    const QString port = m_link.portName();
    LinkTrace::note(QStringLiteral("%1: lost").arg(port));
    const int generation = m_state->generation.load();
    RobotSession *session = m_session;
    // A run being followed ends with the port, before the loss is told.
    if (m_onlineRun) {
        const int runId = m_onlineRun->runId;
        m_onlineRun.reset();
        m_session->deliverAs(generation,
                             [session, runId] { session->onlineEnded(runId, RobotSession::RunEnd::PortLost); });
    }
    if (m_stored) {
        const int slot = m_stored->slot;
        const int followId = m_stored->followId;
        m_stored.reset();
        const std::shared_ptr<ConnectionState> state = m_state;
        m_session->deliverAs(generation, [session, state, slot, followId] {
            if (state->storedFollow == followId)
                emit session->storedRunEnded(slot, RobotSession::StoredRunEnd::PortLost, QString());
        });
    }
    // The owner sees the port closed as it hears of the loss, not before.
    m_session->deliverAs(generation, [session, port] {
        if (session->portName() != port)
            return;
        session->m_state->open = false;
        emit session->lost(port);
    });
    // A port whose device has gone only fails from now on: it is closed, and its name stays
    // until the owner disconnects.
    m_nodeWatch.reset();
    m_link.close();
}

// ---- the connection's requests ----

void RobotConnection::handle(const SessionRequest::Open &request)
{
    m_stored.reset();
    m_onlineRun.reset();
    m_prepared.reset();
    m_posing.forget();
    m_lostReported = false;
    m_lossPending = false;
    m_unansweredReported = false;
    m_nodeWatch.reset();
    const SerialLink::OpenResult result = m_link.open(request.port, request.password);
    if (stopped()) {
        // Closed or replaced while opening: the port must not stay open behind the user's back.
        m_link.close();
        return;
    }
    if (result.ok) {
        m_state->setPortName(request.port);
        m_state->open = true;
        // What the console printed before the port was opened answers nothing asked here.
        m_link.discard();
        watchPort();
    }
    const QString port = request.port;
    RobotSession *session = m_session;
    deliver([session, port, result] { emit session->opened(port, result); });
    if (!result.ok || !request.handshake)
        return;
    const std::optional<QList<int>> positions = Handshake(m_link).connect();
    if (stopped())
        return;
    const bool answered = positions && positions->size() >= servoCount;
    const QList<int> values = positions.value_or(QList<int>());
    deliver([session, port, answered, values] { emit session->handshakeFinished(port, answered, values); });
}

void RobotConnection::handle(const SessionRequest::Close &)
{
    const QString port = m_link.portName();
    m_stored.reset();
    m_onlineRun.reset();
    m_prepared.reset();
    m_nodeWatch.reset();
    m_link.close();
    if (m_unitGeneration == m_state->generation.load())
        m_state->open = false;
    RobotSession *session = m_session;
    deliverAlways([session, port] { emit session->closed(port); });
}

void RobotConnection::handle(const SessionRequest::Write &request)
{
    if (request.whileRun != 0 && !(m_state->online && m_state->runCounter == request.whileRun))
        return;
    // A statement typed for a start that never came would run together with this one.
    if (m_prepared)
        dropPrepared();
    m_link.write(request.statement);
}

void RobotConnection::handle(const SessionRequest::Ask &request)
{
    const std::optional<ConsoleReply> reply = m_link.exchange(request.statement, request.timeoutMs);
    const int id = m_unitId;
    const bool replied = reply.has_value();
    const ConsoleReply value = reply.value_or(ConsoleReply());
    RobotSession *session = m_session;
    deliver([session, id, replied, value] { emit session->answered(id, replied, value); });
}

void RobotConnection::handle(const SessionRequest::Sync &)
{
    m_link.drain();
    const int id = m_unitId;
    RobotSession *session = m_session;
    deliver([session, id] { emit session->synced(id); });
}

void RobotConnection::handle(const SessionRequest::StreamPose &)
{
    const std::optional<QList<int>> pose = m_state->takePose();
    if (!pose)
        return;
    // Each pose is read until its prompt, so that the next is written only once the console
    // has taken this one and nothing piles up in the line; what was left from before goes first.
    bool first = true;
    for (const QString &statement : m_posing.statementsFor(*pose)) {
        if (!m_link.exchange(statement, Console::Wait::streamPose, first))
            return;
        first = false;
    }
}

void RobotConnection::handle(const SessionRequest::ReadPositions &)
{
    const std::optional<QList<int>> values = Handshake(m_link).readPositions();
    RobotSession *session = m_session;
    if (values && values->size() >= servoCount) {
        const QList<int> positions = values->mid(0, servoCount);
        deliver([session, positions] { emit session->positionsRead(positions); });
    } else {
        deliver([session] { emit session->readFailed(RobotSession::ReadKind::Positions); });
    }
}

void RobotConnection::handle(const SessionRequest::ReadDeviations &)
{
    const std::optional<QList<int>> values = Handshake(m_link).readDeviations();
    RobotSession *session = m_session;
    if (values) {
        const QList<int> read = *values;
        deliver([session, read] { emit session->deviationsRead(read); });
    } else {
        deliver([session] { emit session->readFailed(RobotSession::ReadKind::Deviations); });
    }
}

void RobotConnection::handle(const SessionRequest::SaveDeviations &)
{
    const bool saved = Handshake(m_link).saveDeviations();
    RobotSession *session = m_session;
    deliver([session, saved] { emit session->deviationsSaved(saved); });
}

void RobotConnection::handle(const SessionRequest::ReadBanner &)
{
    const std::optional<QString> line = ConsoleBanner(m_link).read();
    const bool read = line.has_value();
    const QString text = line.value_or(QString());
    RobotSession *session = m_session;
    deliver([session, read, text] { emit session->bannerRead(read, text); });
}

void RobotConnection::handle(const SessionRequest::EnsureControlObject &)
{
    const std::optional<QList<int>> positions = Handshake(m_link).ensureControlObject();
    const bool ready = positions && positions->size() >= servoCount;
    const QList<int> values = positions.value_or(QList<int>());
    RobotSession *session = m_session;
    deliver([session, ready, values] { emit session->controlObjectChecked(ready, values); });
}
