// The longest stall of the UI thread while the window connects to the simulated robot,
// from the choice of the port to the end of the handshake: against a console that
// answers, one whose control object must first be created, and one that never falls
// quiet. Prints the median and the worst of several connects, in milliseconds.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "window/mainwindow.h"
#include "window/components.h"
#include "tests/support/windowparts.h"
#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "engine/portlist.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/stallmeter.h"
#include "tests/support/testwindow.h"

namespace {

struct Figures
{
    double medianStall = 0;
    double worstStall = 0;
    double medianHandshakeMs = 0;
};

Figures measure(const QStringList &options, int runs)
{
    std::vector<double> stalls;
    std::vector<double> handshakes;
    for (int i = 0; i < runs; ++i) {
        RobotSim sim;
        if (!sim.start(options))
            return {};
        ExpectedDialogs dialogs;
        MainWindow window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return {};
        offerPort(sim.portPath());
        QTest::mousePress(formWidget<ComboBox>(window, "serialComboBox"), Qt::LeftButton);
        const int index = formWidget<ComboBox>(window, "serialComboBox")->findText(sim.portPath());
        QSignalSpy finished(&window.session(), &RobotSession::handshakeFinished);
        StallMeter meter;
        QElapsedTimer clock;
        meter.start();
        clock.start();
        formWidget<ComboBox>(window, "serialComboBox")->setCurrentIndex(index);
        finished.wait(30000);
        QTest::qWait(50);
        handshakes.push_back(double(clock.elapsed()));
        stalls.push_back(meter.stopMs());
        setPortLister({});
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(handshakes.begin(), handshakes.end());
    return {stalls[stalls.size() / 2], stalls.back(), handshakes[handshakes.size() / 2]};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    const int runs = 5;
    std::printf("UI-thread stall while connecting, %d connects each, ms (target: at most 50)\n", runs);
    std::printf("%-34s %12s %12s %14s\n", "console", "median stall", "worst stall", "handshake");
    const struct
    {
        const char *name;
        QStringList options;
    } cases[] = {
        {"control object present", {QStringLiteral("--qzbot-ready")}},
        {"control object created", {}},
        {"never falls quiet", {QStringLiteral("--qzbot-ready"), QStringLiteral("--chatty")}},
    };
    for (const auto &c : cases) {
        const Figures f = measure(c.options, runs);
        std::printf("%-34s %12.1f %12.1f %14.0f\n", c.name, f.medianStall, f.worstStall, f.medianHandshakeMs);
    }
    return 0;
}
