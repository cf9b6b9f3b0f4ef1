/*
 * Keeps one replaceable port lister behind a mutex and falls back to the system's serial ports
 * while that lister is empty.
 */
#include "engine/portlist.h"

#include <QSerialPortInfo>

#include <mutex>

namespace {
std::mutex listerMutex;
PortLister &currentLister()
{
    static PortLister lister;
    return lister;
}
} // namespace

QStringList systemPorts()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    return names;
}

QStringList listPorts()
{
    PortLister lister;
    {
        // Copied under the lock but called outside it, so a lister may itself call setPortLister
        // without a deadlock.
        std::lock_guard<std::mutex> lock(listerMutex);
        lister = currentLister();
    }
    return lister ? lister() : systemPorts();
}

void setPortLister(PortLister lister)
{
    std::lock_guard<std::mutex> lock(listerMutex);
    currentLister() = std::move(lister);
}
