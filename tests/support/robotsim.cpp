/*
 * Runs the robot simulator as a python3 child process and lets a test talk to it. Commands go to
 * its stdin and answers come back as lines on its stdout, which waitForLine() buffers and
 * searches; the statements it received are read from a transcript file instead. start() must
 * succeed before command() can, and it returns once the simulator has named its port. m_skip marks
 * how much of the transcript the test has put behind it.
 */
#include "tests/support/robotsim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace {
// Applies twice in start(), to the launch and then to the PORT line, so a start can take up to
// about double this.
constexpr int startTimeoutMs = 15000;

// Complete lines of the transcript file; a line still being written is left out.
QList<QByteArray> transcriptLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    const int end = data.lastIndexOf('\n');
    if (end < 0)
        return {};
    // Cutting at the last newline drops both the unfinished rest and the newline itself, which
    // would make split() add an empty line: "a\nb\nc" becomes "a\nb", two lines.
    data.truncate(end);
    return data.split('\n');
}
} // namespace

RobotSim::RobotSim() = default;

RobotSim::~RobotSim()
{
    // Runs before the members are destroyed, so the simulator is ended while its folders still
    // exist.
    stop();
}

bool RobotSim::start(const QStringList &options)
{
    // A second start replaces the running simulator. The robot's files in m_fs stay, while the
    // transcript begins anew.
    stop();
    if (!m_fs.isValid() || !m_work.isValid())
        return false;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        std::fprintf(stderr, "RobotSim: python3 not found\n");
        return false;
    }
    m_portPath = m_work.filePath(QStringLiteral("ttyROBOT"));
    m_transcriptPath = m_work.filePath(QStringLiteral("transcript.jsonl"));
    QFile::remove(m_transcriptPath);
    // The old transcript is gone, so nothing may be skipped, and old output must go too, or a PORT
    // line of the previous run could be taken for the new one.
    m_skip = 0;
    m_stdout.clear();

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // STRIDER_SIM_TRANSPORT=tcp serves the same console on a loopback TCP port instead of a
    // pseudo-terminal: the tests then reach it through the network link. A test may also ask
    // for --tcp (or --webrepl) itself; a console on a TCP port has no pseudo-terminal to link to.
    const bool asked = options.contains(QStringLiteral("--tcp")) || options.contains(QStringLiteral("--webrepl"));
    const bool tcp = asked || qEnvironmentVariable("STRIDER_SIM_TRANSPORT") == QLatin1String("tcp");
    QStringList arguments{QStringLiteral(STRIDER_ROBOT_SIM), QStringLiteral("--fs"), m_fs.path(),
                          QStringLiteral("--transcript"),    m_transcriptPath,       QStringLiteral("--monotonic")};
    // When the test asked for a network console, its own options choose it and nothing is added
    // here.
    if (tcp && !asked)
        arguments << QStringLiteral("--tcp") << QStringLiteral("0");
    else if (!tcp)
        arguments << QStringLiteral("--link") << m_portPath;
    arguments += options;
    m_process->start(python, arguments);
    if (!m_process->waitForStarted(startTimeoutMs)) {
        std::fprintf(stderr, "RobotSim: %s\n", qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }
    QString line;
    if (!waitForLine(QStringLiteral("PORT "), startTimeoutMs, &line)) {
        std::fprintf(stderr, "RobotSim: the simulator gave no port\n");
        stop();
        return false;
    }
    // Replaces the link path set above with what the simulator reported: "PORT " is five
    // characters, and the rest is the port.
    m_portPath = line.mid(5).trimmed();
    return true;
}

bool RobotSim::waitForLine(const QString &prefix, int timeoutMs, QString *line)
{
    // Lines before the match are dropped for good; those after it stay in m_stdout for the next
    // call, as does a line that is not complete yet.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int end;
        while ((end = m_stdout.indexOf('\n')) >= 0) {
            const QString text = QString::fromUtf8(m_stdout.left(end)).trimmed();
            m_stdout.remove(0, end + 1);
            if (text.startsWith(prefix)) {
                if (line)
                    *line = text;
                return true;
            }
            if (text.startsWith(QLatin1String("ERR "))) {
                std::fprintf(stderr, "RobotSim: %s\n", qPrintable(text));
                return false;
            }
        }
        // Tested after the buffered lines were searched, so an answer already read counts even
        // when the time is up.
        if (!isRunning() || deadline.hasExpired())
            return false;
        if (m_process->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100))))
            m_stdout += m_process->readAllStandardOutput();
    }
}

void RobotSim::stop()
{
    // With no process there is nothing to end, so start() and the destructor can call this in any
    // state.
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // End of input is the simulator's own way out: it removes its link and exits.
        m_process->closeWriteChannel();
        // Each harder step follows after three seconds without an exit: end of input, then
        // terminate, then kill.
        if (!m_process->waitForFinished(3000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
    }
    m_process.reset();
}

bool RobotSim::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QVector<RobotSim::Entry> RobotSim::entries() const
{
    QVector<Entry> result;
    const QList<QByteArray> lines = transcriptLines(m_transcriptPath);
    // A line that is no JSON object still yields an entry, with zeros and empty strings, so
    // entries and transcript lines stay one to one.
    for (int i = m_skip; i < lines.size(); ++i) {
        const QJsonObject object = QJsonDocument::fromJson(lines.at(i)).object();
        result.append({object.value(QStringLiteral("t")).toDouble(), object.value(QStringLiteral("line")).toString(),
                       object.value(QStringLiteral("mode")).toString(), object.value(QStringLiteral("kind")).toString(),
                       object.value(QStringLiteral("m")).toDouble()});
    }
    return result;
}

QStringList RobotSim::transcript() const
{
    QStringList result;
    for (const Entry &entry : entries())
        result << entry.line;
    return result;
}

bool RobotSim::waitForStatements(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Counts from the last clearTranscript(), reading the file again on each pass. qWait() keeps
    // the event loop running meanwhile, so objects in the test program can go on working.
    while (entries().size() < count) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

void RobotSim::clearTranscript()
{
    // The file itself is left alone. With five complete lines m_skip becomes 5 and the sixth is
    // the next entry; a line half written at this moment counts as new.
    m_skip = transcriptLines(m_transcriptPath).size();
}

bool RobotSim::command(const QString &line, int timeoutMs)
{
    if (!isRunning())
        return false;
    m_process->write(line.toUtf8() + '\n');
    if (!m_process->waitForBytesWritten(timeoutMs))
        return false;
    // waitForLine() compares trimmed lines, so the expected text is trimmed as well. An ERR line
    // from the simulator makes the command fail at once.
    return waitForLine((QStringLiteral("ACK ") + line).trimmed(), timeoutMs, nullptr);
}

QByteArray RobotSim::robotFile(const QString &name) const
{
    QFile file(QDir(m_fs.path()).filePath(name));
    // A missing file and an empty one both give empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
