#pragma once

// Platform code: what the programs need from the system beyond Qt. One file,
// platform_posix_win.cpp, holds the POSIX and the Windows branch of each function.

#include <cstdio>

namespace Platform {

// True when the stream is a terminal (on Windows a console), not a file or a pipe.
bool isTerminal(FILE *stream);

// True where the system offers pseudo-terminals (POSIX), on which a simulated console
// passes for a serial device; Windows has none.
bool hasPseudoTerminals();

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
