#include "Platform/Desktop/SystemBus.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// A display without a session bus: GIO's fallback would start one through
// dbus-launch, which would outlive the program. A dbus-launch of the test's
// own notes whether it was asked.
TEST(OpenBus, NoSessionBusIsStartedForTheDisplay)
{
    QvTest::TempDir folder;
    const fs::path launcher = folder / "dbus-launch";
    const fs::path asked = folder / "asked";
    // Only the shell's own commands: PATH holds nothing else.
    QvTest::WriteFile(launcher, "#!/bin/sh\n: > '" + asked.string() + "'\nexit 1\n");
    fs::permissions(launcher, fs::perms::owner_all);
    QvTest::ScopedEnv path("PATH", folder.path().string());
    QvTest::ScopedEnv display("DISPLAY", ":97");
    QvTest::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    QvTest::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().string()); // holds no bus

    EXPECT_EQ(QvPlatform::OpenBus(QvPlatform::Bus::Session), nullptr);
    EXPECT_FALSE(fs::exists(asked)) << "dbus-launch was started";
}
