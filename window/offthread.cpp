/*
 * The work runs on a std::thread while the caller turns a local event loop, which a queued quit
 * from the worker ends; join() then makes sure the thread is over before the locals it captured by
 * reference go away.
 */
#include "window/offthread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <thread>

void runOffThread(const std::function<void()> &work, const std::function<void()> &slow,
                  const std::function<void()> &done)
{
    QEventLoop loop;
    std::atomic<bool> finished{false};
    bool saidSlow = false;
    QTimer slowTimer;
    slowTimer.setSingleShot(true);
    if (slow) {
        QObject::connect(&slowTimer, &QTimer::timeout, &loop, [&] {
            saidSlow = true;
            slow();
        });
    }
    std::thread worker([&] {
        // An exception must not leave work(): nothing catches it on this thread, so it would
        // terminate the program.
        work();
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The quit may be queued before the loop runs: it is taken at the loop's first turn.
    if (!finished) {
        if (slow)
            slowTimer.start(slowAfterMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    slowTimer.stop();
    worker.join();
    if (saidSlow && done)
        done();
}
