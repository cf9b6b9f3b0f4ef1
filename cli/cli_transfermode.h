#pragma once

#include <QString>
#include <QStringList>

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
    // Usage error: the message key and its value ("cli_bad_mode"); empty when all is well.
    QString errorKey;
    QString errorValue;
    QString language; // --lang, for that message: "en", "cn" or empty (the system's)
};
Taken take(const QStringList &arguments);
void apply(RobotSession &session);

} // namespace CliTransferMode
