// strider-demo: the program's window with a simulated robot offered in the port box.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QLockFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "window/dialogs.h"
#include "engine/interruptwatch.h"
#include "window/mainwindow.h"
#include "core/i18n/languageTool.h"
#include "engine/portlist.h"

namespace {

QString findSimulator()
{
    const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("robot_sim.py"));
    if (QFileInfo::exists(installed))
        return installed;
    const QString shared =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/strider/robot_sim.py"));
    if (QFileInfo::exists(shared))
        return QDir::cleanPath(shared);
    const QString source = QStringLiteral(STRIDER_SOURCE_DIR "/tools/robot_sim.py");
    if (QFileInfo::exists(source))
        return source;
    return {};
}

// The simulator as a child process, with the robot's file system in a temporary
// directory; both live exactly as long as this object.
class DemoRobot
{
public:
    ~DemoRobot() { stop(); }

    // The link path of the simulated port, or an empty text with the reason in error.
    QString start(QString *error)
    {
        // A demo ended by kill left its folders behind; each one's lock tells whether its
        // demo still runs.
        sweepAbandonedFolders();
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
        if (!m_owner->tryLock(0) || !base.mkpath(QStringLiteral("fs")) || !base.mkpath(QStringLiteral("link"))) {
            *error = QStringLiteral("The temporary directory %1 could not be prepared.").arg(m_base.path());
            return {};
        }
        m_process = std::make_unique<QProcess>();
        // Paced like the robot's serial line, so that the demo takes the time a robot does.
        m_process->start(python, {script, QStringLiteral("--fs"), base.filePath(QStringLiteral("fs")),
                                  QStringLiteral("--link"), base.filePath(QStringLiteral("link/ttyROBOT")),
                                  QStringLiteral("--baud"), QStringLiteral("115200")});
        if (!m_process->waitForStarted(10000)) {
            *error = QStringLiteral("%1 could not be started: %2").arg(script, m_process->errorString());
            stop();
            return {};
        }
        QByteArray out;
        QDeadlineTimer deadline(15000);
        while (!out.contains('\n') && !deadline.hasExpired() && m_process->state() == QProcess::Running) {
            if (m_process->waitForReadyRead(100))
                out += m_process->readAllStandardOutput();
        }
        const QString line = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
        if (!line.startsWith(QLatin1String("PORT "))) {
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
        return line.mid(5).trimmed();
    }

    void stop()
    {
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

private:
    static QString folderTemplate() { return QDir::temp().filePath(QStringLiteral("strider-demo-XXXXXX")); }

    static void sweepAbandonedFolders()
    {
        const QDir temp = QDir::temp();
        const QStringList folders =
            temp.entryList({QStringLiteral("strider-demo-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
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

    QTemporaryDir m_base{folderTemplate()};
    std::unique_ptr<QLockFile> m_owner;
    std::unique_ptr<QProcess> m_process;
};

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resource);
    QApplication app(argc, argv);
    LanguageTool::loadTables();

    // SIGTERM or Ctrl-C end the demo as a closed window does, so that its simulated robot
    // and temporary folders go with it.
    const InterruptWatch interrupt([](int) { QCoreApplication::quit(); });

    DemoRobot robot;
    QString error;
    const QString port = robot.start(&error);
    if (!port.isEmpty()) {
        setPortLister([port] {
            QStringList ports = systemPorts();
            if (QFileInfo::exists(port))
                ports << port;
            return ports;
        });
    }

    int result = 0;
    {
        MainWindow window;
        window.show();
        if (port.isEmpty())
            Dialogs::warning(&window, QStringLiteral("strider-demo"),
                             window.message(QStringLiteral("sim_start_fail"), error));
        window.startSession();
        result = app.exec();
    }
    setPortLister({});
    robot.stop();
    return result;
}
