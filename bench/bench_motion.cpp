// Times the motion tools on their largest inputs, in milliseconds, median of several runs:
// a gait of 50 cycles of 48 frames, and smoothing every transition of 10,000 frames into
// four steps.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/motion/gait.h"
#include "core/motion/smoothing.h"
#include "core/motion/speed.h"

namespace {

// Calls the motion functions directly on generated input, with no window or event processing
// involved. Each tool runs repeatedly inside a lambda given to one timing helper, which returns
// the median. The lambdas share the same frames, row list and smoothing settings by reference, so
// a setting changed between two measurements applies to the later one. Frame counts are carried
// out of the lambdas to be printed beside the times.
constexpr int runs = 21;

// There is no setup between runs, so the operation must leave its input as it found it. With 21
// runs the median is the value at index 10.
double medianMs(const std::function<void()> &operation)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        operation();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    Motion::GaitParameters gait = Motion::GaitParameters::defaultsFor(Motion::Gait::Walk);
    // 48 frames in each of 50 cycles make 2,400; the printed count is taken from the result
    // instead.
    gait.framesPerCycle = 48;
    gait.cycles = 50;
    int gaitFrames = 0;
    const double gaitMs = medianMs([&] {
        // The result is local to the lambda, so freeing it is part of the measured time.
        const Motion::GaitResult result = Motion::generateGait(gait);
        gaitFrames = result.frames.size();
    });

    constexpr int frameCount = 10000;
    QList<ActionInfo> frames;
    // Lists every row from 0 to 9999, so the tools work on the whole group.
    QList<int> all;
    for (int i = 0; i < frameCount; ++i) {
        ActionInfo frame;
        frame.duration = 100 + i % 900;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1100 + (i * 7 + s * 13) % 800;
        frames << frame;
        all << i;
    }
    Motion::SmoothingParameters smoothing;
    smoothing.steps = 4;
    smoothing.easing = Motion::Easing::InOutSine;
    int smoothedFrames = 0;
    const double smoothingMs = medianMs([&] {
        const Motion::SmoothingResult result = Motion::smoothTransitions(frames, all, smoothing);
        smoothedFrames = result.frames.size();
    });
    // Changed only after the sine runs are over; steps stays at 4, so the two smoothing times
    // differ in easing alone.
    smoothing.easing = Motion::Easing::OutBack;
    const double outBackMs = medianMs([&] { Motion::smoothTransitions(frames, all, smoothing); });
    const double speedMs = medianMs([&] { Motion::changeSpeed(frames, all, 1.5); });

    std::printf("motion tools, median of %d runs, ms\n", runs);
    // The goals are only printed: a slower time still exits with 0.
    std::printf("%-40s %10.3f   (%d frames; goal <= 20)\n", "gait: walk, 50 cycles of 48 frames", gaitMs, gaitFrames);
    std::printf("%-40s %10.3f   (%d frames; goal <= 100)\n", "smoothing 10000 frames, 4 steps, sine", smoothingMs,
                smoothedFrames);
    std::printf("%-40s %10.3f\n", "smoothing 10000 frames, 4 steps, back", outBackMs);
    std::printf("%-40s %10.3f\n", "speed x1.5 of 10000 frames", speedMs);
    return 0;
}
