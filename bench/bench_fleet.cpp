// Many robots from one window: simulated robots on pseudo-terminals at 115200 baud (30 by
// default, or the count given), driven through the robots panel. Prints
//   - the download of a 100-frame group to one robot and to all, and their ratio;
//   - the start skew of a stored run and of an online run, at the consoles (the moment
//     each console received the run statement's line end);
//   - stop-all: from the key press to the last console's stop statement;
//   - the UI thread's longest stall during the download to all;
//   - resident memory per robot connected beyond the first.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/i18n/languageTool.h"
#include "core/document/framedocument.h"
#include "engine/portlist.h"
#include "engine/robotfleet.h"
#include "tests/support/robotsim.h"
#include "tests/support/stallmeter.h"
#include "window/mainwindow.h"
#include "window/robotlistpanel.h"

namespace {

const QString storedRun = QStringLiteral("qzbot.action_run('7')");
const QString onlineRun = QStringLiteral("qzbot.action_run(\"runonline\")");
const QString stopStatement = QStringLiteral("qzbot.stop_action()");

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double nowSeconds()
{
    return double(QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs()) / 1e9;
}

// The last arrival of line at any console after since, and the first; -1 when one lacks it.
std::pair<double, double> arrivals(const std::vector<std::unique_ptr<RobotSim>> &sims, const QString &line,
                                   double since)
{
    double first = 1e300;
    double last = 0;
    for (const std::unique_ptr<RobotSim> &sim : sims) {
        double at = -1;
        for (const RobotSim::Entry &entry : sim->entries()) {
            if (entry.line == line && entry.monotonic >= since) {
                at = entry.monotonic;
                break;
            }
        }
        if (at < 0)
            return {-1, -1};
        first = std::min(first, at);
        last = std::max(last, at);
    }
    return {first, last};
}

bool waitForArrivals(const std::vector<std::unique_ptr<RobotSim>> &sims, const QString &line, double since,
                     std::pair<double, double> *result)
{
    return QTest::qWaitFor(
        [&] {
            *result = arrivals(sims, line, since);
            return result->first > 0;
        },
        60000);
}

// An event loop, as the window runs: a wait that sleeps between looks would count as a stall.
void waitIdle(RobotFleet &fleet)
{
    if (!fleet.isBusy())
        return;
    QEventLoop loop;
    QObject::connect(&fleet, &RobotFleet::taskFinished, &loop, [&] {
        if (!fleet.isBusy())
            loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 30;
    // Pseudo-terminals, whatever the environment asks of the tests.
    qunsetenv("STRIDER_SIM_TRANSPORT");

    std::vector<std::unique_ptr<RobotSim>> sims;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        auto sim = std::make_unique<RobotSim>();
        if (!sim->start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")})) {
            std::fprintf(stderr, "simulator %d did not start\n", i);
            return 1;
        }
        paths << sim->portPath();
        sims.push_back(std::move(sim));
    }
    setPortLister([paths] {
        QStringList present;
        for (const QString &path : paths) {
            if (QFileInfo::exists(path))
                present << path;
        }
        return present;
    });

    MainWindow window;
    window.show();
    RobotListPanel &panel = window.robotList();
    RobotFleet &fleet = panel.fleet();
    QList<ActionInfo> frames(100);
    for (int i = 0; i < frames.size(); ++i) {
        frames[i].duration = 100;
        frames[i].servoPos[i % 8] = 1000 + 7 * i;
    }
    window.document().insertFrames(0, frames);
    const QString document = window.document().documentText();
    const auto connected = [&](int robots) {
        return QTest::qWaitFor(
            [&] {
                int ready = 0;
                for (int i = 0; i < robots; ++i) {
                    const RobotFleet::Robot *robot = fleet.robot(paths.at(i));
                    ready += robot && robot->state == RobotFleet::State::Connected && robot->slotCount >= 0 ? 1 : 0;
                }
                return ready == robots;
            },
            120000);
    };

    // One robot.
    if (!panel.connectRobot(paths.first()) || !connected(1)) {
        std::fprintf(stderr, "the first robot did not connect\n");
        return 1;
    }
    const double oneRobotMb = residentMb();
    QElapsedTimer clock;
    clock.start();
    fleet.downloadAll(7, document, {paths.first()});
    waitIdle(fleet);
    const double oneMs = double(clock.nsecsElapsed()) / 1e6;

    // All of them.
    for (int i = 1; i < count; ++i)
        panel.connectRobot(paths.at(i));
    if (!connected(count)) {
        std::fprintf(stderr, "not every robot connected\n");
        return 1;
    }
    const double allRobotsMb = residentMb();
    StallMeter meter;
    meter.start();
    clock.start();
    fleet.downloadAll(7, document);
    waitIdle(fleet);
    const double allMs = double(clock.nsecsElapsed()) / 1e6;
    const double stallMs = meter.stopMs();

    // A stored run, started together.
    double since = nowSeconds();
    fleet.runAll(7);
    std::pair<double, double> run{-1, -1};
    const bool runArrived = waitForArrivals(sims, storedRun, since, &run);
    fleet.stopAll();
    waitIdle(fleet);
    QTest::qWait(300);

    // An online run, started together, then stopped with the key.
    since = nowSeconds();
    fleet.playAll(document);
    std::pair<double, double> online{-1, -1};
    const bool onlineArrived = waitForArrivals(sims, onlineRun, since, &online);
    const double pressed = nowSeconds();
    QTest::keyClick(&window, Qt::Key_Escape);
    std::pair<double, double> stop{-1, -1};
    const bool stopArrived = waitForArrivals(sims, stopStatement, pressed, &stop);

    std::printf("robots: %d simulated, pseudo-terminals at 115200 baud\n", count);
    std::printf("download of %lld frames: one robot %.0f ms, all %d robots %.0f ms, ratio %.2f (goal <= 1.30)\n",
                static_cast<long long>(frames.size()), oneMs, count, allMs, allMs / oneMs);
    if (runArrived)
        std::printf("start skew of a stored run at the consoles: %.1f ms (goal <= 20)\n",
                    (run.second - run.first) * 1e3);
    else
        std::printf("start skew of a stored run: not every console received it\n");
    if (onlineArrived)
        std::printf("start skew of an online run at the consoles: %.1f ms (goal <= 20)\n",
                    (online.second - online.first) * 1e3);
    else
        std::printf("start skew of an online run: not every console received it\n");
    if (stopArrived)
        std::printf("stop-all, key press to the last console's stop: %.1f ms (goal <= 100)\n",
                    (stop.second - pressed) * 1e3);
    else
        std::printf("stop-all: not every console received the stop\n");
    std::printf("longest UI stall during the download to all: %.1f ms (goal <= 16)\n", stallMs);
    std::printf("resident memory: %.1f MB with one robot, %.1f MB with %d: %.2f MB per robot beyond one "
                "(goal <= 1.00)\n",
                oneRobotMb, allRobotsMb, count, (allRobotsMb - oneRobotMb) / (count - 1));
    setPortLister({});
    return 0;
}
