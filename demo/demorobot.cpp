/*
 * Runs a Python robot simulator as a child process and offers its port to the rest of the program
 * like a real one. Starting ends any earlier run, clears folders left by dead demos, locks a
 * temporary folder, launches the script and waits for its PORT line. The port lister takes a copy
 * of that port and shares one atomic flag with the object, so it must be requested after a
 * successful start. Stopping clears the flag, ends the child and releases the folder lock.
 */
#include "demo/demorobot.h"
#include "core/installedfiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

#include "engine/platform.h"

namespace {

// The copy found through the application's directory wins over the one in the source tree; an
// empty result means neither exists, which start() reports as an error.
QString findSimulator()
{
    const QString installed =
        InstalledFiles::find(QCoreApplication::applicationDirPath(), QStringLiteral("robot_sim.py"));
    if (!installed.isEmpty())
        return installed;
    const QString source = QStringLiteral(STRIDER_SOURCE_DIR "/tools/robot_sim.py");
    if (QFileInfo::exists(source))
        return source;
    return {};
}

} // namespace

// The comparison is case-sensitive, so "TCP" counts as unset and falls through to the platform's
// default. Asking for "pty" is not checked here: start() refuses it where there are no
// pseudo-terminals.
DemoRobot::Transport DemoRobot::chosenTransport()
{
    const QString asked = qEnvironmentVariable("STRIDER_DEMO_TRANSPORT");
    if (asked == QLatin1String("tcp"))
        return Transport::Tcp;
    if (asked == QLatin1String("pty"))
        return Transport::PseudoTerminal;
    return Platform::hasPseudoTerminals() ? Transport::PseudoTerminal : Transport::Tcp;
}

DemoRobot::~DemoRobot()
{
    stop();
}

// Returns the port's name, or an empty string with the reason in *error. The pointer is written
// without a check, so it must not be null; on success it is left untouched.
QString DemoRobot::start(Transport transport, QString *error)
{
    stop();
    // A demo ended by kill left its folders behind; each one's lock tells whether its
    // demo still runs.
    sweepAbandonedFolders();
    if (transport == Transport::PseudoTerminal && !Platform::hasPseudoTerminals()) {
        *error = QStringLiteral("This system has no pseudo-terminals; the simulated robot needs TCP here.");
        return {};
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *error = QStringLiteral("python3 was not found on this computer.");
        return {};
    }
    const QString script = findSimulator();
    if (script.isEmpty()) {
        *error = QStringLiteral("robot_sim.py was found neither beside the program nor in %1.")
                     .arg(QStringLiteral(STRIDER_SOURCE_DIR "/tools"));
        return {};
    }
    if (!m_base.isValid()) {
        *error = QStringLiteral("No temporary directory could be created: %1").arg(m_base.errorString());
        return {};
    }
    m_owner = std::make_unique<QLockFile>(m_base.filePath(QStringLiteral("owner.lock")));
    m_owner->setStaleLockTime(0);
    const QDir base(m_base.path());
    // mkpath also succeeds for a folder that already exists, so a second start can reuse the same
    // base folder.
    if (!m_owner->tryLock(0) || !base.mkpath(QStringLiteral("fs")) || !base.mkpath(QStringLiteral("link"))) {
        *error = QStringLiteral("The temporary directory %1 could not be prepared.").arg(m_base.path());
        return {};
    }
    m_tcp = transport == Transport::Tcp;
    // Paced like the robot's serial line, so that the demo takes the time a robot does.
    QStringList arguments{script, QStringLiteral("--fs"), base.filePath(QStringLiteral("fs")), QStringLiteral("--baud"),
                          QStringLiteral("115200")};
    // Whichever transport is used, the port handed out is the one the script prints, not one
    // derived from these arguments.
    if (m_tcp)
        arguments << QStringLiteral("--tcp") << QStringLiteral("0");
    else
        arguments << QStringLiteral("--link") << base.filePath(QStringLiteral("link/ttyROBOT"));
    m_process = std::make_unique<QProcess>();
    m_process->start(python, arguments);
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("%1 could not be started: %2").arg(script, m_process->errorString());
        stop();
        return {};
    }
    QByteArray out;
    QDeadlineTimer deadline(15000);
    // Waiting in slices of 100 ms lets the loop notice an early exit of the child instead of
    // sitting out the full 15 seconds.
    while (!out.contains('\n') && !deadline.hasExpired() && m_process->state() == QProcess::Running) {
        if (m_process->waitForReadyRead(100))
            out += m_process->readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    if (!line.startsWith(QLatin1String("PORT "))) {
        // A child that is just failing gets a moment to finish writing its error text, of which
        // the last 600 characters are shown.
        m_process->waitForFinished(200);
        const QString detail = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
        *error = QStringLiteral("The simulated robot did not start.%1")
                     .arg(detail.isEmpty() ? QString() : QStringLiteral("\n\n") + detail.right(600));
        stop();
        return {};
    }
    // Keep the child's diagnostics visible without letting its pipe fill up.
    QProcess *process = m_process.get();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process] {
        const QByteArray bytes = process->readAllStandardError();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    });
    // A console on a TCP port leaves no file to look for: it is offered while the
    // simulator runs.
    m_running->store(true);
    const std::shared_ptr<std::atomic<bool>> running = m_running;
    QObject::connect(process, &QProcess::finished, process, [running] { running->store(false); });
    // Skips the five characters of "PORT ", so "PORT /tmp/x" gives "/tmp/x".
    m_port = line.mid(5).trimmed();
    return m_port;
}

// Can be called repeatedly, and without a process. Each step is harsher than the last, and a child
// that ignores them all holds the caller for about six seconds (three waits of 2000 ms).
void DemoRobot::stop()
{
    m_running->store(false);
    m_port.clear();
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // End of input makes the simulator remove its link and exit.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(2000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(2000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
    }
    m_process.reset();
    if (m_owner)
        m_owner->unlock();
}

PortLister DemoRobot::portLister() const
{
    const QString port = m_port;
    const bool tcp = m_tcp;
    const std::shared_ptr<std::atomic<bool>> running = m_running;
    // Captures copies rather than this, so the lister may outlive the object. The system's ports
    // are read afresh on each call; a pseudo-terminal is offered only while its path exists.
    return [port, tcp, running] {
        QStringList ports = systemPorts();
        if (!port.isEmpty() && (tcp ? running->load() : QFileInfo::exists(port)))
            ports << port;
        return ports;
    };
}

QString DemoRobot::folderTemplate()
{
    // The prefix and the temporary directory must match what sweepAbandonedFolders() searches, or
    // leftovers would never be found.
    return QDir::temp().filePath(QStringLiteral("strider-demo-XXXXXX"));
}

void DemoRobot::sweepAbandonedFolders()
{
    const QDir temp = QDir::temp();
    const QStringList folders = temp.entryList({QStringLiteral("strider-demo-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : folders) {
        QDir folder(temp.filePath(name));
        QLockFile owner(folder.filePath(QStringLiteral("owner.lock")));
        owner.setStaleLockTime(0); // only a dead holder makes it stale, never its age
        // A lock whose holder is gone is taken over; a folder without one is not ours.
        if (QFileInfo::exists(folder.filePath(QStringLiteral("owner.lock"))) && owner.tryLock(0)) {
            owner.unlock();
            folder.removeRecursively();
        }
    }
}
