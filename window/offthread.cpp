#include "window/offthread.h"

#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <thread>

void runOffThread(const std::function<void()> &work)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The quit may be queued before the loop runs: it is taken at the loop's first turn.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}
