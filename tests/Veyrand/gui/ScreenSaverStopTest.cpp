// The real screensaver build takes the agent's right button press from
// another process and ends, as the agent asks it to before a launch.
#include "../../Lumivue/gui/PlayerProgram.h"
#include "Veyrand/AgentDesktop.h"

#include "Platform/Ipc/Endpoint.h"

#include <gtest/gtest.h>

#include <strings.h>

namespace {

bool ScreenSaverListening()
{
    for (const auto& entry : QvPlatform::Ipc::ListEndpoints(QvPlatform::Ipc::Desktop::ScreenSaver))
        if (::strcasecmp(entry.className.c_str(), QvVeyrand::kScreenSaverClass) == 0) return true;
    return false;
}

TEST(ScreenSaverStop, TheScreensaverBuildEndsOnTheAgentsRightButtonPress)
{
    QvTest::PlayerHome home{{{"Red", 0xFF0000, 600}}};
    home.WriteIni("[Screen Saver]\nChannel=" + home.Channel().string() + "\n");
    QvTest::ScopedEnv qvHome("QV_HOME", home.Path().string());
    QvTest::PlayerRun saver(home, true, {"/s"});
    ASSERT_TRUE(QvTest::WaitUntil(ScreenSaverListening)) << saver.Output();
    EXPECT_EQ(QvVeyrand::StopScreenSaverWindows(), 1);
    const std::optional<int> exitCode = saver.WaitForExit();
    ASSERT_TRUE(exitCode) << home.LogText("QvSs.log");
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(home.LogHas("WM_RBUTTONDOWN", "QvSs.log"));
}

} // namespace
