// Channel files on disk and a SlideHelper that reads them, for the tests of
// the navigation, the slide start and the pointer input.
#pragma once

#include "Common/media/MultimediaFactory.h"
#include "Common/render/SlideWindowInfo.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/SlideHelper.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace QvTest {

// The screen resolution of the tests: 96 DPI whatever the desktop says.
class Dpi96 final : public QvCommon::IScreenDpiSource {
public:
    double GetScreenDpi() override { return 96.0; }
};

// The slide area fills its window: the process's configuration, which
// tests before may have left behind, shows no toolbar band for the time.
class NoToolbarBand {
public:
    NoToolbarBand()
    {
        if (!m_settings) return;
        m_saved = m_settings->GetPlayerSectionSettings().GetBase();
        QvUtils::PlayerSectionRecord record = m_saved;
        record.ShowToolbar = false;
        m_settings->GetPlayerSectionSettings().SetBase(record);
    }
    ~NoToolbarBand()
    {
        if (m_settings) m_settings->GetPlayerSectionSettings().SetBase(m_saved);
    }
    NoToolbarBand(const NoToolbarBand&) = delete;
    NoToolbarBand& operator=(const NoToolbarBand&) = delete;

private:
    QvUtils::PlayerSettingsManager* m_settings = g_Globals.GetSettingsManager();
    QvUtils::PlayerSectionRecord m_saved;
};

// Media that play until told otherwise, recording what the navigation
// and the slide start ask of them.
class FakeMedia final : public QvCommon::IPlayerMediaFactory {
public:
    bool finished = true;
    std::vector<std::string> calls;
    // Runs inside HideUnusedBrowsers, as a message pumped there would.
    std::function<void()> onHide;

    void Initialize(std::shared_ptr<QvLib::ICacheLocator>) override {}
    void SetWindow(HWND) override {}
    bool IsFinished(HWND, WPARAM, LPARAM) override { return false; }
    bool AllMediaFinished() override { return finished; }
    void RefreshBrowsers() override {}
    void CleanupCachedBrowsers(const QvCommon::Slide*) override {}
    void ReleaseUnusedGlobalBrowsers(const ChannelModel&) override {}
    void OnMinimize() override {}
    void OnShow() override {}
    void StartBrowsersOfSlide(HWND, bool, const QvCommon::Slide*) override {}
    void HideUnusedBrowsers(const QvCommon::Slide*) override
    {
        calls.push_back("HideUnusedBrowsers");
        if (onHide) onHide();
    }
    void CloseAll() override { calls.push_back("CloseAll"); }
    void CloseVideo() override { calls.push_back("CloseVideo"); }
    void SetMute(bool muted) override { calls.push_back(muted ? "SetMute(1)" : "SetMute(0)"); }
    void MuteFlaggedMedia() override { calls.push_back("MuteFlaggedMedia"); }
    void HandleAudioEvent(WPARAM) override {}
    void UpdatePositions() override { calls.push_back("UpdatePositions"); }
    QvCommon::IBackgroundSound* GetBackgroundSound() override { return nullptr; }
    void StartMedia(HWND, QvCommon::ObjectBase* object, bool) override
    {
        calls.push_back("StartMedia " + QvPlatform::WideToUtf8(object->GetName().Str()));
    }
    void PlayMedia(HWND, QvCommon::ObjectBase* object) override
    {
        calls.push_back("PlayMedia " + QvPlatform::WideToUtf8(object->GetName().Str()));
    }
};

class NavigationFixture : public ::testing::Test {
protected:
    NavigationFixture() { m_helper.SetServices(nullptr, &m_settings); }

    // Writes a channel file of the slide blocks; its absolute path.
    std::string Channel(const std::string& name, const std::string& slides)
    {
        const auto path = m_dir / name;
        WriteFile(path, "CHNL 1002\r\n" + slides);
        return path.string();
    }

    // A channel read as the application reads one: the file, then its
    // sub-channels merged.
    std::unique_ptr<ChannelModel> Read(const std::string& path, bool screensaver = false)
    {
        auto channel = m_helper.MakeChannelModel();
        ChannelReadSet read;
        m_helper.ReadSlides(*channel, path.c_str(), read, screensaver);
        m_helper.CheckForSlideAndInsertSubchannels(0, *channel, read, screensaver);
        return channel;
    }

    // A read channel with its play list built for the player.
    std::unique_ptr<ChannelModel> Playable(const std::string& path)
    {
        auto channel = Read(path);
        m_helper.PreparePlayList(channel.get(), false, 0, nullptr);
        return channel;
    }

    static std::vector<std::string> Names(const ChannelModel::SlideList& slides)
    {
        std::vector<std::string> names;
        for (const auto& slide : slides)
            names.push_back(QvPlatform::WideToUtf8(slide->GetName().Str()));
        return names;
    }

    static std::string NameOf(const ChannelModel::SlidePtr& slide)
    {
        return slide ? QvPlatform::WideToUtf8(slide->GetName().Str()) : std::string("(none)");
    }

    void SetPlayer(const std::function<void(QvUtils::PlayerSectionRecord&)>& change)
    {
        QvUtils::PlayerSectionRecord record = m_settings.GetPlayerSectionSettings().GetBase();
        change(record);
        m_settings.GetPlayerSectionSettings().SetBase(record);
    }

    void SetScreenSaver(const std::function<void(QvUtils::ScreenSaverRecord&)>& change)
    {
        QvUtils::ScreenSaverRecord record = m_settings.GetBaseScreenSaver();
        change(record);
        m_settings.SetBaseScreenSaver(record);
    }

    void SetGeneral(const std::function<void(QvUtils::GeneralSettings&)>& change)
    {
        QvUtils::GeneralSettings record = m_settings.GetGeneralSettingsManager().GetLocal();
        change(record);
        m_settings.GetGeneralSettingsManager().SetLocal(record);
    }

    NoToolbarBand m_noToolbar;
    TempDir m_dir;
    QvUtils::PlayerSettingsManager m_settings{(m_dir / "Quorvan.ini").wstring()};
    SlideHelper m_helper;
};

} // namespace QvTest
