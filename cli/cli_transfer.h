#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class CliText;

// strider-cli's commands that read what the robot stores: slots (which slots hold a
// group, with the sizes), fetch N [-o FILE] (one group back, as the window saves it)
// and backup DIR (every stored group as DIR/N.rob).
namespace CliTransfer {

// Runs the command when the arguments (the program name first) name one of these, or ask
// for the help; the exit status then. Nothing when another command is meant.
std::optional<int> run(const QStringList &arguments);

} // namespace CliTransfer
