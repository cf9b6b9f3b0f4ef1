// links: engine
// Network robot addresses: what is taken (and how it is named) and what is refused.
#include <QTest>

#include "engine/link/networkaddress.h"

// Runs one check over a table of typed addresses, some taken and some refused. The data slot fills
// four columns and QtTest calls the checking slot once for each row, matching the two by the _data
// suffix. An expected name that is empty stands for a refusal, so a row cannot ask for an accepted
// address with an empty name. Accepted rows pin down the canonical name, the bare host, and that
// parsing the name again gives the same name.
class NetworkAddressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parses_data();
    void parses();
};

void NetworkAddressTest::parses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv4") << "tcp://192.168.4.1:23"
                          << "tcp://192.168.4.1:23"
                          << "192.168.4.1";
    // The scheme is matched without regard to case, and the canonical name carries it in lower
    // case.
    QTest::newRow("scheme in capitals") << "TCP://robot:23"
                                        << "tcp://robot:23"
                                        << "robot";
    QTest::newRow("host name") << "tcp://robot.local:2323"
                               << "tcp://robot.local:2323"
                               << "robot.local";
    // The brackets belong to the written address, to keep the colons of the host apart from the
    // one before the port. They stay in the name but are stripped from the host.
    QTest::newRow("IPv6") << "tcp://[::1]:5000"
                          << "tcp://[::1]:5000"
                          << "::1";
    QTest::newRow("lowest port") << "tcp://h:1"
                                 << "tcp://h:1"
                                 << "h";
    QTest::newRow("highest port") << "tcp://h:65535"
                                  << "tcp://h:65535"
                                  << "h";
    // A ws address may leave out its port: 8266 is filled in and shown in the name. A tcp address
    // has no such default, so the same omission is refused further down.
    QTest::newRow("WebREPL, its port") << "ws://192.168.4.1"
                                       << "ws://192.168.4.1:8266"
                                       << "192.168.4.1";
    QTest::newRow("WebREPL, another port") << "ws://robot:8300"
                                           << "ws://robot:8300"
                                           << "robot";
    QTest::newRow("WebREPL, IPv6") << "ws://[fe80::1]"
                                   << "ws://[fe80::1]:8266"
                                   << "fe80::1";
    QTest::newRow("TCP needs its port") << "tcp://robot"
                                        << ""
                                        << "";
    // Zero and 65536 sit just outside the accepted ends, 1 and 65535, which have rows of their own
    // above.
    QTest::newRow("port 0") << "tcp://robot:0"
                            << ""
                            << "";
    QTest::newRow("port 65536") << "tcp://robot:65536"
                                << ""
                                << "";
    QTest::newRow("negative port") << "tcp://robot:-1"
                                   << ""
                                   << "";
    // Number conversions such as QString::toInt take "+23" as 23, so a range check on the
    // converted value would let this through.
    QTest::newRow("port with a sign") << "tcp://robot:+23"
                                      << ""
                                      << "";
    // 2130706433 is 127 * 16777216 + 1, which classic address parsers read as 127.0.0.1. Refusing
    // it keeps one host from having several spellings.
    QTest::newRow("a bare number as host") << "tcp://2130706433:23"
                                           << ""
                                           << "";
    QTest::newRow("a short dotted number") << "tcp://127.1:23"
                                           << ""
                                           << "";
    QTest::newRow("an octet too large") << "tcp://1.2.3.256:23"
                                        << ""
                                        << "";
    // Some parsers read an octet with a leading zero as octal, so its meaning would depend on the
    // reader.
    QTest::newRow("an octet with a leading zero") << "tcp://1.2.3.04:23"
                                                  << ""
                                                  << "";
    QTest::newRow("a label ending in a dash") << "tcp://robot-:23"
                                              << ""
                                              << "";
    QTest::newRow("an empty label") << "tcp://robot..local:23"
                                    << ""
                                    << "";
    // Without brackets nothing tells whether the last colon belongs to the address or starts the
    // port.
    QTest::newRow("IPv6 without brackets") << "tcp://::1:23"
                                           << ""
                                           << "";
    QTest::newRow("IPv6 with a zone") << "tcp://[fe80::1%eth0]:23"
                                      << ""
                                      << "";
    QTest::newRow("IPv4 in brackets") << "tcp://[127.0.0.1]:23"
                                      << ""
                                      << "";
    QTest::newRow("a path") << "ws://robot:8266/"
                            << ""
                            << "";
    QTest::newRow("a user") << "ws://me@robot"
                            << ""
                            << "";
    QTest::newRow("a blank") << "tcp://robot :23"
                             << ""
                             << "";
    QTest::newRow("another scheme") << "http://robot:80"
                                    << ""
                                    << "";
    QTest::newRow("no scheme") << "robot:23"
                               << ""
                               << "";
}

void NetworkAddressTest::parses()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, host);
    const std::optional<NetworkAddress> address = NetworkAddress::parse(typed);
    // QCOMPARE leaves the function on a mismatch, so the block below sees an address just in rows
    // that expect one.
    QCOMPARE(address.has_value(), !name.isEmpty());
    if (address) {
        QCOMPARE(address->name(), name);
        QCOMPARE(address->host, host);
        // The canonical name reads back as itself.
        QCOMPARE(NetworkAddress::parse(name)->name(), name);
    }
}

QTEST_GUILESS_MAIN(NetworkAddressTest)
#include "tst_networkaddress.moc"
