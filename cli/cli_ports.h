#pragma once

#include <QString>
#include <QStringList>

class CliText;

// The serial ports as the system enumerates them.
namespace CliPorts {

// Prints every port: one line each (device, description, manufacturer and USB
// vendor:product, separated by tabs, "-" where unknown), or a JSON array.
void print(bool json);

struct Choice
{
    QString device; // empty when none could be chosen
    QString error;  // then: why, naming the candidates
};

// The port to use: the option, else the environment variable STRIDER_PORT, else the
// only USB or ACM serial port present.
Choice choose(const QString &option, const CliText &text);

// Every USB or ACM serial port present (--ports all).
QStringList usbPorts();

} // namespace CliPorts
