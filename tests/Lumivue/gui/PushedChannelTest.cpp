// The player program takes a channel pushed over its WebSocket address: the
// pushed values fill the template of its program-data folder, the filled
// channel replaces the one it plays, and a "Code" 0 brings its own channel
// back.
#include "PlayerProgram.h"
#include "servers/LocalServer.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::MiddleOfWindow;
using QvTest::WaitUntil;

constexpr unsigned long kBlue = 0x0000FF, kGreen = 0x00FF00;

// Tells the push server to send each text as one message to the player.
void Push(const std::filesystem::path& control, const std::vector<std::string>& texts)
{
    std::string commands;
    int id = 0;
    for (const std::string& text : texts)
        commands += std::string(commands.empty() ? "" : ", ") + R"({"id": )" + std::to_string(++id) +
                    R"(, "frames": [{"opcode": 1, "text": ")" + text + R"("}]})";
    std::ofstream(control, std::ios::trunc) << R"({"connections": [{"echo": false}], "commands": [)" << commands
                                            << "]}";
}

TEST(PushedChannel, APushedTemplateReplacesTheChannelAndCodeZeroBringsItBack)
{
    const PlayerHome home({{"Own", kBlue, 600}});
    const std::filesystem::path control = home.Path() / "push-control.json";
    Push(control, {});
    QvTest::LocalServer push("push_server.py", std::vector<std::string>{"--control", control.string()});
    ASSERT_TRUE(QvTest::MakeZip(home.Path() / "data/quorvanta/player/templates.zip",
                                {{"template.chn", "CHNL 1003\nSLIDE \"[Title]\"\nBEGIN\n  ID 7\n"
                                                  "  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n"}}));
    home.WriteIni("[General]\nWebSocketUrl=ws://127.0.0.1:" + std::to_string(push.Port()) + "/push\n");

    const Screen screen;
    PlayerRun player(home, false, {home.Channel().string()});
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kBlue; }))
        << player.Output() << home.LogText();
    ASSERT_TRUE(WaitUntil([&] { return !push.JournalWhere("event", "handshake").empty(); })) << home.LogText();

    Push(control, {"<alert><Code>1</Code><Title>Pushed</Title></alert>"});
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kGreen; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << home.LogText();
    EXPECT_TRUE(home.LogHas("Slide: Pushed")) << home.LogText();

    Push(control, {"<alert><Code>1</Code><Title>Pushed</Title></alert>", "<m><Code>0</Code></m>"});
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kBlue; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << home.LogText();
}

} // namespace
