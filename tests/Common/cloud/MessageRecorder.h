// What a listener was handed on another thread, kept under a lock, with a
// bounded wait for the count a test expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace QvTest {

template <class Message> class MessageRecorder {
public:
    void Add(const Message& message)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.push_back(message);
        m_changed.notify_all();
    }
    // Waits (at most 20 s, which only keeps a faulty build from hanging) for
    // count messages and returns those there are.
    std::vector<Message> Await(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_messages.size() >= count; });
        return m_messages;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
};

} // namespace QvTest
