#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/console/robotfiles.h"
#include "engine/concurrency.h"
#include "engine/rawtransfer.h"
#include "engine/robotlink.h"
#include "engine/seriallink.h"
#include "engine/taskqueue.h"

// The robot session: the one door through which the window and the command line reach the
// robot. It owns the robot link (the port and its thread) and the tasks' worker.
//
// Threads. Three take part, and results cross them one way only:
//   - the owner's thread (the UI thread, or the command line's main thread) asks: every
//     ask returns at once, and every result arrives here as a typed signal;
//   - the worker thread takes the requests (typed structs, in the order asked) and runs
//     each task's statements one after another; it hands every result back as a queued
//     call that carries the values (deliver()), never by shared state;
//   - the serial link's thread owns the port; worker and owner submit units to it, and it
//     runs them one at a time (SerialLink).
// The unplug watch is a timer of the owner's thread whose check runs on the link thread.
// A result is tagged with what it answers (the port, the slot); a result for a connection
// that has been closed or replaced since it was asked is dropped on arrival, so a late
// answer changes nothing.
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

    RobotLink &link() { return *m_link; }

    // ---- the connection ----
    // Opens port and, when handshake is on, sets the robot to its default pose and reads its
    // positions: opened() then handshakeFinished(). Never blocks; a connection already open
    // is closed first.
    void connectTo(const QString &port, bool handshake = true);
    // Closes without waiting: the running exchange ends at once; closed() follows.
    void disconnectFromRobot();
    bool isOpen() const { return m_link->isOpen(); }
    QString portName() const { return m_link->portName(); }

    // ---- posing (one statement each, sent at once) ----
    void setServo(int servo, int value);
    void setOffset(int servo, int value);
    void setAngleOffset(int value);
    void moveLeg(int leg, double x, double z);

    // ---- tasks (results arrive as signals) ----
    void readPositions();
    void readDeviations();
    void saveDeviations();
    // Makes sure the console's control object exists without moving the robot:
    // controlObjectChecked().
    void ensureControlObject();
    // Stores the document in slot (1..255): written under a temporary name, checked, then
    // renamed onto the slot's file. On any failure the slot stays as it was.
    void download(int slot, const QString &document);
    void eraseOne(int slot);
    // Erase all in two steps, so that the front end can ask in between: the listing comes
    // as eraseAllListed() (or eraseFinished(Failed)), then eraseFiles() removes exactly the
    // files the user agreed to.
    void listForEraseAll();
    void eraseFiles(const QStringList &files);
    // Lists and removes every group at once, without a question.
    void eraseAll();
    void readSlots();
    void fetch(int slot);

    // Stored groups: one statement each, sent at once.
    void runStored(int slot);
    // Also ends following the group.
    void stopStored();
    // Reads what the console prints after runStored(slot): storedRunProgress() for every
    // frame, then storedRunEnded() once. Runs on the worker until the end, stopStored(),
    // a disconnect or shutdown.
    void followStoredRun(int slot);

    // ---- the online run ----
    // Uploads the document as the online file and runs it; progress comes as runProgress(),
    // the end as runEnded(). Returns the run's number.
    int startOnlineRun(const QString &document);
    // Stops at once: an upload still going is cancelled (its temporary removed) and the run
    // statement is never sent; the stop statement is sent in any case.
    void stopOnlineRun();
    // As stopOnlineRun(), returning once the stop statement has left.
    bool stopOnlineRunAndWait();
    bool isOnlineRunning() const { return m_online.load(); }
    // Waits (on a thread that may block, such as the command line's) until the worker has
    // run every request asked so far, at most ms; false when it had not.
    bool waitUntilIdle(int ms);
    // When the robot reports the end of the group: run it again instead of ending.
    void setLoop(bool loop) { m_loop = loop; }

    // Stops the download, online-run upload or fetch in progress: the temporary file is
    // removed and the slot's file stays as it was; transferCancelled() or
    // runEnded(Cancelled). Once the rename has been sent it no longer applies.
    void cancelTransfer() { m_cancel = true; }

    // Ends the worker and every wait at once, without waiting for anything; safe to call
    // twice. The session is unusable afterwards and delivers nothing more.
    void shutdown();
    // As shutdown(), and returns once the worker has stopped: nothing more is sent on its
    // behalf, so a statement written afterwards is the last one.
    void shutdownAndWait();

    static QString fileNameOfSlot(int slot) { return QString::number(slot) + QStringLiteral(".rob"); }

Q_SIGNALS:
    void opened(const QString &port, const SerialLink::OpenResult &result);
    // answered: the console replied to the handshake with usable positions.
    void handshakeFinished(const QString &port, bool answered, const QList<int> &positions);
    void closed(const QString &port);
    // The open port's device disappeared (a pulled cable, a closed connection): once per loss.
    void lost(const QString &port);
    void controlObjectChecked(bool ready, const QList<int> &positions);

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
    enum class UploadResult { Done, Failed, Unknown, Closing, Cancelled, AlreadyStored, ModeMissing };

    void put(TaskRequest request);
    // Runs f on the owner's thread, unless the connection it belongs to has gone since.
    void deliver(std::function<void()> f);
    void runDeliveries();
    // The same from any thread, for a result of the request of that generation.
    void deliverAs(int generation, std::function<void()> f);
    void work();

    void handle(const SessionRequest::Open &request);
    void handle(const SessionRequest::ReadPositions &);
    void handle(const SessionRequest::ReadDeviations &);
    void handle(const SessionRequest::SaveDeviations &);
    void handle(const SessionRequest::EnsureControlObject &);
    void handle(const SessionRequest::Download &request);
    void handle(const SessionRequest::OnlineUpload &request);
    void handle(const SessionRequest::FollowOnlineRun &request);
    void handle(const SessionRequest::FollowStoredRun &request);
    void handle(const SessionRequest::EraseOne &request);
    void handle(const SessionRequest::EraseAll &);
    void handle(const SessionRequest::ListForEraseAll &);
    void handle(const SessionRequest::EraseFiles &request);
    void handle(const SessionRequest::ReadSlots &);
    void handle(const SessionRequest::Fetch &request);

    void onMonitorEnded(int runId, RunEnd reason);
    UploadResult uploadFile(const QString &fileName, const QString &document, const TransferSettings &transfer);
    UploadResult writePart(const QString &part, const QString &document);
    // The rename's answer did not come whole and clean: the listing says whether fileName
    // holds the group; a temporary file left is removed while fileName exists.
    UploadResult settleRename(const QString &part, const QString &fileName, qint64 expectedSize);
    // The transfer as programs in raw mode; nothing when the link ran no unit.
    std::optional<RawTransfer::UploadResult> rawUpload(const QString &part, const QString &fileName,
                                                       const QString &document, const TransferSettings &transfer);
    std::optional<RawTransfer::Fetched> rawFetch(const QString &fileName, const TransferSettings &transfer);
    // Progress of a transfer running on the link thread, as whole percents.
    std::function<void(qint64, qint64)> progressReporter();
    // One statement, read until the console's prompt follows it or timeoutMs; markers of a
    // running group are taken out of the reply. Nothing when the port failed.
    std::optional<SerialLink::Reply> ask(const QString &statement, int timeoutMs, bool dropEarlier = false);
    std::optional<QList<RobotFiles::StoredFile>> listFiles();
    void removeFiles(const QStringList &files);
    bool cut() const;

    struct QueuedRequest
    {
        int generation = 0;
        TaskRequest request;
    };

    struct Delivery
    {
        int generation = 0;
        std::function<void()> run;
    };
    std::mutex m_deliveryMutex;
    std::deque<Delivery> m_deliveries;

    std::unique_ptr<RobotLink> m_link;
    TransferSettings m_transfer; // owner thread only; each request takes a copy
    BlockingQueue<QueuedRequest> m_queue;
    int m_workGeneration = 0; // worker thread only: the generation of the request it runs
    Interrupter m_closing;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_loop{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_busy{false};
    // Every connect and disconnect starts a new generation; requests and results carry the
    // generation they were asked in.
    std::atomic<int> m_generation{0};
    // Online runs are numbered; an upload, its monitor and their end notices carry the
    // number, so that each sees when its run is over (stopped, or replaced by another).
    std::atomic<int> m_runCounter{0};
    // Each follow of a stored group has a number; stopStored() and the next follow end it.
    std::atomic<int> m_storedFollow{0};
    std::thread m_worker;
};

Q_DECLARE_METATYPE(SerialLink::OpenResult)
