#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/console/consolereply.h"
#include "core/console/robotfiles.h"
#include "engine/rawtransfer.h"
#include "engine/seriallink.h"
#include "engine/sessionrequests.h"

class QThread;
class RobotConnection;
struct ConnectionState;

// The robot session: the one door through which the window and the command line reach the
// robot.
//
// Threads. Two take part:
//   - the owner's thread (the UI thread, or the command line's main thread) asks: every
//     ask returns at once, and every result arrives here as a typed signal;
//   - the robot's thread ("robot " and the port's name) holds the connection
//     (RobotConnection), which owns the port and runs each request as one unit, in the
//     order asked. Asks cross as queued requests, results come back as queued calls that
//     carry the values.
// Stops, cancels and disconnects act at once, through flags the running unit reads between
// its waits. A result is tagged with what it answers (the connection, the request); a result
// for a connection that has been closed or replaced since it was asked is dropped on
// arrival, so a late answer changes nothing.
class RobotSession : public QObject
{
    Q_OBJECT
public:
    enum class RunEnd {
        Finished,     // the robot reported the end and the loop is off
        PortLost,     // the port closed or failed during the run
        UploadFailed, // the group never reached the robot
        Cancelled,    // the upload was cancelled or stopped before the run started
        StartFailed,  // the console answered the run statement with an error
        NoReply,      // the console gave no usable answer before the upload
        Silent,       // no word from the robot for longer than the longest frame and then some
    };
    Q_ENUM(RunEnd)

    // How following a stored group ended.
    enum class StoredRunEnd {
        Finished,   // the robot reported the end of the group
        Failed,     // the console printed an error line (the signal carries it)
        NotStarted, // the console prompted again and no frame followed
        PortLost,   // the port closed or failed
    };
    Q_ENUM(StoredRunEnd)

    enum class EraseOutcome {
        Erased,    // erase one: the file is gone (confirmed)
        AllErased, // erase all: every listed file was removed (or was gone already)
        Failed,    // erase all: no listing, or a removal failed or got no reply
        NotSent,   // erase one: the port failed before the removal was sent
        SlotEmpty, // erase one: the console found no such file
        NotErased, // erase one: the console reported another error, or the file is still there
        Unknown,   // erase one: the line failed after the removal was sent; the truth is not known
    };
    Q_ENUM(EraseOutcome)

    enum class TransferOutcome {
        Stored,        // the slot holds the new group (confirmed)
        NotStored,     // the slot holds what it held before
        Unknown,       // the line failed after the rename was sent: the robot may or may not hold it
        AlreadyStored, // the slot held exactly this group already (by its digest): nothing sent
        ModeMissing,   // the console lacks the transfer mode asked for: nothing sent
    };
    Q_ENUM(TransferOutcome)

    enum class FetchFailure {
        SlotEmpty,   // the robot holds no such file
        NotText,     // the file's bytes are not UTF-8
        Failed,      // an error, no usable reply, or fewer or more bytes than its size
        ModeMissing, // the console lacks the transfer mode asked for
    };
    Q_ENUM(FetchFailure)

    enum class ReadKind { Positions, Deviations };
    Q_ENUM(ReadKind)

    explicit RobotSession(QObject *parent = nullptr);
    ~RobotSession() override;

    // How downloads, online-run uploads and fetches reach the robot's files, for those asked
    // from now on: by default raw-paste where the console has it (else raw mode, else
    // statements at the friendly prompt), compressed where it can inflate.
    using TransferMode = TransferSettings::Mode;
    void setTransferMode(TransferMode mode) { m_transfer.mode = mode; }
    TransferMode transferMode() const { return m_transfer.mode; }
    void setCompression(bool on) { m_transfer.compress = on; }
    bool compression() const { return m_transfer.compress; }
    // Download even a group the slot already holds.
    void setForce(bool on) { m_transfer.force = on; }

    // ---- the connection ----
    // Opens port and, when handshake is on, sets the robot to its default pose and reads its
    // positions: opened() then handshakeFinished(). Never blocks; a connection already open
    // is closed first. password: for ports that ask for one; serial and TCP ports ignore it.
    void connectTo(const QString &port, bool handshake = true, const QString &password = QString());
    // Closes without waiting: the running exchange ends at once; closed() follows.
    void disconnectFromRobot();
    bool isOpen() const;
    // The device of the open port; empty when none is open.
    QString portName() const;
    // When the line of the last frame report (runProgress(), storedRunProgress()) came in
    // on the robot's thread, in QDeadlineTimer::current() milliseconds: a slot hears the
    // report a little later than the robot printed it, by as long as the window was busy.
    qint64 lastReportHeardAt() const { return m_reportHeardAt; }

    // ---- single statements (the command line, diagnostics) ----
    // One statement, queued behind what was asked before; nothing is read.
    void write(const QString &statement);
    // One statement, read until the console's prompt follows it or timeoutMs:
    // answered(request, ...). Returns the request's number.
    int ask(const QString &statement, int timeoutMs);
    // Answered once everything asked before has run and its statements have left: synced().
    int sync();

    // ---- posing (one statement each, sent at once) ----
    void setServo(int servo, int value);
    void setOffset(int servo, int value);
    void setAngleOffset(int value);
    void moveLeg(int leg, double x, double z);
    // Live posing: the latest of eight values is sent; a pose still waiting is replaced,
    // never queued, and only the servos that changed are sent.
    void streamPose(const QList<int> &eightValues);

    // ---- tasks (results arrive as signals) ----
    void readPositions();
    void readDeviations();
    void saveDeviations();
    // Makes sure the console's control object exists without moving the robot:
    // controlObjectChecked().
    void ensureControlObject();
    // The first line of the console's banner, without restarting the robot's program:
    // bannerRead().
    void readBanner();
    // Stores the document in slot (1..255): written under a temporary name, checked, then
    // renamed onto the slot's file. On any failure the slot stays as it was.
    // Returns the request's number, for cancel().
    int download(int slot, const QString &document);
    void eraseOne(int slot);
    // Erase all in two steps, so that the front end can ask in between: the listing comes
    // as eraseAllListed() (or eraseFinished(Failed)), then eraseFiles() removes exactly the
    // files the user agreed to.
    void listForEraseAll();
    void eraseFiles(const QStringList &files);
    // Lists and removes every group at once, without a question.
    void eraseAll();
    void readSlots();
    int fetch(int slot);

    // Stored groups: one statement each, sent at once.
    void runStored(int slot);
    // Also ends following the group.
    void stopStored();
    // Reads what the console prints after runStored(slot): storedRunProgress() for every
    // frame, then storedRunEnded() once. Runs on the worker until the end, stopStored(),
    // a disconnect or shutdown.
    void followStoredRun(int slot);
    // Ends following the group without stopping it.
    void unfollowStored();

    // ---- prepared runs (starts timed across robots) ----
    // Types the slot's run statement without its Return: runPrepared(slot, ok).
    void prepareStoredRun(int slot);
    // Uploads the document as the online file and types its run statement without the
    // Return: runPrepared(0, ok).
    void prepareOnlineRun(const QString &document);
    // Sends the prepared run's Return ahead of anything waiting; the run is then followed as
    // by followStoredRun() or startOnlineRun().
    void startPrepared();

    // ---- the online run ----
    // Uploads the document as the online file and runs it; progress comes as runProgress(),
    // the end as runEnded(). Returns the run's number.
    int startOnlineRun(const QString &document);
    // Stops at once: an upload still going is cancelled (its temporary removed) and the run
    // statement is never sent; the stop statement is sent in any case.
    void stopOnlineRun();
    bool isOnlineRunning() const;
    // When the robot reports the end of the group: run it again instead of ending.
    void setLoop(bool loop);

    // Stops the download, online-run upload or fetch in progress: the temporary file is
    // removed and the slot's file stays as it was; transferCancelled() or
    // runEnded(Cancelled). Once the rename has been sent it no longer applies.
    void cancelTransfer();
    // Cancels the transfer of that request only.
    void cancel(int request);

    // Ends the worker and every wait at once, without waiting for anything; safe to call
    // twice. The session is unusable afterwards and delivers nothing more.
    void shutdown();
    // As shutdown(), and returns once the robot's thread has ended: nothing more is sent.
    void shutdownAndWait();

    static QString fileNameOfSlot(int slot) { return QString::number(slot) + QStringLiteral(".rob"); }

Q_SIGNALS:
    void opened(const QString &port, const SerialLink::OpenResult &result);
    // answered: the console replied to the handshake with usable positions.
    void handshakeFinished(const QString &port, bool answered, const QList<int> &positions);
    void closed(const QString &port);
    // The open port's device disappeared (a pulled cable, a closed connection): once per loss.
    void lost(const QString &port);
    // The console said nothing at all for SerialLink::firstAnswerMs after the first statement.
    void unanswered(const QString &port);
    // A reply passed the bound of its kind of statement; the task that read it failed.
    void replyTooLong(const QString &port);
    // replied: the port carried the statement and a reply (whole or not) came back.
    void answered(int request, bool replied, const ConsoleReply &reply);
    void synced(int request);
    // slot 0 for the online run.
    void runPrepared(int slot, bool ok);
    void controlObjectChecked(bool ready, const QList<int> &positions);
    // read: the console printed its banner; firstLine is its first line.
    void bannerRead(bool read, const QString &firstLine);

    void positionsRead(const QList<int> &positions); // eight values
    void deviationsRead(const QList<int> &values);   // eight deviations and the angle offset
    void readFailed(RobotSession::ReadKind kind);    // no usable reply
    // saved: the console confirmed the save (its prompt came, no error).
    void deviationsSaved(bool saved);
    void downloadFinished(int slot, RobotSession::TransferOutcome outcome);
    // A download stopped by cancelTransfer(), instead of downloadFinished().
    void transferCancelled(int slot);
    void runProgress(int row); // the table row of the frame the robot reached
    // A looping online run starts again; the runProgress(0) that follows is not the robot's.
    void runRestarted();
    void runEnded(RobotSession::RunEnd reason);
    void storedRunProgress(int slot, int row); // row as for runProgress()
    // errorLine: what the console reported, for Failed.
    void storedRunEnded(int slot, RobotSession::StoredRunEnd reason, const QString &errorLine);
    // slot 0 for erase all.
    void eraseFinished(int slot, RobotSession::EraseOutcome outcome);
    void eraseAllListed(const QStringList &files);
    void slotsRead(const QMap<int, qint64> &sizes);
    void slotsReadFailed();
    void fetched(int slot, const QString &document);
    void fetchFailed(int slot, RobotSession::FetchFailure reason);
    // During a download or an online run's upload: done of total pieces accepted; during a
    // fetch: done of total bytes read.
    void transferProgress(int done, int total);

private:
    friend class RobotConnection;
    int post(TaskRequest request, bool first = false);
    void start(const QString &port);
    // Runs f on the owner's thread, unless the connection of that generation has gone since
    // (generation -1: in any case).
    void deliverAs(int generation, std::function<void()> f);
    void runDeliveries();
    void onlineEnded(int runId, RunEnd reason);

    struct Delivery
    {
        int generation = 0;
        std::function<void()> run;
    };
    std::mutex m_deliveryMutex;
    std::deque<Delivery> m_deliveries;

    std::shared_ptr<ConnectionState> m_state;
    QThread *m_thread = nullptr;
    RobotConnection *m_connection = nullptr;
    TransferSettings m_transfer; // owner thread only; each request takes a copy
    int m_requests = 0;          // owner thread only
    qint64 m_reportHeardAt = 0;  // owner thread only
    int m_lastTransfer = 0;      // owner thread only
    bool m_shutDown = false;
};

Q_DECLARE_METATYPE(SerialLink::OpenResult)

