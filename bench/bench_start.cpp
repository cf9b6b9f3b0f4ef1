// Times the main window's start: from the program's first line to the window shown (its
// first paint), the same for further windows, the memory the idle program holds (resident
// set), and how long the live pose view takes to show a slider's move. Prints figures;
// build it as Release to read them. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/i18n/languageTool.h"
#include "window/mainwindow.h"
#include "window/poseview.h"
#include "window/servopanel.h"

namespace {

// Counts the paints of a widget. With a clock, it counts those of every widget of the
// widget's window and notes when the last of them began: once a wait sees the first frame,
// the time of its last widget's paint.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget, const QElapsedTimer *clock = nullptr) : m_window(widget), m_clock(clock)
    {
        if (clock)
            QCoreApplication::instance()->installEventFilter(this);
        else
            widget->installEventFilter(this);
    }
    int paints = 0;
    double lastPaintMs = -1.0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (m_clock) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || widget->window() != m_window)
                return false;
            lastPaintMs = double(m_clock->nsecsElapsed()) / 1e6;
        }
        ++paints;
        return false;
    }

private:
    QWidget *m_window;
    const QElapsedTimer *m_clock;
};

// The resident set of this process in KiB, from /proc; -1 where there is none.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double ms(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Shows the window and waits for its first paint; the time on clock when that paint was
// done, or -1 when none came.
double showAndPaint(MainWindow &window, const QElapsedTimer &clock)
{
    PaintCounter painted(&window, &clock);
    window.show();
    // The whole first frame is painted within one turn of the event loop, before the wait
    // looks again.
    if (!QTest::qWaitFor([&painted] { return painted.paints > 0; }, 10000))
        return -1.0;
    return painted.lastPaintMs;
}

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

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(resource);
    QApplication app(argc, argv);
    const double appReady = ms(sinceStart);
    LanguageTool::loadTables();
    const long beforeWindow = residentKiB();

    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<MainWindow>();
    const double built = ms(clock);
    const double firstShown = showAndPaint(*window, sinceStart);
    if (firstShown < 0) {
        std::fprintf(stderr, "bench_start: the window was never painted\n");
        return 1;
    }
    std::printf("platform %s, Qt %s\n", qPrintable(QGuiApplication::platformName()), qVersion());
    std::printf("start to first paint (first window) %8.1f ms  (application %.1f, window built %.1f)\n", firstShown,
                appReady, built);

    // Idle: what the program holds once the window is up and nothing happens.
    QTest::qWait(1000);
    const long idle = residentKiB();
    std::printf("resident set, idle             %8.1f MiB  (%.1f MiB before the window)\n", double(idle) / 1024.0,
                double(beforeWindow) / 1024.0);

    // The live pose view after a slider move: from the move to the view's paint.
    auto *slider = window->servoPanel().sliders().at(0);
    auto *view = window->findChild<PoseView *>(QStringLiteral("poseView"));
    PaintCounter viewPaints(view);
    std::vector<double> delays;
    for (int move = 0; move < 200; ++move) {
        const int before = viewPaints.paints;
        QElapsedTimer moveClock;
        moveClock.start();
        slider->setValue(move % 2 ? 1300 : 1700);
        // Events are taken as they come, without the pauses of a test's wait.
        while (viewPaints.paints == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (moveClock.elapsed() > 5000) {
                std::fprintf(stderr, "bench_start: the pose view was not repainted\n");
                return 1;
            }
        }
        delays.push_back(ms(moveClock));
    }
    const Spread redraw = spreadOf(delays);
    std::printf("pose view redraw after a slider move  median %.2f ms, worst %.2f ms (200 moves)\n", redraw.median,
                redraw.worst);

    // Further windows: built and shown again in the running program.
    std::vector<double> again;
    for (int run = 0; run < 5; ++run) {
        window.reset();
        QElapsedTimer runClock;
        runClock.start();
        window = std::make_unique<MainWindow>();
        const double painted = showAndPaint(*window, runClock);
        if (painted < 0)
            return 1;
        again.push_back(painted);
    }
    const Spread next = spreadOf(again);
    std::printf("window built to first paint (again) %8.1f ms median, %.1f ms worst (5 runs)\n", next.median,
                next.worst);
    window.reset();
    return 0;
}
