// Times the pose preview: drawing one pose (the view alone and the whole window), the
// cost of handing it a 10,000-frame group and a live pose, and the longest stall of the
// event loop while such a group plays at 60 frames a second. Prints milliseconds.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/document/playback.h"
#include "core/document/posemath.h"
#include "window/poseview.h"
#include "window/previewwindow.h"

namespace {

constexpr int frameCount = 10000;

struct Spread
{
    double median;
    double worst;
};

Spread spreadOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

Spread timeMs(int runs, const std::function<void(int)> &operation)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        operation(i);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return spreadOf(times);
}

QList<ActionInfo> group(qint64 duration)
{
    QList<ActionInfo> frames;
    for (int i = 0; i < frameCount; ++i) {
        ActionInfo frame;
        frame.duration = duration;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + (i * 37 + s * 113) % 1100;
        frames << frame;
    }
    return frames;
}

// Plays the group for a while on the real clock and returns the longest gap between two
// turns of a 1 ms timer, less the 1 ms it waits: how long the event loop was held.
double longestStall(PreviewWindow &window, int playMs, int *rowsSeen)
{
    int rows = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&window, &PreviewWindow::rowPlaying, [&rows](int) { ++rows; });
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QElapsedTimer sinceLast;
    double longest = 0.0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceLast.nsecsElapsed()) / 1e6 - 1.0);
        sinceLast.restart();
    });

    window.playback()->stop();
    window.playback()->play();
    probe.start();
    sinceLast.start();
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < playMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    window.playback()->stop();
    QObject::disconnect(counting);
    *rowsSeen = rows;
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // ---- one pose ----
    PoseView view;
    view.resize(760, 440);
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    const QList<ActionInfo> frames = group(100);
    const auto poseAt = [&frames](int i) { return PoseMath::toPoseF(frames.at(i % frames.size()).servoPos); };
    PoseView::ServoFlags someProblems{};
    someProblems[1] = true;
    view.setProblemServos(someProblems);
    view.setDeviations({20, -20, 10, -10, 0, 0, 30, -30});
    for (int i = 0; i < 20; ++i) { // warm the font and glyph caches
        view.setPose(poseAt(i));
        view.render(&canvas);
    }
    const Spread drawView = timeMs(400, [&](int i) {
        view.setPose(poseAt(i));
        view.render(&canvas);
    });
    view.resize(1600, 1000);
    QImage bigCanvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    const Spread drawBig = timeMs(200, [&](int i) {
        view.setPose(poseAt(i));
        view.render(&bigCanvas);
    });

    PreviewWindow window;
    window.resize(840, 640);
    QImage windowCanvas(window.size(), QImage::Format_ARGB32_Premultiplied);
    const Spread drawWindow = timeMs(200, [&](int) { window.render(&windowCanvas); });

    std::printf("%-44s %10s %10s\n", "", "median ms", "worst ms");
    std::printf("%-44s %10.3f %10.3f\n", "draw one pose, view 760x440", drawView.median, drawView.worst);
    std::printf("%-44s %10.3f %10.3f\n", "draw one pose, view 1600x1000", drawBig.median, drawBig.worst);
    std::printf("%-44s %10.3f %10.3f\n", "draw the whole window 840x640", drawWindow.median, drawWindow.worst);

    // ---- a large group ----
    const QList<ActionInfo> slow = group(30);
    const QList<ActionInfo> fast = group(1);
    const Spread setGroup = timeMs(5, [&](int i) { window.setFrames(i % 2 ? slow : fast); });
    const Spread livePose = timeMs(50, [&](int i) {
        ServoPose pose = PoseMath::straightPose();
        pose[0] = 1500 + (i % 2 ? 300 : -300); // far enough to change the first frame's report
        window.setLivePose(pose);
    });
    std::printf("%-44s %10.3f %10.3f\n", "setFrames, 10,000 frames", setGroup.median, setGroup.worst);
    std::printf("%-44s %10.3f %10.3f\n", "setLivePose with 10,000 frames", livePose.median, livePose.worst);

    // ---- playing it ----
    window.show();
    QCoreApplication::processEvents();
    std::printf("\nplayback of 10,000 frames at 60 fps, 3 s each, real clock:\n");
    std::printf("%-44s %10s %10s\n", "", "stall ms", "rows");
    const struct
    {
        const char *what;
        const QList<ActionInfo> *frames;
        double speed;
    } runs[] = {{"30 ms frames, 1x", &slow, 1.0}, {"30 ms frames, 4x", &slow, 4.0}, {"1 ms frames, 4x", &fast, 4.0}};
    for (const auto &run : runs) {
        window.setFrames(*run.frames);
        window.setSpeed(run.speed);
        int rows = 0;
        const double stall = longestStall(window, 3000, &rows);
        std::printf("%-44s %10.3f %10d\n", run.what, stall, rows);
    }
    return 0;
}
