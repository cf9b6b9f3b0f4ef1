#pragma once

#include <QString>

class MainWindow;
class RobotSim;

// Offers the simulator's port in the port box (while its link exists) and connects the
// window to it the way a user does: a press on the port box, then the port chosen.
// Returns once the connect handshake has run; true when the port is open.
bool connectWindow(MainWindow &window, const RobotSim &sim);
// Offers exactly this device (while it exists) in the port box and the unplug watch.
void offerPort(const QString &device);
// Chooses the "disconnect" entry of the port box.
void disconnectWindow(MainWindow &window);
