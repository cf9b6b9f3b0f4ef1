#pragma once

#include <QLockFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "engine/portlist.h"

// strider-demo's simulated robot: tools/robot_sim.py as a child process, with the robot's
// file system in a temporary folder; both live exactly as long as this object.
class DemoRobot
{
public:
    // How the simulator's console is reached: on a pseudo-terminal, which the program opens
    // as it opens a robot's serial device, or on a loopback TCP port ("tcp://127.0.0.1:N").
    enum class Transport { PseudoTerminal, Tcp };

    // A pseudo-terminal where the system has them, TCP elsewhere; STRIDER_DEMO_TRANSPORT
    // ("pty" or "tcp") picks one itself.
    static Transport chosenTransport();

    DemoRobot() = default;
    ~DemoRobot();
    DemoRobot(const DemoRobot &) = delete;
    DemoRobot &operator=(const DemoRobot &) = delete;

    // Starts the simulator, paced at the robot's 115200 baud; the device name of its port
    // (a link path, or "tcp://127.0.0.1:PORT"), or an empty text with the reason in error.
    QString start(Transport transport, QString *error);
    void stop();

    // The system's ports and the robot's while it can be reached: what the port box offers.
    // The lister may be called on any thread and outlive this object.
    PortLister portLister() const;

private:
    static QString folderTemplate();
    static void sweepAbandonedFolders();

    QTemporaryDir m_base{folderTemplate()};
    std::unique_ptr<QLockFile> m_owner;
    std::unique_ptr<QProcess> m_process;
    QString m_port;
    bool m_tcp = false;
    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
};
