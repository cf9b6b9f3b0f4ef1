// Many robots in one process, and what one connection costs: the threads per connection,
// the resident memory per connection and the time until every handshake is done with 30
// simulated robots; the latency the session adds to one exchange (the statement asked on
// the owner's thread until its verdict arrives there, beyond the same exchange made
// directly on the port); the processor time of a connected session that does nothing; and
// the threads strider-cli runs with while it downloads and plays.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/robotsession.h"
#include "engine/seriallink.h"
#include "tests/support/robotsim.h"

namespace {

// Counts the entries under /proc/PID/task, where Linux keeps one directory per thread; the default
// "self" is the calling process. A process that has already gone gives an empty listing and so 0,
// which cannot raise a maximum taken over samples.
int threadsOf(const QString &pid = QStringLiteral("self"))
{
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Takes the figure from the kernel's own status text; 0 when the file cannot be opened or has no
// such line.
double residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The label is six characters long, so mid(6) leaves the value: "VmRSS:   51200 kB"
        // becomes "51200 kB" after trimming, and its first field is 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// This clock sums the processor time of all threads of the process, so work done away from the
// calling thread is counted too.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: index 50 of 100.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void manyRobots(int count)
{
    // Declared before the sessions, because locals are destroyed in reverse order: each session
    // ends while its simulator still exists.
    std::vector<std::unique_ptr<RobotSim>> sims;
    for (int i = 0; i < count; ++i) {
        sims.push_back(std::make_unique<RobotSim>());
        if (!sims.back()->start({QStringLiteral("--qzbot-ready")})) {
            std::printf("the simulator did not start\n");
            return;
        }
    }
    // The baselines are read once every simulator runs, so that whatever those added to this
    // process is not charged to the connections.
    const int baseThreads = threadsOf();
    const double baseKiB = residentKiB();
    std::vector<std::unique_ptr<RobotSession>> sessions;
    // done counts failed handshakes as well, since the wait below must end for them too; answered
    // counts only the good ones.
    int done = 0;
    int answered = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        sessions.push_back(std::make_unique<RobotSession>());
        QObject::connect(sessions.back().get(), &RobotSession::handshakeFinished,
                         [&](const QString &, bool ok, const QList<int> &) {
                             ++done;
                             answered += ok ? 1 : 0;
                         });
        sessions.back()->connectTo(sims[size_t(i)]->portPath());
    }
    // The wait runs the event loop, which delivers the sessions' signals. After a timeout the
    // figures are still printed, for the state reached by then.
    if (!QTest::qWaitFor([&] { return done == count; }, 60000))
        std::printf("not every handshake ended within a minute\n");
    const double allMs = double(clock.elapsed());
    // Read while the sessions are still alive; they are destroyed only when the function returns.
    const int threads = threadsOf() - baseThreads;
    const double perConnectionKiB = (residentKiB() - baseKiB) / count;
    std::printf("%d simulated robots in one process: %d of %d handshakes answered, all done after %.0f ms\n", count,
                answered, count, allMs);
    std::printf("  threads added: %d (%.2f per connection)\n", threads, double(threads) / count);
    std::printf("  resident memory per connection: %.0f KiB\n", perConnectionKiB);
}

// Times the same statement in two separate series on one simulator and reports the difference of
// their medians, not a median of paired differences.
void exchangeLatency(int runs)
{
    RobotSim sim;
    if (!sim.start({QStringLiteral("--qzbot-ready")}))
        return;
    const QString statement = QStringLiteral("qzbot.read_all_servo()");
    std::vector<double> direct;
    {
        // The block ends the link's life before the session opens the same port.
        SerialLink link;
        if (!link.open(sim.portPath()).ok)
            return;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            link.exchange(statement, 2000);
            direct.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> through;
    {
        RobotSession session;
        QSignalSpy opened(&session, &RobotSession::opened);
        session.connectTo(sim.portPath(), false);
        opened.wait(10000);
        for (int i = 0; i < runs; ++i) {
            // A new spy each round, made before the statement is asked, so the wait ends on this
            // round's answer and not on an earlier one.
            QSignalSpy answered(&session, &RobotSession::answered);
            QElapsedTimer clock;
            clock.start();
            session.ask(statement, 2000);
            answered.wait(5000);
            through.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("exchange of %s, median of %d: on the port %.2f ms, through the session %.2f ms, added %.2f ms\n",
                qPrintable(statement), runs, median(direct), median(through), median(through) - median(direct));
}

void idleCpu(int seconds)
{
    RobotSim sim;
    if (!sim.start({QStringLiteral("--qzbot-ready")}))
        return;
    RobotSession session;
    QSignalSpy finished(&session, &RobotSession::handshakeFinished);
    session.connectTo(sim.portPath());
    finished.wait(10000);
    // An event loop that only sleeps: the figure is the session's, not a polling wait's.
    QEventLoop settle;
    // Lets work left over from the handshake run out before the first reading.
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    const double before = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double used = processCpuMs() - before;
    // Divides by the measured time, as the timer may fire late: 10 ms used over 5000 ms gives 0.2
    // %. Several busy threads could take it above 100 %.
    std::printf("connected and idle for %d s: %.3f %% of a core (%.1f ms of processor time)\n", seconds,
                used * 100.0 / double(clock.elapsed()), used);
}

void cliThreads(const QString &cli)
{
    if (!QFile::exists(cli)) {
        std::printf("strider-cli not found at %s\n", qPrintable(cli));
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("walk.rob"));
    {
        // The block closes the file, which writes out its buffer, before strider-cli reads it.
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray frames;
        // The comma goes before every frame but the first, since JSON allows none after the last.
        for (int i = 0; i < 40; ++i)
            frames += QByteArray(i ? "," : "") +
                      "{\"Duration\": 100, \"Servos\": [1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500]}";
        out.write("{\"Actions\": [" + frames + "]}");
    }
    for (const QStringList &command : {QStringList{QStringLiteral("download"), file, QStringLiteral("--slot"),
                                                   QStringLiteral("3")},
                                       QStringList{QStringLiteral("play"), file}}) {
        // A new simulator for each command, so that playing does not start from what the download
        // left behind.
        RobotSim sim;
        if (!sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--baud"), QStringLiteral("115200")}))
            return;
        QProcess process;
        // Errors appear at once on this program's own error output, while standard output is kept
        // to be printed if the command fails.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(cli, QStringList{QStringLiteral("--port"), sim.portPath()} + command);
        process.waitForStarted();
        // Read while the process runs, because QProcess gives 0 as the id once it has ended.
        const QString pid = QString::number(process.processId());
        int most = 0;
        // Each wait that times out after 20 ms leads to one sample, so a thread living between two
        // samples can be missed: the maximum is a lower bound.
        while (!process.waitForFinished(20))
            most = std::max(most, threadsOf(pid));
        std::printf("strider-cli %s: at most %d threads, exit status %d\n", qPrintable(command.first()), most,
                    process.exitCode());
        if (process.exitCode() != 0)
            std::printf("%s\n", process.readAllStandardOutput().constData());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    manyRobots(30);
    exchangeLatency(100);
    idleCpu(5);
    // The path starts from this program's own directory, not the working directory, so strider-cli
    // is looked for one level above it.
    cliThreads(QCoreApplication::applicationDirPath() + QStringLiteral("/../strider-cli"));
    return 0;
}
