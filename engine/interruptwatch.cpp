#include "engine/interruptwatch.h"

#include <atomic>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Written by the handler, on whichever thread the system picks.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

#ifndef Q_OS_WIN
// The pipe that wakes the event loop: the handler writes one byte (write() may be called in
// a signal handler), the notifier of the read end reads it.
int wakePipe[2] = {-1, -1};

bool openWakePipe()
{
    if (wakePipe[0] >= 0)
        return true;
    if (pipe(wakePipe) != 0)
        return false;
    for (const int fd : wakePipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}
#endif

void recordSignal(int signal)
{
    caughtSignal = signal;
#ifndef Q_OS_WIN
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakePipe[1], &byte, 1);
    }
#endif
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    caughtSignal = 0;
#ifndef Q_OS_WIN
    const bool piped = openWakePipe();
    if (piped) {
        // Bytes of an earlier watch's signal are no news for this one.
        char drop[64];
        while (read(wakePipe[0], drop, sizeof drop) > 0) {
        }
    }
#else
    const bool piped = false;
#endif
    m_previous = Platform::catchStopRequests(recordSignal);
    if (!m_onSignal)
        return;
#ifndef Q_OS_WIN
    if (piped) {
        m_notifier = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char drop[64];
            while (read(wakePipe[0], drop, sizeof drop) > 0) {
            }
            deliver();
        });
        return;
    }
#endif
    QObject::connect(&m_poll, &QTimer::timeout, [this] { deliver(); });
    m_poll.start(20);
}

void InterruptWatch::deliver()
{
    const int signal = caughtSignal.load();
    if (signal == 0 || m_delivered)
        return;
    m_delivered = true;
    m_poll.stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_onSignal(signal);
}

InterruptWatch::~InterruptWatch()
{
    m_poll.stop();
    m_notifier.reset();
    Platform::restoreStopRequests(m_previous);
}

int InterruptWatch::caught()
{
    return caughtSignal.load();
}
