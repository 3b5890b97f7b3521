/*
 * The constructor establishes a context, sizes and reads the reader list, makes an unaware record
 * per reader name and starts the watcher thread only when there is at least one. The thread's
 * first wait learns the present states. Its endless waits then post WM_CLOSE once any record's
 * event state has the empty or present bit. The destructor sets the stop flag and cancels again
 * every 50 ms until Ended is signalled, then joins the thread and releases the context.
 */
#include "Lumivue/SmartCardManager.h"

#include "Platform/Win/Messages.h"
#include "Utils/Log.h"

#include <chrono>
#include <string_view>

namespace QvLumivue {

WinSmartCardManager::WinSmartCardManager(HWND window, std::unique_ptr<ISmartCardSource> source)
    : m_source(std::move(source)), m_window(window)
{
    if (!m_source) return;
    std::uint32_t result = m_source->EstablishContext();
    if (result != ISmartCardSource::kSuccess) {
        if (g_pLog)
            g_pLog->Printf("WinSmartCardManager::WinSmartCardManager:SCardEstablishContext failed with errorcode %X",
                           result);
        return;
    }
    // The context is marked only after it succeeds, so the destructor releases only an established
    // context.
    m_context = true;

    std::uint32_t size = 0;
    // With a null buffer the call only reports the size; a size of 0 counts as failure.
    result = m_source->ListReaders(nullptr, size);
    if (result != ISmartCardSource::kSuccess || size == 0) {
        if (g_pLog)
            g_pLog->Printf("WinSmartCardManager::WinSmartCardManager:SCardListReaders failed to read buffer size with "
                           "errorcode %X",
                           result);
        return;
    }
    std::vector<char> buffer(size, '\0');
    result = m_source->ListReaders(buffer.data(), size);
    if (result != ISmartCardSource::kSuccess) {
        if (g_pLog)
            g_pLog->Printf("WinSmartCardManager::WinSmartCardManager:SCardListReaders failed to read buffer with "
                           "errorcode %X",
                           result);
        return;
    }

    // Names ended by a zero character, the list by an empty name; the source
    // may answer with less than it asked for.
    const std::size_t length = std::min<std::size_t>(size, buffer.size());
    std::size_t at = 0;
    while (at < length) {
        const std::string_view rest(buffer.data() + at, length - at);
        // With no zero left, the rest of the buffer is the last name.
        const std::size_t end = std::min(rest.find('\0'), rest.size());
        // Empty names add no record. "A\0B\0\0" gives A (next start 2), B (next start 4), then an
        // empty name, and the next start of 5 ends the loop.
        if (end > 0) {
            ISmartCardSource::ReaderState record;
            record.reader.assign(rest.substr(0, end));
            record.currentState = ISmartCardSource::kStateUnaware;
            m_readerStates.push_back(std::move(record));
        }
        at += end + 1;
    }
    if (m_readerStates.empty()) return;

    // The thread starts last, after every record is complete.
    m_thread = std::thread([this] { CheckForSmartCardEvent(); });
}

WinSmartCardManager::~WinSmartCardManager()
{
    if (m_thread.joinable()) {
        // The flag is set before cancelling, so a thread between waits leaves at the top of its
        // loop.
        m_stopping = true;
        std::unique_lock lock(m_endLock);
        while (!m_ended) {
            lock.unlock();
            m_source->Cancel();
            lock.lock();
            // A cancel made just before the thread began its next wait is
            // lost; the thread sees the stop flag or the next cancel.
            m_endSignal.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_ended; });
        }
        lock.unlock();
        m_thread.join();
    }
    // The context is released only after the join, so no wait runs on a released context.
    if (m_context) m_source->ReleaseContext();
}

void WinSmartCardManager::PrintReaderStates() const
{
    if (!g_pLog) return;
    for (const auto& record : m_readerStates)
        g_pLog->Printf("WinSmartCardManager::PrintReaderStates: Name: %s State: %X", record.reader.c_str(),
                       record.eventState);
}

// The next wait returns only when a reader differs from what was just seen.
void WinSmartCardManager::TakeEventStates()
{
    for (auto& record : m_readerStates) {
        record.currentState = record.eventState;
        record.eventState = 0;
    }
}

// The flag is set under the lock and notified, so the destructor's wait sees it.
void WinSmartCardManager::Ended()
{
    std::lock_guard lock(m_endLock);
    m_ended = true;
    m_endSignal.notify_all();
}

void WinSmartCardManager::ThreadEnds()
{
    if (g_pLog) g_pLog->Printf("WinSmartCardManager::CheckForSmartCardEvent:Thread ends");
    Ended();
}

void WinSmartCardManager::CheckForSmartCardEvent()
{
    if (g_pLog) g_pLog->Printf("WinSmartCardManager::CheckForSmartCardEvent:Thread starts");

    // The first wait only learns the present states.
    std::uint32_t result = m_source->GetStatusChange(1000, m_readerStates);
    if (result != ISmartCardSource::kSuccess) {
        if (g_pLog)
            g_pLog->Printf("WinSmartCardManager::CheckForSmartCardEvent:SCardGetStatusChangeW first time failed with "
                           "errorcode %X",
                           result);
        ThreadEnds();
        return;
    }
    PrintReaderStates();
    TakeEventStates();

    for (;;) {
        if (m_stopping) {
            ThreadEnds();
            return;
        }
        result = m_source->GetStatusChange(ISmartCardSource::kInfinite, m_readerStates);
        // The destructor's cancel returns kCancelled here, which ends the thread.
        if (result != ISmartCardSource::kSuccess) {
            if (g_pLog)
                g_pLog->Printf("WinSmartCardManager::CheckForSmartCardEvent:SCardGetStatusChangeW failed with "
                               "errorcode %X",
                               result);
            ThreadEnds();
            return;
        }
        PrintReaderStates();
        for (const auto& record : m_readerStates) {
            // The first record with either bit posts WM_CLOSE and ends the thread without the end
            // log.
            if (record.eventState & (ISmartCardSource::kStateEmpty | ISmartCardSource::kStatePresent)) {
                PostMessageW(m_window, WM_CLOSE, 0, 0);
                Ended();
                return;
            }
        }
        // A change that tells neither card nor no card (a reader becoming
        // unavailable): the wait is given the new states, or it would
        // return at once again and again.
        TakeEventStates();
    }
}

} // namespace QvLumivue
