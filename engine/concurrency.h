#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// The few primitives that threads of the link and the tasks share: a closable queue,
// a sleep that closing cuts short, and a value guarded by a lock.

// Unbounded FIFO shared between threads. Putting never blocks; taking blocks until an
// entry arrives or the queue is closed, so that a closing window can wake the worker.
template <typename T> class BlockingQueue
{
public:
    void put(T value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed)
                return;
            m_items.push_back(std::move(value));
        }
        m_ready.notify_one();
    }

    // Gives the next entry, or nothing once the queue has been closed.
    std::optional<T> take()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_closed || !m_items.empty(); });
        if (m_closed)
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }

    void close()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            m_items.clear();
        }
        m_ready.notify_all();
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_items;
    bool m_closed = false;
};

// A sleep that closing the window cuts short. Every fixed wait of the device tasks goes
// through one of these, so the program never waits for a sleeping task at exit.
class Interrupter
{
public:
    // Sleeps for ms milliseconds; false when interrupted (before or during the wait).
    bool sleepFor(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_interrupted; });
    }

    void interrupt()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_interrupted = true;
        }
        m_wake.notify_all();
    }

    bool isInterrupted() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_interrupted;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false;
};

// A value written on one thread and read on another, under a lock.
template <typename T> class Guarded
{
public:
    Guarded() = default;
    explicit Guarded(T value) : m_value(std::move(value)) {}
    T get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
