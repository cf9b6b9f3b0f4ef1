// Figures for the device tasks against the simulated robot console:
//  - wall time of slot downloads of 1, 10 and 100 frames against the pacing that the
//    fixed waits imply (0.02 s + 0.5 s + pieces x (0.1 s + one 10 ms read window)) plus
//    the time the bytes need on a 115200 baud line;
//  - the longest stall of the UI thread (a 5 ms timer's largest gap) during a 100-frame
//    download and during an online run.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/mainwindow.h"
#include "editor/framedocument.h"
#include "link/robotlink.h"
#include "i18n/core/languageTool.h"
#include "link/serial/portlist.h"
#include "link/serial/seriallink.h"
#include "tasks/core/fileupload.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/testwindow.h"

namespace {

// The largest gap between ticks of a 5 ms timer on the UI thread while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0 && now - m_last > m_worst)
                m_worst = now - m_last;
            m_last = now;
        });
    }
    void start()
    {
        m_worst = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return double(m_worst) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_worst = 0;
};

struct Rig
{
    RobotSim sim;
    std::unique_ptr<MainWindow> window;
    bool ok = false;

    Rig()
    {
        if (!sim.start({QStringLiteral("--qzbot-ready")}))
            return;
        window = std::make_unique<MainWindow>();
        ok = connectWindow(*window, sim) && window->link().serial().drain();
        QTest::qWait(100);
    }
    void setFrames(int count, int durationMs)
    {
        window->document().clear();
        window->lineEdit_time->setText(QString::number(durationMs));
        for (int i = 0; i < count; ++i)
            window->appendFrame({1500 + i % 7, 1500, 1500, 1500, 1500, 1500, 1500, 1500 - i % 5});
    }
};

bool waitFor(const SignalLog &spy, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (spy.size() < count && t.elapsed() < timeoutMs)
        QTest::qWait(1);
    return spy.size() >= count;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    ExpectedDialogs dialogs;

    Rig rig;
    if (!rig.ok) {
        std::fprintf(stderr, "could not connect to the simulator\n");
        return 1;
    }
    MainWindow &w = *rig.window;

    std::printf("download wall time against the fixed waits (line at %d baud, 10 bits a byte)\n", SerialLink::baudRate);
    std::printf("%7s %7s %9s %9s %9s %9s %11s %11s\n", "frames", "pieces", "waits s", "line s", "goal s", "wall s",
                "wall/goal", "wall/waits");
    double stallDownload = 0;
    for (const int frames : {1, 10, 100}) {
        rig.setFrames(frames, 1000);
        const QString document = w.generateActionsJson();
        const QStringList pieces = FileUpload::chunks(document);
        qint64 bytes = SerialLink::frame(QStringLiteral("import os")).size() +
                       SerialLink::frame(FileUpload::openStatement(QStringLiteral("1.rob"))).size() +
                       SerialLink::frame(QStringLiteral("fp.close()")).size();
        for (const QString &piece : pieces)
            bytes += SerialLink::frame(FileUpload::writeStatement(piece)).size();
        const double waits = 0.02 + 0.5 + pieces.size() * (0.1 + SerialLink::readWindowMs / 1000.0);
        const double line = double(bytes) * 10 / SerialLink::baudRate;

        SignalLog done(w.tasks(), &RobotTasks::downloadFinished);
        StallMeter stall;
        QElapsedTimer wall;
        stall.start();
        wall.start();
        w.Button_Download->click();
        if (!waitFor(done, 1, 120000) || !done.at(0).at(0).toBool()) {
            std::fprintf(stderr, "download of %d frames failed\n", frames);
            return 1;
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double stallMs = stall.stopMs();
        if (frames == 100)
            stallDownload = stallMs;
        std::printf("%7d %7d %9.3f %9.3f %9.3f %9.3f %11.3f %11.3f\n", frames, int(pieces.size()), waits, line,
                    waits + line, seconds, seconds / (waits + line), seconds / waits);
        std::fflush(stdout);
    }

    // An online run of 10 frames of 100 ms, followed to its end-of-run box.
    rig.setFrames(10, 100);
    dialogs.expectInformation();
    SignalLog marks(w.tasks(), &RobotTasks::runProgress);
    StallMeter runStall;
    QElapsedTimer runWall;
    runStall.start();
    runWall.start();
    w.Button_Run->click();
    QElapsedTimer limit;
    limit.start();
    while (w.tasks().isOnlineRunning() && limit.elapsed() < 60000)
        QTest::qWait(1);
    const double stallRun = runStall.stopMs();
    if (w.tasks().isOnlineRunning()) {
        std::fprintf(stderr, "the online run did not end\n");
        return 1;
    }

    std::printf("\nlongest UI stall (5 ms timer, goal < 50 ms)\n");
    std::printf("  100-frame download: %.1f ms\n", stallDownload);
    std::printf("  online run of 10 frames x 100 ms (%.2f s, %d frame marks): %.1f ms\n",
                double(runWall.elapsed()) / 1000.0, int(marks.size()), stallRun);
    if (!dialogs.failures().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(dialogs.failures().join(QLatin1Char('\n'))));
    return 0;
}
