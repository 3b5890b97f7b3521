// The player with its real engine, from start-up to the slides of an update:
// the engine's monitor thread replicates a channel from a folder or from a
// local HTTP server into the cache folder, posts QV_READSLIDES, and timer 1
// finishes the update and reads the slides from the cache. The player window
// is headless, the cache folder the default one and the clock manual; the
// test drives the message loop and waits, bounded in real time, only for the
// engine's thread.
#include "Lumivue/StartUp.h"

#include "../AppFixture.h"
#include "Common/update/MediaCacheManager.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextObject.h"
#include "Lumivue/MainWindow.h"
#include "Lumivue/MainWindowTimers.h"
#include "Platform/Files/NativePath.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Utils/GlobalsTestSupport.h"
#include "Utils/PathUtils.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace QvLumivue {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChannel = "CHNL 1003\n"
                                 "SLIDE \"one\"\nOBJECT_BEGIN \"pic\" BIMAGE \"logo.png\" RECTANGLE 0 0 10 10 OBJECT_END\nEND\n"
                                 "SLIDE \"two\"\nEND\n";
constexpr UINT kDeadline = WM_USER + 900;
constexpr auto kEngineTime = std::chrono::seconds(30);

// Posts kDeadline to the window once the real time has passed, unless it
// ends first.
class Deadline {
public:
    Deadline(HWND window, std::chrono::seconds after)
        : m_thread([this, window, after] {
              std::unique_lock lock(m_mutex);
              if (!m_wake.wait_for(lock, after, [this] { return m_done; })) PostMessageW(window, kDeadline, 0, 0);
          })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// The path as this file system spells it.
std::string Native(const std::string& path) { return QvPlatform::NativePath(path).value_or(path); }

class PlayerEngineRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvPlatform::SetMessageBoxProvider(&m_boxes);
        QvPlatform::UseHeadlessWindows();
        SetAppFactory([](bool) -> std::unique_ptr<LumivueApp> {
            LumivueAppServices services;
            services.window = std::make_unique<QvLumivueTest::RecordingDesktop>();
            return std::make_unique<LumivueAppPlayer>(g_Globals, std::move(services));
        });
        fs::create_directories(m_source / "ch");
        QvTest::WriteFile(m_source / "ch/main.chn", kChannel);
        QvTest::WriteFile(m_source / "ch/logo.png", "logo 1");
    }

    void TearDown() override
    {
        if (IsWindow(m_window)) DestroyWindow(m_window);
        ReleaseMainWindow();
        DispatchWaiting();
        UnregisterClassW(QvPlatform::Utf8ToWide(kPlayerClassName).c_str(), nullptr);
        DeletePlayerEngine();
        SetAppFactory({});
        QvPlatform::SetWindowFactory({});
        QvPlatform::SetMessageBoxProvider(nullptr);
        Process().mainWindow = nullptr;
    }

    // Start-up of the player build on the channel, up to its window.
    void Start(const std::string& channel)
    {
        // The default cache folder, written the Windows way, made as the program's start makes it.
        QvCommon::InstallMediaCacheManager();
        g_Globals.CreateManagers();
        QvUtils::CreateRecursiveDirectory(g_Globals.GetLocalStoreFolder());
        m_store = Native(QvPlatform::WideToUtf8(g_Globals.GetLocalStoreFolder()));
        g_Globals.IsScreenSaver = false;
        Process().screenSaverBuild = false;
        Process().role = RUNROLE_PLAYER;
        g_Globals.CurrentState = QvUtils::STATE_IDLE;
        CreatePlayerEngine(channel.c_str());
        ASSERT_TRUE(RegisterMainWindowClass(nullptr, ""));
        m_window = CreatePlayerWindow(g_Globals.Instance, SW_SHOW, false, PlayerInterface());
        ASSERT_NE(m_window, nullptr);
        ASSERT_NE(MainWindow().app, nullptr);
    }

    // Dispatches until the window has been handed the message (with the
    // wParam, when one is given), which the engine's thread is to post; its
    // wParam, or -1 when none came in time.
    long long DispatchUntil(UINT awaited, std::optional<WPARAM> only = std::nullopt)
    {
        Deadline deadline(m_window, kEngineTime);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == kDeadline) return -1;
            DispatchMessageW(&message);
            if (message.hwnd == m_window && message.message == awaited && (!only || *only == message.wParam))
                return static_cast<long long>(message.wParam);
        }
        return -1;
    }

    // Dispatches what is waiting, timers due on the manual clock included.
    static void DispatchWaiting()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    // One tick of timer 1.
    void Tick()
    {
        m_clock.Advance(std::chrono::milliseconds(1000));
        DispatchWaiting();
    }

    ChannelModel* Channel() const { return MainWindow().app->GetSlideHelper().GetCurrentChannel(); }

    std::vector<std::string> SlideNames() const
    {
        std::vector<std::string> names;
        if (const ChannelModel* channel = Channel())
            for (const auto& slide : channel->GetSlides())
                names.push_back(QvPlatform::WideToUtf8(slide->GetName().Str()));
        return names;
    }

    // The picture of the first slide's first object.
    std::string FirstPicture() const
    {
        const ChannelModel* channel = Channel();
        if (!channel || channel->GetSlides().empty() || channel->GetSlides()[0]->GetAllObjects().empty()) return "";
        const auto* object = dynamic_cast<const QvCommon::Object*>(channel->GetSlides()[0]->GetAllObjects()[0].get());
        const ImagePart* picture = object ? object->GetImagePart() : nullptr;
        return picture ? QvPlatform::WideToUtf8(picture->GetImageSource(0).Str()) : "";
    }

    // Whether a text of the current channel's slides reads so.
    bool ShowsText(const std::string& text) const
    {
        const ChannelModel* channel = Channel();
        if (!channel) return false;
        for (const auto& slide : channel->GetSlides())
            for (const auto& object : slide->GetAllObjects())
                if (const auto* shown = dynamic_cast<const QvCommon::Object*>(object.get()))
                    if (const QvLib::TextObject* part = shown->GetTextObject())
                        if (QvPlatform::WideToUtf8(part->GetStateText(0, true).Str()) == text) return true;
        return false;
    }

    // The update reported, the player finishes it and reads the cached
    // channel at once, without waiting for timer 1.
    void ExpectCachedSlidesAfterUpdate(long long reported)
    {
        EXPECT_EQ(DispatchUntil(QvUtils::QV_READSLIDES), reported);
        EXPECT_FALSE(MainWindow().app->IsMarkedForReRead());
        EXPECT_EQ(SlideNames(), (std::vector<std::string>{"one", "two"}));
        const std::string picture = Native(FirstPicture());
        EXPECT_EQ(picture.rfind(m_store.string() + "/", 0), 0u) << picture;
        ASSERT_TRUE(fs::exists(picture)) << picture;
        EXPECT_EQ(QvTest::ReadFile(picture), "logo 1");
        EXPECT_TRUE(fs::exists(m_store / "channel.map"));
    }

    QvTest::Installation m_installation;
    fs::path m_store;
    QvTest::TempDir m_source;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    QvPlatform::ManualClock m_clock;
    QvPlatform::ScopedClock m_scopedClock{m_clock};
    HWND m_window = nullptr;
};

TEST_F(PlayerEngineRun, AFolderChannelIsReplicatedAndItsSlidesComeFromTheCache)
{
    Start((m_source / "ch/main.chn").string());
    ExpectCachedSlidesAfterUpdate(QvCommon::enUpdateAction_ChannelStructureChanged);
}

class HttpPlayerEngineRun : public PlayerEngineRun {
protected:
    std::string Url(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/ch/" + name;
    }

    QvTest::LocalServer m_server{"http_server.py", {"--root", m_source.path().string()}};
};

TEST_F(HttpPlayerEngineRun, AServedChannelIsReplicatedAndAForcedUpdateRebuildsIt)
{
    ASSERT_NE(m_server.Port(), 0);
    Start(Url("main.chn"));
    ExpectCachedSlidesAfterUpdate(QvCommon::enUpdateAction_ChannelStructureChanged);

    // Nothing changed on the server: only a forced update rebuilds the
    // cache and reports a new structure, after asking for the channel again.
    m_server.ClearJournal();
    PostMessageW(m_window, QvUtils::QV_UPDATE, 1, 0);
    EXPECT_EQ(DispatchUntil(QvUtils::QV_READSLIDES), QvCommon::enUpdateAction_ChannelStructureChanged);
    EXPECT_FALSE(m_server.JournalWhere("path", "/ch/main.chn").empty());
    Tick();
    EXPECT_EQ(SlideNames(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(HttpPlayerEngineRun, AChannelThatCannotBeFetchedShowsTheDownloadError)
{
    ASSERT_NE(m_server.Port(), 0);
    Start(Url("missing.chn"));
    // The update starts (0), then fails with the server answering (1).
    EXPECT_EQ(DispatchUntil(QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE, 1), 1);
    Tick();
    EXPECT_TRUE(ShowsText("Error Downloading Presentation"));
    EXPECT_FALSE(fs::exists(m_store / "channel.map"));
}

// A screensaver that announces itself to the player is shown the last
// status code and is paused, told to re-read and resumed around the
// engine's finish of the update.
TEST_F(PlayerEngineRun, AnAnnouncedScreensaverIsDrivenAroundTheUpdatesFinish)
{
    QvTest::MessageRecorder::Register();
    QvTest::MessageRecorder::Instance().Reset();
    const HWND screensaver = QvTest::CreateMessageWindow();
    Start((m_source / "ch/main.chn").string());
    // The desktop reports the screensaver running for as long as the test lasts.
    dynamic_cast<QvLumivueTest::RecordingDesktop&>(MainWindow().app->GetAppWindow()).screenSaverRunning = true;
    PostMessageW(m_window, QvUtils::QV_SCREENSAVER_NOTIFICATION, reinterpret_cast<WPARAM>(screensaver), 1);
    EXPECT_EQ(DispatchUntil(QvUtils::QV_READSLIDES), QvCommon::enUpdateAction_ChannelStructureChanged);
    Tick();

    std::vector<UINT> received;
    for (const QvTest::Received& r : QvTest::MessageRecorder::Instance().Taken())
        if (r.window == screensaver) received.push_back(r.message);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE);
    const std::vector<UINT> finish = {QvUtils::QV_PAUSE, QvUtils::QV_READSLIDES, QvUtils::QV_PLAY};
    ASSERT_GE(received.size(), finish.size());
    EXPECT_EQ(std::vector<UINT>(received.end() - 3, received.end()), finish);
    EXPECT_EQ(SlideNames(), (std::vector<std::string>{"one", "two"}));
    DestroyWindow(screensaver);
    QvTest::MessageRecorder::Instance().Reset();
}

} // namespace
} // namespace QvLumivue
