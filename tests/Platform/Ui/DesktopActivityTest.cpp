/*
 * Checks two samplers that turn periodic readings into events, each taking its first reading only
 * as a baseline. IdleActivity decides from the idle counter, the time since the program's own
 * input and the pointer position whether a user acted. DisplayPowerChanges answers a monitor power
 * command only when the level differs from the last reading.
 */
#include "Platform/Desktop/DisplayPower.h"
#include "Platform/Ui/IdleActivity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using QvPlatform::DisplayPowerChanges;
using QvPlatform::IdleActivity;
using QvPlatform::MonitorPower;

namespace {

// One sample together with the answer Sample must give for it. The pointer defaults to one fixed
// point, so cases that leave it out keep it still.
struct Reading {
    std::uint64_t idle;
    std::optional<std::uint64_t> sinceOwnInput;
    bool activity;
    POINT pointer{640, 512};
};

struct IdleCase {
    const char* name;
    std::vector<Reading> readings;
};

// Empty: the program has never made input of its own.
const std::optional<std::uint64_t> kNeverFaked;

} // namespace

TEST(IdleActivity, AFallOfTheIdleCounterIsActivityUnlessThePointerMovedOrTheProgramCausedIt)
{
    // Traced: 5000 then 40 is a fall, so it is activity, and the following 290 is a rise, so it is
    // not. For "each fall counts once", 900 to 10 and then 10 to 5 are two separate falls. When
    // the idle count sits close to the time since the program's own input, as 118 against 120 or
    // 105 against 110, the program explains the fall. When it is well below it, as 30 against 400,
    // a user acted after that input.
    const std::vector<IdleCase> cases{
        {"the first reading is only the baseline", {{0, kNeverFaked, false}, {250, kNeverFaked, false}}},
        {"a rising counter is no activity", {{100, kNeverFaked, false}, {350, kNeverFaked, false}, {600, kNeverFaked, false}}},
        {"a counter that fell is activity", {{5000, kNeverFaked, false}, {40, kNeverFaked, true}, {290, kNeverFaked, false}}},
        {"a counter that stands still is no activity", {{700, kNeverFaked, false}, {700, kNeverFaked, false}}},
        {"each fall counts once", {{900, kNeverFaked, false}, {10, kNeverFaked, true}, {5, kNeverFaked, true}}},
        // The window sees pointer motion itself and judges it.
        {"a fall with the pointer moved", {{5000, kNeverFaked, false}, {40, kNeverFaked, false, {641, 512}}}},
        {"a fall after the pointer came to rest",
         {{5000, kNeverFaked, false}, {40, kNeverFaked, false, {10, 10}}, {15, kNeverFaked, true, {10, 10}}}},
        // The program restarted the idle count 120 ms ago: the server counts
        // idle time from then.
        {"the program's own input", {{5000, kNeverFaked, false}, {118, 120, false}, {368, 370, false}}},
        {"the same fall as the own input's, within the margin", {{5000, 3000, false}, {105, 110, false}}},
        {"a user after the program's own input", {{5000, 3000, false}, {30, 400, true}}},
        {"a user long after an old own input", {{90000, 60000, false}, {0, 60250, true}}},
    };
    // A fresh IdleActivity for each case, so that its first reading is again only the baseline.
    for (const IdleCase& c : cases) {
        IdleActivity activity;
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            const Reading& r = c.readings[i];
            EXPECT_EQ(activity.Sample({r.idle, r.sinceOwnInput, r.pointer}), r.activity) << c.name << ", reading " << i;
        }
    }
    // A reading without a pointer position.
    IdleActivity unknownPointer;
    unknownPointer.Sample({5000, kNeverFaked, std::nullopt});
    EXPECT_TRUE(unknownPointer.Sample({40, kNeverFaked, std::nullopt})) << "an unknown pointer counts as not moved";
}

TEST(DisplayPowerChanges, EachChangeOfLevelIsOneMonitorPowerCommand)
{
    // Each Sample compares with the last level read, not with the last command given.
    DisplayPowerChanges changes;
    EXPECT_EQ(changes.Sample(MonitorPower::Off), std::nullopt) << "the first reading is the baseline";
    EXPECT_EQ(changes.Sample(MonitorPower::On), QvPlatform::kMonitorPowerOn);
    EXPECT_EQ(changes.Sample(MonitorPower::On), std::nullopt);
    EXPECT_EQ(changes.Sample(MonitorPower::LowPower), QvPlatform::kMonitorLowPower);
    EXPECT_EQ(changes.Sample(MonitorPower::LowPower), std::nullopt);
    EXPECT_EQ(changes.Sample(MonitorPower::Off), QvPlatform::kMonitorPowerOff);
    EXPECT_EQ(changes.Sample(MonitorPower::Off), std::nullopt);
    // On comes again after Off, although On was answered before.
    EXPECT_EQ(changes.Sample(MonitorPower::On), QvPlatform::kMonitorPowerOn);
}
