#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/document/actioninfo.h"
#include "core/document/autosavestore.h"

// Writes the autosave on a thread of its own from a snapshot of the frames, so that a
// large document costs the window nothing more than taking the snapshot. Writes and
// removals are done in the order they are asked for; a write still waiting is replaced by
// a newer one. The store's orphans are looked at only while no job runs.
class AutosaveWriter : public QObject
{
    Q_OBJECT
public:
    // folder: where autosaves live; empty means the application's data folder.
    explicit AutosaveWriter(const QString &folder = QString(), QObject *parent = nullptr);
    // Finishes what was asked (the last removal above all), then ends the thread.
    ~AutosaveWriter() override;

    QString folder() const { return m_folder; }
    // This window's autosave as of the last job done; empty until the first write.
    QString path() const;

    // Queues a write of the frames (and the file they belong to).
    void write(const QList<ActionInfo> &frames, const QString &filePath);
    // Removes this window's autosave: at once, or after the write in progress.
    void remove();
    // Waits until every queued job is done.
    void waitForIdle();

    std::optional<AutosaveStore::Orphan> takeOrphan();
    void adopt(AutosaveStore::Orphan orphan);

Q_SIGNALS:
    // On the owner's thread, after each write: noSpace when the disk was full.
    void written(bool ok, const QString &reason, bool noSpace);

private:
    struct Job
    {
        bool remove = false;
        QList<ActionInfo> frames;
        QString filePath;
    };
    void put(Job job);
    void work();

    const QString m_folder;
    AutosaveStore m_store; // only under m_storeMutex
    mutable std::mutex m_storeMutex;
    mutable std::mutex m_queueMutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_ending = false;
    QString m_path; // under m_queueMutex
    std::thread m_thread;
};
