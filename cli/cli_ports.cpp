/*
 * Lists the serial ports as text or JSON, and picks the device a command is to talk to. The
 * listing shows whatever the system enumerates, while the automatic choice and the list for
 * several robots share one filter that keeps USB adapters only. Nothing is cached: the ports are
 * enumerated afresh when needed, so two calls can differ if an adapter is plugged in between. A
 * failed choice comes back as a message for the caller to show.
 */
#include "cli/cli_ports.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSerialPortInfo>
#include <QStringList>

#include "cli/cli_text.h"

namespace {

// Pads with zeros to four lowercase digits: 0x1A86 gives 1a86 and 0x403 gives 0403.
QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// A USB serial adapter: on Linux by its device's name, elsewhere by its USB vendor id; on
// macOS only the call-out device (cu.*), not its dial-in twin (tty.*).
bool isUsbPort(const QSerialPortInfo &info)
{
#if defined(Q_OS_LINUX)
    return info.portName().startsWith(QLatin1String("ttyUSB")) || info.portName().startsWith(QLatin1String("ttyACM"));
#elif defined(Q_OS_MACOS)
    return info.portName().startsWith(QLatin1String("cu.")) && info.hasVendorIdentifier();
#else
    return info.hasVendorIdentifier();
#endif
}

} // namespace

namespace CliPorts {

void print(bool json)
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    if (json) {
        QJsonArray array;
        for (const QSerialPortInfo &info : ports) {
            QJsonObject port;
            port.insert(QStringLiteral("device"), info.systemLocation());
            port.insert(QStringLiteral("description"), info.description());
            port.insert(QStringLiteral("manufacturer"), info.manufacturer());
            // An unknown id becomes JSON null, so the key is there for every port.
            port.insert(QStringLiteral("vendorId"),
                        info.hasVendorIdentifier() ? QJsonValue(hex4(info.vendorIdentifier())) : QJsonValue());
            port.insert(QStringLiteral("productId"),
                        info.hasProductIdentifier() ? QJsonValue(hex4(info.productIdentifier())) : QJsonValue());
            array.append(port);
        }
        CliText::out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return;
    }
    // simplified() turns tabs and line breaks inside a text into single spaces, so a description
    // cannot split its line into extra columns.
    const auto field = [](const QString &text) {
        const QString simple = text.simplified();
        return simple.isEmpty() ? QStringLiteral("-") : simple;
    };
    for (const QSerialPortInfo &info : ports) {
        // Needs both ids; with the vendor alone this column is "-", though the JSON form would
        // still give the vendor.
        const QString usb = info.hasVendorIdentifier() && info.hasProductIdentifier()
                                ? hex4(info.vendorIdentifier()) + QLatin1Char(':') + hex4(info.productIdentifier())
                                : QStringLiteral("-");
        CliText::out(
            QStringList{info.systemLocation(), field(info.description()), field(info.manufacturer()), usb}.join(
                QLatin1Char('\t')));
    }
}

Choice choose(const QString &option, const CliText &text)
{
    // Returned as typed, without checking that it is present, so a device the system does not
    // enumerate can still be named.
    if (!option.isEmpty())
        return {option, QString()};
    const QString fromEnvironment = qEnvironmentVariable("STRIDER_PORT");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, QString()};

    // The second list serves only the error message, to show which ports exist when none passes
    // the filter.
    QStringList usb;
    QStringList present;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        present << info.systemLocation();
        if (isUsbPort(info))
            usb << info.systemLocation();
    }
    // With two adapters nothing is guessed: the error names both.
    if (usb.size() == 1)
        return {usb.first(), QString()};
    if (usb.size() > 1)
        return {QString(), text.message(QStringLiteral("cli_many_ports"), usb.join(QStringLiteral(", ")))};
    if (!present.isEmpty())
        return {QString(), text.message(QStringLiteral("cli_no_usb_port"), present.join(QStringLiteral(", ")))};
    return {QString(), text.message(QStringLiteral("cli_no_port"))};
}

// An empty list is no error here; the caller has to deal with it.
QStringList usbPorts()
{
    QStringList usb;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (isUsbPort(info))
            usb << info.systemLocation();
    }
    return usb;
}

} // namespace CliPorts
