#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

#include "engine/concurrency.h"
#include "core/console/robotfiles.h"
#include "engine/taskqueue.h"

class RobotLink;

// The robot's tasks: reads, the deviations' save, downloads, stored and online runs,
// erases. Long tasks run one at a time on a worker thread in the order asked; every
// result comes back as a typed signal, delivered on the thread that owns this object.
// It knows no caption or message: the front end says what a result means.
class RobotTasks : public QObject
{
    Q_OBJECT
public:
    enum class RunEnd {
        Finished,     // the robot reported the end and the loop is off
        PortLost,     // the port closed or failed during the run
        UploadFailed, // the group never reached the robot
        Cancelled,    // the upload was cancelled (cancelTransfer) before the run started
    };
    Q_ENUM(RunEnd)

    enum class EraseOutcome {
        Erased,    // erase one: the console removed the file
        AllErased, // erase all: every listed file was removed (or was gone already)
        Failed,    // erase all: no listing, or a removal failed or got no reply
        NotSent,   // erase one: the port failed before the removal was sent
        SlotEmpty, // erase one: the console found no such file
        NotErased, // erase one: the console reported another error, or no reply came
    };
    Q_ENUM(EraseOutcome)

    enum class FetchFailure {
        SlotEmpty, // the robot holds no such file
        NotText,   // the file's bytes are not UTF-8
        Failed,    // an error, no usable reply, or fewer or more bytes than its size
    };
    Q_ENUM(FetchFailure)

    enum class ReadKind { Positions, Deviations };
    Q_ENUM(ReadKind)

    explicit RobotTasks(RobotLink &link, QObject *parent = nullptr);
    ~RobotTasks() override;

    // ---- asks (any thread; results arrive as signals) ----
    void readPositions();
    void readDeviations();
    void saveDeviations();
    // Stores the document in the robot file fileName ("<slot>.rob"): written under a
    // temporary name, its size checked, then renamed onto fileName. On any failure the
    // file stays as it was.
    void download(const QString &fileName, const QString &document);
    void eraseOne(const QString &fileName);
    // Lists every action group file and removes them all, without a question.
    void eraseAll();
    // Erase all in two steps, so that the front end can ask in between: the listing comes
    // as eraseAllListed() (or eraseFinished(Failed)), then eraseFiles() removes exactly
    // the files the user agreed to.
    void listForEraseAll();
    void eraseFiles(const QStringList &files);
    // Which slots hold a group, with the sizes: slotsRead() or slotsReadFailed().
    void readSlots();
    // Reads the group of a slot back: fetched() with the document (LF line ends) or
    // fetchFailed().
    void fetch(int slot);

    // Stored groups: one statement each, sent at once.
    void runStored(const QString &slot);
    void stopStored();

    // ---- the online run ----
    // Uploads the document as the online file and runs it; progress comes as
    // runProgress(), the end as runEnded(). Returns the run's number.
    int startOnlineRun(const QString &document);
    // Tells the robot to stop and ends the run at once.
    void stopOnlineRun();
    bool isOnlineRunning() const { return m_online.load(); }
    // When the robot reports the end of the group: run it again instead of ending.
    void setLoop(bool loop) { m_loop = loop; }
    bool loops() const { return m_loop.load(); }

    static QString fileNameOfSlot(const QString &slot) { return slot + QStringLiteral(".rob"); }
    static QString fileNameOfSlot(int slot) { return fileNameOfSlot(QString::number(slot)); }

    // Stops the download or online-run upload in progress (any thread): between pieces, or
    // before its size check or rename, the temporary file is removed and the slot's file
    // stays as it was. A download then reports transferCancelled(), an online run
    // runEnded(Cancelled). Once the rename has been sent it no longer applies.
    void cancelTransfer() { m_cancel = true; }

    // Ends the worker and its waits at once; safe to call twice.
    void shutdown();
    // As shutdown(), and returns once the worker has stopped: nothing more is sent on its
    // behalf, so a statement written afterwards is the last one.
    void shutdownAndWait();

Q_SIGNALS:
    void positionsRead(const QList<int> &positions); // eight values
    void deviationsRead(const QList<int> &values);   // eight deviations and the angle offset
    void readFailed(RobotTasks::ReadKind kind);      // no usable reply
    void deviationsSaved(bool sent);
    void downloadFinished(bool success);
    // A download stopped by cancelTransfer(), instead of downloadFinished().
    void transferCancelled();
    void runProgress(int row); // the table row of the frame the robot reached
    // A looping online run starts again; the runProgress(0) that follows is not the robot's.
    void runRestarted();
    void runEnded(RobotTasks::RunEnd reason);
    void eraseFinished(RobotTasks::EraseOutcome outcome);
    // Every action group file on the robot, for erase all to remove once agreed.
    void eraseAllListed(const QStringList &files);
    // Slot number to file size, for the slots that hold a group.
    void slotsRead(const QMap<int, qint64> &sizes);
    void slotsReadFailed();
    void fetched(int slot, const QString &document);
    void fetchFailed(int slot, RobotTasks::FetchFailure reason);
    // During a download or an online run's upload: done of total pieces accepted; during a
    // fetch: done of total bytes read.
    void transferProgress(int done, int total);

    // Worker to owner thread: the monitor of run runId saw its end.
    void monitorEnded(int runId, bool lostPort, QPrivateSignal);

private:
    enum class UploadResult { Done, Failed, Closing, Cancelled };

    void work();
    void onMonitorEnded(int runId, bool lostPort);
    UploadResult uploadFile(const QString &fileName, const QString &document);
    UploadResult writePart(const QString &part, const QString &document);
    // One statement, read until the console's prompt follows it; fallbackMs bounds the wait
    // for a console that prints none. dropEarlier: what the console printed before is
    // dropped first (the first statement of a task).
    std::optional<QString> ask(const QString &statement, int fallbackMs, bool dropEarlier = false);
    std::optional<QList<RobotFiles::StoredFile>> listFiles();
    void removeFiles(const QStringList &files);
    void handleReadSlots();
    void handleListForEraseAll();
    void handleEraseFiles(const QStringList &files);
    void handleFetch(int slot);
    void handleReadAngle();
    void handleReadDev();
    void handleSaveDev();
    void handleDownload(const TaskEntry &entry);
    void handleOnlineUpload(const TaskEntry &entry);
    void followOnlineRun(int runId);
    void handleEraseOne(const QString &fileName);
    void handleEraseAll();

    RobotLink &m_link;
    TaskQueue m_queue;
    Interrupter m_closing;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_loop{false};
    std::atomic<bool> m_cancel{false};
    // Online runs are numbered; an upload, its monitor and their end notices carry the
    // number, so that each sees when its run is over (stopped, or replaced by another).
    std::atomic<int> m_runCounter{0};
    std::thread m_worker;
};
