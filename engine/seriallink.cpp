#include "engine/seriallink.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QThread>

#include <condition_variable>
#include <mutex>

#include "core/console/strictutf8.h"
#include "engine/concurrency.h"

// Every statement sent, at debug level: QT_LOGGING_RULES="strider.link.debug=true" shows them.
Q_LOGGING_CATEGORY(lcLink, "strider.link", QtInfoMsg)

// The thread that owns the port. It runs no event loop of its own: the blocking
// waitFor* calls of QSerialPort do the I/O, and the units arrive through a queue.
class LinkThread : public QThread
{
public:
    using Unit = std::function<void(QSerialPort &)>;

    void post(Unit unit) { m_units.put(std::move(unit)); }
    void stop()
    {
        m_units.close();
        m_pause.interrupt();
    }
    bool pause(int ms) { return m_pause.sleepFor(ms); }

protected:
    void run() override
    {
        QSerialPort port;
        while (auto unit = m_units.take())
            (*unit)(port);
        if (port.isOpen())
            port.close();
    }

private:
    BlockingQueue<Unit> m_units;
    Interrupter m_pause;
};

SerialLink::SerialLink() : m_thread(std::make_unique<LinkThread>())
{
    m_thread->setObjectName(QStringLiteral("serial link"));
    m_thread->start();
}

SerialLink::~SerialLink()
{
    abort();
    m_thread->wait();
}

void SerialLink::abort()
{
    m_aborted = true;
    m_thread->stop();
}

template <typename R> R SerialLink::call(std::function<R(QSerialPort &)> unit, R onFailure)
{
    if (m_aborted)
        return onFailure;
    // A unit dropped by a closing queue destroys its task, which breaks the promise.
    auto task = std::make_shared<std::packaged_task<R(QSerialPort &)>>(std::move(unit));
    std::future<R> result = task->get_future();
    // The unit must be the task's only owner: a copy kept here would keep the promise
    // alive after a closing queue dropped the unit, and the wait below would never end.
    m_thread->post([task = std::move(task)](QSerialPort &port) { (*task)(port); });
    try {
        return result.get();
    } catch (const std::future_error &) {
        return onFailure;
    }
}

void SerialLink::post(std::function<void(QSerialPort &)> unit)
{
    if (!m_aborted)
        m_thread->post(std::move(unit));
}

QByteArray SerialLink::frame(const QString &statement)
{
    return (statement + QStringLiteral("\r\n")).toUtf8();
}

bool SerialLink::promptFollowsEcho(const QByteArray &reply, const QString &statement)
{
    // The console echoes what it reads but not the interrupt character, and ends the
    // line with CR LF.
    QByteArray echo = frame(statement);
    echo.replace('\x03', QByteArray());
    const int at = reply.indexOf(echo);
    if (at < 0)
        return false;
    static const QByteArray lineThenPrompt = QByteArray("\n") + prompt;
    return reply.size() >= at + echo.size() + int(sizeof prompt) - 1 && reply.endsWith(lineThenPrompt);
}

std::optional<QString> SerialLink::decodeUtf8(const QByteArray &bytes)
{
    return StrictUtf8::decode(bytes, StrictUtf8::ByteOrderMark::Dropped);
}

SerialLink::OpenResult SerialLink::open(const QString &device)
{
    std::function<OpenResult(QSerialPort &)> unit = [this, device](QSerialPort &port) {
        if (port.isOpen())
            port.close();
        port.setPortName(device);
        port.setBaudRate(baudRate);
        port.setDataBits(QSerialPort::Data8);
        port.setStopBits(QSerialPort::OneStop);
        port.setParity(QSerialPort::NoParity);
        port.setFlowControl(QSerialPort::NoFlowControl);
        OpenResult result;
        result.ok = port.open(QIODevice::ReadWrite);
        if (!result.ok) {
            result.error = port.errorString();
            result.failure = classifyOpenFailure(int(port.error()), result.error);
        }
        m_open = result.ok;
        return result;
    };
    return call(unit, OpenResult{false, QStringLiteral("the serial link is shut down")});
}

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
        if (text.contains(QLatin1String("No such file"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("No such device"), Qt::CaseInsensitive))
            return OpenFailure::Gone;
        return OpenFailure::Other;
    }
}

void SerialLink::close()
{
    std::function<bool(QSerialPort &)> unit = [this](QSerialPort &port) {
        if (port.isOpen())
            port.close();
        port.clearError();
        m_open = false;
        return true;
    };
    call(unit, false);
}

bool SerialLink::writeUnit(QSerialPort &port, const QString &statement)
{
    if (!port.isOpen())
        return false;
    qCDebug(lcLink, "cmd:%s", statement.toUtf8().constData());
    const QByteArray bytes = frame(statement);
    if (port.write(bytes) != bytes.size())
        return false;
    // Without an event loop on this thread the bytes leave Qt's buffer only here.
    return port.waitForBytesWritten(1000) || port.bytesToWrite() == 0;
}

bool SerialLink::drainUnit(QSerialPort &port)
{
    if (!port.isOpen())
        return false;
    if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError)
        return false;
    while (port.bytesToWrite() > 0) {
        if (m_aborted || !port.waitForBytesWritten(100)) {
            if (port.error() != QSerialPort::TimeoutError || m_aborted)
                return false;
            port.clearError();
        }
    }
    return true;
}

std::optional<QByteArray> SerialLink::readUnit(QSerialPort &port)
{
    if (!port.isOpen())
        return std::nullopt;
    if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError)
        return std::nullopt;
    port.clearError();
    QByteArray data = port.readAll();
    QElapsedTimer reading;
    reading.start();
    // The reply is complete once the console has been quiet for one read window. A
    // console that never falls quiet must not hold the port: past the time or size
    // bound the read ends with what came.
    while (!m_aborted) {
        if (reading.elapsed() >= maxReadMs || data.size() >= maxReadBytes)
            return data;
        if (!port.waitForReadyRead(readWindowMs)) {
            if (port.error() == QSerialPort::TimeoutError || port.error() == QSerialPort::NoError) {
                port.clearError();
                return data;
            }
            return std::nullopt;
        }
        data += port.readAll();
    }
    return std::nullopt;
}

std::optional<QByteArray> SerialLink::readUntilPromptUnit(QSerialPort &port, const QString &statement, int delayMs)
{
    QByteArray data;
    QElapsedTimer waited;
    waited.start();
    while (!m_aborted) {
        data += port.readAll();
        if (promptFollowsEcho(data, statement))
            return data;
        const qint64 left = delayMs - waited.elapsed();
        if (left <= 0) {
            // No prompt within the fixed wait: read on as for a console that prints none.
            std::optional<QByteArray> rest = readUnit(port);
            if (!rest)
                return std::nullopt;
            return data + *rest;
        }
        if (!port.waitForReadyRead(int(qMin<qint64>(left, readWindowMs)))) {
            if (port.error() != QSerialPort::TimeoutError && port.error() != QSerialPort::NoError)
                return std::nullopt;
            port.clearError();
        }
    }
    return std::nullopt;
}

bool SerialLink::pauseUnit(int ms)
{
    return ms <= 0 || m_thread->pause(ms);
}

void SerialLink::write(const QString &statement)
{
    post([this, statement](QSerialPort &port) { writeUnit(port, statement); });
}

bool SerialLink::send(const QString &statement)
{
    std::function<bool(QSerialPort &)> unit = [this, statement](QSerialPort &port) {
        return writeUnit(port, statement);
    };
    return call(unit, false);
}

std::optional<QString> SerialLink::exchange(const QString &statement, int delayMs, Steps steps)
{
    std::function<std::optional<QString>(QSerialPort &)> unit = [this, statement, delayMs,
                                                                 steps](QSerialPort &port) -> std::optional<QString> {
        if (!port.isOpen())
            return std::nullopt;
        if (steps.drain && !drainUnit(port))
            return std::nullopt;
        if (steps.discard && !port.clear(QSerialPort::Input))
            return std::nullopt;
        if (!writeUnit(port, statement))
            return std::nullopt;
        std::optional<QByteArray> bytes;
        if (steps.untilPrompt) {
            bytes = readUntilPromptUnit(port, statement, delayMs);
        } else {
            if (!pauseUnit(delayMs))
                return std::nullopt;
            bytes = readUnit(port);
        }
        if (!bytes)
            return std::nullopt;
        return decodeUtf8(*bytes);
    };
    return call(unit, std::optional<QString>());
}

bool SerialLink::drain()
{
    std::function<bool(QSerialPort &)> unit = [this](QSerialPort &port) { return drainUnit(port); };
    return call(unit, false);
}

bool SerialLink::discard()
{
    std::function<bool(QSerialPort &)> unit = [](QSerialPort &port) {
        return port.isOpen() && port.clear(QSerialPort::Input);
    };
    return call(unit, false);
}

std::optional<QByteArray> SerialLink::readEverything()
{
    std::function<std::optional<QByteArray>(QSerialPort &)> unit = [this](QSerialPort &port) { return readUnit(port); };
    return call(unit, std::optional<QByteArray>());
}

std::optional<QString> SerialLink::readReply()
{
    std::optional<QByteArray> bytes = readEverything();
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(*bytes);
}
