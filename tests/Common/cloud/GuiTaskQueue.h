// The GUI thread's queue for push-channel tests and benchmarks: tasks posted
// from the WebSocket thread wait here until the thread that plays the GUI
// thread runs them, one at a time, in the order posted.
#pragma once

#include "Common/cloud/PushChannelManager.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace QvTest {

class GuiTaskQueue : public QvCommon::IGuiTaskPoster {
public:
    void PostToGuiThread(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
        m_posted.notify_all();
    }
    // Waits (bounded) for the next task and runs it here; false when none came.
    bool RunNext()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_posted.wait_for(lock, std::chrono::seconds(20), [&] { return !m_tasks.empty(); })) return false;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace QvTest
