#include "engine/robotlink.h"

#include <QMetaType>

#include "core/console/replylist.h"
#include "core/console/statements.h"

namespace {
// How often the unplug watch looks at the port list.
constexpr int watchIntervalMs = 250;
} // namespace

RobotLink::RobotLink(QObject *parent) : QObject(parent), m_serial(std::make_unique<SerialLink>())
{
    qRegisterMetaType<QList<int>>("QList<int>");
    m_watch.setInterval(watchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &RobotLink::watchTick);
    m_watch.start();
}

RobotLink::~RobotLink()
{
    shutdown();
    // The link thread's last callbacks touch this object's members: it ends before they go.
    m_serial.reset();
}

void RobotLink::shutdown()
{
    m_watch.stop();
    m_closing.interrupt();
    m_serial->abort();
}

SerialLink::OpenResult RobotLink::open(const QString &device)
{
    const SerialLink::OpenResult result = m_serial->open(device);
    if (result.ok)
        m_port.set(device);
    return result;
}

void RobotLink::close()
{
    const QString port = m_port.get();
    m_serial->close();
    m_port.set(QString());
    emit closed(port);
}

void RobotLink::closeSoon()
{
    const QString port = m_port.get();
    m_port.set(QString());
    // The link thread ends before this object goes (the serial link is its member), and
    // an event queued for a destroyed object is dropped: this is safe in both lambdas.
    m_serial->closeSoon([this, port] {
        QMetaObject::invokeMethod(
            this, [this, port] { emit closed(port); }, Qt::QueuedConnection);
    });
}

std::optional<QList<int>> RobotLink::readPositions()
{
    const std::optional<SerialLink::Reply> reply =
        m_serial->ask(Console::readPositions(), Console::Wait::quickReply, true);
    // A reply with bytes that are not UTF-8 is no usable list of positions.
    if (!reply || !reply->utf8)
        return std::nullopt;
    return replyListOf(reply->text, Console::readPositions());
}

std::optional<QList<int>> RobotLink::handshake()
{
    // The console needs these pauses to carry out the pose and, on a fresh start, to
    // create the control object before it can report the servo positions.
    const std::optional<SerialLink::Reply> reply =
        m_serial->ask(Console::defaultPose(), Console::Wait::defaultPose, true);
    if (!reply || !reply->utf8)
        return std::nullopt;
    if (reply->text.contains(Console::missingObjectError())) {
        if (!createControlObject())
            return std::nullopt;
    } else if (!pause(Console::Wait::poseSettles)) {
        return std::nullopt;
    }
    return readPositions();
}

bool RobotLink::createControlObject()
{
    m_serial->send(Console::importControlModule());
    if (!pause(Console::Wait::importModule))
        return false;
    m_serial->send(Console::createControlObject());
    return pause(Console::Wait::createObject);
}

std::optional<QList<int>> RobotLink::ensureControlObject()
{
    const std::optional<SerialLink::Reply> reply =
        m_serial->ask(Console::readPositions(), Console::Wait::quickReply, true);
    if (!reply || !reply->utf8)
        return std::nullopt;
    if (!reply->text.contains(Console::missingObjectError()))
        return replyListOf(reply->text, Console::readPositions());
    if (!createControlObject())
        return std::nullopt;
    return readPositions();
}

void RobotLink::watchTick()
{
    const QString port = m_port.get();
    if (port.isEmpty()) {
        m_reportedPort.clear();
        return;
    }
    // One check at a time: a long exchange must not leave a pile of them behind it.
    if (m_watchPending.exchange(true))
        return;
    m_serial->watch([this, port](bool gone, const QString &) {
        m_watchPending = false;
        QMetaObject::invokeMethod(
            this,
            [this, port, gone] {
                // A notice for a port that is no longer the open one changes nothing.
                if (port != m_port.get())
                    return;
                if (!gone) {
                    m_reportedPort.clear();
                    return;
                }
                // One notice per pulled cable, even if nobody has handled it by the next check.
                if (port != m_reportedPort) {
                    m_reportedPort = port;
                    emit lost(port);
                }
            },
            Qt::QueuedConnection);
    });
}
