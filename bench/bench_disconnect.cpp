// The longest stall of the owner's (UI) thread when the robot is disconnected in the middle
// of a download, against a console that prints every 5 ms and so never lets a read end by
// itself. The disconnect cuts the running exchange; the figure is the worst gap between
// two turns of the event loop from the disconnect to the closed port.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/document/actiondocument.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"
#include "tests/support/stallmeter.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 5;
    QList<ActionInfo> frames;
    for (int i = 0; i < 100; ++i)
        frames << ActionInfo{};
    const QString document = ActionDocument::write(frames);

    std::vector<double> stalls;
    std::vector<double> closes;
    std::vector<double> calls;
    for (int i = 0; i < runs; ++i) {
        RobotSim sim;
        if (!sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")}))
            return 1;
        RobotSession session;
        QSignalSpy opened(&session, &RobotSession::opened);
        session.connectTo(sim.portPath(), false);
        if (!opened.wait(10000))
            return 1;
        QSignalSpy progress(&session, &RobotSession::transferProgress);
        session.download(7, document);
        // Well inside the upload, then the console starts chattering.
        while (progress.size() < 5 && progress.wait(10000)) {
        }
        sim.command(QStringLiteral("chatty on"));
        QTest::qWait(50);
        QSignalSpy closed(&session, &RobotSession::closed);
        StallMeter meter;
        QElapsedTimer clock;
        meter.start();
        clock.start();
        session.disconnectFromRobot();
        calls.push_back(double(clock.nsecsElapsed()) / 1e6);
        closed.wait(10000);
        closes.push_back(double(clock.elapsed()));
        stalls.push_back(meter.stopMs());
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(closes.begin(), closes.end());
    std::sort(calls.begin(), calls.end());
    std::printf("Disconnect during a 100-frame download at 115200 baud, console printing every 5 ms, %d runs\n", runs);
    std::printf("longest UI-thread stall, ms: median %.1f, worst %.1f (target: at most 50)\n",
                stalls[stalls.size() / 2], stalls.back());
    std::printf("the disconnect call itself, ms: median %.2f, worst %.2f\n", calls[calls.size() / 2], calls.back());
    std::printf("disconnect to port closed, ms: median %.1f, worst %.1f\n", closes[closes.size() / 2], closes.back());
    return 0;
}
