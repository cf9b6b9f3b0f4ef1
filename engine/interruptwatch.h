#pragma once

#include <QTimer>

#include <functional>

#include "engine/platform.h"

// Catches Ctrl-C (SIGINT) and SIGTERM (on Windows their console counterparts) while it
// lives, so that a command can stop the robot before the program ends. The handler only
// records the signal; onSignal runs in the event loop, which looks for it every few
// milliseconds.
class InterruptWatch
{
public:
    explicit InterruptWatch(std::function<void(int)> onSignal = {});
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    // The signal caught, or 0; for loops that run without the event loop.
    static int caught();

private:
    Platform::StopHandlers m_previous;
    QTimer m_poll;
};
