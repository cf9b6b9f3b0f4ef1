/*
 * Turns a stop signal into an ordinary call: the handler only stores the number in one
 * process-wide atomic, which a 20 ms timer or caught() reads.
 */
#include "engine/interruptwatch.h"

#include <atomic>

namespace {

// Written by the handler, on whichever thread the system picks.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void recordSignal(int signal)
{
    caughtSignal = signal;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void(int)> onSignal)
{
    // Cleared before the handler is installed; the other way round a signal arriving in between
    // would be lost.
    caughtSignal = 0;
    m_previous = Platform::catchStopRequests(recordSignal);
    if (onSignal) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, onSignal] {
            if (const int signal = caughtSignal.load()) {
                // Stopped first, so onSignal runs at most once per watch.
                m_poll.stop();
                onSignal(signal);
            }
        });
        m_poll.start(20);
    }
}

InterruptWatch::~InterruptWatch()
{
    m_poll.stop();
    Platform::restoreStopRequests(m_previous);
}

int InterruptWatch::caught()
{
    return caughtSignal.load();
}
