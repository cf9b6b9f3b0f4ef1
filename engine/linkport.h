/*
 * Opens one of three kinds of link by name and drives it through one set of calls. open() chooses
 * the kind and sets m_device only on success; reads, writes and waits go through that pointer.
 * Where the kinds differ, as in failed() and clearInput(), the code asks which of m_serial,
 * m_socket and m_webRepl is set. close() returns everything to the empty state, and also cleans up
 * after a failed attempt.
 */
#pragma once

#include <QFileInfo>
#include <QIODevice>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>

#include <memory>

#include "engine/link/networkaddress.h"
#include "engine/link/webreplport.h"
#include "engine/seriallink.h"

// The open device: a serial port, a TCP connection or a WebREPL, all driven through their
// blocking waitFor* calls on the robot's thread.
class LinkPort
{
public:
    // A QIODevice can still count as open after the other end has gone, so for the network kinds
    // the connection's state is asked as well.
    bool isOpen() const
    {
        return m_device && m_device->isOpen() && (!m_socket || m_socket->state() == QAbstractSocket::ConnectedState) &&
               (!m_webRepl || m_webRepl->isConnected());
    }
    // Still owned by this object: null when nothing is open, and not to be used after close() or
    // another open().
    QIODevice *device() const { return m_device; }

    static QString passwordRefusedText() { return QStringLiteral("The robot refused the WebREPL password."); }

    SerialLink::OpenResult open(const QString &name, const QString &password = QString())
    {
        // Ends any earlier link first, so that at most one kind is ever set and a refused name
        // leaves nothing open.
        close();
        SerialLink::OpenResult result;
        if (SerialLink::isNetworkName(name)) {
            const std::optional<NetworkAddress> address = NetworkAddress::parse(name);
            if (!address) {
                result.error = QStringLiteral("%1 is not a network address (tcp://HOST:PORT)").arg(name);
                result.failure = SerialLink::OpenFailure::Other;
                return result;
            }
            if (address->kind == NetworkAddress::Kind::WebRepl)
                return openWebRepl(*address, password);
            m_ownedSocket = std::make_unique<QTcpSocket>();
            m_socket = m_ownedSocket.get();
            // The cast loses nothing, as parse() lets only 1 to 65535 through.
            m_socket->connectToHost(address->host, quint16(address->port));
            if (!m_socket->waitForConnected(SerialLink::connectTimeoutMs)) {
                // Error and failure are both read before close() below destroys the socket. A
                // timeout gets its own wording; other errors carry the socket's text.
                result.error = m_socket->error() == QAbstractSocket::SocketTimeoutError
                                   ? QStringLiteral("no answer from %1 within %2 s")
                                         .arg(address->hostAndPort())
                                         .arg(SerialLink::connectTimeoutMs / 1000)
                                   : QStringLiteral("%1: %2").arg(address->hostAndPort(), m_socket->errorString());
                // Only an unknown host counts as Gone; a timeout or a refused connection is Other.
                result.failure = m_socket->error() == QAbstractSocket::HostNotFoundError
                                     ? SerialLink::OpenFailure::Gone
                                     : SerialLink::OpenFailure::Other;
                close();
                return result;
            }
            // Turns off Nagle's algorithm, which would hold small writes back to merge them.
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
            // The port's error has to be read before close(), which destroys the port.
            result.error = m_serial->errorString();
            result.failure = SerialLink::classifyOpenFailure(int(m_serial->error()), result.error);
            close();
            return result;
        }
        m_device = m_serial;
        // Kept for failed(), which checks whether this path still exists; network links leave it
        // empty.
        m_name = name;
        return result;
    }

    void close()
    {
        if (m_serial && m_serial->isOpen())
            m_serial->close();
        if (m_socket) {
            // Drops the connection at once, without waiting for unsent bytes.
            m_socket->abort();
        }
        if (m_webRepl)
            m_webRepl->close();
        // The plain pointers are cleared along with their owners, so none is left pointing at a
        // destroyed device. With nothing open, close() changes nothing, and open() relies on that.
        m_device = nullptr;
        m_serial = nullptr;
        m_socket = nullptr;
        m_ownedSerial.reset();
        m_ownedSocket.reset();
        m_webRepl.reset();
        m_name.clear();
    }

    // A failure other than a timeout: the device is gone or the connection closed.
    bool failed() const
    {
        if (m_serial) {
            switch (m_serial->error()) {
            case QSerialPort::NoError:
            // A timeout is the ordinary end of a wait in which nothing came.
            case QSerialPort::TimeoutError:
                return false;
            case QSerialPort::NotOpenError:
            case QSerialPort::DeviceNotFoundError:
                return true;
            default:
                // The port's notifier and the blocking reads of this thread race for the
                // bytes: a read that found none is no failure while the device is there.
                return !QFileInfo::exists(m_name);
            }
        }
        if (m_socket)
            return m_socket->state() != QAbstractSocket::ConnectedState;
        if (m_webRepl)
            return !m_webRepl->isConnected();
        // Nothing is open. This counts as a failure, so that a false from waitForReadyRead() is
        // not taken for a timeout.
        return true;
    }
    void clearError()
    {
        // A serial port keeps its last error until it is cleared, and failed() reads it. The
        // network kinds are judged by their connection state, so they have nothing to clear.
        if (m_serial)
            m_serial->clearError();
    }
    bool clearInput()
    {
        if (m_serial)
            return m_serial->clear(QSerialPort::Input);
        if (m_socket) {
            // A wait of zero takes in what the system has already received, so that readAll()
            // drops that too and not only what Qt had buffered.
            m_socket->waitForReadyRead(0);
            m_socket->readAll();
            return !failed();
        }
        if (m_webRepl) {
            m_webRepl->discardInput();
            return !failed();
        }
        return false;
    }
    // Waits up to ms for bytes; false on a timeout or a failure (failed() tells which).
    bool waitForReadyRead(int ms)
    {
        if (!m_device)
            return false;
        // Buffered bytes must be reported here: the device's own wait is for new data, and could
        // use up all of ms although there is something to read.
        if (m_device->bytesAvailable() > 0)
            return true;
        return m_device->waitForReadyRead(ms);
    }
    bool waitForBytesWritten(int ms) { return m_device && m_device->waitForBytesWritten(ms); }
    qint64 bytesToWrite() const { return m_device ? m_device->bytesToWrite() : 0; }
    QByteArray readAll() { return m_device ? m_device->readAll() : QByteArray(); }
    // Without a device this gives -1, as a failed QIODevice write does, while readAll() gives no
    // bytes and bytesToWrite() gives 0.
    qint64 write(const QByteArray &bytes) { return m_device ? m_device->write(bytes) : -1; }

private:
    // Called from open() after its close(), so no other kind is set. Success returns from inside
    // the switch; every failure sets its text and kind, then leaves through the close() at the
    // end.
    SerialLink::OpenResult openWebRepl(const NetworkAddress &address, const QString &password)
    {
        SerialLink::OpenResult result;
        m_webRepl = std::make_unique<WebReplPort>();
        const WebReplPort::Opened opened = m_webRepl->connectTo(address, password, SerialLink::connectTimeoutMs);
        switch (opened.failure) {
        case WebReplPort::Failure::None:
            m_device = m_webRepl.get();
            result.ok = true;
            return result;
        case WebReplPort::Failure::Refused:
            result.error = passwordRefusedText();
            result.failure = SerialLink::OpenFailure::PasswordRefused;
            break;
        case WebReplPort::Failure::NoAnswer:
            result.error = QStringLiteral("no answer from %1 within %2 s")
                               .arg(address.hostAndPort())
                               .arg(SerialLink::connectTimeoutMs / 1000);
            result.failure = SerialLink::OpenFailure::Other;
            break;
        case WebReplPort::Failure::Unreachable:
            // opened is a separate value, so its text outlives the port that close() destroys.
            result.error = QStringLiteral("%1: %2").arg(address.hostAndPort(), opened.error);
            result.failure = SerialLink::OpenFailure::Gone;
            break;
        case WebReplPort::Failure::Other:
            // The text is empty when neither the network nor the robot supplied one, for example
            // when the connection closed before anything was sent.
            result.error = opened.error.isEmpty() ? QStringLiteral("%1 gave no WebREPL password prompt").arg(address.hostAndPort())
                                                  : QStringLiteral("%1: %2").arg(address.hostAndPort(), opened.error);
            result.failure = SerialLink::OpenFailure::Other;
            break;
        }
        close();
        return result;
    }

    // Both owner and marker of its kind; the serial port and the socket have a plain pointer
    // beside their owner for that.
    std::unique_ptr<WebReplPort> m_webRepl;
    std::unique_ptr<QSerialPort> m_ownedSerial;
    std::unique_ptr<QTcpSocket> m_ownedSocket;
    QSerialPort *m_serial = nullptr;
    QTcpSocket *m_socket = nullptr;
    // Points at whichever of the three is open, and owns nothing.
    QIODevice *m_device = nullptr;
    QString m_name;
};
