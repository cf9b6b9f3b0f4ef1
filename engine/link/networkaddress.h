#pragma once

#include <QString>

#include <optional>

// A robot reached over the network: "tcp://HOST:PORT" (a raw TCP bridge to the console) or
// "ws://HOST[:PORT]" (MicroPython's WebREPL, port 8266 unless given). HOST is a name, an
// IPv4 address in dotted form or a bracketed IPv6 address; PORT is 1 to 65535. Nothing else
// is taken: no user, path, query, blank, or a host that is a bare number.
struct NetworkAddress
{
    enum class Kind { Tcp, WebRepl };
    static constexpr int webReplPort = 8266;

    Kind kind = Kind::Tcp;
    QString host; // IPv6 without its brackets
    int port = 0;

    // The canonical name: "tcp://HOST:PORT" or "ws://HOST:PORT".
    QString name() const;
    // HOST:PORT, as a message names it.
    QString hostAndPort() const;

    // typed with its scheme; without one, withoutScheme says which it is (nothing: refused).
    static std::optional<NetworkAddress> parse(const QString &typed, std::optional<Kind> withoutScheme = std::nullopt);
    // Whether the name starts with a network scheme (and so is no serial device), valid or not.
    static bool hasScheme(const QString &name);
};
