#pragma once

#include <QString>

#include <optional>

#include "engine/seriallink.h"

class CliText;

// The password of a WebREPL port: never an argument, so it stays out of the shell's history
// and the process list.
namespace CliWebRepl {

// The password for device: nothing needed (an empty string) for a port that is no WebREPL;
// else STRIDER_WEBREPL_PASSWORD, else typed on the terminal without echo. Nothing at all
// (told on stderr) when there is neither.
std::optional<QString> password(const QString &device, const CliText &text);

// The message of a failed open of device.
QString openFailure(const QString &device, const SerialLink::OpenResult &opened, const CliText &text);

} // namespace CliWebRepl
