#include "engine/portlist.h"

#include <QElapsedTimer>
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

namespace {
// Every open port's unplug watch asks for the listing several times a second; with many
// robots connected one system scan serves all who ask within this long.
constexpr qint64 listingReuseMs = 200;

QStringList recentSystemPorts()
{
    static std::mutex mutex;
    static QStringList listing;
    static QElapsedTimer age;
    std::lock_guard<std::mutex> lock(mutex);
    if (!age.isValid() || age.elapsed() >= listingReuseMs) {
        listing = systemPorts();
        age.start();
    }
    return listing;
}
} // namespace

QStringList listPorts()
{
    PortLister lister;
    {
        std::lock_guard<std::mutex> lock(listerMutex);
        lister = currentLister();
    }
    return lister ? lister() : recentSystemPorts();
}

void setPortLister(PortLister lister)
{
    std::lock_guard<std::mutex> lock(listerMutex);
    currentLister() = std::move(lister);
}
