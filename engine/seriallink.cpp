/*
 * Carries statements and key presses to the robot's console over one port and collects what comes
 * back. An exchange first empties the send buffer, may drop older input, sends the statement, then
 * gathers bytes until the prompt, the deadline, the size bound or a stop. Waits for input are cut
 * into short windows, so that the stop callback is asked between them. Shared state remembers
 * whether the console has spoken since the port was opened; once it has stayed silent too long,
 * further statements are refused until bytes arrive.
 */
#include "engine/seriallink.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include "core/console/strictutf8.h"
#include "engine/link/networkaddress.h"
#include "engine/linkport.h"
#include "engine/linktrace.h"
#include "engine/rawconsole.h"

bool SerialLink::isNetworkName(const QString &device)
{
    return NetworkAddress::hasScheme(device);
}

SerialLink::SerialLink(std::function<bool()> stopped)
    : m_port(std::make_unique<LinkPort>()), m_modes(std::make_unique<ConsoleModes>()), m_stopped(std::move(stopped))
{
}

SerialLink::~SerialLink()
{
    close();
}

std::optional<QString> SerialLink::decodeUtf8(const QByteArray &bytes)
{
    return StrictUtf8::decode(bytes, StrictUtf8::ByteOrderMark::Dropped);
}

SerialLink::OpenResult SerialLink::open(const QString &device, const QString &password)
{
    // The silence state belongs to one connection: without this reset, a console that never
    // answered would block statements to the next one.
    close();
    *m_modes = ConsoleModes();
    m_heard = false;
    m_unanswered = false;
    m_firstSent.invalidate();
    OpenResult result = m_port->open(device, password);
    if (result.ok)
        m_name = device;
    LinkTrace::note(result.ok ? QStringLiteral("open %1").arg(device)
                              : QStringLiteral("open %1 failed: %2").arg(device, result.error));
    return result;
}

// The code alone cannot tell a busy port from a forbidden one, so the system's text decides: a
// PermissionError with "Device or resource busy" gives InUse, one with "Permission denied" gives
// PermissionDenied.
SerialLink::OpenFailure SerialLink::classifyOpenFailure(int serialPortError, const QString &text)
{
    switch (QSerialPort::SerialPortError(serialPortError)) {
    case QSerialPort::NoError:
        return OpenFailure::None;
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Gone;
    case QSerialPort::PermissionError:
        // The lock file of another program, or the device busy (EBUSY), against EACCES.
        if (text.contains(QLatin1String("locking"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("busy"), Qt::CaseInsensitive))
            return OpenFailure::InUse;
        return OpenFailure::PermissionDenied;
    default:
        // Other error codes can still carry the system's text for a missing device, so "No such
        // file or directory" gives Gone here too.
        if (text.contains(QLatin1String("No such file"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("No such device"), Qt::CaseInsensitive))
            return OpenFailure::Gone;
        return OpenFailure::Other;
    }
}

void SerialLink::close()
{
    if (!m_name.isEmpty())
        LinkTrace::note(QStringLiteral("close %1").arg(m_name));
    m_port->close();
    *m_modes = ConsoleModes();
    // The name is set only by a successful open, so clearing it keeps a second close() from
    // tracing again.
    m_name.clear();
}

bool SerialLink::isOpen() const
{
    return m_port->isOpen();
}

QObject *SerialLink::device() const
{
    return m_port->device();
}

void SerialLink::wake()
{
    {
        // Set under the mutex, so that a pause() between testing its condition and going to sleep
        // cannot miss the wake.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_woken = true;
    }
    m_pauseWake.notify_all();
}

// True means only that no stop was asked; after wake() it returns true before ms have passed. With
// ms of 0 or less it does not wait.
bool SerialLink::pause(int ms)
{
    if (ms <= 0)
        return !stopped();
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    // A wake() from before this pause is forgotten; a stop is not, since the condition below asks
    // stopped() itself.
    m_woken = false;
    m_pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_woken || stopped(); });
    return !stopped();
}

void SerialLink::heard(const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        m_heard = true;
}

bool SerialLink::stillUnanswered()
{
    if (!m_unanswered)
        return false;
    // A wait of 0 ms only polls. The bytes stay in the port for the next read, and their arrival
    // alone lifts the refusal.
    if (m_port->waitForReadyRead(0)) {
        LinkTrace::note(QStringLiteral("%1: the console answers after all").arg(m_name));
        m_unanswered = false;
        m_heard = true;
    }
    return m_unanswered;
}

bool SerialLink::silentTooLong()
{
    // The clock counts from the first statement, not the latest, and a single byte heard since the
    // open ends this check for the whole connection.
    if (m_heard || !m_firstSent.isValid() || m_firstSent.elapsed() < firstAnswerMs)
        return false;
    if (!m_unanswered)
        LinkTrace::note(QStringLiteral("%1: no answer %2 ms after the first statement").arg(m_name).arg(firstAnswerMs));
    m_unanswered = true;
    return true;
}

bool SerialLink::write(const QString &statement)
{
    if (!m_port->isOpen() || stillUnanswered())
        return false;
    const QByteArray bytes = frame(statement);
    LinkTrace::note(QStringLiteral("sent %1").arg(LinkTrace::escaped(bytes)));
    // Started once, before the bytes go out; later statements must not restart it, or a silent
    // console would keep gaining time.
    if (!m_heard && !m_firstSent.isValid())
        m_firstSent.start();
    if (m_port->write(bytes) != bytes.size())
        return false;
    // The bytes leave Qt's buffer inside a wait (or when this thread's loop runs next).
    return m_port->waitForBytesWritten(1000) || m_port->bytesToWrite() == 0;
}

// As write(), but the bytes go out exactly as given, without frame().
bool SerialLink::type(const QByteArray &bytes)
{
    if (!m_port->isOpen() || stillUnanswered())
        return false;
    LinkTrace::note(QStringLiteral("typed %1").arg(LinkTrace::escaped(bytes)));
    if (!m_heard && !m_firstSent.isValid())
        m_firstSent.start();
    if (m_port->write(bytes) != bytes.size())
        return false;
    // The wait also returns false when nothing is left to send, so an empty buffer counts as
    // success.
    return m_port->waitForBytesWritten(1000) || m_port->bytesToWrite() == 0;
}

bool SerialLink::readUntil(const QByteArray &needle, int ms)
{
    QByteArray data;
    QDeadlineTimer deadline(ms);
    while (!stopped() && m_port->isOpen()) {
        const QByteArray more = m_port->readAll();
        heard(more);
        data += more;
        if (data.contains(needle))
            return true;
        // Only a tail as long as the needle is kept. That bounds the memory, yet a needle split
        // between two arrivals is still found.
        if (data.size() > shortReplyBytes)
            data = data.right(needle.size());
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        // A false result is usually just a quiet window; only failed() tells a lost port from it.
        if (!m_port->waitForReadyRead(int(qMin<qint64>(left, readWindowMs)))) {
            if (m_port->failed())
                return false;
            m_port->clearError();
        }
    }
    return false;
}

bool SerialLink::drain()
{
    if (!m_port->isOpen() || m_port->failed())
        return false;
    while (m_port->bytesToWrite() > 0) {
        if (stopped())
            return false;
        if (!m_port->waitForBytesWritten(100)) {
            if (m_port->failed())
                return false;
            m_port->clearError();
        }
    }
    return true;
}

bool SerialLink::discard()
{
    return m_port->isOpen() && m_port->clearInput();
}

// Bytes already waiting are part of the result, and an empty array means the console was quiet.
// nullopt means the port was closed or failed, or a stop was asked.
std::optional<QByteArray> SerialLink::read()
{
    if (!m_port->isOpen() || m_port->failed() || stopped())
        return std::nullopt;
    m_port->clearError();
    QByteArray data = m_port->readAll();
    QElapsedTimer reading;
    reading.start();
    // The reply is complete once the console has been quiet for one read window. A
    // console that never falls quiet must not hold the port: past the time or size
    // bound the read ends with what came.
    while (!stopped()) {
        if (reading.elapsed() >= maxReadMs || data.size() >= maxReadBytes)
            break;
        if (!m_port->waitForReadyRead(readWindowMs)) {
            if (m_port->failed())
                return std::nullopt;
            m_port->clearError();
            break;
        }
        data += m_port->readAll();
    }
    if (stopped())
        return std::nullopt;
    heard(data);
    return data;
}

// nullopt means that no exchange took place or that it was broken off: port trouble, a stop, or a
// console silent since the first statement. A timeout or an oversized reply still returns a
// ConsoleReply, marked as not complete.
std::optional<ConsoleReply> SerialLink::exchange(const QString &statement, int timeoutMs, bool dropEarlier,
                                                 int maxBytes)
{
    if (!m_port->isOpen() || stopped() || stillUnanswered() || !drain())
        return std::nullopt;
    if (dropEarlier) {
        // Dropped bytes still prove that the console is alive, so they are counted before the
        // input is cleared.
        heard(m_port->readAll());
        if (!m_port->clearInput())
            return std::nullopt;
    }
    if (!write(statement))
        return std::nullopt;
    QByteArray data;
    bool complete = false;
    bool tooLong = false;
    // The time starts after the statement has left, so a slow send does not shorten the wait for
    // the reply.
    QDeadlineTimer deadline(timeoutMs);
    while (!stopped()) {
        const QByteArray more = m_port->readAll();
        heard(more);
        data += more;
        // Tested before the prompt: with maxBytes 100, a reply of 100 bytes may still complete,
        // while 101 bytes are cut to 100 and count as too long even if the prompt is among them.
        if (data.size() > maxBytes) {
            // A hostile or broken console must not fill the memory: what came is dropped.
            tooLong = true;
            m_tooLong = true;
            data.truncate(maxBytes);
            break;
        }
        if (promptFollowsEcho(data, statement)) {
            complete = true;
            break;
        }
        // Asked after reading, so bytes that have just arrived count as an answer. It can end the
        // wait well before timeoutMs.
        if (silentTooLong())
            return std::nullopt;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        if (!m_port->waitForReadyRead(int(qMin<qint64>(left, readWindowMs)))) {
            if (m_port->failed()) {
                LinkTrace::note(QStringLiteral("%1: the port failed").arg(m_name));
                return std::nullopt;
            }
            m_port->clearError();
        }
    }
    // A stop wins even over a reply that has just become complete.
    if (stopped())
        return std::nullopt;
    const ConsoleReply reply(statement, data, complete, tooLong);
    if (!complete && !tooLong)
        LinkTrace::note(QStringLiteral("timeout after %1 ms, %2 bytes: %3")
                            .arg(timeoutMs)
                            .arg(data.size())
                            .arg(LinkTrace::escaped(data.right(200))));
    else
        LinkTrace::note(QStringLiteral("reply %1 bytes, %2").arg(data.size()).arg(reply.verdict()));
    return reply;
}

// Returns what came even when until never did, at the deadline or the size bound, so the caller
// has to check the ending itself.
std::optional<QByteArray> SerialLink::keys(const QByteArray &keys, const QByteArray &until, int timeoutMs)
{
    if (!m_port->isOpen() || stopped() || m_unanswered || !drain())
        return std::nullopt;
    heard(m_port->readAll());
    if (!m_port->clearInput() || !type(keys))
        return std::nullopt;
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    while (!stopped()) {
        const QByteArray more = m_port->readAll();
        heard(more);
        data += more;
        if (data.size() > shortReplyBytes) {
            data.truncate(shortReplyBytes);
            break;
        }
        // Only the end of the data counts: if more bytes follow until in the same arrival, the
        // wait goes on.
        if (data.endsWith(until))
            break;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        if (!m_port->waitForReadyRead(int(qMin<qint64>(left, readWindowMs)))) {
            if (m_port->failed())
                return std::nullopt;
            m_port->clearError();
        }
    }
    if (stopped())
        return std::nullopt;
    return data;
}

// True means that the session ran, not that it succeeded. m_modes outlives the RawConsole and is
// reset only by open() and close(), so sessions on one connection share it.
bool SerialLink::raw(const std::function<void(RawConsole &)> &session)
{
    if (!m_port->isOpen() || stopped() || stillUnanswered() || !drain())
        return false;
    LinkTrace::note(QStringLiteral("raw session begins"));
    if (!m_firstSent.isValid())
        m_firstSent.start();
    RawConsole console(*m_port, *m_modes, [this] { return stopped(); });
    session(console);
    console.release();
    // The raw session read the port itself: the silence counts from here.
    if (!m_heard)
        m_firstSent.start();
    LinkTrace::note(QStringLiteral("raw session ends"));
    return true;
}
