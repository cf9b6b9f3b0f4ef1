// Platform code: the POSIX and the Windows branch of platform.h.
#include "engine/platform.h"

#include <QtGlobal>

#include <atomic>
#include <csignal>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Platform {

#ifdef Q_OS_WIN

bool isTerminal(FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

bool hasPseudoTerminals()
{
    return false;
}

namespace {

std::atomic<StopRecorder> recorder{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const StopRecorder record = recorder.load();
    if (!record)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        record(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The system ends the process when this returns, and at the latest after five
        // seconds: the wait gives the command its time to stop the robot; the program's
        // own end cuts it short.
        record(SIGTERM);
        Sleep(4500);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

StopHandlers catchStopRequests(StopRecorder record)
{
    recorder = record;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // The console's handlers are a stack: removing ours uncovers the ones before it.
    return {};
}

void restoreStopRequests(const StopHandlers &)
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

#else

bool isTerminal(FILE *stream)
{
    return isatty(fileno(stream)) == 1;
}

bool hasPseudoTerminals()
{
    return true;
}

StopHandlers catchStopRequests(StopRecorder record)
{
    StopHandlers previous;
    previous.interrupt = std::signal(SIGINT, record);
    previous.terminate = std::signal(SIGTERM, record);
    return previous;
}

void restoreStopRequests(const StopHandlers &previous)
{
    std::signal(SIGINT, previous.interrupt == SIG_ERR ? SIG_DFL : previous.interrupt);
    std::signal(SIGTERM, previous.terminate == SIG_ERR ? SIG_DFL : previous.terminate);
}

#endif

} // namespace Platform
