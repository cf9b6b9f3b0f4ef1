// labels: threaded
// The long parts of opening and saving run off the UI thread: the event loop keeps turning
// meanwhile (timers, repaints), and says so when the work is slow.
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>

#include "window/offthread.h"

class TestOffThread : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventLoopTurnsDuringTheWork()
    {
        QThread *const uiThread = QThread::currentThread();
        std::atomic<QThread *> workThread{nullptr};
        std::promise<void> timerRan;
        std::future<void> timerSeen = timerRan.get_future();
        // The work waits for a timer of the UI thread: it ends only if the loop turns.
        QTimer::singleShot(0, [&] { timerRan.set_value(); });
        runOffThread([&] {
            workThread = QThread::currentThread();
            timerSeen.wait();
        });
        QVERIFY(workThread.load() != nullptr);
        QVERIFY(workThread.load() != uiThread);
    }

    void slowWorkSaysSo()
    {
        QThread *const uiThread = QThread::currentThread();
        std::promise<void> slowSaid;
        std::future<void> slowSeen = slowSaid.get_future();
        QThread *slowThread = nullptr;
        QStringList order;
        runOffThread([&] { slowSeen.wait(); },
                     [&] {
                         slowThread = QThread::currentThread();
                         order << QStringLiteral("slow");
                         slowSaid.set_value();
                     },
                     [&] { order << QStringLiteral("done"); });
        QCOMPARE(slowThread, uiThread);
        QCOMPARE(order, (QStringList{QStringLiteral("slow"), QStringLiteral("done")}));
    }

    void quickWorkSaysNothing()
    {
        int slow = 0;
        int done = 0;
        bool worked = false;
        runOffThread([&] { worked = true; }, [&] { ++slow; }, [&] { ++done; });
        QVERIFY(worked);
        QCOMPARE(slow, 0);
        QCOMPARE(done, 0);
    }
};

QTEST_MAIN(TestOffThread)
#include "tst_offthread.moc"
