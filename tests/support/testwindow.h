#pragma once

#include <QList>
#include <QString>

#include <memory>

class ExpectedDialogs;
class MainWindow;
class RobotSim;

// Offers the simulator's port in the port box (while its link exists) and connects the
// window to it the way a user does: a press on the port box, then the port chosen.
// Returns once the connect handshake has run; true when the port is open.
bool connectWindow(MainWindow &window, const RobotSim &sim);
// Offers exactly this device (while it exists) in the port box and the unplug watch.
void offerPort(const QString &device);
// Online-run mode without a robot: with the worker stopped, the run stays in its upload.
void forceOnlineRun(MainWindow &window);
// Chooses the "disconnect" entry of the port box.
void disconnectWindow(MainWindow &window);

// The servo sliders' and spin boxes' values, servo 1 first.
QList<int> sliderValues(const MainWindow &window);
QList<int> spinValues(const MainWindow &window);

// A window, a simulator whose control object already exists, and the answers to the
// window's boxes, made afresh for each test function.
struct ConnectedWindow
{
    ConnectedWindow();
    ~ConnectedWindow();

    std::unique_ptr<RobotSim> sim;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ExpectedDialogs> dialogs;

    // Makes all three and connects the window (see connect()); a failed step fails the test.
    void start();
    // Makes all three without connecting.
    void open();
    // Connects the window, waits until what the handshake queued has reached the console,
    // then forgets the transcript so far. true when the port is open.
    bool connect();
    // Fails the test on an unexpected box or an expected one that never came.
    void verifyDialogs();
    // Closes the window, stops the simulator and restores the system's port list.
    void reset();
};
