#pragma once

#include <QString>

#include "cli/cli_options.h"

class CliText;

// Runs a command that talks to the robot on the given device: opens the port, then
// drives the robot through the engine's RobotLink and RobotSession as the window does.
// The exit status: 0 done, 1 the robot failed or gave no usable reply, 3 the port could
// not be opened, 128 + the signal when a signal stopped the robot.
// document: the action document to download or play, already read and checked.
int runRobotCommand(const CliOptions &options, const QString &device, const QString &document, const CliText &text);
