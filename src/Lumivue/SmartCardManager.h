// The smart-card watcher of the screensaver build: on machines where people
// log on with a smart card, inserting or pulling the card ends the
// screensaver at once, like a key press. It watches the readers known when it
// starts, on a thread of its own, and posts WM_CLOSE to the screensaver
// window at the first change of their states; a card present at the start
// changes nothing. The screensaver's application object creates it with its
// window and deletes it with itself; the player build has none.
//
// The thread reads only the reader records, the source and the window, which
// the constructor finished before starting it, and the UI thread touches them
// again only in the destructor, after the thread ended. The destructor
// cancels the thread's wait, repeating the cancel until the thread has
// ended (a cancel reaches only a wait already begun), and joins it: the
// records are never freed under a running thread.
#pragma once

#include "Lumivue/SmartCardSource.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QvLumivue {

class WinSmartCardManager {
public:
    // Establishes the context, lists the readers and starts the watcher
    // thread; every failure is logged and leaves a manager without thread.
    explicit WinSmartCardManager(HWND window, std::unique_ptr<ISmartCardSource> source = MakePcscSmartCardSource());
    ~WinSmartCardManager();
    WinSmartCardManager(const WinSmartCardManager&) = delete;
    WinSmartCardManager& operator=(const WinSmartCardManager&) = delete;

    // True when the watcher thread was started.
    bool IsWatching() const noexcept { return m_thread.joinable(); }

private:
    // The thread body.
    void CheckForSmartCardEvent();
    // Logs each record's reader name and event state.
    void PrintReaderStates() const;
    // Makes every record's event state its current state.
    void TakeEventStates();
    // Tells the destructor that the thread is done; ThreadEnds logs it first.
    void Ended();
    void ThreadEnds();

    std::unique_ptr<ISmartCardSource> m_source;
    bool m_context = false;
    std::vector<ISmartCardSource::ReaderState> m_readerStates;
    HWND m_window;
    std::thread m_thread;

    std::atomic<bool> m_stopping{false};
    std::mutex m_endLock;
    std::condition_variable m_endSignal;
    bool m_ended = false;
};

} // namespace QvLumivue
