/*
 * Provides test fixtures around media players. SuiteMedia writes its three clips into its
 * temporary folder when constructed and records whether all of them were written. StalledMedium
 * makes a FIFO at a path, seeds it with the start of a clip, keeps the writing end open, and finds
 * through /proc whether a thread sits in read() on it. The expected order is to build a medium,
 * point a player at Path(), call AwaitBlockedRead, then check a call with ReturnsWhileBlocked.
 */
#include "support/media/MediaFixtures.h"

#include "Platform/Media/Runtime.h"
#include "Platform/Media/TearDown.h"
#include "Platform/Time/Clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace QvTest {

SuiteMedia::SuiteMedia()
{
    QvPlatform::Media::OverrideAudioOutput(false);
    // The && chain stops at the first failure, so later clips are not written and Ready reports
    // false.
    m_ready = WriteOggClip(Clip(), 2.0) && WriteOggClip(ShortClip(), 0.5) && WriteWavTone(Tone(), 1.0);
}

SuiteMedia::~SuiteMedia() { QvPlatform::Media::ClearProbeOverrides(); }

StalledMedium::StalledMedium(const std::filesystem::path& path, const std::filesystem::path& clip) : m_path(path)
{
    std::ifstream input(clip, std::ios::binary);
    const std::string start(std::istreambuf_iterator<char>(input), {});
    // An empty or unreadable clip, or a path that already exists so that mkfifo fails, leaves
    // m_writer at -1 and Ready false.
    if (start.empty() || ::mkfifo(path.c_str(), 0600) != 0) return;
    // Read and write: opening never waits for a reader.
    m_writer = ::open(path.c_str(), O_RDWR);
    // Only the first 4096 bytes go in; a failed write releases the descriptor, so Ready turns
    // false.
    if (m_writer >= 0 && ::write(m_writer, start.data(), std::min<std::size_t>(start.size(), 4096)) < 0) Release();
}

StalledMedium::~StalledMedium()
{
    Release();
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when the pipe was never made.
    std::filesystem::remove(m_path, error);
}

bool StalledMedium::ReadBlocks(int pid) const
{
    if (m_writer < 0) return false;
    // A pid of 0 means this process, through /proc/self.
    const std::filesystem::path process = pid > 0 ? "/proc/" + std::to_string(pid) : "/proc/self";
    std::set<std::string> readers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(process / "fd", error)) {
        const std::string fd = entry.path().filename().string();
        // In this process the test's own writer also points at the pipe, so it is skipped; only
        // other descriptors whose link equals m_path count.
        if ((pid > 0 || fd != std::to_string(m_writer)) && std::filesystem::read_symlink(entry.path(), error) == m_path)
            readers.insert(fd);
    }
    for (const auto& task : std::filesystem::directory_iterator(process / "task", error)) {
        std::ifstream call(task.path() / "syscall");
        std::string number, argument;
        // The first field is the call number and the second its first argument in hex, e.g. "0x7"
        // becomes "7" and is matched against the reader descriptors.
        if (!(call >> number >> argument) || number != "0") continue;
        if (readers.contains(std::to_string(std::stoul(argument, nullptr, 16)))) return true;
    }
    return false;
}

bool StalledMedium::AwaitBlockedRead() const
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ReadBlocks()) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::yield();
    }
    return true;
}

void StalledMedium::Release()
{
    if (m_writer >= 0) ::close(m_writer);
    m_writer = -1;
}

bool ReturnsWhileBlocked(const std::vector<StalledMedium*>& media, const std::function<void()>& call)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool rescued = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate returns true when the call finished within 20 s, and the watchdog then
        // leaves without touching the media.
        if (returned.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return;
        rescued = true;
        // Releasing ends every blocked read so the call can return, and rescued makes the result
        // false.
        for (StalledMedium* medium : media) medium->Release();
    });
    call();
    {
        std::lock_guard lock(mutex);
        // done is set under the mutex so the watchdog's predicate cannot miss it between its check
        // and its wait.
        done = true;
    }
    returned.notify_all();
    watchdog.join();
    if (rescued) return false;
    // Every reader must still be blocked after the call, which shows the call returned without
    // their data ending.
    for (const StalledMedium* medium : media)
        if (!medium->ReadBlocks()) return false;
    return true;
}

bool TearDownsEnd()
{
    const QvPlatform::ScopedClock real(QvPlatform::SystemClock());
    return QvPlatform::Media::AwaitTearDowns(std::chrono::seconds(60));
}

} // namespace QvTest
