#pragma once

#include "cli/cli_options.h"

class CliText;

// strider-cli body: the servo values that hold the body in a pose over planted feet, set on
// the robot or, with --print, written without one.
namespace CliBody {

// The exit status: 0 done, 1 the robot failed, 2 a usage error or a pose out of reach
// (nothing sent), 3 the port could not be opened.
int run(const CliArguments &arguments, const CliText &text);

} // namespace CliBody
