#include "engine/seriallink.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include "core/console/strictutf8.h"
#include "engine/concurrency.h"
#include "engine/link/networkaddress.h"
#include "engine/linkport.h"
#include "engine/rawconsole.h"

// Every statement sent, at debug level: QT_LOGGING_RULES="strider.link.debug=true" shows them.
Q_LOGGING_CATEGORY(lcLink, "strider.link", QtInfoMsg)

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
    return NetworkAddress::hasScheme(device);
}

SerialLink::SerialLink() : m_thread(std::make_unique<LinkThread>()), m_modes(std::make_unique<ConsoleModes>())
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
    return StrictUtf8::decode(bytes, StrictUtf8::ByteOrderMark::Dropped);
}

QString SerialLink::decodeLenient(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

SerialLink::OpenResult SerialLink::open(const QString &device)
{
    std::function<OpenResult(LinkPort &)> unit = [this, device](LinkPort &port) {
        m_cut = false;
        *m_modes = ConsoleModes();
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
        *m_modes = ConsoleModes();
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
        *m_modes = ConsoleModes();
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

void SerialLink::writeLatest(std::function<QStringList()> take, int timeoutMs)
{
    post([this, take = std::move(take), timeoutMs](LinkPort &port) {
        const QStringList statements = take();
        for (const QString &statement : statements) {
            if (!port.isOpen() || stopped() || !port.clearInput() || !writeUnit(port, statement))
                return;
            bool complete = false;
            if (!readUntilPromptUnit(port, statement, timeoutMs, &complete))
                return;
        }
    });
}

bool SerialLink::sendIf(const QString &statement, std::function<bool()> stillWanted)
{
    std::function<bool(LinkPort &)> unit = [this, statement, stillWanted = std::move(stillWanted)](LinkPort &port) {
        return stillWanted() && writeUnit(port, statement);
    };
    return call(unit, false);
}

bool SerialLink::type(const QByteArray &bytes)
{
    std::function<bool(LinkPort &)> unit = [this, bytes](LinkPort &port) {
        if (!port.isOpen() || stopped() || !drainUnit(port))
            return false;
        if (port.write(bytes) != bytes.size())
            return false;
        return port.waitForBytesWritten(1000) || port.bytesToWrite() == 0;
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

bool SerialLink::exclusive(const std::function<void(RawConsole &)> &session)
{
    std::function<bool(LinkPort &)> unit = [this, &session](LinkPort &port) {
        if (!port.isOpen() || stopped() || !drainUnit(port))
            return false;
        RawConsole console(port, *m_modes, [this] { return stopped(); });
        session(console);
        console.release();
        return true;
    };
    return call(unit, false);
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
