#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

#include "engine/platform.h"

// Catches Ctrl-C (SIGINT) and SIGTERM (on Windows their console counterparts) while it
// lives, so that a command can stop the robot before the program ends. The handler only
// records the signal and wakes the event loop (a byte into a pipe that a notifier watches;
// on Windows, where there is none, a timer looks); onSignal runs in the event loop.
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
    void deliver();

    Platform::StopHandlers m_previous;
    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_poll;
    bool m_delivered = false;
};
