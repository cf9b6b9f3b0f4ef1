#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QWebSocket>

#include <functional>

struct NetworkAddress;

// A console reached over MicroPython's WebREPL: a WebSocket whose text frames carry the
// console's bytes both ways. It is a blocking device for the robot's thread: the waits run
// a local event loop on that thread, bounded by a timer.
class WebReplPort : public QIODevice
{
    Q_OBJECT
public:
    enum class Failure { None, Refused, NoAnswer, Unreachable, Other };
    struct Opened
    {
        Failure failure = Failure::None;
        QString error; // the network's words, or what the robot answered instead of a prompt
    };

    explicit WebReplPort(QObject *parent = nullptr);
    ~WebReplPort() override;

    // Connects, waits for the password prompt, answers it and waits for the console. The
    // password is sent only after the prompt, and nothing follows a refused one.
    Opened connectTo(const NetworkAddress &address, const QString &password, int timeoutMs);
    bool isConnected() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForReadyRead(int msecs) override;
    bool waitForBytesWritten(int msecs) override;
    void close() override;
    // Whatever already arrived is dropped.
    void discardInput();

signals:
    // The connection closed or failed after it was open.
    void lost();
    // Something arrived, was written or the connection changed: the waits look again.
    void changed();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool waitUntil(const std::function<bool()> &done, int ms);
    void received(const QByteArray &bytes);

    QWebSocket m_socket;
    QByteArray m_in;
    // The start of a character split between two writes waits for its rest: a text frame
    // carries whole characters only.
    QByteArray m_partial;
    bool m_open = false;
    bool m_closed = false;
};
