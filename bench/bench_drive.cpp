// Live drive against the simulated robot at 115200 baud, for a span of seconds (default 30,
// or the first argument): one second walking with W held, then four height steps with R and F
// a fifth of a second apart, over and over. Prints the poses per second that reached the
// console while walking, the latency from a key press to its pose having arrived whole at
// the console (median and worst), the UI thread's longest stall, and the resident memory at
// the start and the end of the span.
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/console/statements.h"
#include "core/i18n/languageTool.h"
#include "core/motion/bodypose.h"
#include "tests/support/sessionwait.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/stallmeter.h"
#include "tests/support/testwindow.h"
#include "window/drive/drivecontroller.h"
#include "window/drive/drivetools.h"
#include "window/mainwindow.h"

namespace {

// Seconds on the monotonic clock, the one the simulator stamps its transcript with.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

QString poseStatement(double heightMm)
{
    const ServoPose values = Motion::bodyPoseServos(Motion::BodyPose{heightMm, 0, 0, 0}).values;
    return Console::streamPose(QList<int>(values.begin(), values.end()));
}

// Runs the event loop for ms, keeping the UI thread as a user would leave it.
void pause(int ms)
{
    QTest::qWait(ms);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("SDL_VIDEODRIVER", "dummy");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const double span = argc > 1 ? std::max(2.0, QByteArray(argv[1]).toDouble()) : 30.0;
    LanguageTool::loadTables();

    RobotSim sim;
    if (!sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")})) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    ExpectedDialogs dialogs;
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !connectWindow(window, sim) || !SessionWait::sync(window.session())) {
        std::fprintf(stderr, "the window did not connect\n");
        return 1;
    }
    pause(300);

    // The simulator's clock: a short statement on an idle line, its arrival against when it left.
    double offset = 1e9;
    for (int i = 0; i < 5; ++i) {
        sim.clearTranscript();
        const double sent = now();
        SessionWait::ask(window.session(), QStringLiteral("%1").arg(i), Console::Wait::quickReply);
        const QVector<RobotSim::Entry> entries = sim.entries();
        if (!entries.isEmpty())
            offset = std::min(offset, entries.first().time - sent - 3 * 10.0 / 115200.0);
    }
    sim.clearTranscript();

    DriveController &drive = *window.driveTools().drive();
    window.driveTools().driveAction()->trigger();
    if (!drive.isDriving()) {
        std::fprintf(stderr, "drive mode did not start\n");
        return 1;
    }
    pause(500);

    struct Step
    {
        double at;
        QString statement;
    };
    std::vector<Step> steps;
    std::vector<std::pair<double, double>> walks; // held from, to
    StallMeter stall;
    const double rssStart = residentMb();
    stall.start();
    const double start = now();
    double height = 0;
    while (now() - start < span) {
        const double from = now();
        QTest::keyPress(&window, Qt::Key_W);
        pause(1000);
        QTest::keyRelease(&window, Qt::Key_W);
        walks.emplace_back(from, now());
        pause(200);
        for (int i = 0; i < 4; ++i) {
            const bool up = i % 2 == 0;
            height += up ? DriveController::heightStepMm : -DriveController::heightStepMm;
            steps.push_back({now(), poseStatement(height)});
            QTest::keyClick(&window, up ? Qt::Key_R : Qt::Key_F);
            pause(200);
        }
    }
    const double stallMs = stall.stopMs();
    const double rssEnd = residentMb();
    window.driveTools().driveAction()->trigger();
    pause(300);

    const QVector<RobotSim::Entry> entries = sim.entries();
    double walkSeconds = 0;
    int walkPoses = 0;
    for (const auto &[from, to] : walks) {
        walkSeconds += to - from;
        for (const RobotSim::Entry &entry : entries) {
            const double at = entry.time - offset;
            if (at >= from && at <= to && entry.line.startsWith(QLatin1String("_sp(")))
                ++walkPoses;
        }
    }
    std::vector<double> latencies;
    int missing = 0;
    for (const Step &step : steps) {
        bool found = false;
        for (const RobotSim::Entry &entry : entries) {
            const double at = entry.time - offset;
            if (at >= step.at - 0.001 && entry.line == step.statement) {
                latencies.push_back((at - step.at) * 1000.0);
                found = true;
                break;
            }
        }
        missing += found ? 0 : 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double worst = latencies.empty() ? 0 : latencies.back();
    std::printf("live drive at 115200 baud against the simulator, %.0f s\n", now() - start);
    std::printf("poses per second while walking: %.1f (%d poses in %.1f s)\n", walkPoses / walkSeconds, walkPoses,
                walkSeconds);
    std::printf("input to wire: median %.1f ms, worst %.1f ms over %zu inputs (%d never arrived)\n", median, worst,
                latencies.size(), missing);
    std::printf("UI stall: worst %.1f ms\n", stallMs);
    std::printf("resident memory: %.1f MB at the start, %.1f MB at the end\n", rssStart, rssEnd);
    return 0;
}
