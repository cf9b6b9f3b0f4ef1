// Figures for storing and reading back a group in each way of transfer, against a robot
// console on a line paced at 115200 baud (10 bits a byte, both ways): the simulated console,
// or real MicroPython (its WebAssembly port behind tools/mpy_bridge.py, --console bridge):
//  - a download to a slot, stored and checked (click to the result), for groups of 1, 10,
//    100 and 1,000 frames: by statements at the prompt, as programs in raw mode, in
//    raw-paste, and in raw-paste compressed (one deflate stream); the median of the runs and
//    its ratio to the line time of the group's bytes; every run stores a group that differs
//    from the slot's, and every stored file is compared byte for byte;
//  - the same group downloaded again unchanged ("unchanged": the slot already holds it);
//  - on the simulator, a console without raw mode (--no-raw), where auto goes by statements;
//  - a fetch of the same group (by statements, raw mode, raw-paste);
//  - the longest stall of the calling (UI) thread, a 5 ms timer's largest gap, throughout.
// Each way runs on a fresh connection after one small download, so that the console's
// abilities are known (the probe is once per connection) and the figures are of the
// transfer itself.
//
//   bench_transfer_modes [--frames 1,10,100,1000] [--runs 5] [--console sim|bridge] [--ways "auto;prompt"]
// (the fetch of "paste+compress" is compressed by the robot where its deflate writes)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/document/actiondocument.h"
#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "tests/support/robotsim.h"
#include "tests/support/signallog.h"
#include "tests/support/stallmeter.h"

namespace {

// variant: the first frame's duration differs, so that each run stores a group the slot
// does not hold yet.
QString documentOf(int frames, int variant = 0)
{
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = 200 + (i * 70) % 900 + (i == 0 ? variant : 0);
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + (i * 37 + s * 113) % 1000;
        list << frame;
    }
    return ActionDocument::write(list);
}

struct Way
{
    const char *name;
    RobotSession::TransferMode mode;
    bool compress;
    bool fetch;             // one fetch figure per way of reading
    bool noRaw = false;     // the simulator without raw mode
    bool unchanged = false; // also the last group again, unchanged
};

const Way ways[] = {
    {"prompt", RobotSession::TransferMode::Prompt, false, true},
    {"raw", RobotSession::TransferMode::Raw, false, true},
    {"paste", RobotSession::TransferMode::Paste, false, true},
    {"paste+compress", RobotSession::TransferMode::Paste, true, true, false, true},
    {"auto", RobotSession::TransferMode::Auto, true, false},
    {"auto, no raw", RobotSession::TransferMode::Auto, true, false, true},
};

// A console to measure against: the simulator, or real MicroPython behind its bridge.
class Console
{
public:
    explicit Console(bool bridge) : m_bridge(bridge) {}
    ~Console()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    bool start(const QStringList &options)
    {
        const QStringList paced{QStringLiteral("--baud"), QString::number(SerialLink::baudRate)};
        if (!m_bridge)
            return m_sim.start(QStringList{QStringLiteral("--qzbot-ready")} + paced + options);
        if (!m_fs.isValid() || !m_work.isValid())
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                        QStringList{QStringLiteral(STRIDER_SOURCE_DIR "/tools/mpy_bridge.py"), QStringLiteral("--fs"),
                                    m_fs.path(), QStringLiteral("--link"), m_work.filePath(QStringLiteral("ttyMPY"))} +
                            paced + options);
        if (!m_process.waitForStarted(10000))
            return false;
        const QByteArray line = waitForLine("PORT ");
        m_port = QString::fromUtf8(line.mid(5));
        return !m_port.isEmpty();
    }
    QString port() const { return m_bridge ? m_port : m_sim.portPath(); }
    QByteArray file(const QString &name)
    {
        if (!m_bridge)
            return m_sim.robotFile(name);
        m_process.write("sync\n");
        if (waitForLine("ACK sync").isEmpty())
            return QByteArray("<no sync>");
        QFile f(QDir(m_fs.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    QByteArray waitForLine(const QByteArray &prefix)
    {
        QDeadlineTimer deadline(60000);
        for (;;) {
            int end;
            while ((end = int(m_stdout.indexOf('\n'))) >= 0) {
                const QByteArray line = m_stdout.left(end).trimmed();
                m_stdout.remove(0, end + 1);
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return QByteArray();
            m_process.waitForReadyRead(100);
            m_stdout += m_process.readAllStandardOutput();
        }
    }

    bool m_bridge;
    RobotSim m_sim;
    QTemporaryDir m_fs;
    QTemporaryDir m_work;
    QProcess m_process;
    QByteArray m_stdout;
    QString m_port;
};

bool waitFor(const SignalLog &a, const SignalLog &b, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (a.size() + b.size() == 0) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
    }
    return true;
}

// Seconds of one download that ends as expected; negative when it did not, or the slot
// holds other bytes afterwards.
double download(RobotSession &session, Console &console, const QString &document,
                RobotSession::TransferOutcome expected = RobotSession::TransferOutcome::Stored)
{
    SignalLog finished(session, &RobotSession::downloadFinished);
    SignalLog cancelled(session, &RobotSession::transferCancelled);
    QElapsedTimer clock;
    clock.start();
    session.download(3, document);
    if (!waitFor(finished, cancelled, 600000) || finished.size() != 1 ||
        finished.at(0).at(1).value<RobotSession::TransferOutcome>() != expected)
        return -1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return console.file(QStringLiteral("3.rob")) == FileUpload::storedBytes(document) ? seconds : -1;
}

double fetch(RobotSession &session, const QString &document)
{
    SignalLog fetched(session, &RobotSession::fetched);
    SignalLog failed(session, &RobotSession::fetchFailed);
    QElapsedTimer clock;
    clock.start();
    session.fetch(3);
    if (!waitFor(fetched, failed, 600000) || fetched.size() != 1)
        return -1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const QString expected =
        RobotFiles::documentOfStoredBytes(FileUpload::storedBytes(document)).value_or(QStringLiteral("-"));
    return fetched.at(0).at(1).toString() == expected ? seconds : -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    if (values.front() < 0)
        return -1;
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption framesOption(QStringLiteral("frames"), QString(), QStringLiteral("N,N,..."),
                                          QStringLiteral("1,10,100,1000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QString(), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption consoleOption(QStringLiteral("console"), QString(), QStringLiteral("sim|bridge"),
                                           QStringLiteral("sim"));
    const QCommandLineOption waysOption(QStringLiteral("ways"), QString(), QStringLiteral("NAME;..."));
    parser.addOption(framesOption);
    parser.addOption(runsOption);
    parser.addOption(consoleOption);
    parser.addOption(waysOption);
    parser.process(app);
    QList<int> sizes;
    for (const QString &text : parser.value(framesOption).split(QLatin1Char(',')))
        sizes << text.toInt();
    const int runs = qMax(1, parser.value(runsOption).toInt());
    const bool bridge = parser.value(consoleOption) == QLatin1String("bridge");
    const QStringList only =
        parser.isSet(waysOption) ? parser.value(waysOption).split(QLatin1Char(';')) : QStringList();

    std::printf("Transfers at %d baud against %s, median of %d\n", SerialLink::baudRate,
                bridge ? "MicroPython (WebAssembly port, tools/mpy_bridge.py)" : "the simulated console", runs);
    std::printf("ratio: the time over the line time of the group's bytes (10 bits a byte)\n\n");
    std::printf("%7s %8s %8s  %-15s %10s %7s %10s %7s %10s\n", "frames", "bytes", "line s", "way", "store s", "ratio",
                "fetch s", "ratio", "stall ms");
    bool allGood = true;
    for (const int frames : sizes) {
        const QString document = documentOf(frames);
        const qint64 bytes = FileUpload::byteCount(document);
        const double lineSeconds = double(bytes) * 10.0 / SerialLink::baudRate;
        for (const Way &way : ways) {
            if ((way.noRaw && bridge) || (!only.isEmpty() && !only.contains(QLatin1String(way.name))))
                continue;
            Console console(bridge);
            if (!console.start(way.noRaw ? QStringList{QStringLiteral("--no-raw")} : QStringList())) {
                std::printf("the console did not start\n");
                return 1;
            }
            RobotSession session;
            session.setTransferMode(way.mode);
            session.setCompression(way.compress);
            SignalLog opened(session, &RobotSession::opened);
            session.connectTo(console.port(), false);
            QDeadlineTimer deadline(10000);
            while (opened.size() == 0 && !deadline.hasExpired())
                QTest::qWait(5);
            if (!session.isOpen() || download(session, console, documentOf(1, 99)) < 0) {
                std::printf("%7d %8lld %8.3f  %-15s could not start\n", frames, bytes, lineSeconds, way.name);
                allGood = false;
                continue;
            }
            StallMeter stall;
            stall.start();
            std::vector<double> stores;
            std::vector<double> fetches;
            std::vector<double> unchanged;
            for (int i = 0; i < runs; ++i)
                stores.push_back(download(session, console, documentOf(frames, i + 1)));
            if (way.unchanged) {
                for (int i = 0; i < runs; ++i)
                    unchanged.push_back(download(session, console, documentOf(frames, runs),
                                                 RobotSession::TransferOutcome::AlreadyStored));
            }
            if (way.fetch) {
                for (int i = 0; i < runs; ++i)
                    fetches.push_back(fetch(session, documentOf(frames, runs)));
            }
            const double stalled = stall.stopMs();
            const double store = median(stores);
            const double read = median(fetches);
            allGood = allGood && store >= 0 && (!way.fetch || read >= 0) && (!way.unchanged || median(unchanged) >= 0);
            if (way.fetch)
                std::printf("%7d %8lld %8.3f  %-15s %10.3f %7.3f %10.3f %7.3f %10.1f\n", frames, bytes, lineSeconds,
                            way.name, store, store / lineSeconds, read, read / lineSeconds, stalled);
            else
                std::printf("%7d %8lld %8.3f  %-15s %10.3f %7.3f %10s %7s %10.1f\n", frames, bytes, lineSeconds,
                            way.name, store, store / lineSeconds, "-", "-", stalled);
            if (way.unchanged) {
                const double again = median(unchanged);
                std::printf("%7d %8lld %8.3f  %-15s %10.3f %7.3f %10s %7s\n", frames, bytes, lineSeconds, "  unchanged",
                            again, again / lineSeconds, "-", "-");
            }
            std::fflush(stdout);
            session.shutdownAndWait();
        }
    }
    if (!allGood)
        std::printf("\nA negative figure: that transfer failed, ended otherwise or stored other bytes.\n");
    return allGood ? 0 : 1;
}
