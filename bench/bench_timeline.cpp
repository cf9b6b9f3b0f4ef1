// Times the timeline at 10,000 frames with a 4-minute song under them: a whole redraw
// (the group fitted into the view, and zoomed in), and a drag of a key (each move with its
// redraw, and the drop that makes the undo step). Prints milliseconds.
// With STRIDER_TIMELINE_SHOW=1 it shows the window with a short dance and its music
// instead, for tools/screenshot.sh (STRIDER_PROGRAM=bench/bench_timeline).

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/audio/clicktrack.h"
#include "core/audio/wavfile.h"
#include "core/i18n/languageTool.h"
#include "core/motion/gait.h"
#include "core/document/framedocument.h"
#include "window/documentsession.h"
#include "window/frameeditor.h"
#include "window/mainwindow.h"
#include "window/timeline/timelinecontroller.h"
#include "window/timeline/timelineview.h"

namespace {

// Both figures are in milliseconds, the unit in which the callers fill their vectors.
struct Spread
{
    double median;
    double worst;
};

// Takes the vector by value, so sorting leaves the caller's order alone. The list must not be
// empty. With an even count the median is the upper of the two middle values: for 40 times it is
// index 20, the 21st smallest.
Spread spreadOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// True only when every byte was accepted. The file closes as the function returns, so the song can
// be opened by its path straight afterwards.
bool writeSong(const QString &path, double seconds, double bpm, double silence)
{
    ClickTrack track;
    track.bpm = bpm;
    track.silenceSeconds = silence;
    track.lengthSeconds = seconds;
    track.bedLevel = 0.05f;
    const std::vector<char> bytes = WavFile::write(track.render());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

bool openMusic(MainWindow &window, const QString &path)
{
    // The wait runs the event loop for up to 60 s and counts only a signal that arrives during it.
    // The signal alone is not enough, so the track must also be readable.
    QSignalSpy changed(&window.timeline(), &TimelineController::trackChanged);
    window.timeline().openAudioFile(path);
    return changed.wait(60000) && window.timeline().trackReadable();
}

// A move has no button that caused it, hence NoButton, while the held left button goes in the
// button state, which marks it as a drag. sendEvent returns after the handler has run, so a clock
// around this call includes that work.
void sendMove(QWidget *target, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    // Declared before the window and so destroyed after it: the song's directory outlives the
    // window that opened it.
    QTemporaryDir dir;
    const bool show = qEnvironmentVariableIntValue("STRIDER_TIMELINE_SHOW") == 1;

    MainWindow window;
    window.arrangeFor(QSize(1920, 1080));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    if (show) {
        // A trot whose cycle spans two beats of a 120 BPM song, its keys on the beats.
        Motion::GaitParameters gait = Motion::GaitParameters::defaultsFor(Motion::Gait::Trot);
        gait.cycleMs = 1000;
        gait.framesPerCycle = 4;
        gait.cycles = 6;
        const Motion::GaitResult frames = Motion::generateGait(gait);
        window.document().resetFrames(frames.frames);
        const QString song = dir.filePath(QStringLiteral("song.wav"));
        if (!writeSong(song, 16, 120, 0.5) || !openMusic(window, song))
            return 1;
        // Cancels the 0.5 s of silence given to writeSong, so that the beats line up with the
        // keys; the two values must change together.
        window.timeline().setOffset(-500);
        window.frameEditor().selectRows(4, 7);
        window.timeline().view()->setMsPerPixel(10);
        window.timeline().view()->setCursor(2500);
        window.timeline().view()->setPlayhead(3250);
        return app.exec();
    }

    constexpr int frameCount = 10000;
    QList<ActionInfo> frames;
    for (int i = 0; i < frameCount; ++i) {
        ActionInfo frame;
        // Durations run from 20 to 36 ms (20, 27, 34, 24, ...), each value once in 17 frames. They
        // average 28 ms, so the group lasts about 280 s and outlasts the 240 s song.
        frame.duration = 20 + (i * 7) % 17;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + (i * (s + 3) * 37) % 1000;
        frames << frame;
    }
    window.document().resetFrames(frames);
    const QString song = dir.filePath(QStringLiteral("song.wav"));
    if (!writeSong(song, 240, 124, 0.4) || !openMusic(window, song)) {
        std::printf("the song could not be opened\n");
        return 1;
    }
    TimelineView *view = window.timeline().view();
    QWidget *viewport = view->viewport();
    std::printf("Timeline at %d frames, a 4-minute song under them, viewport %dx%d\n", frameCount, viewport->width(),
                viewport->height());

    const auto redraws = [&](const char *what) {
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer clock;
            clock.start();
            // repaint paints before it returns, whereas update would only queue the work and leave
            // it outside the clock.
            viewport->repaint();
            times.push_back(clock.nsecsElapsed() / 1e6);
        }
        const Spread s = spreadOf(times);
        std::printf("  redraw, %-34s median %6.2f ms, worst %6.2f ms (goal <= 16)\n", what, s.median, s.worst);
    };
    view->zoomFit();
    redraws("whole group in view:");
    view->setMsPerPixel(2);
    view->scrollToMs(120000);
    redraws("zoomed in (2 ms a pixel):");

    // A drag of the key of frame 5000, zoomed so that it can be grabbed.
    view->setMsPerPixel(5);
    // The sum includes frame 5000 itself, because a key sits at the end of its frame: 140025 ms
    // here.
    const double keyMs = [&] {
        qint64 end = 0;
        for (int i = 0; i <= 5000; ++i)
            end += frames.at(i).duration;
        return double(end);
    }();
    // 300 pixels at 5 ms each are 1500 ms, which leaves room to the left of the key. The key's
    // point is asked for only after zooming and scrolling, since both move it in the viewport.
    view->scrollToMs(keyMs - 300 * view->msPerPixel());
    const QPoint key = view->keyPoint(5000);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, key);
    std::vector<double> moves;
    // Forty moves of one pixel carry the pointer 200 ms along at this zoom; the release below
    // comes at the last move's position.
    for (int dx = 1; dx <= 40; ++dx) {
        QElapsedTimer clock;
        clock.start();
        sendMove(viewport, key + QPoint(dx, 0));
        viewport->repaint();
        moves.push_back(clock.nsecsElapsed() / 1e6);
    }
    QElapsedTimer drop;
    drop.start();
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, key + QPoint(40, 0));
    // Runs what the release has queued, so that the figure covers the follow-up work as well as
    // the handler.
    QCoreApplication::processEvents();
    viewport->repaint();
    const double dropMs = drop.nsecsElapsed() / 1e6;
    const Spread m = spreadOf(moves);
    std::printf("  drag, each move and its redraw:    median %6.2f ms, worst %6.2f ms (goal <= 16)\n", m.median,
                m.worst);
    std::printf("  drag, the drop (undo step, table, timeline redrawn): %6.2f ms (goal <= 16)\n", dropMs);
    // The local list still holds the generated durations, 34 ms for frame 5000, so the line shows
    // whether the drag took effect.
    std::printf("  frame 5000 now lasts %lld ms (was %lld)\n",
                static_cast<long long>(window.document().frame(5000).duration),
                static_cast<long long>(frames.at(5000).duration));
    // The drop's parts: the same change made straight through the document, then undone.
    {
        QElapsedTimer part;
        part.start();
        // Frame 5001 was generated with 24 ms, and 40 lies outside the generated range, so this is
        // a real change.
        window.document().setDuration(5001, 40, QStringLiteral("40"));
        QCoreApplication::processEvents();
        std::printf("  of which one duration changed in the document, everything following it: %6.2f ms\n",
                    part.nsecsElapsed() / 1e6);
    }
    // Marks the edited state as clean, so that the undo stack reports no unsaved changes when the
    // window is destroyed.
    window.documentSession().undoStack().setClean();
    return 0;
}
