// Times the frame table's operations on a group of 10,000 frames, in milliseconds: the
// median of several runs of the handler alone, and of the handler followed by the event
// processing it causes (layout and painting of the visible rows).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/mainwindow.h"
#include "editor/framedocument.h"
#include "editor/core/actiondocument.h"
#include "i18n/core/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "ui/components.h"

namespace {

constexpr int frameCount = 10000;

struct Timing
{
    double handler;
    double withEvents;
};

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

Timing medianMs(int runs, const std::function<void()> &before, const std::function<void()> &operation)
{
    std::vector<double> handler;
    std::vector<double> withEvents;
    for (int i = 0; i < runs; ++i) {
        before();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        operation();
        handler.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        withEvents.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return {median(handler), median(withEvents)};
}

void report(const char *what, Timing ms, const MainWindow &window)
{
    std::printf("%-22s %10.3f %12.3f   (%d rows after)\n", what, ms.handler, ms.withEvents,
                window.tableWidget->model()->rowCount());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.rob"));
    const QString target = dir.filePath(QStringLiteral("saved.rob"));
    QList<ActionInfo> frames;
    for (int i = 0; i < frameCount; ++i) {
        ActionInfo frame;
        frame.duration = 100 + i % 900;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1100 + (i * 7 + s * 13) % 800;
        frames << frame;
    }
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(ActionDocument::write(frames).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
            return 1;
        }
    }

    ExpectedDialogs dialogs;
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window not exposed\n");
        return 1;
    }
    const int runs = 9;
    const auto nothing = [] {};
    QTableView *table = window.tableWidget;
    const auto setCurrentCell = [table](int row, int column) {
        table->setCurrentIndex(table->model()->index(row, column));
    };

    std::printf("frame table with %d frames, median of %d runs (open and save: 5), ms\n", frameCount, runs);
    std::printf("%-22s %10s %12s\n", "", "handler", "with events");
    report("open file",
           medianMs(
               5, [&] { dialogs.expectOpenFile(source); }, [&] { window.openFileClick(); }),
           window);
    report("save file",
           medianMs(
               5, [&] { dialogs.expectSaveFile(target); }, [&] { window.saveFileClick(); }),
           window);
    report("document build only", medianMs(runs, nothing, [&] { window.generateActionsJson(); }), window);
    report("add frame", medianMs(runs, nothing, [&] { window.addAction(); }), window);
    report("insert at top",
           medianMs(
               runs, [&] { setCurrentCell(0, 3); }, [&] { window.insertAction(); }),
           window);
    report("delete first row",
           medianMs(
               runs, [&] { setCurrentCell(0, 3); }, [&] { window.deleteAction(); }),
           window);
    report("move row down",
           medianMs(
               runs, [&] { window.setSelectCurrentRow(5000); }, [&] { window.moveDownAction(); }),
           window);
    int row = 0;
    report("marker step", medianMs(runs, nothing, [&] { window.setSelectCurrentRow(row = (row + 997) % frameCount); }),
           window);
    report("update frame",
           medianMs(
               runs, [&] { window.setSelectCurrentRow(7000); }, [&] { window.updateAction(); }),
           window);
    report("move row up",
           medianMs(
               runs, [&] { window.setSelectCurrentRow(5000); }, [&] { window.moveUpAction(); }),
           window);
    report("duration edit",
           medianMs(
               runs, nothing,
               [&] {
                   table->model()->setData(table->model()->index(3000, 2), QStringLiteral("250"));
               }),
           window);
    report("delete all",
           medianMs(
               5, [&] { window.document().resetFrames(frames); }, [&] { window.deleteAllAction(); }),
           window);

    if (!dialogs.failures().isEmpty() || dialogs.pending() != 0) {
        std::fprintf(stderr, "dialogs: %s\n", qPrintable(dialogs.failures().join(QLatin1Char('\n'))));
        return 1;
    }
    return 0;
}
