// The template push channel against a real WebSocket server: each pushed
// message fills "template.chn" of the program-data folder's templates.zip,
// and the filled channel reaches the application on the GUI thread (here the
// test's thread, which runs the posted tasks) with the popup settings
// applied; a "Code" 0 makes the application read its own channel again.
// Values are data: quotes, carets, line breaks and channel keywords in them
// add no slide or object.
#include "Common/cloud/PushChannelManager.h"

#include "Common/cloud/GuiTaskQueue.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Time/Clock.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using QvCommon::PushChannelManager;
using QvTest::JournalField;
using QvTest::LocalServer;

using GuiQueue = QvTest::GuiTaskQueue;

// Records every call the manager makes on the application as a string, in order, and notes whether
// any came from a thread other than the one that built it. Tests compare TakeCalls with the
// sequence they expect.
class RecordingApp : public QvCommon::ILumivueApp {
public:
    // Only the count of new alert ids is recorded. The pushed channel replaces any earlier one, so
    // channel always holds the most recently filled template.
    void OnChannelRead(std::unique_ptr<ChannelModel> pushed, const std::vector<CStringW>& newAlertIds) override
    {
        Record("OnChannelRead " + std::to_string(newAlertIds.size()));
        channel = std::move(pushed);
    }
    // firstRead is recorded as 1 or 0. Every push in these tests expects 0.
    void PopUpIfNeeded(bool firstRead) override { Record(std::string("PopUpIfNeeded ") + (firstRead ? "1" : "0")); }
    void doReadSlides() override { Record("doReadSlides"); }
    void SetSlideFilterMode(int mode, bool rebuild) override
    {
        Record("SetSlideFilterMode " + std::to_string(mode) + " " + (rebuild ? "1" : "0"));
    }
    // Returns the calls so far and leaves the list empty, so each case checks only the calls
    // caused by its own push.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

    // Expects exactly one slide but throws only when there is none. A channel with extra slides
    // fails the expectation, yet its first slide is still returned for the checks that follow.
    QvCommon::Slide& OnlySlide() const
    {
        EXPECT_EQ(channel->GetSlides().size(), 1u);
        if (channel->GetSlides().empty()) throw std::runtime_error("the pushed channel has no slide");
        return *channel->GetSlides().front();
    }

    std::unique_ptr<ChannelModel> channel;
    std::vector<std::string> calls;
    // Captured when the fixture constructs the app, that is, on the test's thread, which is also
    // the thread that runs gui's tasks.
    std::thread::id guiThread = std::this_thread::get_id();
    bool offThread = false;

private:
    void Record(std::string call)
    {
        // Sticky: once any call has come from another thread, offThread stays true for the rest of
        // the test.
        offThread = offThread || std::this_thread::get_id() != guiThread;
        calls.push_back(std::move(call));
    }
};

// Most tests use this template: one slide named by the [Title] placeholder, a declared Title text
// variable and Background colour variable, a text object holding two placeholders, and one
// rectangle. The slide line ends in CR LF while the other lines end in LF.
const char* const kTemplate = "CHNL 1003\n"
                              "SLIDE \"[Title]\"\r\n"
                              "BEGIN\n"
                              "  VAR_BEGIN\n"
                              "    TEXT $Title {\"declared\"}\n"
                              "    COLOR $Background {1 2 3}\n"
                              "  VAR_END\n"
                              "  OBJECT_BEGIN\n"
                              "    TEXT \"[Title] in [Zone]\"\n"
                              "    RECTANGLE \"headline\" 0 0 1000 1000\n"
                              "  OBJECT_END\n"
                              "  SECONDS 10\n"
                              "END\n";

// Members are constructed in declaration order, so folder exists before the server, the ini path
// and the archive use it. The GUI queue runs nothing until the test calls RunNext.
class PushChannelManagerTest : public ::testing::Test {
protected:
    PushChannelManagerTest()
    {
        // Written before the server starts, because the server is handed this path through
        // --control. PushOnly later rewrites the same file with commands.
        std::ofstream(folder / "control.json") << R"({"connections": [{"echo": false}]})";
        push = std::make_unique<LocalServer>(
            "push_server.py", std::vector<std::string>{"--control", (folder / "control.json").string()});
        // Init writes templates.zip here and names this folder as the program-data folder.
        std::filesystem::create_directories(folder / "data");
    }

    // The archive and the settings are both in place before manager.Init, so the manager finds the
    // URL and the template once it runs. An empty url skips the wait for a handshake.
    void Init(const std::wstring& url, const std::string& templateText = kTemplate)
    {
        QvTest::MakeZip(folder / "data" / "templates.zip", {{"template.chn", templateText}});
        QvUtils::GeneralSettingsManager& general = settings.GetGeneralSettingsManager();
        QvUtils::GeneralSettings local = general.GetLocal();
        local.WebSocketUrl = url;
        local.UniquePlayerId = L"P 1";
        general.SetLocal(local);
        general.SetProgramDataFolder((folder / "data").wstring());
        manager.Init(&settings, &app, &gui);
        // Commands written before the connection opens are not its own.
        if (!url.empty()) AwaitConnection();
    }
    std::wstring Url() const { return L"ws://127.0.0.1:" + std::to_wstring(push->Port()) + L"/push"; }

    // Pushes the message and runs the task it posts.
    void Push(const std::string& xml)
    {
        PushOnly(xml);
        // Fails if the push posted no task, and prints the xml with the failure.
        ASSERT_TRUE(gui.RunNext()) << xml;
    }
    // Pushes the message; runs nothing.
    void PushOnly(const std::string& xml)
    {
        // Escapes the text for a JSON string. A quote or backslash gets a backslash in front of
        // it, and a newline becomes \n; for example, <a b="1"> becomes <a b=\"1\">. Other
        // characters pass unchanged.
        std::string escaped;
        for (char c : xml) {
            if (c == '"' || c == '\\') escaped += '\\';
            if (c == '\n') {
                escaped += "\\n";
                continue;
            }
            escaped += c;
        }
        // Commands accumulate. Each push appends one text frame (WebSocket opcode 1) under the
        // next id, starting at 1, and the whole control file is rewritten with every earlier
        // command still in it.
        commands += std::string(commands.empty() ? "" : ", ") + R"({"id": )" + std::to_string(++commandId) +
                    R"(, "frames": [{"opcode": 1, "text": ")" + escaped + R"("}]})";
        std::ofstream(folder / "control.json", std::ios::trunc)
            << R"({"connections": [{"echo": false}], "commands": [)" << commands << "]}";
    }
    void AwaitConnection()
    {
        // Polls every 10 ms for at most 2000 rounds, about 20 s. The assertion then requires
        // exactly one handshake, so a second connection also fails.
        for (int i = 0; i < 2000 && push->JournalWhere("event", "handshake").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(push->JournalWhere("event", "handshake").size(), 1u);
    }
    // Reads the base player-section record, lets the caller change it, and stores it back, so only
    // the fields the lambda sets differ from the stored record.
    void SetPopup(const std::function<void(QvUtils::PlayerSectionRecord&)>& change)
    {
        QvUtils::PlayerSectionRecord record = settings.GetPlayerSectionSettings().GetBase();
        change(record);
        settings.GetPlayerSectionSettings().SetBase(record);
    }

    QvTest::TempDir folder;
    std::unique_ptr<LocalServer> push;
    QvUtils::PlayerSettingsManager settings{(folder / "Quorvan.ini").wstring()};
    GuiQueue gui;
    RecordingApp app;
    std::string commands;
    int commandId = 0;
    PushChannelManager manager; // last: its thread ends first
};

TEST_F(PushChannelManagerTest, MessagesFillTheTemplateAndReachTheApplicationOnTheGuiThread)
{
    Init(Url());
    // The player id L"P 1" reaches the server percent-encoded in the query, with the space as %20.
    EXPECT_EQ(JournalField(push->JournalWhere("event", "handshake")[0], "path"), "/push/?uniqueplayerid=P%201");

    struct Case {
        const char* xml;
        const wchar_t* slideName; // nullptr: the application reads its own channel
        const wchar_t* objectText;
    } cases[] = {
        {"<alert><Title>Fire drill</Title><Code>1</Code><Zone>North</Zone></alert>", L"Fire drill",
         L"Fire drill in North"},
        {"<m><Code>0</Code><Title>ignored</Title></m>", nullptr, nullptr},
        {"<m/>", L"[Title]", L"[Title] in [Zone]"},
        {"<m><Title>first</Title><!-- a comment --><Title a='1'>later<b>deeper</b></Title></m>", L"later",
         L"later in [Zone]"},
        // Title sorts before Zone: its value's [Zone] is filled in turn, not the other way round.
        {"<m><Title>[Zone]</Title><Zone>North</Zone></m>", L"North", L"North in North"},
        {"<m><Title>T</Title><Zone>[Title]</Zone></m>", L"T", L"T in [Title]"},
        {"<m><Title><![CDATA[<b>&]]></Title></m>", L"<b>&", L"<b>& in [Zone]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        Push(c.xml);
        // A null slideName marks a Code 0 message. The application re-reads its own channel
        // instead of receiving a filled one, so only the order of calls is checked.
        if (!c.slideName) {
            EXPECT_EQ(app.TakeCalls(), (std::vector<std::string>{"doReadSlides", "PopUpIfNeeded 0"}));
            continue;
        }
        // Each filled message gives OnChannelRead with zero new alert ids, followed by
        // PopUpIfNeeded(false).
        EXPECT_EQ(app.TakeCalls(), (std::vector<std::string>{"OnChannelRead 0", "PopUpIfNeeded 0"}));
        ASSERT_TRUE(app.channel);
        EXPECT_TRUE(app.channel->IsChannelRead());
        QvCommon::Slide& slide = app.OnlySlide();
        EXPECT_EQ(slide.GetName(), CStringW(c.slideName));
        EXPECT_TRUE(slide.FindObjectByText(CStringW(c.objectText)));
    }
    // Every application call in this test ran on the test's thread, through gui.RunNext.
    EXPECT_FALSE(app.offThread);

    // Malformed messages post nothing: the first task after them is the Code 0's.
    PushOnly("<m><Title>not closed</m>");
    PushOnly("no xml at all");
    Push("<m><Code>0</Code></m>");
    EXPECT_EQ(app.TakeCalls(), (std::vector<std::string>{"doReadSlides", "PopUpIfNeeded 0"}));
}

TEST_F(PushChannelManagerTest, VariablesOfTheValuesNamesTakeTheValues)
{
    // Each value is parsed into the Background colour variable. As the cases show, "0x10 010"
    // reads as 16 8 with blue 0, and "256 -1 junk" reads as 0 255 0. A Title absent from the
    // message keeps its declared text.
    Init(Url());
    struct Case {
        const char* xml;
        int red, green, blue;
        const wchar_t* title;
    } cases[] = {
        {"<m><Background>255 0 0</Background></m>", 255, 0, 0, L"declared"},
        {"<m><Background>0x10 010</Background><Title>Hello</Title></m>", 16, 8, 0, L"Hello"},
        {"<m><Background>256 -1 junk</Background></m>", 0, 255, 0, L"declared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        Push(c.xml);
        ASSERT_TRUE(app.channel);
        const auto& variables = app.OnlySlide().GetVariables();
        // Variables are looked up by name without the $ prefix.
        const auto colour = variables.FindColor(L"Background");
        ASSERT_TRUE(colour);
        EXPECT_EQ((std::vector<int>{colour->GetRed(), colour->GetGreen(), colour->GetBlue()}),
                  (std::vector<int>{c.red, c.green, c.blue}));
        EXPECT_EQ(variables.FindText(L"Title")->GetText(), CStringW(c.title));
    }
}

// A template with a placeholder in a string, in a brace group with and
// without quotes, and standing on its own.
const char* const kPlacesTemplate = "CHNL 1003\n"
                                    "SLIDE \"[Title]\"\n"
                                    "BEGIN\n"
                                    "  VAR_BEGIN\n"
                                    "    COLOR $Background {[Background]}\n"
                                    "    TEXT $Memo {\"[Note]\"}\n"
                                    "  VAR_END\n"
                                    "  OBJECT_BEGIN\n"
                                    "    TEXT \"[Title] in [Zone]\"\n"
                                    "    RECTANGLE \"headline\" 0 0 [Width] 1000\n"
                                    "  OBJECT_END\n"
                                    "  COLOR $Background TYPE 0\n"
                                    "  SECONDS 10\n"
                                    "END\n";

// Values are data wherever their placeholders stand: each reads back whole
// where its place can hold it, and none adds a slide, an object or a
// variable; one that a place cannot hold leaves the key's placeholders.
TEST_F(PushChannelManagerTest, ValuesCannotAddSlidesOrObjects)
{
    // The log is captured so that the warning about the Width placeholder can be checked.
    QvTest::CapturingLog log;
    Init(Url(), kPlacesTemplate);
    // Each value tries to close a string, a brace group or a block and add something of its own.
    // The list also covers lone carets, braces and quotes, line breaks and bare keywords.
    const std::string hostile[] = {
        R"(x" RECTANGLE "evil" 0 0 1 1 OBJECT_END OBJECT_BEGIN TEXT "y)",
        "x\nEND\nSLIDE \"evil\"\nBEGIN\nOBJECT_BEGIN\nTEXT \"y\nOBJECT_END",
        "x^\" BRANCH \"evil.chn",
        "caret ^ alone and ^^ twice",
        "0 255 0} VAR_END COLOR 255 255 0 TYPE 0 OBJECT_BEGIN RECTANGLE \"evil\" 0 0 1 1 OBJECT_END "
        "VAR_BEGIN TEXT $evil {0 0 0",
        "}", "{", "\"", "^", "a\nb", "VAR_END", "END SLIDE",
    };
    for (const std::string& value : hostile) {
        SCOPED_TRACE(value);
        // Only < and & need escaping in XML text; quotes, braces and line breaks pass as they are.
        std::string escaped; // as XML text
        for (const char c : value)
            escaped += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
        // Cleared for each value, so the Width warning found belongs to this value's push.
        log.Clear();
        // The same value fills all four keys, so one push tests a bare brace group (Background), a
        // quoted brace group (Note), strings (Title) and a bare number (Width).
        Push("<m><Background>" + escaped + "</Background><Note>" + escaped + "</Note><Title>" + escaped + "</Title><Width>" +
             escaped + "</Width></m>");
        ASSERT_TRUE(app.channel);
        QvCommon::Slide& slide = app.OnlySlide();
        // One object, named headline, and no variable named evil: no value added anything to the
        // slide.
        ASSERT_EQ(slide.GetAllObjects().size(), 1u);
        EXPECT_EQ(slide.GetAllObjects()[0]->GetName(), L"headline");
        EXPECT_EQ(slide.GetVariables().FindText(L"evil"), nullptr);
        // In strings the value reads back whole, line breaks and all.
        const std::wstring expected = QvPlatform::Utf8ToWide(value);
        EXPECT_EQ(slide.GetName(), CStringW(expected));
        EXPECT_TRUE(slide.FindObjectByText(CStringW(expected + L" in [Zone]")));
        // A place that cannot hold it keeps its placeholder, and says so.
        const bool braceHolds = value.find('}') == std::string::npos;
        EXPECT_EQ(slide.GetVariables().FindText(L"Memo")->GetText(), CStringW(braceHolds ? expected : L"[Note]"));
        // No value in the list is a plain number, so every push is expected to leave [Width]
        // unfilled and log that line.
        const std::vector<std::string> lines = log.Texts();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("the value of [Width] is not filled in") != std::string::npos;
        })) << ::testing::PrintToString(lines);
    }
}

TEST_F(PushChannelManagerTest, PopupSettingsDecideThePriorityAndThePopup)
{
    struct Case {
        const char* name;
        bool blocked;
        QvUtils::PopupMode mode;
        bool onlyHigh;
        std::vector<std::string> calls;
        int priority;
        // A blocked popup gives priority 5 and no high-priority slide; otherwise the priority is
        // 10. Only selective mode with onlyHigh set calls SetSlideFilterMode(10, false) before
        // OnChannelRead.
        bool popup;
    } cases[] = {
        {"blocked", true, QvUtils::enEveryUpdate, true, {"OnChannelRead 0", "PopUpIfNeeded 0"}, 5, false},
        {"never", false, QvUtils::enNever, true, {"OnChannelRead 0", "PopUpIfNeeded 0"}, 10, false},
        {"every update", false, QvUtils::enEveryUpdate, false, {"OnChannelRead 0", "PopUpIfNeeded 0"}, 10, true},
        {"selective, high only",
         false,
         QvUtils::enSelective,
         true,
         {"SetSlideFilterMode 10 0", "OnChannelRead 0", "PopUpIfNeeded 0"},
         10,
         true},
    };
    // Init runs once. The settings change before each push, so every message is filled with the
    // popup settings in force when it arrives.
    Init(Url());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetPopup([&](QvUtils::PlayerSectionRecord& r) {
            r.PopupBlocked = c.blocked;
            r.Popup = c.mode;
            r.OnSelectivePopupOnlyShowHighPrioritySlides = c.onlyHigh;
        });
        Push("<m><Title>Alert</Title></m>");
        EXPECT_EQ(app.TakeCalls(), c.calls);
        ASSERT_TRUE(app.channel);
        EXPECT_EQ(app.OnlySlide().GetAlertInfo().GetPriority(), c.priority);
        EXPECT_EQ(app.channel->HasHighPrioritySlide(), !c.blocked);
        EXPECT_EQ(app.channel->IsPopup(), c.popup);
    }
}

TEST_F(PushChannelManagerTest, TemplatesInEveryEncodingAndANewerArchiveCounts)
{
    // The template opens with the UTF-8 byte order mark and has no CHNL line. The expected name
    // shows that its bytes read as Grüße.
    Init(Url(), "\xEF\xBB\xBFSLIDE \"Gr\xC3\xBC\xC3\x9F" "e [Title]\"\nBEGIN\nEND\n");
    Push("<m><Title>1</Title></m>");
    ASSERT_TRUE(app.channel);
    EXPECT_EQ(app.OnlySlide().GetName(), CStringW(L"Grüße 1"));

    // A newer archive with a template in Windows-1252 and CR LF line ends.
    QvTest::MakeZip(folder / "data" / "templates.zip",
                    {{"template.chn", "CHNL 1002\r\nSLIDE \"Gr\xFC\xDF" "e neu [Title]\"\r\nBEGIN\r\nEND\r\n"}});
    // The push after the archive is replaced gets the new template: the Windows-1252 bytes and CR
    // LF line ends read as Grüße neu.
    Push("<m><Title>2</Title></m>");
    ASSERT_TRUE(app.channel);
    EXPECT_EQ(app.OnlySlide().GetName(), CStringW(L"Grüße neu 2"));
}

TEST_F(PushChannelManagerTest, WithoutATemplateNothingReachesTheApplication)
{
    Init(Url());
    // Removed after Init, so the manager starts normally but finds no template when a message
    // arrives.
    std::filesystem::remove(folder / "data" / "templates.zip");
    PushOnly("<m><Title>lost</Title></m>");
    // Without a template that message posts nothing: the first task is the Code 0's.
    Push("<m><Code>0</Code></m>");
    EXPECT_EQ(app.TakeCalls(), (std::vector<std::string>{"doReadSlides", "PopUpIfNeeded 0"}));
}

// A flood of messages fills no log: a few lines a minute, then the number
// held back before the next line that passes. Every message still counts.
TEST_F(PushChannelManagerTest, MessagesAreLoggedAFewTimesAMinuteThenCounted)
{
    // The manual clock is installed before Init, so the log limit measures time that only Advance
    // moves.
    QvPlatform::ManualClock clock;
    const QvPlatform::ScopedClock scoped(clock);
    QvTest::CapturingLog log;
    Init(Url());
    // Keeps only the OnMessage lines; the order of lines in the log is preserved.
    auto messageLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& text : log.Texts())
            if (text.rfind("LumivueApp::OnMessage: ", 0) == 0) lines.push_back(text);
        return lines;
    };
    // Eight malformed messages: the first five are logged and the remaining three are held back.
    // The Code 0 push that follows is held back as well.
    for (int i = 0; i < 8; ++i)
        PushOnly("not xml " + std::to_string(i));
    // The malformed ones post nothing: the first task is the Code 0's.
    Push("<m><Code>0</Code></m>");
    EXPECT_EQ(app.TakeCalls(), (std::vector<std::string>{"doReadSlides", "PopUpIfNeeded 0"}));
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back("LumivueApp::OnMessage: not xml " + std::to_string(i));
    EXPECT_EQ(messageLines(), expected);

    // After one minute lines pass again. The count held back is 3 malformed messages plus the
    // first Code 0, which gives the 4 in the expected line.
    clock.Advance(std::chrono::minutes(1));
    Push("<m><Code>0</Code></m>");
    expected.push_back("LumivueApp::OnMessage: 4 more received messages were not logged");
    expected.push_back("LumivueApp::OnMessage: <m><Code>0</Code></m>");
    EXPECT_EQ(messageLines(), expected);
}

TEST_F(PushChannelManagerTest, WithoutAnAddressTheThreadEnds)
{
    // With an empty address Init waits for no handshake. The connection thread is expected to stop
    // by itself within about 20 s of polling, and the server never sees a handshake.
    Init(L"");
    for (int i = 0; i < 2000 && manager.Connection().IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(manager.Connection().IsRunning());
    EXPECT_TRUE(push->JournalWhere("event", "handshake").empty());
}

} // namespace
