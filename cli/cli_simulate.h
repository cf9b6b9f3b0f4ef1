#pragma once

class CliText;
struct CliArguments;

// strider-cli simulate FILE [--model FILE] [--json]: the group of a .rob file played on the
// physical model of the robot, and whether it stays up.
namespace CliSimulate {

constexpr int staysUp = 0;
constexpr int usageError = 2;
constexpr int falls = 4;

int run(const CliArguments &arguments, const CliText &text);

} // namespace CliSimulate
