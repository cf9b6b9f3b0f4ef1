#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/protocol/consolechannel.h"

class LinkPort;
class QObject;
struct ConsoleModes;

// The port to the robot console as one channel: a serial port, or a TCP connection for a port
// name "tcp://HOST:PORT" (serial-over-network bridges and Wi-Fi serial adapters speak raw TCP).
//
// It belongs to the robot's thread (RobotConnection) and is used only there, through the
// port's blocking waits: it starts no thread and hands nothing across threads. What may come
// from another thread is the stop: stopped() is asked between the waits, which last one read
// window at most, and wake() cuts a pause short.
class SerialLink : public ConsoleChannel
{
public:
    // Why an open failed, in terms a user can act on.
    enum class OpenFailure {
        None,
        InUse,            // another program holds the port
        PermissionDenied, // the user may not open the device
        Gone,             // the device does not exist (any more)
        PasswordRefused,  // a WebREPL that did not take the password
        Other,
    };

    struct OpenResult
    {
        bool ok = false;
        QString error; // the platform's own words when the open failed
        OpenFailure failure = OpenFailure::None;
    };

    // The kind of an open failure from the port's error code (QSerialPort::SerialPortError)
    // and the platform's words: Qt reports a port locked by another program and a device
    // the user may not open with the same code.
    static OpenFailure classifyOpenFailure(int serialPortError, const QString &text);

    // stopped: asked between waits; true ends the running work at once.
    explicit SerialLink(std::function<bool()> stopped = {});
    ~SerialLink() override;
    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    static constexpr int baudRate = 115200;
    static constexpr int readWindowMs = 10;
    // Bounds of one read of everything: a reply still coming after this long, or
    // longer than this, ends the read with what came.
    static constexpr int maxReadMs = 2000;
    static constexpr int maxReadBytes = 64 * 1024;
    // A console that has said nothing at all this long after the first statement of a
    // connection does not answer: the work fails at once instead of waiting out every bound.
    static constexpr int firstAnswerMs = 5000;

    // Opens the device at 115200 baud, 8N1, no flow control; a "tcp://HOST:PORT" name
    // connects instead, giving up after connectTimeoutMs. password is for ports that ask
    // for one (a "ws://" WebREPL); serial and TCP ports ignore it.
    OpenResult open(const QString &device, const QString &password = QString());
    void close();
    static constexpr int connectTimeoutMs = 5000;
    static bool isNetworkName(const QString &device);
    bool isOpen() const override;
    QString portName() const { return m_name; }
    // The open device, for the unplug watch; nullptr when none is open.
    QObject *device() const;
    // The console has not said a word since the first statement, for firstAnswerMs.
    bool unanswered() const { return m_unanswered; }
    // A reply was cut at its bound since the last call.
    bool takeTooLong() { return std::exchange(m_tooLong, false); }

    bool stopped() const override { return m_stopped && m_stopped(); }
    // Ends a pause of this thread at once (from any thread, after setting what stopped() reads).
    void wake();

    bool write(const QString &statement) override;
    std::optional<ConsoleReply> exchange(const QString &statement, int timeoutMs, bool dropEarlier = false,
                                         int maxBytes = shortReplyBytes) override;
    std::optional<QByteArray> read() override;
    bool pause(int ms) override;
    // What the console is known to offer (raw mode, raw-paste, modules) is kept from one
    // session to the next until a port is opened or closed.
    bool raw(const std::function<void(RawConsole &)> &session) override;
    std::optional<QByteArray> keys(const QByteArray &keys, const QByteArray &until, int timeoutMs) override;

    // Bytes as they are, without a line end (a statement typed and not yet entered).
    bool type(const QByteArray &bytes);
    // Reads until what came holds needle, at most ms; false when it did not come.
    bool readUntil(const QByteArray &needle, int ms);

    // Waits until every written byte has left; false on a closed or failed port.
    bool drain();
    // Drops every byte received and not yet read.
    bool discard();

    // The frame of one statement on the wire: its UTF-8 bytes and CR LF.
    static QByteArray frame(const QString &statement) { return ConsoleReply::frame(statement); }
    static constexpr char prompt[] = ">>> ";
    static bool promptFollowsEcho(const QByteArray &reply, const QString &statement)
    {
        return ConsoleReply::promptFollowsEcho(reply, statement);
    }
    // Strict UTF-8 decoding: nothing when the bytes are not valid UTF-8.
    static std::optional<QString> decodeUtf8(const QByteArray &bytes);

private:
    // Notes bytes that came; false once the console has been silent too long.
    void heard(const QByteArray &bytes);
    // A console found silent that has spoken since (it was only slow) is worked with again.
    bool stillUnanswered();
    bool silentTooLong();

    std::unique_ptr<LinkPort> m_port;
    std::unique_ptr<ConsoleModes> m_modes;
    std::function<bool()> m_stopped;
    QString m_name;
    QElapsedTimer m_firstSent; // since the first statement of the connection
    bool m_heard = false;
    bool m_unanswered = false;
    bool m_tooLong = false;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    bool m_woken = false;
};
