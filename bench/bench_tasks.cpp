// Figures for the device tasks against the simulated robot console on a line paced at
// 115200 baud (10 bits a byte), once with a console that prints no prompt (the tasks
// fall back to their fixed waits) and once with the prompt (the tasks go on as soon as
// the console has answered):
//  - wall time of a 100-frame slot download (click to the result);
//  - start of an online run of 10 and of 100 frames (click to the robot's first frame
//    report);
//  - the longest stall of the UI thread (a 5 ms timer's largest gap) throughout.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "window/mainwindow.h"
#include "window/components.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "engine/portlist.h"
#include "engine/seriallink.h"
#include "core/console/fileupload.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/stallmeter.h"
#include "tests/support/testwindow.h"
#include "tests/support/sessionwait.h"

namespace {

struct Rig
{
    RobotSim sim;
    std::unique_ptr<MainWindow> window;
    bool ok = false;

    explicit Rig(const QStringList &options)
    {
        if (!sim.start(QStringList{QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"),
                                   QString::number(SerialLink::baudRate)} +
                       options))
            return;
        window = std::make_unique<MainWindow>();
        ok = connectWindow(*window, sim) && SessionWait::sync(window->session());
        QTest::qWait(100);
    }
    void setFrames(int count, int durationMs)
    {
        window->document().clear();
        formWidget<NumberEdit>(*window, "lineEdit_time")->setText(QString::number(durationMs));
        for (int i = 0; i < count; ++i)
            window->frameEditor().appendFrame({1500 + i % 7, 1500, 1500, 1500, 1500, 1500, 1500, 1500 - i % 5});
    }
};

bool waitFor(const SignalLog &log, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (log.size() < count && t.elapsed() < timeoutMs)
        QTest::qWait(1);
    return log.size() >= count;
}

struct Figures
{
    double download = 0;
    double start10 = 0;
    double start100 = 0;
    double stallMs = 0;
};

// Seconds from the click until the robot reported the first frame; the run is then stopped.
double onlineStart(Rig &rig, int frames)
{
    MainWindow &w = *rig.window;
    rig.setFrames(frames, 100);
    SignalLog marks(w.session(), &RobotSession::runProgress);
    QElapsedTimer wall;
    wall.start();
    formWidget<QPushButton>(w, "Button_Run")->click();
    if (!waitFor(marks, 1, 120000))
        return -1;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    formWidget<QPushButton>(w, "Button_Run")->click(); // stop
    QTest::qWait(300);
    return seconds;
}

bool measure(const QStringList &options, Figures *figures)
{
    Rig rig(options);
    if (!rig.ok) {
        std::fprintf(stderr, "could not connect to the simulator\n");
        return false;
    }
    MainWindow &w = *rig.window;
    StallMeter stall;
    stall.start();

    rig.setFrames(100, 1000);
    SignalLog done(w.session(), &RobotSession::downloadFinished);
    QElapsedTimer wall;
    wall.start();
    formWidget<QPushButton>(w, "Button_Download")->click();
    if (!waitFor(done, 1, 120000) || !done.at(0).at(0).toBool()) {
        std::fprintf(stderr, "the 100-frame download failed\n");
        return false;
    }
    figures->download = double(wall.nsecsElapsed()) / 1e9;
    QTest::qWait(300); // the slot inventory that follows

    figures->start10 = onlineStart(rig, 10);
    figures->start100 = onlineStart(rig, 100);
    figures->stallMs = stall.stopMs();
    if (figures->start10 < 0 || figures->start100 < 0) {
        std::fprintf(stderr, "an online run did not start\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    ExpectedDialogs dialogs; // a box would stall the figures; none is expected

    Figures fixed;
    Figures paced;
    if (!measure({QStringLiteral("--no-prompt")}, &fixed) || !measure({}, &paced))
        return 1;

    const QString document = [] {
        QList<ActionInfo> frames;
        for (int i = 0; i < 100; ++i)
            frames << ActionInfo();
        FrameDocument d;
        d.resetFrames(frames);
        return d.documentText();
    }();
    std::printf("robot console simulator at %d baud, 10 bits a byte; 100 frames = %d pieces of %d characters\n\n",
                SerialLink::baudRate, int(FileUpload::chunks(document).size()), FileUpload::chunkSize);
    std::printf("%-36s %14s %14s %9s\n", "", "fixed waits s", "prompt s", "speed-up");
    const auto row = [](const char *what, double a, double b) {
        std::printf("%-36s %14.3f %14.3f %8.1fx\n", what, a, b, a / b);
    };
    row("100-frame download (click to result)", fixed.download, paced.download);
    row("online run, 10 frames (to 1st frame)", fixed.start10, paced.start10);
    row("online run, 100 frames (to 1st frame)", fixed.start100, paced.start100);
    std::printf("\nlongest UI stall (5 ms timer, goal <= 50 ms): fixed waits %.1f ms, prompt %.1f ms\n", fixed.stallMs,
                paced.stallMs);
    if (!dialogs.failures().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(dialogs.failures().join(QLatin1Char('\n'))));
    return 0;
}
