// Figures for storing and reading back a group in each way of transfer, against the
// simulated robot console on a line paced at 115200 baud (10 bits a byte, both ways):
//  - a download to a slot, stored and checked (click to the result), for groups of 1, 10,
//    100 and 1,000 frames: by statements at the prompt, as programs in raw mode, in
//    raw-paste, and in raw-paste compressed; the median of the runs and its ratio to the
//    line time of the group's bytes;
//  - a fetch of the same group (by statements, raw mode, raw-paste);
//  - the longest stall of the calling (UI) thread, a 5 ms timer's largest gap, throughout.
// Each way runs on a fresh connection after one small download, so that the console's
// abilities are known (the probe is once per connection) and the figures are of the
// transfer itself.
//
//   bench_transfer_modes [--frames 1,10,100,1000] [--runs 5]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/document/actiondocument.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/stallmeter.h"

namespace {

QString documentOf(int frames)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = 200 + (i * 70) % 900;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + (i * 37 + s * 113) % 1000;
        list << frame;
    }
    return ActionDocument::write(list);
}

struct Way
{
    const char *name;
    RobotSession::TransferMode mode;
    bool compress;
    bool fetch; // a fetch has nothing to compress: one figure per way of reading
};

const Way ways[] = {
    {"prompt", RobotSession::TransferMode::Prompt, false, true},
    {"raw", RobotSession::TransferMode::Raw, false, true},
    {"paste", RobotSession::TransferMode::Paste, false, true},
    {"paste+compress", RobotSession::TransferMode::Paste, true, false},
};

bool waitFor(const SignalLog &a, const SignalLog &b, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (a.size() + b.size() == 0) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
    }
    return true;
}

// Seconds of one download; negative when it failed or stored other bytes.
double download(RobotSession &session, RobotSim &sim, const QString &document)
{
    SignalLog finished(session, &RobotSession::downloadFinished);
    SignalLog cancelled(session, &RobotSession::transferCancelled);
    QElapsedTimer clock;
    clock.start();
    session.download(3, document);
    if (!waitFor(finished, cancelled, 600000) || finished.size() != 1 ||
        finished.at(0).at(1).value<RobotSession::TransferOutcome>() != RobotSession::TransferOutcome::Stored)
        return -1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return sim.robotFile(QStringLiteral("3.rob")) == FileUpload::storedBytes(document) ? seconds : -1;
}

double fetch(RobotSession &session, const QString &document)
{
    SignalLog fetched(session, &RobotSession::fetched);
    SignalLog failed(session, &RobotSession::fetchFailed);
    QElapsedTimer clock;
    clock.start();
    session.fetch(3);
    if (!waitFor(fetched, failed, 600000) || fetched.size() != 1)
        return -1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const QString expected =
        RobotFiles::documentOfStoredBytes(FileUpload::storedBytes(document)).value_or(QStringLiteral("-"));
    return fetched.at(0).at(1).toString() == expected ? seconds : -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    if (values.front() < 0)
        return -1;
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption framesOption(QStringLiteral("frames"), QString(), QStringLiteral("N,N,..."),
                                          QStringLiteral("1,10,100,1000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QString(), QStringLiteral("N"), QStringLiteral("5"));
    parser.addOption(framesOption);
    parser.addOption(runsOption);
    parser.process(app);
    QList<int> sizes;
    for (const QString &text : parser.value(framesOption).split(QLatin1Char(',')))
        sizes << text.toInt();
    const int runs = qMax(1, parser.value(runsOption).toInt());

    std::printf("Transfers at %d baud against the simulated console, median of %d\n", SerialLink::baudRate, runs);
    std::printf("ratio: the time over the line time of the group's bytes (10 bits a byte)\n\n");
    std::printf("%7s %8s %8s  %-15s %10s %7s %10s %7s %10s\n", "frames", "bytes", "line s", "way", "store s", "ratio",
                "fetch s", "ratio", "stall ms");
    bool allGood = true;
    for (const int frames : sizes) {
        const QString document = documentOf(frames);
        const qint64 bytes = FileUpload::byteCount(document);
        const double lineSeconds = double(bytes) * 10.0 / SerialLink::baudRate;
        for (const Way &way : ways) {
            RobotSim sim;
            if (!sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"),
                            QString::number(SerialLink::baudRate)})) {
                std::printf("the simulator did not start\n");
                return 1;
            }
            RobotSession session;
            session.setTransferMode(way.mode);
            session.setCompression(way.compress);
            SignalLog opened(session, &RobotSession::opened);
            session.connectTo(sim.portPath(), false);
            QDeadlineTimer deadline(10000);
            while (opened.size() == 0 && !deadline.hasExpired())
                QTest::qWait(5);
            if (!session.isOpen() || download(session, sim, documentOf(1)) < 0) {
                std::printf("%7d %8lld %8.3f  %-15s could not start\n", frames, bytes, lineSeconds, way.name);
                allGood = false;
                continue;
            }
            StallMeter stall;
            stall.start();
            std::vector<double> stores;
            std::vector<double> fetches;
            for (int i = 0; i < runs; ++i)
                stores.push_back(download(session, sim, document));
            if (way.fetch) {
                for (int i = 0; i < runs; ++i)
                    fetches.push_back(fetch(session, document));
            }
            const double stalled = stall.stopMs();
            const double store = median(stores);
            const double read = median(fetches);
            allGood = allGood && store >= 0 && (!way.fetch || read >= 0);
            if (way.fetch)
                std::printf("%7d %8lld %8.3f  %-15s %10.3f %7.2f %10.3f %7.2f %10.1f\n", frames, bytes, lineSeconds,
                            way.name, store, store / lineSeconds, read, read / lineSeconds, stalled);
            else
                std::printf("%7d %8lld %8.3f  %-15s %10.3f %7.2f %10s %7s %10.1f\n", frames, bytes, lineSeconds,
                            way.name, store, store / lineSeconds, "-", "-", stalled);
            std::fflush(stdout);
            session.shutdownAndWait();
        }
    }
    if (!allGood)
        std::printf("\nA negative figure: that transfer failed or stored other bytes.\n");
    return allGood ? 0 : 1;
}
