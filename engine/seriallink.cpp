#include "engine/seriallink.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <condition_variable>
#include <mutex>

#include "engine/concurrency.h"
#include "engine/portlist.h"

// Every statement sent, at debug level: QT_LOGGING_RULES="strider.link.debug=true" shows them.
Q_LOGGING_CATEGORY(lcLink, "strider.link", QtInfoMsg)

// The open device: a serial port or a TCP connection, both driven through their blocking
// waitFor* calls on the link thread.
class LinkPort
{
public:
    bool isOpen() const
    {
        return m_device && m_device->isOpen() && (!m_socket || m_socket->state() == QAbstractSocket::ConnectedState);
    }
    QIODevice *device() const { return m_device; }
    bool isNetwork() const { return m_socket != nullptr; }

    SerialLink::OpenResult open(const QString &name)
    {
        close();
        SerialLink::OpenResult result;
        if (SerialLink::isNetworkName(name)) {
            const QUrl url(name);
            m_ownedSocket = std::make_unique<QTcpSocket>();
            m_socket = m_ownedSocket.get();
            m_socket->connectToHost(url.host(), quint16(url.port()));
            if (url.host().isEmpty() || url.port() <= 0 || !m_socket->waitForConnected(SerialLink::connectTimeoutMs)) {
                result.error =
                    m_socket->error() == QAbstractSocket::SocketTimeoutError
                        ? QStringLiteral("no answer from %1:%2 within %3 s")
                              .arg(url.host())
                              .arg(url.port())
                              .arg(SerialLink::connectTimeoutMs / 1000)
                        : QStringLiteral("%1:%2: %3").arg(url.host()).arg(url.port()).arg(m_socket->errorString());
                result.failure = m_socket->error() == QAbstractSocket::HostNotFoundError
                                     ? SerialLink::OpenFailure::Gone
                                     : SerialLink::OpenFailure::Other;
                close();
                return result;
            }
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_device = m_socket;
            result.ok = true;
            return result;
        }
        m_ownedSerial = std::make_unique<QSerialPort>();
        m_serial = m_ownedSerial.get();
        m_serial->setPortName(name);
        m_serial->setBaudRate(SerialLink::baudRate);
        m_serial->setDataBits(QSerialPort::Data8);
        m_serial->setStopBits(QSerialPort::OneStop);
        m_serial->setParity(QSerialPort::NoParity);
        m_serial->setFlowControl(QSerialPort::NoFlowControl);
        result.ok = m_serial->open(QIODevice::ReadWrite);
        if (!result.ok) {
            result.error = m_serial->errorString();
            result.failure = SerialLink::classifyOpenFailure(int(m_serial->error()), result.error);
            close();
            return result;
        }
        m_device = m_serial;
        m_name = name;
        return result;
    }

    void close()
    {
        if (m_serial && m_serial->isOpen())
            m_serial->close();
        if (m_socket) {
            m_socket->abort();
        }
        m_device = nullptr;
        m_serial = nullptr;
        m_socket = nullptr;
        m_ownedSerial.reset();
        m_ownedSocket.reset();
        m_name.clear();
    }

    // A failure other than a timeout: the device is gone or the connection closed.
    bool failed() const
    {
        if (m_serial)
            return m_serial->error() != QSerialPort::NoError && m_serial->error() != QSerialPort::TimeoutError;
        if (m_socket)
            return m_socket->state() != QAbstractSocket::ConnectedState;
        return true;
    }
    void clearError()
    {
        if (m_serial)
            m_serial->clearError();
    }
    bool clearInput()
    {
        if (m_serial)
            return m_serial->clear(QSerialPort::Input);
        if (m_socket) {
            m_socket->waitForReadyRead(0);
            m_socket->readAll();
            return !failed();
        }
        return false;
    }
    // Waits up to ms for bytes; false on a timeout or a failure (failed() tells which).
    bool waitForReadyRead(int ms)
    {
        if (!m_device)
            return false;
        if (m_device->bytesAvailable() > 0)
            return true;
        return m_device->waitForReadyRead(ms);
    }
    bool waitForBytesWritten(int ms) { return m_device && m_device->waitForBytesWritten(ms); }
    qint64 bytesToWrite() const { return m_device ? m_device->bytesToWrite() : 0; }
    QByteArray readAll() { return m_device ? m_device->readAll() : QByteArray(); }
    qint64 write(const QByteArray &bytes) { return m_device ? m_device->write(bytes) : -1; }

    // The unplug watch: a serial device no longer listed, or a connection that closed.
    bool gone()
    {
        if (m_socket) {
            // Without an event loop the socket learns of a close only inside a wait.
            m_socket->waitForReadyRead(0);
            return m_socket->state() != QAbstractSocket::ConnectedState;
        }
        return m_serial && !listPorts().contains(m_name);
    }

private:
    std::unique_ptr<QSerialPort> m_ownedSerial;
    std::unique_ptr<QTcpSocket> m_ownedSocket;
    QSerialPort *m_serial = nullptr;
    QTcpSocket *m_socket = nullptr;
    QIODevice *m_device = nullptr;
    QString m_name;
};

// The thread that owns the port. It runs no event loop of its own: the blocking
// waitFor* calls do the I/O, and the units arrive through a queue.
class LinkThread : public QThread
{
public:
    using Unit = std::function<void(LinkPort &)>;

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
        LinkPort port;
        while (auto unit = m_units.take())
            (*unit)(port);
        port.close();
    }

private:
    BlockingQueue<Unit> m_units;
    Interrupter m_pause;
};

bool SerialLink::isNetworkName(const QString &device)
{
    return device.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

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

template <typename R> R SerialLink::call(std::function<R(LinkPort &)> unit, R onFailure)
{
    if (m_aborted)
        return onFailure;
    // A unit dropped by a closing queue destroys its task, which breaks the promise.
    auto task = std::make_shared<std::packaged_task<R(LinkPort &)>>(std::move(unit));
    std::future<R> result = task->get_future();
    // The unit must be the task's only owner: a copy kept here would keep the promise
    // alive after a closing queue dropped the unit, and the wait below would never end.
    m_thread->post([task = std::move(task)](LinkPort &port) { (*task)(port); });
    try {
        return result.get();
    } catch (const std::future_error &) {
        return onFailure;
    }
}

void SerialLink::post(std::function<void(LinkPort &)> unit)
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
    const QString text = QString::fromUtf8(bytes);
    // Valid UTF-8 survives the round trip byte for byte; anything else was replaced.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

QString SerialLink::decodeLenient(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

SerialLink::OpenResult SerialLink::open(const QString &device)
{
    std::function<OpenResult(LinkPort &)> unit = [this, device](LinkPort &port) {
        m_cut = false;
        OpenResult result = port.open(device);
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
    std::function<bool(LinkPort &)> unit = [this](LinkPort &port) {
        port.close();
        m_open = false;
        m_cut = false;
        return true;
    };
    call(unit, false);
}

void SerialLink::closeSoon(std::function<void()> done)
{
    m_cut = true;
    m_open = false;
    post([this, done = std::move(done)](LinkPort &port) {
        port.close();
        m_open = false;
        m_cut = false;
        if (done)
            done();
    });
}

void SerialLink::cutRunning()
{
    m_cut = true;
    post([this](LinkPort &) { m_cut = false; });
}

void SerialLink::watch(std::function<void(bool gone, const QString &device)> report)
{
    post([report = std::move(report)](LinkPort &port) {
        if (port.isOpen() || port.device())
            report(port.gone(), QString());
    });
}

bool SerialLink::writeUnit(LinkPort &port, const QString &statement)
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

bool SerialLink::drainUnit(LinkPort &port)
{
    if (!port.isOpen() || port.failed())
        return false;
    while (port.bytesToWrite() > 0) {
        if (stopped())
            return false;
        if (!port.waitForBytesWritten(100)) {
            if (port.failed())
                return false;
            port.clearError();
        }
    }
    return true;
}

std::optional<QByteArray> SerialLink::readUnit(LinkPort &port)
{
    if (!port.isOpen() || port.failed() || stopped())
        return std::nullopt;
    port.clearError();
    QByteArray data = port.readAll();
    QElapsedTimer reading;
    reading.start();
    // The reply is complete once the console has been quiet for one read window. A
    // console that never falls quiet must not hold the port: past the time or size
    // bound the read ends with what came.
    while (!stopped()) {
        if (reading.elapsed() >= maxReadMs || data.size() >= maxReadBytes)
            return data;
        if (!port.waitForReadyRead(readWindowMs)) {
            if (!port.failed()) {
                port.clearError();
                return data;
            }
            return std::nullopt;
        }
        data += port.readAll();
    }
    return std::nullopt;
}

std::optional<QByteArray> SerialLink::readUntilPromptUnit(LinkPort &port, const QString &statement, int delayMs,
                                                          bool *complete)
{
    QByteArray data;
    QElapsedTimer waited;
    waited.start();
    while (!stopped()) {
        data += port.readAll();
        if (promptFollowsEcho(data, statement)) {
            if (complete)
                *complete = true;
            return data;
        }
        const qint64 left = delayMs - waited.elapsed();
        if (left <= 0) {
            if (complete) {
                // The caller learns that the prompt never came; what came is all there is.
                *complete = false;
                return data;
            }
            // No prompt within the fixed wait: read on as for a console that prints none.
            std::optional<QByteArray> rest = readUnit(port);
            if (!rest)
                return std::nullopt;
            return data + *rest;
        }
        if (!port.waitForReadyRead(int(qMin<qint64>(left, readWindowMs)))) {
            if (port.failed())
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
    post([this, statement](LinkPort &port) { writeUnit(port, statement); });
}

bool SerialLink::sendIf(const QString &statement, std::function<bool()> stillWanted)
{
    std::function<bool(LinkPort &)> unit = [this, statement, stillWanted = std::move(stillWanted)](LinkPort &port) {
        return stillWanted() && writeUnit(port, statement);
    };
    return call(unit, false);
}

std::optional<SerialLink::Reply> SerialLink::ask(const QString &statement, int timeoutMs, bool dropEarlier)
{
    std::function<std::optional<Reply>(LinkPort &)> unit = [this, statement, timeoutMs,
                                                            dropEarlier](LinkPort &port) -> std::optional<Reply> {
        if (!port.isOpen() || stopped())
            return std::nullopt;
        if (!drainUnit(port))
            return std::nullopt;
        if (dropEarlier && !port.clearInput())
            return std::nullopt;
        if (!writeUnit(port, statement))
            return std::nullopt;
        Reply reply;
        const std::optional<QByteArray> bytes = readUntilPromptUnit(port, statement, timeoutMs, &reply.complete);
        if (!bytes)
            return std::nullopt;
        reply.bytes = *bytes;
        reply.text = decodeLenient(*bytes);
        reply.utf8 = decodeUtf8(*bytes).has_value();
        return reply;
    };
    return call(unit, std::optional<Reply>());
}

bool SerialLink::send(const QString &statement)
{
    std::function<bool(LinkPort &)> unit = [this, statement](LinkPort &port) { return writeUnit(port, statement); };
    return call(unit, false);
}

std::optional<QString> SerialLink::exchange(const QString &statement, int delayMs, Steps steps)
{
    std::function<std::optional<QString>(LinkPort &)> unit = [this, statement, delayMs,
                                                              steps](LinkPort &port) -> std::optional<QString> {
        if (!port.isOpen() || stopped())
            return std::nullopt;
        if (steps.drain && !drainUnit(port))
            return std::nullopt;
        if (steps.discard && !port.clearInput())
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
    std::function<bool(LinkPort &)> unit = [this](LinkPort &port) { return drainUnit(port); };
    return call(unit, false);
}

bool SerialLink::discard()
{
    std::function<bool(LinkPort &)> unit = [](LinkPort &port) { return port.isOpen() && port.clearInput(); };
    return call(unit, false);
}

std::optional<QByteArray> SerialLink::readEverything()
{
    std::function<std::optional<QByteArray>(LinkPort &)> unit = [this](LinkPort &port) { return readUnit(port); };
    return call(unit, std::optional<QByteArray>());
}
