#pragma once

class CliText;
struct CliArguments;

// strider-cli's commands that read what the robot stores: slots (which slots hold a
// group, with the sizes), fetch N [-o FILE] (one group back, as the window saves it)
// and backup DIR (every stored group as DIR/N.rob).
namespace CliTransfer {

// Runs the command the parser read (one of these three); the exit status.
int run(const CliArguments &arguments, const CliText &text);

} // namespace CliTransfer
