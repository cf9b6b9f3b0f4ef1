#include "engine/robotsession.h"

#include <QMetaType>
#include <QThread>

#include "core/console/statements.h"
#include "engine/robotconnection.h"

RobotSession::RobotSession(QObject *parent) : QObject(parent), m_state(std::make_shared<ConnectionState>())
{
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<RobotSession::RunEnd>("RobotSession::RunEnd");
    qRegisterMetaType<RobotSession::StoredRunEnd>("RobotSession::StoredRunEnd");
    qRegisterMetaType<RobotSession::EraseOutcome>("RobotSession::EraseOutcome");
    qRegisterMetaType<RobotSession::TransferOutcome>("RobotSession::TransferOutcome");
    qRegisterMetaType<RobotSession::ReadKind>("RobotSession::ReadKind");
    qRegisterMetaType<RobotSession::FetchFailure>("RobotSession::FetchFailure");
    qRegisterMetaType<SerialLink::OpenResult>("SerialLink::OpenResult");
    qRegisterMetaType<ConsoleReply>("ConsoleReply");
    qRegisterMetaType<QMap<int, qint64>>("QMap<int,qint64>");
}

RobotSession::~RobotSession()
{
    shutdownAndWait();
}

void RobotSession::start(const QString &port)
{
    const QString name = QStringLiteral("robot ") + port;
    if (m_thread) {
        m_thread->setObjectName(name);
        return;
    }
    // The thread starts with the first connection: a session never connected costs nothing.
    m_thread = new QThread;
    m_thread->setObjectName(name);
    m_connection = new RobotConnection(this, m_state);
    m_connection->moveToThread(m_thread);
    m_thread->start();
}

void RobotSession::shutdown()
{
    // The running unit ends at its next wait; statements asked before still go out.
    if (m_state->closing.exchange(true))
        return;
    m_state->online = false;
    if (m_connection)
        m_connection->wake();
}

void RobotSession::shutdownAndWait()
{
    shutdown();
    if (m_shutDown || !m_thread)
        return;
    m_shutDown = true;
    RobotConnection *connection = m_connection;
    QThread *thread = m_thread;
    // The port closes on its own thread, once the running unit has seen the flag and what
    // was asked before (a last stop) has gone out.
    connection->finishWhenDone();
    thread->wait();
    connection->afterThreadEnded();
    delete connection;
    delete thread;
    m_connection = nullptr;
    m_thread = nullptr;
}

int RobotSession::post(TaskRequest request, bool first)
{
    const int id = ++m_requests;
    // Once shut down, only plain statements (a last stop) and the close still go out.
    const bool plain =
        std::holds_alternative<SessionRequest::Write>(request) || std::holds_alternative<SessionRequest::Close>(request);
    if ((m_state->closing && !plain) || m_shutDown || !m_connection)
        return id;
    m_connection->post(RobotConnection::Queued{m_state->generation.load(), id, std::move(request)}, first);
    return id;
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
        if (m_state->closing)
            return;
        if (delivery.generation < 0 || delivery.generation == m_state->generation.load())
            delivery.run();
    }
}

// ---- the connection ----

bool RobotSession::isOpen() const
{
    return m_state->open.load();
}

QString RobotSession::portName() const
{
    return m_state->portName();
}

void RobotSession::connectTo(const QString &port, bool handshake, const QString &password)
{
    if (m_state->closing)
        return;
    if (isOpen() || !portName().isEmpty())
        disconnectFromRobot();
    start(port);
    ++m_state->generation;
    // A pose waiting for a connection that has gone is never sent; its send was dropped with it.
    m_state->takePose();
    post(SessionRequest::Open{port, handshake, password});
}

void RobotSession::disconnectFromRobot()
{
    ++m_state->generation;
    m_state->takePose();
    m_state->online = false;
    m_state->cancelledUpTo = m_requests;
    m_state->open = false;
    m_state->setPortName(QString());
    if (!m_connection)
        return;
    m_connection->wake();
    // In order: the running unit ends at once (its generation has gone) and what else waits of
    // this connection is dropped unseen, but plain statements asked before (a last stop, the
    // stand of live driving) still reach the port before it closes.
    post(SessionRequest::Close{});
}

// ---- statements ----

void RobotSession::write(const QString &statement)
{
    post(SessionRequest::Write{statement});
}

int RobotSession::ask(const QString &statement, int timeoutMs)
{
    return post(SessionRequest::Ask{statement, timeoutMs});
}

int RobotSession::sync()
{
    return post(SessionRequest::Sync{});
}

void RobotSession::setServo(int servo, int value)
{
    write(Console::setServo(servo, value));
}

void RobotSession::setOffset(int servo, int value)
{
    write(Console::setOffset(servo, value));
}

void RobotSession::setAngleOffset(int value)
{
    write(Console::setAngleOffset(value));
}

void RobotSession::moveLeg(int leg, double x, double z)
{
    write(Console::moveLeg(leg, x, z));
}

void RobotSession::streamPose(const QList<int> &eightValues)
{
    if (eightValues.size() != Posing::servoCount)
        return;
    bool pending = false;
    m_state->setPose(eightValues, &pending);
    if (!pending)
        post(SessionRequest::StreamPose{});
}

// ---- tasks ----

void RobotSession::readPositions()
{
    post(SessionRequest::ReadPositions{});
}

void RobotSession::readDeviations()
{
    post(SessionRequest::ReadDeviations{});
}

void RobotSession::saveDeviations()
{
    post(SessionRequest::SaveDeviations{});
}

void RobotSession::readBanner()
{
    post(SessionRequest::ReadBanner{});
}

void RobotSession::ensureControlObject()
{
    post(SessionRequest::EnsureControlObject{});
}

int RobotSession::download(int slot, const QString &document)
{
    m_lastTransfer = post(SessionRequest::Download{slot, document, m_transfer});
    return m_lastTransfer;
}

void RobotSession::eraseOne(int slot)
{
    post(SessionRequest::EraseOne{slot});
}

void RobotSession::eraseAll()
{
    post(SessionRequest::EraseAll{});
}

void RobotSession::listForEraseAll()
{
    post(SessionRequest::ListForEraseAll{});
}

void RobotSession::eraseFiles(const QStringList &files)
{
    post(SessionRequest::EraseFiles{files});
}

void RobotSession::readSlots()
{
    post(SessionRequest::ReadSlots{});
}

int RobotSession::fetch(int slot)
{
    m_lastTransfer = post(SessionRequest::Fetch{slot, m_transfer});
    return m_lastTransfer;
}

void RobotSession::cancelTransfer()
{
    // Every transfer asked so far; one asked afterwards runs.
    m_state->cancelledUpTo = m_lastTransfer;
    if (m_connection)
        m_connection->wake();
}

void RobotSession::cancel(int request)
{
    m_state->cancel(request);
    if (m_connection)
        m_connection->wake();
}

// ---- runs ----

void RobotSession::runStored(int slot)
{
    write(Console::runStored(slot));
}

void RobotSession::stopStored()
{
    ++m_state->storedFollow;
    post(SessionRequest::Write{Console::stop()});
}

void RobotSession::followStoredRun(int slot)
{
    post(SessionRequest::FollowStoredRun{slot, ++m_state->storedFollow});
}

void RobotSession::unfollowStored()
{
    ++m_state->storedFollow;
}

void RobotSession::prepareStoredRun(int slot)
{
    post(SessionRequest::PrepareStored{slot});
}

void RobotSession::prepareOnlineRun(const QString &document)
{
    const int runId = ++m_state->runCounter;
    m_state->online = true;
    m_lastTransfer = post(SessionRequest::OnlineUpload{runId, document, m_transfer, true});
}

void RobotSession::startPrepared()
{
    post(SessionRequest::StartPrepared{});
}

int RobotSession::startOnlineRun(const QString &document)
{
    const int runId = ++m_state->runCounter;
    m_state->online = true;
    m_lastTransfer = post(SessionRequest::OnlineUpload{runId, document, m_transfer, false});
    return runId;
}

void RobotSession::stopOnlineRun()
{
    // First the flags, then the stop statement: the run statement is sent only by a unit
    // that finds the run still wanted, so it can never follow the stop.
    m_state->online = false;
    m_state->cancelledUpTo = m_lastTransfer;
    if (m_connection)
        m_connection->wake();
    post(SessionRequest::Write{Console::stop()});
}

bool RobotSession::isOnlineRunning() const
{
    return m_state->online.load();
}

void RobotSession::setLoop(bool loop)
{
    m_state->loop = loop;
}

void RobotSession::onlineEnded(int runId, RunEnd reason)
{
    // The run was stopped after its end was read, and another may have started.
    if (!m_state->online || runId != m_state->runCounter)
        return;
    m_state->online = false;
    emit runEnded(reason);
}
