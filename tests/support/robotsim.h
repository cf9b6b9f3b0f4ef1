#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

// The robot console simulator (tools/robot_sim.py) run as a child process for a test.
// It serves a real Python console on a pseudo-terminal; the program reaches it through
// the real serial code. Tests assert on its transcript (every line it received) and on
// the files in its directory (the robot's file system).
class RobotSim
{
public:
    struct Entry
    {
        double time = 0; // seconds since the simulator started (monotonic)
        QString line;    // the statement as received, without its line end
        QString mode;    // "raw" or "raw-paste" for what came in raw mode; empty at the friendly prompt
        QString kind;    // raw-paste: "piece", "overrun" or "abort"; empty for a whole program
        // The moment its line end arrived on the system's monotonic clock (seconds), the one
        // QElapsedTimer reads: comparable between simulators.
        double monotonic = 0;
    };

    RobotSim();
    ~RobotSim();

    // Starts the simulator with extra command-line options (see tools/robot_sim.py
    // --help) and waits until its port exists. false when it did not start. With
    // "--tcp", "0" the port is "tcp://127.0.0.1:<port>".
    bool start(const QStringList &options = {});
    void stop();
    bool isRunning() const;

    // The device path to open (a symbolic link to the pseudo-terminal while it lives), or
    // the network address of a console on a TCP port ("tcp://127.0.0.1:PORT" when
    // STRIDER_SIM_TRANSPORT is "tcp" or the options ask for --tcp).
    QString portPath() const { return m_portPath; }
    // The directory that is the robot's file system.
    QString fsDir() const { return m_fs.path(); }

    // Statements received so far, in order; entries() adds their arrival times.
    QStringList transcript() const;
    QVector<Entry> entries() const;
    // Waits until at least count statements have arrived (or the timeout passes).
    bool waitForStatements(int count, int timeoutMs = 5000) const;
    // Forgets the transcript so far (statements received later are kept).
    void clearTranscript();

    // Sends one control command to the simulator (see robot_sim.py: "vanish",
    // "traceback-on-write N", "say TEXT", ...) and waits for its acknowledgement.
    bool command(const QString &line, int timeoutMs = 5000);

    // A file of the robot's file system, as bytes; empty when missing.
    QByteArray robotFile(const QString &name) const;

private:
    // Reads the simulator's stdout until a line starting with prefix (false on "ERR",
    // exit or timeout).
    bool waitForLine(const QString &prefix, int timeoutMs, QString *line);

    std::unique_ptr<QProcess> m_process;
    QByteArray m_stdout; // simulator output not yet consumed
    QTemporaryDir m_fs;
    QTemporaryDir m_work;
    QString m_portPath;
    QString m_transcriptPath;
    mutable int m_skip = 0; // transcript lines forgotten by clearTranscript
};
