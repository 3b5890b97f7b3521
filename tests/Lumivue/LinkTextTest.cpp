// Link texts: a "mailto:" link shows only the address and opens the whole
// text; an address goes to the desktop's opener as one argument; a link text
// that is no address is never started.
#include "Lumivue/LinkText.h"

#include "Platform/Files/ShellExecute.h"
#include "Utils/Log.h"

#include "../Platform/System/ArgvRecorder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(LinkText, AMailLinkShowsTheAddressAndOpensTheWholeText)
{
    struct Case {
        std::wstring text, target, display;
    };
    const Case cases[] = {
        {L"mailto:support@example.com", L"mailto:support@example.com", L"support@example.com"},
        {L"MailTo:info@example.com", L"MailTo:info@example.com", L"info@example.com"},
        {L"https://www.example.com/", L"https://www.example.com/", L"https://www.example.com/"},
        {L"mailto", L"mailto", L"mailto"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        const QvLumivue::LinkTexts texts = QvLumivue::SplitLinkText(c.text);
        EXPECT_EQ(texts.target, c.target);
        EXPECT_EQ(texts.display, c.display);
    }
    EXPECT_EQ(QvLumivue::SplitLinkText(std::wstring(400, L'x')).target.size(), 259u) << "260 characters with the end";
}


TEST(LinkText, OnlyAnAddressIsOpenedAndAsOneArgument)
{
    QvTest::TempDir dir;
    const fs::path log = dir / "QvPlay.log";
    QvUtils::ILog* previousLog = std::exchange(g_pLog, QvUtils::CreateLog(log.c_str(), false, 0xFFFFFFFF));
    const fs::path recorder = QvTest::WriteArgvRecorder(dir.path());
    const fs::path fifo = dir / "opened";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto previous = QvPlatform::SetShellOpenCommand({recorder.string(), fifo.string()});

    // A program beside the test is a link text, but no address.
    const fs::path program = dir / "program";
    QvTest::WriteFile(program, "#!/bin/sh\ntouch started\n");
    ::chmod(program.c_str(), 0755);
    EXPECT_FALSE(QvLumivue::OpenLinkTarget(nullptr, program.wstring()));
    EXPECT_FALSE(QvLumivue::OpenLinkTarget(nullptr, L"program"));

    const std::wstring address = L"https://example.com/support?a=1;b=$(touch pwned)";
    EXPECT_TRUE(QvLumivue::OpenLinkTarget(nullptr, address));
    EXPECT_EQ(QvTest::SplitRecordedArgv(QvTest::ReadPipe(fifo)),
              std::vector<std::string>{"https://example.com/support?a=1;b=$(touch pwned)"});
    EXPECT_TRUE(QvLumivue::OpenLinkTarget(nullptr, L"mailto:support@example.com"));
    EXPECT_EQ(QvTest::SplitRecordedArgv(QvTest::ReadPipe(fifo)), std::vector<std::string>{"mailto:support@example.com"});
    QvPlatform::SetShellOpenCommand(previous);

    delete std::exchange(g_pLog, previousLog);
    EXPECT_NE(QvTest::ReadFile(log).find("Link text \"" + program.string() + "\" is no address: not opened"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

} // namespace
