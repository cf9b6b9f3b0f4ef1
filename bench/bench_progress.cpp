// How soon a download shows that it is under way: from the click on Download to the
// progress in the status bar and in the slot panel being shown, and to the first figure
// (a percentage and the time left) on it, against the simulated robot on a slow line.
// For comparison, when the session reports its first piece.
//
//   bench_progress [--frames 200] [--runs 5] [--baud 9600]
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/i18n/languageTool.h"
#include "engine/robotsession.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/formchild.h"
#include "tests/support/robotsim.h"
#include "tests/support/testwindow.h"
#include "window/frameeditor.h"
#include "window/mainwindow.h"
#include "window/robotactions.h"

namespace {

struct Run
{
    qint64 shown = -1;      // ms to the status bar's progress shown
    qint64 panelShown = -1; // ms to the slot panel's strip shown
    qint64 figure = -1;     // ms to the first percentage on it
    qint64 firstPiece = -1; // ms to the session's first progress report
};

qint64 median(std::vector<qint64> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption framesOption(QStringLiteral("frames"), QStringLiteral("frames in the group"),
                                          QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("downloads"), QStringLiteral("n"),
                                        QStringLiteral("5"));
    const QCommandLineOption baudOption(QStringLiteral("baud"), QStringLiteral("the line's pace"), QStringLiteral("n"),
                                        QStringLiteral("9600"));
    parser.addOptions({framesOption, runsOption, baudOption});
    parser.process(app);
    const int frames = std::max(1, parser.value(framesOption).toInt());
    const int runs = std::max(1, parser.value(runsOption).toInt());
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();

    RobotSim sim;
    if (!sim.start({QStringLiteral("--qzbot-ready")})) {
        std::fprintf(stderr, "bench_progress: the simulator did not start\n");
        return 1;
    }
    ExpectedDialogs dialogs;
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !connectWindow(window, sim)) {
        std::fprintf(stderr, "bench_progress: the window did not connect\n");
        return 1;
    }
    for (int i = 0; i < frames; ++i)
        window.frameEditor().appendFrame({1500, 1400 + i % 200, 1500, 1500, 1500, 1500, 1500, 1500});
    sim.command(QStringLiteral("baud ") + parser.value(baudOption));

    QWidget *status = window.robotActions().statusProgress();
    QWidget *strip = window.robotActions().progressStrip();
    auto *bar = status->findChild<QProgressBar *>(QStringLiteral("statusProgressBar"));
    auto *download = formWidget<QPushButton>(window, "Button_Download");
    std::vector<Run> results;
    for (int run = 0; run < runs; ++run) {
        Run result;
        QElapsedTimer clock;
        bool finished = false;
        const auto a = QObject::connect(&window.session(), &RobotSession::transferProgress, &window, [&] {
            if (result.firstPiece < 0)
                result.firstPiece = clock.elapsed();
        });
        const auto b =
            QObject::connect(&window.session(), &RobotSession::downloadFinished, &window, [&] { finished = true; });
        const auto c =
            QObject::connect(&window.session(), &RobotSession::transferCancelled, &window, [&] { finished = true; });
        // Every run replaces the slot the one before stored.
        if (run > 0)
            dialogs.expectQuestion(QMessageBox::Yes, window.message(QStringLiteral("download")),
                                   window.message(QStringLiteral("download_replace_tip"), QStringLiteral("1")));
        clock.start();
        download->click();
        while (!finished && clock.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 now = clock.elapsed();
            if (result.shown < 0 && status->isVisible())
                result.shown = now;
            if (result.panelShown < 0 && !strip->isHidden())
                result.panelShown = now;
            if (result.figure < 0 && bar->value() > 0)
                result.figure = now;
            // Once all is seen, the rest of the download is of no interest.
            if (result.shown >= 0 && result.figure >= 0 && result.panelShown >= 0)
                window.robotActions().cancelTransfer();
        }
        QObject::disconnect(a);
        QObject::disconnect(b);
        QObject::disconnect(c);
        window.session().readSlots();
        QTest::qWait(300);
        results.push_back(result);
        std::printf("run %d: progress shown in the status bar %lld ms, in the slot panel %lld ms, first figure "
                    "%lld ms, first piece reported %lld ms\n",
                    run + 1, static_cast<long long>(result.shown), static_cast<long long>(result.panelShown),
                    static_cast<long long>(result.figure), static_cast<long long>(result.firstPiece));
    }
    std::vector<qint64> shown, panel, figure, piece;
    for (const Run &r : results) {
        shown.push_back(r.shown);
        panel.push_back(r.panelShown);
        figure.push_back(r.figure);
        piece.push_back(r.firstPiece);
    }
    std::printf("download of %d frames at %s baud, median of %d: progress shown %lld ms after the click "
                "(status bar; slot panel %lld ms; goal <= 300 ms), first figure %lld ms, first piece %lld ms; "
                "slowest shown %lld ms\n",
                frames, qPrintable(parser.value(baudOption)), runs, static_cast<long long>(median(shown)),
                static_cast<long long>(median(panel)), static_cast<long long>(median(figure)),
                static_cast<long long>(median(piece)),
                static_cast<long long>(*std::max_element(shown.begin(), shown.end())));
    window.close();
    return 0;
}
