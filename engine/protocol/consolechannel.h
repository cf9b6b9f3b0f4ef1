#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "core/console/consolereply.h"

class RawConsole;

// The robot console as every protocol sees it: statements go out, replies come back whole
// (up to the prompt) or as what came by a deadline. The robot's connection implements it over
// its port on the robot's thread; tests implement it from a script, without threads.
class ConsoleChannel
{
public:
    virtual ~ConsoleChannel() = default;

    // The longest reply kept for a statement of each kind; beyond it the reply is cut and
    // marked too long.
    static constexpr int shortReplyBytes = 4 * 1024;    // positions, offsets, sizes, confirmations
    static constexpr int listingReplyBytes = 64 * 1024; // the listing of every file
    static constexpr int pieceReplyBytes = 16 * 1024;   // one piece of a file read back

    virtual bool isOpen() const = 0;
    // The running work is to end at once (closing, disconnecting, cancelled).
    virtual bool stopped() const = 0;
    // One statement written; false on a closed or failed port.
    virtual bool write(const QString &statement) = 0;
    // One statement, read until the prompt follows its echo or timeoutMs. Nothing when the
    // port failed or the work was stopped. dropEarlier: output waiting from before is dropped.
    virtual std::optional<ConsoleReply> exchange(const QString &statement, int timeoutMs, bool dropEarlier = false,
                                                 int maxBytes = shortReplyBytes) = 0;
    // Reads until one read window brings nothing (or a bound); nothing on failure.
    virtual std::optional<QByteArray> read() = 0;
    // A wait that stopping cuts short; false when cut.
    virtual bool pause(int ms) = 0;
    // Runs session with the console at hand for raw and raw-paste mode; false when it could
    // not run (no port, stopped). The console is back at its friendly prompt afterwards.
    virtual bool raw(const std::function<void(RawConsole &)> &session) = 0;
    // Control keys written as they are (no line end), then what the console prints until it
    // ends with until or timeoutMs have passed (at most shortReplyBytes). Output waiting from
    // before is dropped. Nothing when the port failed or the work was stopped.
    virtual std::optional<QByteArray> keys(const QByteArray &keys, const QByteArray &until, int timeoutMs)
    {
        (void)keys;
        (void)until;
        (void)timeoutMs;
        return std::nullopt;
    }
};
