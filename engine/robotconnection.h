#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "engine/protocol/posing.h"
#include "engine/protocol/runmonitor.h"
#include "engine/seriallink.h"
#include "engine/sessionrequests.h"

class QFileSystemWatcher;
class RobotSession;

// What the owner's thread and the robot's thread both read: flags that act at once (a stop,
// a cancel, a disconnect) without waiting for the running unit, and the latest pose.
struct ConnectionState
{
    // Every connect, disconnect and shutdown starts a new generation; a request of an older
    // one is dropped unseen, and the running unit of one ends at once.
    std::atomic<int> generation{0};
    std::atomic<bool> closing{false};
    std::atomic<bool> open{false};
    // Online runs are numbered; a run is wanted while online holds and runCounter is its number.
    std::atomic<bool> online{false};
    std::atomic<int> runCounter{0};
    std::atomic<bool> loop{false};
    // Each follow of a stored group has a number; stopStored() and the next follow end it.
    std::atomic<int> storedFollow{0};
    // Transfers with a request number up to this one are cancelled; and single ones.
    std::atomic<int> cancelledUpTo{0};

    bool isCancelled(int request) const;
    void cancel(int request);

    // The pose to stream: the latest only. posePending: a send of it is on its way.
    void setPose(const QList<int> &pose, bool *wasPending);
    std::optional<QList<int>> takePose();

    void setPortName(const QString &name);
    QString portName() const;

private:
    mutable std::mutex m_mutex;
    std::set<int> m_cancelled;
    std::optional<QList<int>> m_pose;
    QString m_portName;
};

// The robot's connection: lives on the robot's thread, owns the port and runs every request
// of the session as one unit, in the order asked. A request that arrives while a unit runs
// (delivered by an event loop nested inside a port's wait) is kept and runs once the unit has
// ended; stops and cancels act at once through ConnectionState. A follow runs as one read per
// unit and posts its next step behind whatever was asked meanwhile, so a pose or a stop never
// waits for a run to end.
class RobotConnection : public QObject
{
    Q_OBJECT
public:
    RobotConnection(RobotSession *session, std::shared_ptr<ConnectionState> state);
    ~RobotConnection() override;

    struct Queued
    {
        int generation = 0;
        int id = 0;
        TaskRequest request;
    };
    // From any thread. first: ahead of everything waiting (a stop).
    void post(Queued request, bool first = false);
    // From any thread: ends a pause of the running unit (after a flag was set).
    void wake() { m_link.wake(); }
    // From any thread: once every request waiting now has run, closes the port on the
    // robot's thread and ends that thread's event loop. The hand-over goes under our own
    // lock, so a checker of threads sees it (Qt's queue lock it cannot see).
    void finishWhenDone();
    // On the owner's thread, once the robot's thread has ended: what that thread did comes
    // before what the caller does next (it deletes the connection). The end of a Qt thread
    // is no hand-over a checker of threads sees; our own lock is.
    void afterThreadEnded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Q_ASSERT(m_finished);
    }

private:
    // On the robot's thread, last: closes the port.
    void finish();
    void pump();
    void run(const Queued &queued);
    bool stopped() const;
    void deliver(std::function<void()> f);
    void deliverAlways(std::function<void()> f);
    void watchPort();
    void portFailed();
    void handleLoss();
    void reportUnanswered();

    void handle(const SessionRequest::Open &request);
    void handle(const SessionRequest::Close &);
    void handle(const SessionRequest::Write &request);
    void handle(const SessionRequest::Ask &request);
    void handle(const SessionRequest::Sync &);
    void handle(const SessionRequest::StreamPose &);
    void handle(const SessionRequest::ReadPositions &);
    void handle(const SessionRequest::ReadDeviations &);
    void handle(const SessionRequest::SaveDeviations &);
    void handle(const SessionRequest::EnsureControlObject &);
    void handle(const SessionRequest::ReadBanner &);
    void handle(const SessionRequest::Download &request);
    void handle(const SessionRequest::OnlineUpload &request);
    void handle(const SessionRequest::PrepareStored &request);
    void handle(const SessionRequest::StartPrepared &);
    void handle(const SessionRequest::FollowStoredRun &request);
    void handle(const SessionRequest::FollowStep &);
    void handle(const SessionRequest::EraseOne &request);
    void handle(const SessionRequest::EraseAll &);
    void handle(const SessionRequest::ListForEraseAll &);
    void handle(const SessionRequest::EraseFiles &request);
    void handle(const SessionRequest::ReadSlots &);
    void handle(const SessionRequest::Fetch &request);

    // Types text without its Return; true when the console echoed it.
    bool typeWithoutReturn(const QString &statement);
    // A prepared statement not started is taken off the console's line.
    void dropPrepared();
    void startOnlineFollow(int runId, qint64 longestFrameMs);
    void postFollowStep();
    void postFollowStepOf(int generation);
    void followStored();
    void followOnline();
    void onlineEnded(int runId, int reason);
    // The last frame has had its time after the end marker: the run ends, or loops.
    void finishOnlineRun(int runId, int generation);

    RobotSession *m_session;
    std::shared_ptr<ConnectionState> m_state;
    SerialLink m_link;
    Posing m_posing;
    std::unique_ptr<QFileSystemWatcher> m_nodeWatch;

    std::mutex m_mutex;
    std::deque<Queued> m_waiting;
    bool m_inUnit = false;  // robot thread only
    bool m_pumpPosted = false; // under m_mutex
    bool m_finishAsked = false; // under m_mutex
    bool m_finished = false;    // under m_mutex: the port is closed, the thread's loop ends
    bool m_pumpSpent = false;  // robot thread only: the posted pump came during a unit
    int m_unitGeneration = 0;
    int m_unitId = 0;
    bool m_lostReported = false;
    bool m_lossPending = false; // the port failed inside a unit
    bool m_unansweredReported = false;

    // A prepared run: the statement typed, waiting for its Return.
    struct Prepared
    {
        bool stored = true;
        int slot = 0;
        int runId = 0;
        qint64 longestFrameMs = 0;
    };
    std::optional<Prepared> m_prepared;

    struct StoredFollow
    {
        int slot = 0;
        int followId = 0;
        RunMonitor monitor{RunMonitor::Kind::Stored};
    };
    std::optional<StoredFollow> m_stored;
    struct OnlineFollow
    {
        int runId = 0;
        RunMonitor monitor{RunMonitor::Kind::Online};
        bool ending = false; // the end marker came; the last frame is finishing
    };
    std::optional<OnlineFollow> m_onlineRun;
    bool m_stepPosted = false;
};
