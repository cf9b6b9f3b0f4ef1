// The music kept in time with a robot: the console simulator at 115200 baud runs a group
// online (frames of 500 ms), its frame reports start and follow the music's clock (silent
// here: no sound device is needed). Prints the start offset and the drift in milliseconds.
// usage: bench_musicsync [SECONDS] (default 180)
//
// The robot starts frame k at robotStart + start(k) on its own clock; its report arrives
// a little later. robotStart is estimated as the earliest (arrival - start(k)) over the
// run, since the least delayed report is the closest to the robot's own moment. The start
// offset is when the music started against that; the drift at each report is the music's
// position on the group's axis against start(k) there.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/document/actiondocument.h"
#include "core/document/playback.h"
#include "engine/audio/musicplayer.h"
#include "engine/audio/musicsync.h"
#include "tests/support/sessionwait.h"
#include "engine/robotsession.h"
#include "tests/support/robotsim.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 180;
    constexpr int frameMs = 500;
    const int frameCount = seconds * 1000 / frameMs;
    QList<ActionInfo> frames;
    for (int i = 0; i < frameCount; ++i) {
        ActionInfo frame;
        frame.duration = frameMs;
        frame.servoPos[0] = 1200 + (i % 2) * 300;
        frames << frame;
    }
    const FrameTimeline timeline(frames);

    RobotSim sim;
    if (!sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")})) {
        std::printf("the simulator did not start\n");
        return 1;
    }
    RobotSession session;
    if (!SessionWait::open(session, sim.portPath()).ok) {
        std::printf("the simulator's port did not open\n");
        return 1;
    }
    MusicPlayer player;
    MusicSync sync(player);
    sync.setFrames(frames);
    QElapsedTimer clock;
    clock.start();
    std::vector<double> arrivals(std::size_t(frameCount), -1);
    std::vector<double> drifts;
    qint64 musicStart = -1;
    int corrections = 0;
    QObject::connect(&session, &RobotSession::runProgress, &sync, [&](int row) {
        const double now = clock.nsecsElapsed() / 1e6;
        if (row >= 0 && row < frameCount && arrivals[std::size_t(row)] < 0)
            arrivals[std::size_t(row)] = now;
        sync.frameReported(row, QDeadlineTimer::current().deadline() - session.lastReportHeardAt());
        if (musicStart < 0 && sync.isRunning())
            musicStart = qint64(now);
    });
    QObject::connect(&sync, &MusicSync::driftMeasured, &sync,
                     [&](int, qint64 drift) { drifts.push_back(double(drift)); });
    QObject::connect(&sync, &MusicSync::corrected, &sync, [&] { ++corrections; });
    QObject::connect(&session, &RobotSession::runEnded, &sync, &MusicSync::ended);
    QSignalSpy ended(&session, &RobotSession::runEnded);
    std::printf("Running %d frames of %d ms (%d s) online on the simulator at 115200 baud...\n", frameCount, frameMs,
                seconds);
    std::fflush(stdout);
    session.startOnlineRun(ActionDocument::write(frames));
    if (!ended.wait((seconds + 120) * 1000)) {
        std::printf("the run did not end\n");
        return 1;
    }
    double robotStart = 1e18;
    int reported = 0;
    for (int row = 0; row < frameCount; ++row) {
        if (arrivals[std::size_t(row)] < 0)
            continue;
        ++reported;
        robotStart = std::min(robotStart, arrivals[std::size_t(row)] - double(timeline.start(row)));
    }
    if (reported == 0 || musicStart < 0) {
        std::printf("no frame was reported\n");
        return 1;
    }
    double worstDrift = 0;
    double meanDrift = 0;
    for (double drift : drifts) {
        worstDrift = std::max(worstDrift, std::abs(drift));
        meanDrift += drift;
    }
    meanDrift = drifts.empty() ? 0 : meanDrift / double(drifts.size());
    // The robot's clock against the host's over the run: the report delay at the end less
    // the one at the start.
    double last = 0;
    for (int row = frameCount - 1; row >= 0; --row) {
        if (arrivals[std::size_t(row)] >= 0) {
            last = arrivals[std::size_t(row)] - double(timeline.start(row)) - robotStart;
            break;
        }
    }
    std::printf("  frames reported %d of %d\n", reported, frameCount);
    std::printf("  start offset (music start after the robot's first frame): %.1f ms (goal <= 30)\n",
                double(musicStart) - robotStart);
    std::printf("  drift, music against each report: worst %.1f ms, mean %.1f ms over %zu reports (goal <= 50)\n",
                worstDrift, meanDrift, drifts.size());
    std::printf("  music moved to the robot: %d times (over %lld ms)\n", corrections,
                static_cast<long long>(MusicSync::driftTolerance));
    std::printf("  robot against host clock at the last report: %.1f ms\n", last);
    return 0;
}
