#pragma once

// Platform code: what the command line needs from the system beyond Qt. One file,
// cli_platform_posix_win.cpp, holds the POSIX and the Windows branch of each function.

#include <cstdio>

namespace Platform {

// True when the stream is a terminal (on Windows a console), not a file or a pipe.
bool isTerminal(FILE *stream);

// A function that records a stop request by its number: SIGINT for Ctrl-C, SIGTERM for a
// request to end (on Windows: Ctrl-Break is SIGINT, closing the console SIGTERM), so
// that the exit status is 128 + that number everywhere. It is called on whichever thread
// the system picks, and may only store into a lock-free atomic.
using StopRecorder = void (*)(int);

// What handled the stop requests before catchStopRequests; restoreStopRequests puts it back.
struct StopHandlers
{
    StopRecorder interrupt = nullptr;
    StopRecorder terminate = nullptr;
};

StopHandlers catchStopRequests(StopRecorder record);
void restoreStopRequests(const StopHandlers &previous);

} // namespace Platform
