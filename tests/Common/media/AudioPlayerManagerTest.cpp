// The background sound of the slides: one file at a time, started when its
// preroll has been handled through the window's WM_APP+1, kept playing while
// slides name the same file, played once, restarted from its beginning after
// a stop (mute, minimise), and tried again after a file failed to open.
#include "MfEngineFixture.h"

#include "Common/media/AudioPlayerManager.h"
#include "Common/media/MfPlayerManager.h"
#include "Platform/Media/Player.h"
#include "Platform/Ui/TopLevelWindow.h"

#include <filesystem>

namespace {

using QvTest::MediaClips;
using QvTest::MessageRecorder;

class AudioPlayerManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QvPlatform::Media::OverrideAudioOutput(false); }
    static void TearDownTestSuite() { QvPlatform::Media::ClearProbeOverrides(); }

    void SetUp() override
    {
        ASSERT_TRUE(MediaClips::Get().ready);
        MessageRecorder::Register();
        MessageRecorder::Instance().Reset();
        QvPlatform::UseHeadlessWindows();
        m_window = QvTest::CreateRecordingWindow(RECT{0, 0, 800, 600}, WS_POPUP | WS_VISIBLE);
        ASSERT_NE(m_window, nullptr);
        // The main window's procedure hands WM_APP+1 to the manager.
        MessageRecorder::Instance().React(WM_AUDIO_PLAYER_EVENT, [this](HWND, WPARAM wParam, LPARAM) -> LRESULT {
            m_results.push_back(m_manager.HandleEvent(wParam));
            return 0;
        });
        m_manager.SetWindow(m_window);
    }

    void TearDown() override
    {
        m_manager.Close();
        DestroyWindow(m_window);
        QvTest::PumpWaiting();
        QvPlatform::SetWindowFactory({});
        MessageRecorder::Instance().Reset();
    }

    int State() const { return m_manager.Player() ? m_manager.Player()->GetState() : -1; }
    std::uint64_t Id() const { return m_manager.Player() ? m_manager.Player()->Id() : 0; }
    bool Until(const std::function<bool()>& done) { return QvTest::PumpMessagesUntil(done); }
    bool Playing() { return Until([&] { return State() == CAudioPlayer::kStarted; }); }

    HWND m_window = nullptr;
    CAudioPlayerManager m_manager;
    std::vector<HRESULT> m_results;
};

TEST_F(AudioPlayerManagerTest, PlayAnswersInvalidRequestAndTheSoundStartsWhenItsPrerollIsHandled)
{
    m_manager.SetFile(MediaClips::Get().tone);
    EXPECT_EQ(m_manager.Play(), QvCommon::MF_E_INVALIDREQUEST);
    EXPECT_EQ(State(), CAudioPlayer::kOpenPending);
    ASSERT_TRUE(Playing());
    for (const HRESULT hr : m_results) EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(m_manager.Play(), S_OK) << "a playing sound is not started again";
}

TEST_F(AudioPlayerManagerTest, TheSameFileKeepsPlayingAndAnotherStartsFromItsBeginning)
{
    const auto& clips = MediaClips::Get();
    m_manager.SetFile(clips.red2s);
    m_manager.Play();
    ASSERT_TRUE(Playing());
    const std::uint64_t first = Id();
    m_manager.SetFile(clips.red2s);
    m_manager.Play();
    EXPECT_EQ(Id(), first);
    EXPECT_EQ(State(), CAudioPlayer::kStarted);

    m_manager.SetFile(clips.tone);
    EXPECT_EQ(m_manager.Player(), nullptr) << "the old sound stopped";
    m_manager.Play();
    EXPECT_NE(Id(), first);
    ASSERT_TRUE(Until([&] { return m_manager.Player()->Core().Position().has_value(); }));
    EXPECT_LT(*m_manager.Player()->Core().Position(), 0.5) << "from its beginning";
}

TEST_F(AudioPlayerManagerTest, ASoundPlayedToItsEndStaysSilentUntilTheFileChanges)
{
    m_manager.SetFile(MediaClips::Get().short05);
    m_manager.Play();
    ASSERT_TRUE(Until([&] { return State() == CAudioPlayer::kStopped; }));
    const std::uint64_t played = Id();
    EXPECT_EQ(m_manager.Play(), S_OK);
    EXPECT_EQ(Id(), played);
    EXPECT_EQ(State(), CAudioPlayer::kStopped);
}

TEST_F(AudioPlayerManagerTest, StoppingAndPlayingAgainRestartsTheSound)
{
    // What muting and minimising do through the factory.
    m_manager.SetFile(MediaClips::Get().red2s);
    m_manager.Play();
    ASSERT_TRUE(Playing());
    const std::uint64_t first = Id();
    m_manager.Stop();
    EXPECT_EQ(m_manager.Player(), nullptr);
    EXPECT_EQ(m_manager.Play(), QvCommon::MF_E_INVALIDREQUEST);
    EXPECT_NE(Id(), first);
    ASSERT_TRUE(Playing());
    // A wake-up of the stopped player finds nothing.
    EXPECT_EQ(m_manager.HandleEvent(static_cast<WPARAM>(first)), S_OK);
    EXPECT_EQ(State(), CAudioPlayer::kStarted);
}

TEST_F(AudioPlayerManagerTest, AFileThatFailedToOpenIsTriedAgainByTheNextPlay)
{
    const std::filesystem::path later = MediaClips::Get().folder / "later.wav";
    std::filesystem::remove(later);
    m_manager.SetFile(later.wstring());
    EXPECT_TRUE(FAILED(m_manager.Play()));
    EXPECT_EQ(m_manager.Player(), nullptr) << "no player is left to block the next Play";
    std::filesystem::copy_file(std::filesystem::path(MediaClips::Get().tone), later);
    EXPECT_EQ(m_manager.Play(), QvCommon::MF_E_INVALIDREQUEST);
    EXPECT_TRUE(Playing());
    m_manager.Close();
    std::filesystem::remove(later);
}

TEST_F(AudioPlayerManagerTest, NothingPlaysWithoutAFileAWindowOrTheRuntime)
{
    EXPECT_EQ(m_manager.Play(), S_OK);
    EXPECT_EQ(m_manager.Player(), nullptr) << "no file";
    EXPECT_EQ(m_manager.HandleEvent(1), S_OK) << "no player";

    CAudioPlayerManager windowless;
    windowless.SetFile(MediaClips::Get().tone);
    EXPECT_EQ(windowless.Play(), S_OK);
    EXPECT_EQ(windowless.Player(), nullptr);

    CAudioPlayerManager unavailable;
    unavailable.SetWindow(m_window);
    unavailable.SetFile(MediaClips::Get().tone);
    QvPlatform::Media::OverrideRuntimeAvailable(false);
    EXPECT_EQ(unavailable.Play(), S_OK);
    QvPlatform::Media::OverrideRuntimeAvailable(true);
    EXPECT_EQ(unavailable.Play(), S_OK) << "marked unavailable for good";
    EXPECT_EQ(unavailable.Player(), nullptr);
    QvPlatform::Media::ClearProbeOverrides();
    QvPlatform::Media::OverrideAudioOutput(false);

    m_manager.SetFile(MediaClips::Get().tone);
    m_manager.Play();
    EXPECT_EQ(m_manager.HandleEvent(0), E_POINTER);
    m_manager.ClearFile();
    EXPECT_EQ(m_manager.Player(), nullptr);
    EXPECT_EQ(m_manager.Play(), S_OK);
    EXPECT_EQ(m_manager.Player(), nullptr);
}

} // namespace
