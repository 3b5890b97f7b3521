// Threads that allocate at once share at most a few malloc arenas once the
// programs bound them at their start, unless MALLOC_ARENA_MAX says how many;
// glibc's own limit would give each of them one. Counted in a peer program
// without the sanitizers, whose allocator has no arenas.
#include "Platform/System/MallocArenas.h"
#include "support/PeerProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

struct ArenaCase {
    const char* name;
    const char* command;
    std::optional<std::string> arenaMax; // MALLOC_ARENA_MAX, unset when none
    int atLeast;
    int atMost;
};

// The peer's count of arenas while its sixteen threads hold a block each.
int ArenasOfPeer(const ArenaCase& row)
{
    const QvTest::ScopedEnv arenaMax("MALLOC_ARENA_MAX", row.arenaMax);
    QvTest::PeerProcess peer(QV_MALLOC_ARENAS_PEER, {row.command});
    const std::string line = peer.ReadLine();
    EXPECT_EQ(peer.Wait(), 0) << line;
    const std::string prefix = "arenas ";
    if (line.rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "peer said \"" << line << "\"";
        return -1;
    }
    return std::stoi(line.substr(prefix.size()));
}

class MallocArenas : public ::testing::TestWithParam<ArenaCase> {};

TEST_P(MallocArenas, ThreadsShareTheBoundedArenas)
{
    const ArenaCase& row = GetParam();
    const int arenas = ArenasOfPeer(row);
    EXPECT_GE(arenas, row.atLeast);
    EXPECT_LE(arenas, row.atMost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MallocArenas,
    ::testing::Values(
        // The bound of the programs' start.
        ArenaCase{"Bounded", "bounded", std::nullopt, 1, QvPlatform::kMallocArenas},
        // Without it the sixteen threads get arenas of their own, as many as
        // glibc allows (eight per core): the count tells the two apart.
        ArenaCase{"GlibcsOwnLimit", "unbounded", std::nullopt, QvPlatform::kMallocArenas + 1, 17},
        // A value set in the environment is kept.
        ArenaCase{"TheEnvironmentWins", "bounded", std::string("5"), 5, 5}),
    [](const ::testing::TestParamInfo<ArenaCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct ReleaseCase {
    const char* name;
    const char* command;
    bool givenBack;
};

class FreeMemory : public ::testing::TestWithParam<ReleaseCase> {};

// 64 MiB freed below a block that stays: given back, resident memory falls
// by most of it; kept, it stays (the case that shows the heap holds it).
TEST_P(FreeMemory, PagesFreedBelowAHeldTopAreGivenBack)
{
    const ReleaseCase& row = GetParam();
    QvTest::PeerProcess peer(QV_MALLOC_ARENAS_PEER, {row.command});
    const std::string line = peer.ReadLine();
    ASSERT_EQ(peer.Wait(), 0) << line;
    long before = 0, after = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "resident %ld %ld", &before, &after), 2) << line;
    constexpr long kFreedKib = 64 * 1024;
    if (row.givenBack)
        EXPECT_LE(after, before - kFreedKib / 2) << line;
    else
        EXPECT_GT(after, before - kFreedKib / 8) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeMemory,
                         ::testing::Values(ReleaseCase{"Released", "release", true},
                                           ReleaseCase{"Kept", "keep", false}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

} // namespace
