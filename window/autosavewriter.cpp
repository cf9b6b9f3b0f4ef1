/*
 * Runs a single worker thread that takes jobs from a queue and carries them out on the autosave
 * store. One mutex guards the queue, its flags and a copy of the store's path; the other guards
 * the store, so queuing a write need not wait for the disk. One condition variable serves both
 * directions: it tells the worker of new jobs and tells waiting callers that a job is done.
 * Results of writes travel back as queued calls to the thread that owns the object.
 */
#include "window/autosavewriter.h"

#include <QMetaObject>

#include "core/document/actiondocument.h"

// m_folder is declared before m_store, so the store is built with the resolved folder.
AutosaveWriter::AutosaveWriter(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder.isEmpty() ? AutosaveStore::defaultFolder() : folder), m_store(m_folder)
{
    // Started in the body, when the mutexes, the queue and the flags that work() uses already
    // exist.
    m_thread = std::thread([this] { work(); });
}

AutosaveWriter::~AutosaveWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

QString AutosaveWriter::path() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_path;
}

void AutosaveWriter::put(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Just the last waiting job may be replaced. With a removal and write A waiting, write B
        // takes the place of A; with a removal last, B goes behind it, so the order holds.
        if (!job.remove && !m_jobs.empty() && !m_jobs.back().remove)
            m_jobs.back() = std::move(job);
        else
            m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void AutosaveWriter::write(const QList<ActionInfo> &frames, const QString &filePath)
{
    Job job;
    job.frames = frames; // shared until the window changes its frames
    job.filePath = filePath;
    put(std::move(job));
}

void AutosaveWriter::remove()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // Whatever waits is older than this removal and never needs writing.
    m_jobs.clear();
    // The worker has taken a job out of the queue, so clearing the queue did not stop it; the
    // removal has to follow it.
    if (m_busy) {
        // Removed right after the write in progress.
        Job job;
        job.remove = true;
        m_jobs.push_back(std::move(job));
        lock.unlock();
        m_changed.notify_all();
        return;
    }
    // Idle, the worker cannot start a job while the queue is held: removing a file is quick.
    std::lock_guard<std::mutex> storeLock(m_storeMutex);
    m_store.remove();
    m_path = m_store.path();
}

void AutosaveWriter::waitForIdle()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // An empty queue alone is not enough, because a job leaves the queue before it is carried out.
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

std::optional<AutosaveStore::Orphan> AutosaveWriter::takeOrphan()
{
    std::lock_guard<std::mutex> lock(m_storeMutex);
    return m_store.takeOrphan();
}

void AutosaveWriter::adopt(AutosaveStore::Orphan orphan)
{
    std::lock_guard<std::mutex> lock(m_storeMutex);
    m_store.adopt(std::move(orphan));
    std::lock_guard<std::mutex> queueLock(m_queueMutex);
    m_path = m_store.path();
}

void AutosaveWriter::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_changed.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
            // While jobs remain, m_ending does not stop the loop, so the queue is drained before
            // the thread ends.
            if (m_jobs.empty())
                return; // ending, and nothing left to do
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Set in the same locked section as the pop, so nobody sees an empty queue and an idle
            // worker while this job is pending.
            m_busy = true;
        }
        bool ok = true;
        bool noSpace = false;
        QString reason;
        QString path;
        {
            std::lock_guard<std::mutex> lock(m_storeMutex);
            if (job.remove)
                m_store.remove();
            else
                ok = m_store.writeBytes(ActionDocument::writeBytes(job.frames), job.filePath, &reason, &noSpace);
            path = m_store.path();
        }
        // The snapshot goes here, on this thread, not in the window.
        job.frames = {};
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_path = path;
            m_busy = false;
        }
        m_changed.notify_all();
        // Removals report nothing. The values are captured by copy because this loop goes on
        // before the call is delivered.
        if (!job.remove)
            QMetaObject::invokeMethod(
                this, [this, ok, reason, noSpace] { emit written(ok, reason, noSpace); }, Qt::QueuedConnection);
    }
}
