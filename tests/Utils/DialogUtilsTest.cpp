/*
 * Tests the dialog and system helpers from DialogUtils against fake windows, a scripted
 * message-box provider, registered string tables and registered module exports. The fixture swaps
 * the process-wide message-box provider and the global log g_pLog for its own, and restores both
 * when the test ends. Tests then compare the questions the scripted provider recorded with the
 * lines written to a fresh log file. The tests without the fixture build their own fake windows or
 * module exports and check return values directly.
 */
#include "Utils/DialogUtils.h"

#include "Platform/System/MessageBox.h"
#include "Platform/System/Module.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Resources.h"
#include "Utils/Log.h"
#include "support/FakeWindow.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace QvUtils;
using QvTest::FakeWindow;
using ::testing::ElementsAre;
using ::testing::EndsWith;

namespace {

// Scripted message boxes and a logger without time stamps on a fresh file.
class MessageBoxTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_dir already exists for the log path and
    // m_previousLog has already taken g_pLog away before CreateLog replaces it.
    MessageBoxTest()
    {
        m_previousBoxes = QvPlatform::SetMessageBoxProvider(&m_boxes);
        g_pLog = CreateLog((m_dir / "QvPlay.log").c_str(), false, 0);
        // Without time stamps each log line is plain text, so LogLines can be compared with exact
        // strings.
        g_pLog->SetTimestamps(false);
    }
    ~MessageBoxTest() override
    {
        // A test may already have deleted the log and set g_pLog to null, which makes this delete
        // do nothing.
        delete g_pLog;
        g_pLog = m_previousLog;
        QvPlatform::SetMessageBoxProvider(m_previousBoxes);
    }

    // The log's lines after its header.
    std::vector<std::string> LogLines()
    {
        const std::string bytes = QvTest::ReadFile(m_dir / "QvPlay.log");
        std::vector<std::string> lines;
        // The header ends with the last "-->" followed by CRLF, and 5 is the length of that
        // marker.
        std::size_t start = bytes.rfind("-->\r\n") + 5;
        // Only text ending in CRLF becomes a line, so an unfinished last line is not returned.
        for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(bytes.substr(start, end - start));
        return lines;
    }

    QvTest::TempDir m_dir;
    QvPlatform::ScriptedMessageBoxes m_boxes;

private:
    // Runs before the constructor body, so the fixture holds the caller's log and g_pLog starts
    // out empty.
    QvUtils::ILog* m_previousLog = std::exchange(g_pLog, nullptr);
    QvPlatform::IMessageBoxProvider* m_previousBoxes = nullptr;
};

} // namespace

TEST_F(MessageBoxTest, LoggedBoxIsTopMostAndLeavesQuestionAndReply)
{
    FakeWindow owner;
    m_boxes.QueueReply(IDNO);
    // The text goes out unformatted, so "100%" and "%s" reach the box and the log unchanged.
    EXPECT_EQ(MessageBoxLogged(&owner, "Delete 100% of %s?", "Quorvanta", MB_YESNO | MB_ICONQUESTION), IDNO);

    const auto questions = m_boxes.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].owner, &owner);
    EXPECT_EQ(questions[0].text, "Delete 100% of %s?");
    EXPECT_EQ(questions[0].caption, "Quorvanta");
    // MessageBoxLogged adds MB_TOPMOST to whatever type the caller passes.
    EXPECT_EQ(questions[0].type, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
    EXPECT_THAT(LogLines(), ElementsAre("MessageBox: \"Delete 100% of %s?\"", "User reply: \"NO\""));
}

TEST_F(MessageBoxTest, WithoutLoggerTheBoxIsStillShown)
{
    // With no logger, nothing can be written, but the box is still shown and its reply is still
    // returned.
    delete std::exchange(g_pLog, nullptr);
    m_boxes.QueueReply(IDRETRY);
    EXPECT_EQ(MessageBoxLogged(nullptr, "Try again?", "Quorvanta", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(m_boxes.Questions().size(), 1u);
}

TEST_F(MessageBoxTest, ResourceBoxLoadsTheString)
{
    // This handle only serves as the key under which the string table below is registered.
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x4242));
    // 1500 two-byte characters make 3000 UTF-8 bytes, far over the limit, so the text has to be
    // cut.
    const std::wstring longText(1500, L'ä');
    const QvPlatform::StringResource strings[] = {{12, L"Die Größe stimmt nicht."}, {13, longText.c_str()}};
    QvPlatform::RegisterStringTable(instance, strings);

    EXPECT_EQ(MessageBoxFromResource(nullptr, instance, 12, "Quorvanta", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxFromResource(nullptr, instance, 13, "Quorvanta", MB_OK), IDOK);
    // No string is registered under 14, yet a box is still shown.
    EXPECT_EQ(MessageBoxFromResource(nullptr, instance, 14, "Quorvanta", MB_OKCANCEL), IDOK);
    // Unregistered before the assertions, so a failing ASSERT cannot leave the table registered
    // for later tests.
    QvPlatform::UnregisterStringTable(instance);

    const auto questions = m_boxes.Questions();
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0].text, "Die Größe stimmt nicht.");
    // 1023 bytes at most, and never half a character: 511 two-byte ä.
    EXPECT_EQ(questions[1].text, QvPlatform::WideToUtf8(longText.substr(0, 511)));
    EXPECT_EQ(questions[2].text, "") << "a missing string shows an empty box";
    EXPECT_EQ(questions[2].type, MB_OKCANCEL | MB_TOPMOST);
}

TEST_F(MessageBoxTest, FormattedBoxFormatsAndTruncates)
{
    // %ls converts the wide "ü" into the UTF-8 text of the box.
    EXPECT_EQ(MessageBoxFormatted(nullptr, "%d files in \"%s\" (%ls)", "Quorvanta", MB_OK, 3, "C:\\Daten", L"ü"), IDOK);
    const std::string longArg(3000, 'x');
    // 3000 characters of argument are cut to 2163, so the closing "!" is lost as well, and the log
    // receives the same shortened text.
    MessageBoxFormatted(nullptr, "%s!", "Quorvanta", MB_OK, longArg);

    const auto questions = m_boxes.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "3 files in \"C:\\Daten\" (ü)");
    EXPECT_EQ(questions[1].text, std::string(2163, 'x'));
    EXPECT_THAT(LogLines(), ElementsAre("MessageBox: \"3 files in \"C:\\Daten\" (ü)\"", "User reply: \"OK\"",
                                        "MessageBox: \"" + std::string(2163, 'x') + "\"", "User reply: \"OK\""));
}

TEST(DialogUtils, ReplyNames)
{
    const std::pair<int, const char*> cases[] = {
        {0, "?"},           {IDOK, "OK"},         {IDCANCEL, "CANCEL"}, {IDABORT, "ABORT"},
        {IDRETRY, "RETRY"}, {IDIGNORE, "IGNORE"}, {IDYES, "YES"},       {IDNO, "NO"},
        {IDCLOSE, "CLOSE"}, {IDHELP, "HELP"},     {IDTRYAGAIN, "?"},    {-1, "?"},
    };
    // Only the listed reply codes have names; 0, IDTRYAGAIN and -1 all give "?".
    for (const auto& [reply, name] : cases)
        EXPECT_STREQ(GetMessageBoxReplyName(reply), name) << reply;
}

TEST(DialogUtils, HoursAndMinutesFields)
{
    FakeWindow dialog;
    FakeWindow& field = dialog.AddChild(1050);
    // Reads "h:mm" as seconds: "2:7" is 2*3600 + 7*60 = 7620. Text without a colon or without
    // hours gives 0. Leading blanks and trailing text are accepted. "1:305" reads as 1:30, so only
    // two minute digits count.
    const std::pair<const wchar_t*, UINT> reads[] = {
        {L"1:30", 5400},  {L"90", 0},          {L"0:05", 300}, {L"2:7", 7620}, {L" 3:15", 11700},
        {L"1:305", 5400}, {L"12:00 h", 43200}, {L"", 0},       {L":30", 0},    {L"abc", 0},
    };
    for (const auto& [text, seconds] : reads) {
        field.SetText(text);
        EXPECT_EQ(GetDlgItemHoursMinutes(&dialog, 1050), seconds) << QvPlatform::WideToUtf8(text);
    }
    // An item id the dialog does not have also reads as 0.
    EXPECT_EQ(GetDlgItemHoursMinutes(&dialog, 1051), 0u) << "missing item";

    // Writes whole minutes, dropping the rest: 5459 is 1 h 30 min 59 s and shows as "1:30".
    // Minutes are padded to two digits, and hours have no upper limit (360000 gives "100:00").
    const std::pair<UINT, const wchar_t*> writes[] = {
        {5459, L"1:30"}, {0, L"0:00"}, {59, L"0:00"}, {86399, L"23:59"}, {360000, L"100:00"},
    };
    for (const auto& [seconds, text] : writes) {
        SetDlgItemHoursMinutes(&dialog, 1050, seconds);
        EXPECT_EQ(field.text(), text) << seconds;
    }
}

TEST(DialogUtils, ChildRectIsRelativeToTheWindowsTopLeft)
{
    // Each result below is the child's rectangle minus the window's top-left corner (100, 50). For
    // example, 120 - 100 = 20 and 110 - 50 = 60.
    QvTest::LiveFakeWindow window({100, 50, 900, 650});
    QvTest::LiveFakeWindow child({120, 80, 220, 110});
    RECT r{};
    ASSERT_TRUE(GetChildRectInWindow(window.Get(), child.Get(), &r));
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 60);

    // A child lying partly outside the window gets negative offsets: -40 - 100 = -140.
    QvTest::LiveFakeWindow outside({-40, 10, 60, 20});
    ASSERT_TRUE(GetChildRectInWindow(window.Get(), outside.Get(), &r));
    EXPECT_EQ(r.left, -140);
    EXPECT_EQ(r.top, -40);

    // On failure the rectangle is zeroed, which is why r.right reads 0.
    EXPECT_FALSE(GetChildRectInWindow(window.Get(), nullptr, &r));
    EXPECT_EQ(r.right, 0);

    // A child destroyed meanwhile is no longer read.
    outside.Destroy();
    // Filled with non-zero values so that the zeroing on failure can be seen.
    r = RECT{1, 1, 1, 1};
    EXPECT_FALSE(GetChildRectInWindow(window.Get(), outside.Get(), &r));
    EXPECT_EQ(r.right, 0);
}

TEST(DialogUtils, PriorityClassNames)
{
    const std::pair<DWORD, const char*> cases[] = {
        {32, "NORMAL_PRIORITY_CLASS"},
        {64, "IDLE_PRIORITY_CLASS"},
        {128, "HIGH_PRIORITY_CLASS"},
        {256, "REALTIME_PRIORITY_CLASS"},
        {0x4000, "BELOW_NORMAL_PRIORITY_CLASS"},
        {0x8000, "ABOVE_NORMAL_PRIORITY_CLASS"},
        {0, "?"},
        {33, "?"},
    };
    // Only exact class values have names, so 0, and a value like 33 that matches no single class,
    // give "?".
    for (const auto& [value, name] : cases)
        EXPECT_STREQ(GetPriorityClassName(value), name) << value;
}

namespace {

// A module whose DllGetVersion fails reports version 0.
HRESULT FailingGetVersion(DLLVERSIONINFO*) { return E_FAIL; }

HRESULT WideMinorGetVersion(DLLVERSIONINFO* info)
{
    // GetDllVersion must pass a cbSize of 20; any other size is refused here.
    if (info->cbSize != 20) return E_INVALIDARG;
    info->dwMajorVersion = 2;
    // The minor version is wider than 16 bits. The expected 0x20005 shows that the major version
    // goes into the high word and only the low 16 bits of the minor are kept: (2 << 16) | (0x10005
    // & 0xFFFF).
    info->dwMinorVersion = 0x10005;
    return S_OK;
}

} // namespace

TEST(DialogUtils, DllVersionFromTheModulesExport)
{
    QvPlatform::RegisterExport("qvfailing", "DllGetVersion", reinterpret_cast<FARPROC>(&FailingGetVersion));
    QvPlatform::RegisterExport("qvwideminor", "DllGetVersion", reinterpret_cast<FARPROC>(&WideMinorGetVersion));
    // Taken before the calls so that it can be checked later that GetDllVersion frees the module
    // it loaded.
    const int shellLoads = QvPlatform::GetModuleLoadCount("shell32");

    // Module names are matched with or without ".dll" and regardless of case. kernel32.dll, an
    // unknown module and a failing export all give 0.
    const std::pair<const char*, DWORD> cases[] = {
        {"shell32.dll", 0x60001}, {"SHELL32", 0x60001}, {"kernel32.dll", 0},
        {"nosuch.dll", 0},        {"qvfailing", 0},     {"qvwideminor.dll", 0x20005},
    };
    for (const auto& [name, version] : cases)
        EXPECT_EQ(GetDllVersion(name), version) << name;
    // The wide-string overload gives the same answer.
    EXPECT_EQ(GetDllVersion(L"shell32.dll"), 0x60001u);
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("shell32"), shellLoads) << "the module is freed again";
    // The module registered only for this test is not left loaded either.
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("qvwideminor"), 0);
}
