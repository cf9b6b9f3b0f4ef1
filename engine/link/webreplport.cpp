/*
 * Presents a WebREPL session as a QIODevice. Arriving frames are collected in m_in, from which
 * readData() serves the reader; writeData() sends text frames. Socket events end in changed(),
 * which wakes waitUntil(), the wait shared by connectTo() and the waitFor calls. Writes are
 * refused until connectTo() has succeeded.
 */
#include "engine/link/webreplport.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include "engine/link/networkaddress.h"

namespace {

const QByteArray passwordPrompt("Password: ");
const QByteArray greeting("WebREPL connected");

// How many bytes at the end of bytes start a UTF-8 character that is not complete yet.
int incompleteTail(const QByteArray &bytes)
{
    const int size = int(bytes.size());
    // Three steps back are enough, as an unfinished character has at most three bytes. For "€" (E2
    // 82 AC) cut after E2 82, the second step finds a lead of length 3, and 3 > 2 gives 2; with
    // all three bytes there, 3 > 3 fails and gives 0.
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = uchar(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const int length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

WebReplPort::WebReplPort(QObject *parent) : QIODevice(parent)
{
    // Text is turned back into UTF-8, so both kinds of frame reach m_in as bytes.
    connect(&m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { received(text.toUtf8()); });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &WebReplPort::received);
    connect(&m_socket, &QWebSocket::bytesWritten, this, &WebReplPort::changed);
    connect(&m_socket, &QWebSocket::connected, this, &WebReplPort::changed);
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &WebReplPort::changed);
    // m_closed is set before changed(), so that a woken wait sees it. lost() is kept for sessions
    // that were open; a failed connectTo() reports through its result instead.
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_closed = true;
        emit changed();
        if (m_open)
            emit lost();
    });
}

WebReplPort::~WebReplPort()
{
    m_open = false;
    // Cut off before abort(), so that a disconnect it raises does not run the handlers during
    // destruction.
    m_socket.disconnect(this);
    m_socket.abort();
}

void WebReplPort::received(const QByteArray &bytes)
{
    m_in += bytes;
    emit changed();
    if (m_open)
        emit readyRead();
}

bool WebReplPort::waitUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    // With no time to wait, one pass over the pending events still lets frames that have arrived
    // reach m_in.
    if (ms <= 0) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::ExcludeUserInputEvents);
        return done();
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &WebReplPort::changed, &loop, &QEventLoop::quit);
    timer.start(ms);
    // Each changed() ends one exec() and done() is asked again. A timeout or a close also ends the
    // loop, so the final done() decides the result.
    while (!done() && timer.isActive() && !m_closed)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

WebReplPort::Opened WebReplPort::connectTo(const NetworkAddress &address, const QString &password, int timeoutMs)
{
    Opened opened;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(address.host);
    url.setPort(address.port);
    url.setPath(QStringLiteral("/"));
    m_closed = false;
    m_in.clear();
    m_socket.open(url);
    // This wait and the two below each get the full timeoutMs, so the whole call can take up to
    // three times as long.
    const bool connected = waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
    if (!connected) {
        const QAbstractSocket::SocketError error = m_socket.error();
        // UnknownSocketError is also what a socket without any error reports; if it has not closed
        // either, the time simply ran out.
        opened.failure = error == QAbstractSocket::HostNotFoundError ? Failure::Unreachable
                         : m_closed || error != QAbstractSocket::UnknownSocketError ? Failure::Other
                                                                                    : Failure::NoAnswer;
        opened.error = m_socket.errorString();
        m_socket.abort();
        return opened;
    }
    if (!waitUntil([this] { return m_in.contains(passwordPrompt); }, timeoutMs)) {
        opened.failure = m_closed ? Failure::Other : Failure::NoAnswer;
        opened.error = QString::fromUtf8(m_in.trimmed());
        m_socket.abort();
        return opened;
    }
    // Drops the prompt, so that anything in m_in from here on is an answer to the password.
    m_in.clear();
    m_socket.sendTextMessage(password + QLatin1Char('\r'));
    m_socket.flush();
    // A refused password is answered with a denial and a close; a right one with the prompt.
    const auto greeted = [this] { return m_in.contains(greeting); };
    // The wait also ends on a close, so greeted() is asked once more to tell the two apart.
    if (!waitUntil([&] { return greeted() || m_closed; }, timeoutMs) || !greeted()) {
        // Any bytes or a close after the password count as a refusal; only silence is NoAnswer.
        opened.failure = m_closed || !m_in.isEmpty() ? Failure::Refused : Failure::NoAnswer;
        m_socket.abort();
        m_in.clear();
        return opened;
    }
    // The greeting is the console's start, as a banner is on a serial line.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    // Set last: until here received() emits no readyRead() and a disconnect no lost().
    m_open = true;
    return opened;
}

bool WebReplPort::isConnected() const
{
    return m_open && !m_closed && m_socket.state() == QAbstractSocket::ConnectedState;
}

qint64 WebReplPort::bytesAvailable() const
{
    return m_in.size() + QIODevice::bytesAvailable();
}

qint64 WebReplPort::bytesToWrite() const
{
    // Counts the held-back start of a character too, while waitForBytesWritten() looks at the
    // socket alone.
    return m_socket.bytesToWrite() + m_partial.size();
}

bool WebReplPort::waitForReadyRead(int msecs)
{
    return waitUntil([this] { return !m_in.isEmpty(); }, msecs);
}

bool WebReplPort::waitForBytesWritten(int msecs)
{
    if (!isConnected())
        return false;
    m_socket.flush();
    return waitUntil([this] { return m_closed || m_socket.bytesToWrite() == 0; }, msecs) && !m_closed;
}

void WebReplPort::discardInput()
{
    // A condition that never holds, with no time, just handles pending events once, so that frames
    // already delivered are in m_in before it is cleared.
    waitUntil([] { return false; }, 0);
    m_in.clear();
}

void WebReplPort::close()
{
    // Cleared before abort(), so that closing on purpose is not announced as lost().
    m_open = false;
    m_socket.abort();
    m_in.clear();
    m_partial.clear();
    QIODevice::close();
}

qint64 WebReplPort::readData(char *data, qint64 maxSize)
{
    // An empty m_in gives 0, which means no data for now, not an error.
    const qint64 size = qMin(maxSize, qint64(m_in.size()));
    memcpy(data, m_in.constData(), size_t(size));
    m_in.remove(0, size);
    return size;
}

qint64 WebReplPort::writeData(const char *data, qint64 size)
{
    if (!isConnected())
        return -1;
    // If one write ends in C3 and the next starts with A9, C3 waits in m_partial and "é" goes out
    // whole with the second.
    QByteArray bytes = m_partial + QByteArray(data, size);
    const int tail = incompleteTail(bytes);
    m_partial = bytes.right(tail);
    bytes.chop(tail);
    if (!bytes.isEmpty())
        m_socket.sendTextMessage(QString::fromUtf8(bytes));
    // The held-back bytes count as accepted; the caller must not send them again.
    return size;
}
