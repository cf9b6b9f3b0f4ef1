#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/concurrency.h"
#include "engine/seriallink.h"

// The robot as the program is connected to it: the serial link, the open port and its
// name, the unplug watch and the connect handshake. Knows no widget; the window and the
// command line both drive it.
class RobotLink : public QObject
{
    Q_OBJECT
public:
    explicit RobotLink(QObject *parent = nullptr);
    ~RobotLink() override;

    SerialLink &serial() { return *m_serial; }
    bool isOpen() const { return m_serial->isOpen(); }
    // The device of the open port; empty when none is open.
    QString portName() const { return m_port.get(); }

    // Opens the device; emits opened() on success. Does not talk to the robot.
    SerialLink::OpenResult open(const QString &device);
    // Closes the port (if open) and emits closed().
    void close();

    // The connect handshake, off the calling thread: the default pose, the control object
    // when the console lacks it, then the servo positions. Emits handshakeFinished().
    void startHandshake();
    // The same handshake on the calling thread; the positions, or nothing when the
    // console gave no usable answer. Never call it on the UI thread.
    std::optional<QList<int>> handshake();

    // Makes sure the control object exists without moving the robot: reads the positions
    // and creates the object only when the console says it is not defined. The positions
    // read (after creating, read again), or nothing when no usable answer came.
    std::optional<QList<int>> ensureControlObject();

    // One statement, queued.
    void write(const QString &statement) { m_serial->write(statement); }
    // The servo positions as the console reports them; nothing without a usable reply.
    std::optional<QList<int>> readPositions();

    // A wait that shutdown() cuts short; false when cut short.
    bool pause(int ms) { return m_closing.sleepFor(ms); }
    bool isShuttingDown() const { return m_closing.isInterrupted(); }

    // Ends the watch, the handshake's waits and the link's running unit; joins the
    // threads. Safe to call twice; the link is unusable afterwards.
    void shutdown();

    static const QString readPositionsStatement;

Q_SIGNALS:
    void opened(const QString &port);
    void closed();
    // The open port's device disappeared (a pulled cable): once per loss.
    void lost(const QString &port);
    // answered: the console replied to the handshake with usable positions.
    void handshakeFinished(bool answered, const QList<int> &positions);

private:
    struct HandshakeResult
    {
        bool answered = false;
        QList<int> positions;
    };
    void deliverHandshake();
    // The two creation statements with the waits the console needs; false when cut short.
    bool createControlObject();
    void watchTick();
    void post(std::function<void()> job);

    std::unique_ptr<SerialLink> m_serial;
    Guarded<QString> m_port;
    Interrupter m_closing;
    std::atomic<bool> m_shutDown{false};

    std::thread m_watch; // the unplug watch
    int m_watchTicks = 0;
    QString m_reportedPort; // watch thread only

    // Long jobs (the handshake) run here one after another, never on the caller's thread.
    BlockingQueue<std::function<void()>> m_jobs;
    std::thread m_jobThread;
    std::mutex m_handshakeMutex;
    std::deque<HandshakeResult> m_handshakeResults;
};
