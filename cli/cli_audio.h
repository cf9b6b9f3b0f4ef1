#pragma once

struct CliArguments;
class CliText;

// The music commands: the beats of a song, and a group's durations fitted to a tempo.
// Neither needs the robot.
namespace CliAudio {

// Exit status: 0 done, 1 the output could not be written, 2 usage or input error (a bad or
// missing sound file among them).
int run(const CliArguments &arguments, const CliText &text);

} // namespace CliAudio
