#pragma once

class CliText;
struct CliArguments;

// strider-cli's motion commands, which need no robot: gait (a walking pattern as a .rob
// document), smooth (the moves into frames of a .rob file as steps along a curve) and
// speed (durations divided by a factor). Each writes the document to -o FILE, replaced
// only once the whole text is on disk, or to stdout.
namespace CliMotion {

// Exit status of a motion command: written.
constexpr int written = 0;
// The output could not be written (a full disk, a read-only folder, a closed stdout).
constexpr int writeFailed = 1;
// A usage error or bad input; nothing is written.
constexpr int usageError = 2;

// Runs the command the parser read (one of these three); the exit status.
int run(const CliArguments &arguments, const CliText &text);

} // namespace CliMotion
