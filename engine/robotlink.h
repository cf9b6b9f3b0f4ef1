#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

#include "engine/concurrency.h"
#include "engine/seriallink.h"

// The robot as the program is connected to it: the serial link, the open port and its
// name, the unplug watch and the connect handshake. It starts no thread of its own: the
// port belongs to the serial link's thread, the watch is a timer of the owner's thread
// whose check runs on the link thread, and the handshake runs on the caller's thread (the
// tasks' worker). Knows no widget.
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

    // Opens the device. Does not talk to the robot. Blocks until the link thread has tried.
    SerialLink::OpenResult open(const QString &device);
    // Closes the port (if open), waiting until it is closed.
    void close();
    // Closes without waiting: the running exchange ends at once; closed() follows.
    void closeSoon();

    // The connect handshake on the calling thread (never the UI thread): the default pose,
    // the control object when the console lacks it, then the servo positions; nothing when
    // the console gave no usable answer.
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

    // No unplug notice after this.
    void stopWatching() { m_watch.stop(); }
    // Ends the handshake's waits and the link's running unit; the link thread stops.
    // Safe to call twice; the link is unusable afterwards.
    void shutdown();

Q_SIGNALS:
    void closed(const QString &port);
    // The open port's device disappeared (a pulled cable, a closed connection): once per loss.
    void lost(const QString &port);

private:
    // The two creation statements with the waits the console needs; false when cut short.
    bool createControlObject();
    void watchTick();

    std::unique_ptr<SerialLink> m_serial;
    Guarded<QString> m_port;
    Interrupter m_closing;
    QTimer m_watch;
    std::atomic<bool> m_watchPending{false};
    QString m_reportedPort; // owner thread only
};
