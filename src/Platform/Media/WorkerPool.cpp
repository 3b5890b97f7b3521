/*
 * Jobs wait in one deque under one mutex. Post starts threads lazily, and each thread's Run loop
 * takes the front job, runs it with the lock released, and signals m_settled when it ends. Await
 * waits on m_settled against a deadline on the current clock. Finish sets m_stopping, detaches the
 * busy workers (marked leave, so each deletes its own Worker) and joins the idle ones. It then
 * clears m_stopping so that a later Post starts threads anew.
 */
#include "Platform/Media/WorkerPool.h"

#include "Platform/Time/Clock.h"

#include <algorithm>

namespace QvPlatform::Media {

namespace {

// A zero or negative bound gives a deadline of now, so Await then returns false at once when
// anything is pending.
ULONGLONG DeadlineAfter(std::chrono::milliseconds bound)
{
    const ULONGLONG now = CurrentClock().MonotonicNanoseconds();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(bound).count();
    return nanoseconds <= 0 ? now : now + static_cast<ULONGLONG>(nanoseconds);
}

} // namespace

// A maximum of zero becomes one, so a posted job always gets a thread.
WorkerPool::WorkerPool(std::size_t maxThreads) : m_maxThreads(std::max<std::size_t>(maxThreads, 1)) {}

WorkerPool::~WorkerPool()
{
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        workers.swap(m_workers);
    }
    m_work.notify_all();
    for (const auto& worker : workers)
        worker->thread.join();
    std::lock_guard lock(m_mutex);
    // Jobs still queued after every thread has ended are dropped without running.
    m_jobs.clear();
}

void WorkerPool::Post(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // An idle thread may not have taken the jobs queued before this one
    // yet: a thread is started unless one is idle for every job that waits.
    const auto idle = static_cast<std::size_t>(
        std::count_if(m_workers.begin(), m_workers.end(), [](const auto& worker) { return !worker->busy; }));
    // Example: two workers, one busy and one idle, and two jobs queued: 2 > 1 and 2 < 4, so a
    // third thread starts.
    if (m_jobs.size() > idle && m_workers.size() < m_maxThreads) {
        auto worker = std::make_unique<Worker>();
        worker->thread = std::thread(&WorkerPool::Run, this, worker.get());
        m_workers.push_back(std::move(worker));
    }
    m_work.notify_one();
}

void WorkerPool::Run(Worker* worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stopping || worker->leave || !m_jobs.empty(); });
        // Stopping wins over queued jobs: a worker leaves even when work is left in the deque.
        if (m_stopping || worker->leave) break;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        worker->busy = true;
        ++m_running;
        lock.unlock();
        job();
        // The job and its captures are destroyed before the lock is taken again.
        job = nullptr;
        lock.lock();
        worker->busy = false;
        --m_running;
        m_settled.notify_all();
    }
    // A worker left to end with the process was handed over with its job:
    // nothing else holds it.
    if (worker->leave) {
        lock.unlock();
        // Finish released this Worker from its unique_ptr and detached its thread, so the thread
        // deletes it itself.
        delete worker;
    }
}

std::size_t WorkerPool::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size() + m_running;
}

std::size_t WorkerPool::Threads() const
{
    std::lock_guard lock(m_mutex);
    return m_workers.size();
}

bool WorkerPool::Await(std::chrono::milliseconds bound)
{
    const ULONGLONG deadline = DeadlineAfter(bound);
    std::unique_lock lock(m_mutex);
    while (!m_jobs.empty() || m_running > 0) {
        // Checked before each wait, and again after every wakeup, since m_settled signals each
        // ending job and not only the last.
        if (CurrentClock().MonotonicNanoseconds() >= deadline) return false;
        CurrentClock().WaitUntil(lock, m_settled, deadline);
    }
    return true;
}

bool WorkerPool::Finish(std::chrono::milliseconds bound)
{
    // The result is not used: whether every thread can be joined is judged from each worker's busy
    // flag.
    Await(bound);
    std::vector<std::unique_ptr<Worker>> joining;
    bool allJoined = true;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto& worker : m_workers) {
            if (worker->busy) {
                // Still blocked in its job: it ends with the process, or
                // frees itself should its job ever return.
                worker->leave = true;
                // Detached so the std::thread inside the released Worker can be destroyed later
                // without terminating the process.
                worker->thread.detach();
                (void)worker.release();
                allJoined = false;
            } else {
                joining.push_back(std::move(worker));
            }
        }
        m_workers.clear();
    }
    m_work.notify_all();
    for (const auto& worker : joining)
        worker->thread.join();
    std::lock_guard lock(m_mutex);
    // Without this reset, threads started by a later Post would leave at once.
    m_stopping = false;
    return allJoined;
}

} // namespace QvPlatform::Media
