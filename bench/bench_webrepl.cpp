// Figures for a download over a WebREPL against the same over a raw TCP bridge, both to the
// simulated console paced at 115200 baud (10 bits a byte, both ways): a group of --frames
// frames (default 100) downloaded --runs times (default 5) on each, each run a group the slot
// does not hold yet, every stored file compared byte for byte; the median per link and the
// WebREPL's ratio to TCP.
//
//   bench_webrepl [--frames 100] [--runs 5]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/console/fileupload.h"
#include "core/document/actiondocument.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"

namespace {

const QString password = QStringLiteral("bench-pass");

QString documentOf(int frames, int variant)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = 200 + (i * 70) % 900 + (i == 0 ? variant : 0);
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + (i * 37 + s * 113) % 1000;
        list << frame;
    }
    return ActionDocument::write(list);
}

template <typename Done> bool waitFor(Done done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(2);
    return done();
}

// The median download time in ms over runs, or a negative number when a run failed.
double medianDownload(const QStringList &options, int frames, int runs)
{
    RobotSim sim;
    if (!sim.start(QStringList{QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"),
                               QString::number(SerialLink::baudRate)} +
                   options))
        return -1;
    RobotSession session;
    SignalLog opened(session, &RobotSession::opened);
    session.connectTo(sim.portPath(), true, password);
    if (!waitFor([&] { return opened.size() == 1; }, 30000) || !session.isOpen())
        return -2;
    std::vector<double> times;
    // The first download learns the console's abilities; it is not counted.
    for (int run = -1; run < runs; ++run) {
        const QString document = documentOf(run < 0 ? 1 : frames, run + 2);
        SignalLog finished(session, &RobotSession::downloadFinished);
        QElapsedTimer clock;
        clock.start();
        session.download(3, document);
        if (!waitFor([&] { return finished.size() == 1; }, 120000))
            return -3;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (finished.at(0).at(1).value<RobotSession::TransferOutcome>() != RobotSession::TransferOutcome::Stored ||
            sim.robotFile(QStringLiteral("3.rob")) != FileUpload::storedBytes(document))
            return -4;
        if (run >= 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("frames"), QStringLiteral("frames of the group"), QStringLiteral("N"),
                      QStringLiteral("100")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("downloads per link"), QStringLiteral("N"),
                      QStringLiteral("5")});
    parser.addHelpOption();
    parser.process(app);
    const int frames = qMax(1, parser.value(QStringLiteral("frames")).toInt());
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());

    const double tcp = medianDownload({QStringLiteral("--tcp"), QStringLiteral("0")}, frames, runs);
    const double ws = medianDownload(
        {QStringLiteral("--webrepl"), QStringLiteral("0"), QStringLiteral("--password"), password}, frames, runs);
    std::printf("Download of %d frames at %d baud against the simulator, median of %d\n", frames,
                SerialLink::baudRate, runs);
    if (tcp < 0 || ws < 0) {
        std::printf("a download failed (tcp %.0f, webrepl %.0f)\n", tcp, ws);
        return 1;
    }
    std::printf("  tcp      %8.1f ms\n", tcp);
    std::printf("  webrepl  %8.1f ms   %.3fx of tcp (target within 10%%)\n", ws, ws / tcp);
    return 0;
}
