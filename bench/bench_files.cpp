// Opening, saving and autosaving a large group in the window, at 10,000 and 100,000
// frames: the longest stall of the UI thread during each (the longest gap between turns
// of its event loop), and the peak memory each takes beyond what the program held before,
// as a multiple of the file's size. Prints figures; build it as Release to read them.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; its settings and autosaves go to
// a temporary folder of its own.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "core/document/framedocument.h"
#include "tests/support/dialogexpect.h"
#include "tests/support/stallmeter.h"
#include "window/documentsession.h"
#include "window/frameeditor.h"
#include "window/mainwindow.h"

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 where there is none.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// From here on VmHWM counts from the resident set as it is now; false where it cannot.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Figure
{
    double stallMs = 0.0;
    double peakKiB = -1.0; // beyond the resident set before; -1 where it cannot be told
};

// The worst stall and the largest peak of runs of operation.
Figure measure(int runs, const std::function<void()> &operation)
{
    Figure worst;
    for (int run = 0; run < runs; ++run) {
        QCoreApplication::processEvents();
        const bool peakKnown = resetPeak();
        const long before = statusKiB("VmRSS");
        StallMeter meter;
        meter.start();
        operation();
        worst.stallMs = std::max(worst.stallMs, meter.stopMs());
        if (peakKnown && before >= 0)
            worst.peakKiB = std::max(worst.peakKiB, double(statusKiB("VmHWM") - before));
    }
    return worst;
}

void report(const char *what, const Figure &figure, qint64 fileBytes, double stallTarget)
{
    if (figure.peakKiB >= 0)
        std::printf(
            "  %-9s UI stall %8.1f ms (target at most %.0f)   peak %7.1f MiB = %4.2f x the file (target at most "
            "4)\n",
            what, figure.stallMs, stallTarget, figure.peakKiB / 1024.0, figure.peakKiB * 1024.0 / double(fileBytes));
    else
        std::printf("  %-9s UI stall %8.1f ms (target at most %.0f)   peak: not measurable here\n", what,
                    figure.stallMs, stallTarget);
}

QList<ActionInfo> framesOf(int count)
{
    QList<ActionInfo> frames;
    frames.reserve(count);
    for (int i = 0; i < count; ++i) {
        ActionInfo frame;
        frame.duration = 100 + i % 900;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1100 + (i * 7 + s * 13) % 800;
        frames << frame;
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    // The user's own settings, recent files and autosaves stay out of it.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
    QStandardPaths::setTestModeEnabled(true);
    ExpectedDialogs dialogs;
    const int runs = 3;

    for (const int count : {10000, 100000}) {
        const QString path = home.filePath(QStringLiteral("group-%1.rob").arg(count));
        {
            QFile file(path);
            const QByteArray bytes = ActionDocument::writeBytes(framesOf(count));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        const qint64 fileBytes = QFileInfo(path).size();
        std::printf("%d frames, a file of %.1f MiB, worst of %d runs:\n", count, double(fileBytes) / 1048576.0, runs);

        auto window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return 1;
        DocumentSession &session = window->documentSession();
        session.setAutosaveDelay(3600 * 1000); // only when asked below
        session.startSession();
        report("open", measure(runs, [&] { session.openFilePath(path); }), fileBytes, 100);
        if (window->document().count() != count) {
            std::fprintf(stderr, "the file did not open: %d frames\n", window->document().count());
            return 1;
        }
        report("save", measure(runs, [&] { session.saveDocument(); }), fileBytes, 100);

        // A change makes the document one to autosave; each run writes it again.
        window->frameEditor().appendFrame({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500});
        QSignalSpy finished(&session, &DocumentSession::autosaveFinished);
        report("autosave",
               measure(runs,
                       [&] {
                           finished.clear();
                           session.writeAutosave();
                           if (!finished.wait(60000))
                               std::fprintf(stderr, "the autosave never finished\n");
                       }),
               fileBytes, 16);
        session.close();
    }
    return 0;
}
