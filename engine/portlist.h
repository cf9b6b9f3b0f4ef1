#pragma once

#include <QStringList>

#include <functional>

// The ports offered by the port box and watched by the unplug watch, as device names.
// By default the system's serial ports; the demo and the tests put the simulated
// robot's port in. Safe to call from any thread.
using PortLister = std::function<QStringList()>;

QStringList listPorts();
QStringList systemPorts();
void setPortLister(PortLister lister); // an empty lister restores the system's ports
