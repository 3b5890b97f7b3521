// A few threads for work that may block on the outside world for a long
// time or for good (stopping a pipeline whose source stalls, describing a
// hostile file), so that the thread that hands it over never waits on it.
// Rules:
// - At most the given number of threads; one is started when more jobs
//   wait than threads are idle, and then stays for the next job, so that a
//   job that blocks holds up none posted with it. Work beyond the threads
//   waits in order.
// - Waits (Await, Finish) run on the current clock (Platform/Time/Clock.h).
// - Finish is the end of the pool's use: it waits at most the bound for
//   what was handed over, then joins every thread. A thread still inside
//   a job after the bound cannot be joined without waiting as long as the
//   job blocks: it is left to end with the process, which is why a pool
//   that may outlive its Finish this way lives for the whole process.
// - The destructor joins every thread, however long their jobs take.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QvPlatform::Media {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job for the next free thread; never waits.
    void Post(std::function<void()> job);
    // Jobs queued or running.
    std::size_t Pending() const;
    // Threads started and not yet joined or left.
    std::size_t Threads() const;
    // Waits until no job is queued or running, at most the bound; true when
    // none is.
    bool Await(std::chrono::milliseconds bound);
    // Await, then ends the threads: the idle ones are joined, the ones still
    // in a job are left to end with the process (logged by the caller). True
    // when every thread was joined. Work posted later starts threads anew.
    bool Finish(std::chrono::milliseconds bound);

private:
    struct Worker {
        std::thread thread;
        bool busy = false;
        bool leave = false; // left to end with the process: takes no more work
    };
    void Run(Worker* worker);

    const std::size_t m_maxThreads;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;    // a job came, or the pool stops
    std::condition_variable m_settled; // a job ended
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::size_t m_running = 0;
    bool m_stopping = false;
};

} // namespace QvPlatform::Media
