#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class LinkThread;
class LinkPort;
class RawConsole;
struct ConsoleModes;

// The one link to the robot console: a serial port, or a TCP connection for a port name
// "tcp://HOST:PORT" (serial-over-network bridges and Wi-Fi serial adapters speak raw TCP).
//
// A QSerialPort belongs to one thread, so a dedicated link thread creates, opens and
// owns the port, and every unit (opening, closing, one statement, one exchange, a
// drain, a read) is a call run on that thread. Units run one at a time in arrival
// order: no statement of one thread can fall inside another thread's exchange.
// Callers on the UI thread and on the worker block only where they need a result.
class SerialLink
{
public:
    // Why an open failed, in terms a user can act on.
    enum class OpenFailure {
        None,
        InUse,            // another program holds the port
        PermissionDenied, // the user may not open the device
        Gone,             // the device does not exist (any more)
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

    SerialLink();
    ~SerialLink();
    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    static constexpr int baudRate = 115200;
    static constexpr int readWindowMs = 10;
    // Bounds of one read of everything: a reply still coming after this long, or
    // longer than this, ends the read with what came.
    static constexpr int maxReadMs = 2000;
    static constexpr int maxReadBytes = 64 * 1024;

    // Opens the device at 115200 baud, 8N1, no flow control; a "tcp://HOST:PORT" name
    // connects instead, giving up after connectTimeoutMs.
    OpenResult open(const QString &device);
    void close();
    static constexpr int connectTimeoutMs = 5000;
    static bool isNetworkName(const QString &device);
    // Closing without waiting: the running unit ends at once (its exchange fails), every unit
    // queued before the close fails at once, then the port closes. done runs on the link
    // thread once it is closed.
    void closeSoon(std::function<void()> done = {});
    // Ends the running unit and every unit already queued, without closing the port.
    void cutRunning();
    // Runs check on the link thread: the unplug watch. gone is true when the open port's
    // device is no longer listed or its connection has closed.
    void watch(std::function<void(bool gone, const QString &device)> report);
    // The state after the last unit that opened or closed the port.
    bool isOpen() const { return m_open.load(); }

    // One statement, queued: returns at once. Dropped when the port is closed; write
    // errors are swallowed.
    void write(const QString &statement);
    // Statements taken when the link thread comes to them: take() gives the newest (none: nothing
    // to send), so a caller that asks again before the unit runs replaces what it would send.
    // Each is read until its prompt or timeoutMs, so the next is written only once the console
    // has taken the one before and nothing piles up in the line; output left from before is
    // dropped first.
    void writeLatest(std::function<QStringList()> take, int timeoutMs);
    // One statement, waiting until it has been handed to the port: true when written.
    bool send(const QString &statement);
    // As send, but only while stillWanted() holds when the link thread comes to write it:
    // a stop that arrives first keeps a run statement from ever being sent.
    bool sendIf(const QString &statement, std::function<bool()> stillWanted);
    // Bytes as they are, without a line end (a statement typed and not yet entered),
    // waiting until they have been handed to the port: true when written.
    bool type(const QByteArray &bytes);

    // One statement, read until the console's prompt follows its echo or timeoutMs has
    // passed. complete: the prompt came, so the reply is the whole answer; without it the
    // reply holds what came and proves nothing.
    struct Reply
    {
        bool complete = false;
        QString text; // decoded as UTF-8; bytes that are not UTF-8 become U+FFFD
        QByteArray bytes;
        bool utf8 = true; // the bytes were all valid UTF-8
    };
    // Nothing when the port failed or was cut. dropEarlier: output waiting from before is
    // dropped first (the first statement of a task).
    std::optional<Reply> ask(const QString &statement, int timeoutMs, bool dropEarlier = false);

    // One exchange: [drain output] [discard input] write the statement, wait delayMs,
    // read everything, decode as UTF-8. No reply on any failure.
    // untilPrompt: the wait ends as soon as the console's prompt follows the statement's
    // echo (the reply is then complete); delayMs only bounds the wait, so a console that
    // prints no prompt is read exactly as without it.
    struct Steps
    {
        bool drain = true;
        bool discard = true;
        bool untilPrompt = false;
    };
    std::optional<QString> exchange(const QString &statement, int delayMs, Steps steps);
    std::optional<QString> exchange(const QString &statement, int delayMs)
    {
        return exchange(statement, delayMs, Steps{});
    }

    // Runs session as one unit: nothing else reaches the port until it returns, so the
    // console may leave its friendly prompt inside (raw mode) as long as session brings it
    // back. What the console is known to offer (raw mode, raw-paste, modules) is kept from
    // one session to the next until a port is opened or closed. false when session did not
    // run (no open port, the link cut or shut down).
    bool exclusive(const std::function<void(RawConsole &)> &session);

    // Waits until every written byte has left; false on a closed or failed port.
    bool drain();
    // Drops every byte received and not yet read.
    bool discard();
    // Reads until one 10 ms window brings nothing (or a bound is reached); the bytes,
    // or nothing on failure.
    std::optional<QByteArray> readEverything();

    // Closing the program: the running unit ends at its next read window and every
    // pending or later unit fails at once. The port is closed by the link thread.
    void abort();

    // The frame of one statement on the wire: its UTF-8 bytes and CR LF.
    static QByteArray frame(const QString &statement);
    // What the console prints when it has finished a statement and waits for the next.
    static constexpr char prompt[] = ">>> ";
    // True when reply holds the echo of statement and ends with a prompt at the start of a
    // line after it: the console has finished that statement.
    static bool promptFollowsEcho(const QByteArray &reply, const QString &statement);
    // Strict UTF-8 decoding: nothing when the bytes are not valid UTF-8.
    static std::optional<QString> decodeUtf8(const QByteArray &bytes);
    // Lenient decoding: bytes that are not UTF-8 become U+FFFD, the rest is kept.
    static QString decodeLenient(const QByteArray &bytes);

private:
    template <typename R> R call(std::function<R(LinkPort &)> unit, R onFailure);
    void post(std::function<void(LinkPort &)> unit);
    bool stopped() const { return m_aborted.load() || m_cut.load(); }

    bool writeUnit(LinkPort &port, const QString &statement);
    bool drainUnit(LinkPort &port);
    std::optional<QByteArray> readUnit(LinkPort &port);
    std::optional<QByteArray> readUntilPromptUnit(LinkPort &port, const QString &statement, int delayMs,
                                                  bool *complete = nullptr);
    bool pauseUnit(int ms);

    std::unique_ptr<LinkThread> m_thread;
    std::unique_ptr<ConsoleModes> m_modes; // link thread only
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_aborted{false};
    // Set by cutRunning()/closeSoon(): units fail at once until the cut unit has run.
    std::atomic<bool> m_cut{false};
};
