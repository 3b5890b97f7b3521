// Channel files on disk and a SlideHelper that reads them, for the tests of
// the navigation, the slide start and the pointer input.
#pragma once

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/SlideHelper.h"
#include "Platform/Win/Encoding.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QvTest {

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
        m_helper.PreparePlayList(channel.get(), false, 0, nullptr, nullptr);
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

    TempDir m_dir;
    QvUtils::PlayerSettingsManager m_settings{(m_dir / "Quorvan.ini").wstring()};
    SlideHelper m_helper;
};

} // namespace QvTest
