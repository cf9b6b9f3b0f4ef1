#include "engine/robotlink.h"

#include <QMetaType>

#include <algorithm>

#include "core/console/replylist.h"
#include "engine/portlist.h"

const QString RobotLink::readPositionsStatement = QStringLiteral("qzbot.read_all_servo()");

namespace {
const QString kDefaultPose = QStringLiteral("qzbot.set_default_pose(duration = 500)");
const QString kImport = QStringLiteral("from QZ_Strider import Strider");
const QString kCreate = QStringLiteral("qzbot = Strider(duration = 500)");
const QString kNameError = QStringLiteral("NameError");
} // namespace

RobotLink::RobotLink(QObject *parent) : QObject(parent), m_serial(std::make_unique<SerialLink>())
{
    qRegisterMetaType<QList<int>>("QList<int>");
    // A tick 50 ms after the end of the one before; shutdown wakes it.
    m_watch = std::thread([this] {
        while (m_closing.sleepFor(50))
            watchTick();
    });
    m_jobThread = std::thread([this] {
        while (auto job = m_jobs.take())
            (*job)();
    });
}

RobotLink::~RobotLink()
{
    shutdown();
}

void RobotLink::shutdown()
{
    m_closing.interrupt();
    m_jobs.close();
    m_serial->abort();
    if (m_shutDown.exchange(true))
        return;
    if (m_watch.joinable())
        m_watch.join();
    if (m_jobThread.joinable())
        m_jobThread.join();
}

void RobotLink::post(std::function<void()> job)
{
    m_jobs.put(std::move(job));
}

SerialLink::OpenResult RobotLink::open(const QString &device)
{
    const SerialLink::OpenResult result = m_serial->open(device);
    if (result.ok) {
        m_port.set(device);
        emit opened(device);
    }
    return result;
}

void RobotLink::close()
{
    m_serial->close();
    m_port.set(QString());
    emit closed();
}

std::optional<QList<int>> RobotLink::readPositions()
{
    const std::optional<QString> reply =
        m_serial->exchange(readPositionsStatement, 50, SerialLink::Steps{true, true, true});
    if (!reply)
        return std::nullopt;
    return replyList(*reply);
}

std::optional<QList<int>> RobotLink::handshake()
{
    // The console needs these pauses to carry out the pose and, on a fresh start, to
    // create the control object before it can report the servo positions.
    const std::optional<QString> reply = m_serial->exchange(kDefaultPose, 100);
    if (!reply)
        return std::nullopt;
    if (reply->contains(kNameError)) {
        if (!createControlObject())
            return std::nullopt;
    } else if (!pause(500)) {
        return std::nullopt;
    }
    return readPositions();
}

bool RobotLink::createControlObject()
{
    m_serial->send(kImport);
    if (!pause(100))
        return false;
    m_serial->send(kCreate);
    return pause(600);
}

void RobotLink::startHandshake()
{
    post([this] {
        const std::optional<QList<int>> positions = handshake();
        if (isShuttingDown())
            return;
        const bool answered = positions && positions->size() >= 8;
        // The result crosses to the owner's thread through a lock of ours, not inside a
        // queued signal's copy: the handover is then plain to every checker of threads.
        {
            std::lock_guard<std::mutex> lock(m_handshakeMutex);
            m_handshakeResults.push_back({answered, positions.value_or(QList<int>())});
        }
        QMetaObject::invokeMethod(this, &RobotLink::deliverHandshake, Qt::QueuedConnection);
    });
}

void RobotLink::deliverHandshake()
{
    HandshakeResult result;
    {
        std::lock_guard<std::mutex> lock(m_handshakeMutex);
        if (m_handshakeResults.empty())
            return;
        result = m_handshakeResults.front();
        m_handshakeResults.pop_front();
    }
    emit handshakeFinished(result.answered, result.positions);
}

std::optional<QList<int>> RobotLink::ensureControlObject()
{
    const std::optional<QString> reply =
        m_serial->exchange(readPositionsStatement, 50, SerialLink::Steps{true, true, true});
    if (!reply)
        return std::nullopt;
    if (!reply->contains(kNameError))
        return replyList(*reply);
    if (!createControlObject())
        return std::nullopt;
    return readPositions();
}

void RobotLink::watchTick()
{
    if (++m_watchTicks < 5)
        return;
    m_watchTicks = 0;
    const QString port = m_port.get();
    if (port.isEmpty() || listPorts().contains(port)) {
        m_reportedPort.clear();
        return;
    }
    // One notice per pulled cable, even if nobody has handled it by the next check.
    if (port != m_reportedPort) {
        m_reportedPort = port;
        emit lost(port);
    }
}
