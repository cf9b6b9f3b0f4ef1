// Times the frame table's operations on a group of 10,000 frames, in milliseconds: the
// median of several runs of the handler alone, and of the handler followed by the event
// processing it causes (layout and painting of the visible rows).

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "window/mainwindow.h"
#include "tests/support/windowparts.h"
#include "core/document/framedocument.h"
#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/dialogexpect.h"
#include "window/components.h"

namespace {

// The fixed rows used below, up to 7000, have to stay under this count.
constexpr int frameCount = 10000;

// Both figures are in milliseconds and read from one clock, so withEvents includes the handler's
// share. Each is a median of its own series, so the two may come from different runs.
struct Timing
{
    double handler;
    double withEvents;
};

// Takes a copy because it sorts. The list must not be empty. An odd number of runs gives the true
// middle: index 4 of 9, index 2 of 5.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Calls before, untimed, ahead of every run, then times operation. Nothing is restored between
// runs, so the effects of operation pile up unless before undoes them.
Timing medianMs(int runs, const std::function<void()> &before, const std::function<void()> &operation)
{
    std::vector<double> handler;
    std::vector<double> withEvents;
    for (int i = 0; i < runs; ++i) {
        before();
        // Layout and painting caused by before are worked off here, or they would be charged to
        // the operation.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        operation();
        handler.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The clock keeps running from before the operation, so the second reading covers the
        // handler and its events together.
        QCoreApplication::processEvents();
        withEvents.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return {median(handler), median(withEvents)};
}

// The row count is read after all runs of a case are over, so it shows their summed effect on the
// table.
void report(const char *what, Timing ms, const MainWindow &window)
{
    std::printf("%-22s %10.3f %12.3f   (%d rows after)\n", what, ms.handler, ms.withEvents,
                formWidget<QTableView>(window, "tableWidget")->model()->rowCount());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    // Recent files and autosaves go to a throwaway folder.
    QStandardPaths::setTestModeEnabled(true);

    // Declared ahead of the window and so destroyed after it: the folder and its files last as
    // long as the window does.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.rob"));
    const QString target = dir.filePath(QStringLiteral("saved.rob"));
    QList<ActionInfo> frames;
    for (int i = 0; i < frameCount; ++i) {
        ActionInfo frame;
        // Durations cycle through 100 to 999: frame 899 gets 999 and frame 900 starts again at
        // 100.
        frame.duration = 100 + i % 900;
        // Positions stay within 1100 to 1899 and differ between servos: frame 1, servo 2 gets 1100
        // + (7 + 26) % 800 = 1133.
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1100 + (i * 7 + s * 13) % 800;
        frames << frame;
    }
    {
        // The inner block closes the file at its end, which flushes the buffered text to disk
        // before the window opens it.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(ActionDocument::write(frames).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
            return 1;
        }
    }

    // Each case that raises a file dialog registers its answer here first, one per run; the tally
    // is checked before the program ends.
    ExpectedDialogs dialogs;
    MainWindow window;
    window.show();
    // Painting is part of the second figure, and a window that is not exposed would not be
    // painted.
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window not exposed\n");
        return 1;
    }
    const int runs = 9;
    const auto nothing = [] {};
    QTableView *table = formWidget<QTableView>(window, "tableWidget");
    const auto setCurrentCell = [table](int row, int column) {
        table->setCurrentIndex(table->model()->index(row, column));
    };

    std::printf("frame table with %d frames, median of %d runs (open and save: 5), ms\n", frameCount, runs);
    std::printf("%-22s %10s %12s\n", "", "handler", "with events");
    // Runs first because it loads the frames that the cases below work on.
    report("open file",
           medianMs(
               5, [&] { dialogs.expectOpenFile(source); }, [&] { window.documentSession().openFile(); }),
           window);
    // Save writes to the opened file without a dialog; Save As asks.
    report("save file", medianMs(5, nothing, [&] { window.documentSession().save(); }), window);
    report("save as",
           medianMs(
               5, [&] { dialogs.expectSaveFile(target); }, [&] { window.documentSession().saveAs(); }),
           window);
    // Builds the text without writing a file, so its cost can be set against the two saves above.
    report("document build only", medianMs(runs, nothing, [&] { window.document().documentText(); }), window);
    report("add frame", medianMs(runs, nothing, [&] { window.frameEditor().addFrame(); }), window);
    // The current cell goes back to the top before each run, so that every insertion has the whole
    // table below it.
    report("insert at top",
           medianMs(
               runs, [&] { setCurrentCell(0, 3); }, [&] { window.frameEditor().insertFrame(); }),
           window);
    report("delete first row",
           medianMs(
               runs, [&] { setCurrentCell(0, 3); }, [&] { window.frameEditor().deleteFrame(); }),
           window);
    report("move row down",
           medianMs(
               runs, [&] { window.frameEditor().setCurrentRow(5000); }, [&] { window.frameEditor().moveDown(); }),
           window);
    // Steps of 997 give each of the nine runs a row of its own, 997, 1994 and so on up to 8973.
    // The modulo would first wrap at the eleventh step, to 967.
    int row = 0;
    report("marker step",
           medianMs(runs, nothing, [&] { window.frameEditor().setCurrentRow(row = (row + 997) % frameCount); }),
           window);
    // Each run writes another duration: an update that changes nothing is no step.
    int typed = 0;
    report("update frame",
           medianMs(
               runs,
               [&] {
                   // Choosing the row and filling in the field are preparation; only the update
                   // itself is timed.
                   window.frameEditor().setCurrentRow(7000);
                   formWidget<NumberEdit>(window, "lineEdit_time")->setText(QString::number(500 + ++typed));
               },
               [&] { window.frameEditor().updateFrame(); }),
           window);
    report("move row up",
           medianMs(
               runs, [&] { window.frameEditor().setCurrentRow(5000); }, [&] { window.frameEditor().moveUp(); }),
           window);
    // Writes straight to the model, without a cell editor. The counter carries on from the case
    // above, so the values run from 260 to 268 and no two runs write the same one.
    report("duration edit",
           medianMs(runs, nothing,
                    [&] { table->model()->setData(table->model()->index(3000, 2), QString::number(250 + ++typed)); }),
           window);
    // The frames are put back before each run, since the run before has emptied the table.
    report("delete all",
           medianMs(
               5, [&] { window.document().resetFrames(frames); }, [&] { window.frameEditor().deleteAllFrames(); }),
           window);

    // Undo and redo of one step each, on a table of frameCount frames.
    std::printf("\nundo and redo of one step at %d frames, median of %d runs, ms\n", frameCount, runs);
    std::printf("%-22s %10s %12s %10s %12s\n", "", "undo", "with events", "redo", "with events");
    QUndoStack &stack = window.documentSession().undoStack();
    QAction *undo = window.findChild<QAction *>(QStringLiteral("actionUndo"));
    QAction *redo = window.findChild<QAction *>(QStringLiteral("actionRedo"));
    QList<ActionInfo> thousand = frames.mid(0, 1000);
    const QString thousandText = ActionDocument::write(thousand);
    // Gives every undo case the same start: the full table, row 5000 current and an empty stack.
    // The stack is cleared after the load, so that no step from the load or an earlier case
    // remains.
    const auto fresh = [&] {
        window.documentSession().loadDocumentText(ActionDocument::write(frames));
        stack.clear();
        window.frameEditor().setCurrentRow(5000);
    };
    // Makes the edit once, then times undo and redo of it over and over. The stack index just
    // after the edit marks the state in which the edit is applied.
    const auto undoRedo = [&](const char *what, const std::function<void()> &edit) {
        fresh();
        edit();
        const int index = stack.index();
        const Timing undone = medianMs(
            runs,
            [&] {
                // On the first run the edit is still in place and nothing is redone. Later runs
                // find it undone by the run before and redo it untimed.
                if (stack.index() != index)
                    redo->trigger();
            },
            [&] { undo->trigger(); });
        const Timing redone = medianMs(
            runs,
            [&] {
                // The mirror case: the undo series ends with the edit undone, so the first redo
                // can start at once, and later runs undo first.
                if (stack.index() == index)
                    undo->trigger();
            },
            [&] { redo->trigger(); });
        // The last timed action was a redo, so the row count is that of the table with the edit
        // applied.
        std::printf("%-22s %10.3f %12.3f %10.3f %12.3f   (%d rows after)\n", what, undone.handler, undone.withEvents,
                    redone.handler, redone.withEvents,
                    formWidget<QTableView>(window, "tableWidget")->model()->rowCount());
    };
    undoRedo("add frame", [&] { window.frameEditor().addFrame(); });
    undoRedo("insert at top", [&] {
        setCurrentCell(0, 3);
        window.frameEditor().insertFrame();
    });
    undoRedo("update frame", [&] { window.frameEditor().updateFrame(); });
    // Frame 3000 was made with a duration of 100 + 3000 % 900 = 400, so 250 is a real change and
    // leaves a step to undo.
    undoRedo("duration edit", [&] { table->model()->setData(table->model()->index(3000, 2), QStringLiteral("250")); });
    undoRedo("delete first row", [&] {
        setCurrentCell(0, 3);
        window.frameEditor().deleteFrame();
    });
    // Relies on the row 5000 that fresh made current.
    undoRedo("move row down", [&] { window.frameEditor().moveDown(); });
    undoRedo("paste 1000 frames", [&] {
        QGuiApplication::clipboard()->setText(thousandText);
        window.frameEditor().pasteFrames();
    });
    undoRedo("cut 1000 frames", [&] {
        window.frameEditor().setCurrentRow(2000);
        // Rows 2000 to 2999 inclusive are the 1000 frames. Select adds to the existing selection
        // without clearing it, so the current row is first set to 2000, inside the range.
        table->selectionModel()->select(QItemSelection(table->model()->index(2000, 0), table->model()->index(2999, 10)),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window.frameEditor().cutFrames();
    });
    undoRedo("mirror 1000 frames", [&] {
        window.frameEditor().setCurrentRow(2000);
        table->selectionModel()->select(QItemSelection(table->model()->index(2000, 0), table->model()->index(2999, 10)),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window.frameEditor().mirrorFrames();
    });
    undoRedo("delete all", [&] { window.frameEditor().deleteAllFrames(); });
    undoRedo("open file", [&] {
        // One expected dialog is enough, because the edit runs once and the timed runs only undo
        // and redo it.
        dialogs.expectOpenFile(source);
        window.documentSession().openFile();
    });

    // Paste of 1,000 frames into a table of frameCount frames: the clipboard text read,
    // the frames inserted after the current row and selected.
    fresh();
    QGuiApplication::clipboard()->setText(thousandText);
    std::printf("\n%-22s %10s %12s\n", "", "handler", "with events");
    report("paste 1000 frames",
           medianMs(
               runs,
               [&] {
                   // From the second run on, the table still holds the frames pasted before;
                   // undoing that paste brings it back to frameCount, so the runs do not build on
                   // each other.
                   if (window.document().count() != frameCount)
                       undo->trigger();
                   window.frameEditor().setCurrentRow(5000);
               },
               [&] { window.frameEditor().pasteFrames(); }),
           window);

    // A failed dialog, or an expected one that never came, means a case did not run as intended,
    // so the exit code marks the printed figures as unusable.
    if (!dialogs.failures().isEmpty() || dialogs.pending() != 0) {
        std::fprintf(stderr, "dialogs: %s\n", qPrintable(dialogs.failures().join(QLatin1Char('\n'))));
        return 1;
    }
    return 0;
}
