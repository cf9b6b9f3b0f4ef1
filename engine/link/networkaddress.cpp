/*
 * Turns a typed robot address into a kind, a host and a port, and back into its canonical text.
 * parse() takes off the scheme, then the host, then the port, and gives up at the first part that
 * does not fit. Plain hosts go through isHostName(), bracketed ones through QHostAddress.
 * hasScheme() looks at the prefix alone, so a name it accepts can still fail in parse().
 */
#include "engine/link/networkaddress.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QLatin1String tcpScheme("tcp://");
const QLatin1String wsScheme("ws://");

bool isHostName(const QString &host)
{
    // The first and last characters stand outside the optional middle, so a label cannot start or
    // end with a hyphen; 1 + 61 + 1 gives the 63 characters allowed. An empty label, as in "a..b",
    // does not match.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    bool numeric = true;
    for (const QString &part : labels) {
        if (!label.match(part).hasMatch())
            return false;
        for (const QChar c : part)
            numeric = numeric && c.isDigit();
    }
    if (!numeric)
        return true;
    // Digits and dots only: an IPv4 address in its four-part dotted form, nothing shorter
    // (a bare number would name an address in a form few expect).
    if (labels.size() != 4)
        return false;
    for (const QString &part : labels) {
        // Some resolvers read a leading zero as octal, so "010" is refused; a single "0" passes.
        if (part.size() > 1 && part.startsWith(QLatin1Char('0')))
            return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

QString NetworkAddress::hostAndPort() const
{
    // Only an IPv6 host can hold a colon after parse(). The brackets keep its colons apart from
    // the port's: "fe80::1" with 8266 gives "[fe80::1]:8266".
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

QString NetworkAddress::name() const
{
    return (kind == Kind::Tcp ? QString(tcpScheme) : QString(wsScheme)) + hostAndPort();
}

bool NetworkAddress::hasScheme(const QString &name)
{
    return name.startsWith(tcpScheme, Qt::CaseInsensitive) || name.startsWith(wsScheme, Qt::CaseInsensitive);
}

std::optional<NetworkAddress> NetworkAddress::parse(const QString &typed, std::optional<Kind> withoutScheme)
{
    NetworkAddress address;
    QString rest = typed;
    if (rest.startsWith(tcpScheme, Qt::CaseInsensitive)) {
        address.kind = Kind::Tcp;
        rest = rest.mid(tcpScheme.size());
    } else if (rest.startsWith(wsScheme, Qt::CaseInsensitive)) {
        address.kind = Kind::WebRepl;
        rest = rest.mid(wsScheme.size());
    } else if (withoutScheme) {
        // Reached only when no scheme was typed; a typed one wins over the caller's choice.
        address.kind = *withoutScheme;
    } else {
        return std::nullopt;
    }
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const int close = int(rest.indexOf(QLatin1Char(']')));
        if (close < 0)
            return std::nullopt;
        const QString inside = rest.mid(1, close - 1);
        const QHostAddress ip(inside);
        if (inside.isEmpty() || ip.protocol() != QAbstractSocket::IPv6Protocol || inside.contains(QLatin1Char('%')))
            return std::nullopt;
        address.host = inside;
        rest = rest.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return std::nullopt;
        portText = rest.isEmpty() ? QString() : rest.mid(1);
        if (rest == QLatin1String(":"))
            return std::nullopt;
    } else {
        // Splits at the first colon, so an unbracketed "fe80::1" becomes host "fe80" and port text
        // ":1", which the digits pattern refuses.
        const int colon = int(rest.indexOf(QLatin1Char(':')));
        address.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return std::nullopt;
        }
        if (!isHostName(address.host))
            return std::nullopt;
    }
    if (portText.isEmpty()) {
        // Only the WebREPL has a port everyone knows.
        if (address.kind != Kind::WebRepl)
            return std::nullopt;
        address.port = webReplPort;
        return address;
    }
    // At most five digits, so toInt() cannot overflow; "70000" fits the pattern and falls to the
    // range check below.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,4}$"));
    if (!digits.match(portText).hasMatch())
        return std::nullopt;
    address.port = portText.toInt();
    if (address.port < 1 || address.port > 65535)
        return std::nullopt;
    return address;
}
