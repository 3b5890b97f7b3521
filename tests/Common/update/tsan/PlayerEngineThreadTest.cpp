#include "Utils/PlayerEngine.h"
#include "support/MockPlayerEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

using QvCommon::GetPlayerEngine;
using QvCommon::IPlayerEngine;
using QvCommon::SetPlayerEngine;

namespace {

// Only its address matters here.
using FakeEngine = ::testing::NiceMock<QvTest::MockPlayerEngine>;

// An engine with a value that the thread replacing the engine writes just
// before it publishes the engine, as an application fills in its engine
// before it makes it reachable.
struct NumberedEngine : FakeEngine {
    int number = 0;
};

// What one reader thread saw while the engine was being replaced.
struct ReaderReport {
    long reads = 0;
    long foreign = 0;   // a pointer to no engine that was ever set
    long unfilled = 0;  // an engine whose number was not yet visible
    long backwards = 0; // an engine older than one seen before, or null after an engine
};

} // namespace

// Threads read the pointer while another replaces the engine again and
// again: each read gives the engine set before or the one set now, fully
// filled in, never anything else and never an older one. A pointer without
// atomic access or without release and acquire ordering is a data race that
// ThreadSanitizer reports here.
TEST(PlayerEngineThreads, ReadersSeeTheOldOrTheNewEngineWhileItIsReplaced)
{
    constexpr int kEngines = 2000;
    constexpr int kReaders = 4;
    const auto engines = std::make_unique<NumberedEngine[]>(kEngines);
    std::unordered_map<const IPlayerEngine*, int> indexOf;
    for (int i = 0; i < kEngines; ++i)
        indexOf.emplace(&engines[i], i);

    std::latch started(kReaders + 1);
    std::atomic<bool> done{false};
    std::vector<ReaderReport> reports(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            ReaderReport& report = reports[static_cast<std::size_t>(r)];
            int newest = -1;
            started.arrive_and_wait();
            // One more read after the last replacement was announced.
            for (bool last = false; !last;) {
                last = done.load(std::memory_order_acquire);
                const IPlayerEngine* engine = GetPlayerEngine();
                ++report.reads;
                if (!engine) {
                    if (newest >= 0) ++report.backwards;
                    continue;
                }
                const auto found = indexOf.find(engine);
                if (found == indexOf.end()) {
                    ++report.foreign;
                    continue;
                }
                if (static_cast<const NumberedEngine*>(engine)->number != found->second + 1) ++report.unfilled;
                if (found->second < newest) ++report.backwards;
                newest = found->second;
            }
            EXPECT_EQ(newest, kEngines - 1) << "the last read after the last replacement";
        });
    }

    started.arrive_and_wait();
    IPlayerEngine* expectedPrevious = nullptr;
    for (int i = 0; i < kEngines; ++i) {
        engines[i].number = i + 1;
        IPlayerEngine* const previous = SetPlayerEngine(&engines[i]);
        if (previous != expectedPrevious) ADD_FAILURE() << "replacing engine " << i << " returned another one";
        expectedPrevious = &engines[i];
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();

    for (const ReaderReport& report : reports) {
        EXPECT_GT(report.reads, 0);
        EXPECT_EQ(report.foreign, 0);
        EXPECT_EQ(report.unfilled, 0);
        EXPECT_EQ(report.backwards, 0);
    }
    EXPECT_EQ(SetPlayerEngine(nullptr), &engines[kEngines - 1]);
    EXPECT_EQ(GetPlayerEngine(), nullptr);
}
