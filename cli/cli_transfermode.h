#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "engine/rawtransfer.h"

class RobotSession;

// --mode auto|paste|raw|prompt and --no-compress: how download, play, fetch and backup
// reach the robot's files. They stand among the command's own arguments; take() lifts them
// out before the commands' parsers read the rest, and every robot session the command
// opens uses them (apply()).
namespace CliTransferMode {

struct Taken
{
    QStringList arguments; // the arguments without the transfer options
    // A --mode that names no mode (or none at all): a usage error.
    std::optional<QString> badMode;
    QString language; // --lang, for that message: "en", "cn" or empty (the system's)
};
Taken take(const QStringList &arguments);
void apply(RobotSession &session);

} // namespace CliTransferMode
