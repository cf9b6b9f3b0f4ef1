// Reduces a recorded take of a generated walk (10 s at 20 poses a second, as the live drive
// sends them) to keyframes and prints how many frames remain, the largest deviation of any
// servo from the recording, and how long the reduction took (best of 20 runs); then the
// costliest case, a long take in which nothing moves.
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

#include "core/motion/drivemotion.h"
#include "core/motion/gait.h"
#include "core/motion/takereduction.h"

using namespace Motion;

namespace {

QList<TakeSample> walk(int cycleMs, Gait gait, double speed)
{
    QList<TakeSample> samples;
    DriveMotion motion(cycleMs);
    DriveCommand command;
    command.forward = speed;
    command.gait = gait;
    for (int i = 0; i < 200; ++i) {
        samples << TakeSample{i * 50, motion.pose(command)};
        motion.advance(command, 50);
    }
    return samples;
}

// The gait generator's walk as the robot plays it: each frame reached along a straight line
// from the one before, sampled 20 times a second.
QList<TakeSample> playedGait(int cycleMs)
{
    GaitParameters p = GaitParameters::defaultsFor(Gait::Walk);
    p.cycleMs = cycleMs;
    p.cycles = 10000 / cycleMs + 1;
    const QList<ActionInfo> frames = generateGait(p).frames;
    QList<TakeSample> samples;
    ServoPose from = PoseMath::straightPose();
    std::int64_t frameStart = 0;
    int frame = 0;
    for (int i = 0; i < 200 && frame < frames.size(); ++i) {
        const std::int64_t t = i * 50;
        while (frame < frames.size() && t >= frameStart + frames.at(frame).duration) {
            frameStart += frames.at(frame).duration;
            from = frames.at(frame).servoPos;
            ++frame;
        }
        const double fraction = double(t - frameStart) / double(frames.at(frame).duration);
        const ServoPoseF at =
            PoseMath::interpolate(PoseMath::toPoseF(from), PoseMath::toPoseF(frames.at(frame).servoPos), fraction);
        ServoPose values{};
        for (std::size_t s = 0; s < values.size(); ++s)
            values[s] = int(std::lround(at[s]));
        samples << TakeSample{t, values};
    }
    return samples;
}

void measure(const char *name, const QList<TakeSample> &samples)
{
    QVector<int> kept;
    qint64 best = -1;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer clock;
        clock.start();
        kept = reduceTake(samples, defaultTakeToleranceDegrees);
        const qint64 ns = clock.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    std::printf("%-38s samples %4lld  frames %4lld  largest deviation %.2f deg  reduction %.3f ms\n", name,
                static_cast<long long>(samples.size()), static_cast<long long>(kept.size()),
                largestTakeDeviation(samples, kept), double(best) / 1e6);
}

} // namespace

int main()
{
    std::printf("take of 10 s at 20 Hz, tolerance %.1f deg\n", defaultTakeToleranceDegrees);
    measure("walk, 4 s cycle, full stride", walk(4000, Gait::Walk, 1.0));
    measure("walk, 4 s cycle, half stride", walk(4000, Gait::Walk, 0.5));
    measure("trot, 2 s cycle, full stride", walk(2000, Gait::Trot, 1.0));
    measure("gait walk played, 8 frames, 2 s cycle", playedGait(2000));
    measure("walk, 0.8 s cycle (drive default)", walk(800, Gait::Walk, 1.0));
    measure("trot, 0.8 s cycle (drive default)", walk(800, Gait::Trot, 1.0));
    // The longest search: nothing moves, so every span stays open to the end.
    QList<TakeSample> still;
    for (int i = 0; i < 10 * 60 * 25; ++i)
        still << TakeSample{i * 40, PoseMath::straightPose()};
    measure("standing still, 10 min at 25 Hz", still);
    return 0;
}
