// Times the walk simulation, in milliseconds, median of several runs on this one thread:
// a 10-second walk as strider-cli simulates it and as the window does (keeping samples to
// draw), the walks of every gait, and the gait dialog from a changed field to its updated
// simulated speed.

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/i18n/languageTool.h"
#include "core/motion/gait.h"
#include "core/physics/walksimulation.h"
#include "window/gaitdialog.h"

namespace {

constexpr int runs = 9;

struct Figures
{
    double median = 0.0;
    double worst = 0.0;
};

Figures timeMs(const std::function<void(int run)> &operation, int count = runs)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        operation(i);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

QList<ActionInfo> tenSecondWalk(Motion::Gait gait)
{
    Motion::GaitParameters parameters = Motion::GaitParameters::defaultsFor(gait);
    parameters.cycleMs = 1000;
    parameters.cycles = 10;
    return Motion::generateGait(parameters).frames;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    LanguageTool::loadTables();
    const RobotModel model = RobotModel::defaults();

    std::printf("walk simulation, 10 s of group (one thread, median of %d runs):\n", runs);
    for (Motion::Gait gait : Motion::allGaits) {
        const QList<ActionInfo> frames = tenSecondWalk(gait);
        for (int interval : {0, 20}) {
            Physics::Options options;
            options.sampleIntervalMs = interval;
            double forward = 0.0;
            const Figures f =
                timeMs([&](int) { forward = Physics::simulate(frames, model, options).report.forwardCm; });
            std::printf("  %-5s %-26s %7.1f ms  (%5.0fx real time; walks %.1f cm)\n",
                        Motion::gaitName(gait).toUtf8().constData(),
                        interval ? "samples every 20 ms (view)" : "report only (command line)", f.median,
                        10000.0 / f.median, forward);
        }
    }

    // The dialog simulates in the change's own signal: the time of setValue is the delay.
    const auto message = [](const QString &key) { return LanguageTool::getTranslateStr(QStringLiteral("en"), key); };
    GaitDialog dialog(PoseMath::straightPose(), message, QStringLiteral("en"));
    auto *stride = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("strideBox"));
    auto *direction = dialog.findChild<QComboBox *>(QStringLiteral("directionBox"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("gaitSimulationLabel"));
    const Figures strideChange = timeMs([&](int run) { stride->setValue(20.0 + run % 5); }, 21);
    const Figures directionChange =
        timeMs([&](int run) { direction->setCurrentIndex((run + 1) % direction->count()); }, 21);
    // The longest the dialog simulates: two cycles of 3 s, cut at 4 s.
    auto *cycle = dialog.findChild<QSpinBox *>(QStringLiteral("cycleBox"));
    const Figures longCycle = timeMs([&](int run) { cycle->setValue(3000 + run % 2); }, 9);
    std::printf("gait dialog, a field changed to the simulated speed shown (median, worst of 21):\n");
    std::printf("  stride     %6.1f ms, worst %6.1f ms\n", strideChange.median, strideChange.worst);
    std::printf("  direction  %6.1f ms, worst %6.1f ms\n", directionChange.median, directionChange.worst);
    std::printf("  3 s cycle  %6.1f ms, worst %6.1f ms (4 s simulated)\n", longCycle.median, longCycle.worst);
    std::printf("  last shown: %s\n", label->text().toUtf8().constData());
    return 0;
}
