#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class RobotSession;

// Several robots at once: one RobotSession each, and the tasks that act on a set of them in
// parallel (download, run, online run, erase a slot, stop). Every robot of a task ends with
// a verdict of its own; one robot that fails never holds up or stops the others.
//
// Runs on many robots start together: the run statement is first made ready on every robot
// (RobotSession::prepareStoredRun/prepareOnlineRun), and only once all have answered is the
// Return sent to each, back to back. A robot that could not be made ready is left out and
// named in its verdict.
//
// Lives on the owner's thread (the UI thread or the command line's main thread), as do the
// sessions' signals it hears. Knows no widget and no text: reasons are values.
class RobotFleet : public QObject
{
    Q_OBJECT
public:
    enum class State {
        NotConnected, // opening, or the port is closed
        PortOpen,     // the port is open, the robot has not answered (yet)
        Connected,    // the robot answered the handshake
    };
    Q_ENUM(State)

    enum class Task { None, Download, Run, Play, EraseSlot, Stop };
    Q_ENUM(Task)

    enum class Reason {
        None,
        NotConnected, // the robot's port is not open
        OpenFailed,   // its port could not be opened (detail: the system's words)
        PortLost,     // the port closed during the task
        NoReply,      // the console gave no usable answer
        NotConfirmed, // the robot did not confirm the group (the slot is as it was)
        LineFailed,   // the line failed after the last step was sent
        LeftOut,      // not ready when the others started (its upload or check failed)
        NotStarted,   // the console prompted again and no frame followed
        RobotError,   // the console printed an error (detail: its line)
        SlotEmpty,    // nothing stored there
        NotErased,    // the console refused, or the file is still there
        Cancelled,    // stopped before it was done
        Stopped,      // stopped while it ran
        Busy,         // another task is running on it
        ModeMissing,  // the console lacks the transfer mode asked for
    };
    Q_ENUM(Reason)

    struct Verdict
    {
        enum Kind { None, Done, Failed, Unknown };
        Kind kind = None;
        Task task = Task::None;
        Reason reason = Reason::None;
        QString detail;
    };

    static constexpr int slotsNotRead = -1;
    static constexpr int slotsUnreadable = -2; // the listing gave no usable answer

    struct Robot
    {
        QString port;
        State state = State::NotConnected;
        bool controlObject = false; // the control object answered
        QString banner;             // the first line of the console's banner; empty when not read
        int slotCount = slotsNotRead;
        Task task = Task::None; // running now
        Verdict verdict;        // of the last task
        QString openError;
        bool passwordRefused = false; // its WebREPL did not take the password
    };

    explicit RobotFleet(QObject *parent = nullptr);
    ~RobotFleet() override;

    // A session owned elsewhere (the window's own); its row follows whatever port it opens.
    void adopt(RobotSession *session);
    // Connects one more robot with a session of its own; false when that port is in the
    // fleet already. Without the handshake the robot is not moved (the command line's way).
    // password: for a WebREPL port.
    bool connectRobot(const QString &port, bool handshake = true, const QString &password = QString());
    // Disconnects and forgets the robot on port (an adopted session is disconnected only).
    void removeRobot(const QString &port);

    // Whether a port that the unplug watch no longer finds counts as lost (the window's
    // way, the default); the command line, as for one robot, goes by the port itself.
    void setFollowUnplugWatch(bool follow) { m_followUnplugWatch = follow; }

    QStringList ports() const;
    const Robot *robot(const QString &port) const;
    RobotSession *session(const QString &port) const;
    // The robots a task would act on: ports, or every robot when ports is empty.
    QStringList targets(const QStringList &ports) const;
    bool isBusy() const;

    // ---- tasks, on the given robots (every robot when ports is empty) ----
    void downloadAll(int slot, const QString &document, const QStringList &ports = {});
    void runAll(int slot, const QStringList &ports = {});
    void playAll(const QString &document, const QStringList &ports = {});
    void eraseSlotAll(int slot, const QStringList &ports = {});
    // Never refused, in any state: every robot gets its stop statement at once.
    void stopAll(const QStringList &ports = {});
    // Reads the console's banner, whether the control object answers and how many slots are
    // used.
    void rollCall(const QStringList &ports = {});

Q_SIGNALS:
    void robotAdded(const QString &port);
    void robotRemoved(const QString &port);
    void robotChanged(const QString &port);
    // total 0: work going on whose amount is not known.
    void progress(const QString &port, int done, int total);
    void verdictReached(const QString &port, const RobotFleet::Verdict &verdict);
    // The run statement's Return went to these robots, back to back.
    void runsStarted(const QStringList &ports);
    // Every robot of the task has its verdict.
    void taskFinished(RobotFleet::Task task);

private:
    struct Member;
    Member *find(const QString &port) const;
    Member *findSession(const RobotSession *session) const;
    void watch(Member &member);
    // Starts task on the open, idle robots of ports; the others get their verdict at once.
    QList<Member *> begin(Task task, const QStringList &ports);
    void finish(Member &member, Verdict::Kind kind, Reason reason = Reason::None, const QString &detail = {});
    // For a run: the robot is made ready first and counted until it is.
    void awaitPrepared(Member &member);
    // The task fails on the robot with PortLost when its port closes.
    void failOnClose(Member &member);
    void startPreparedRuns();
    void checkTaskEnd();
    void readSlots(Member &member);

    std::vector<std::unique_ptr<Member>> m_members;
    Task m_task = Task::None;
    int m_pending = 0;   // robots of the task without a verdict
    int m_preparing = 0; // robots of a run still being made ready
    bool m_followUnplugWatch = true;
};

Q_DECLARE_METATYPE(RobotFleet::Verdict)
