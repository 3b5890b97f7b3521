// The media and web-content hosts as the player application sees them: one
// factory per main window that plays the media of the shown slide and keeps
// its web pages. Until media hosts exist the player runs on NoMediaFactory,
// which plays nothing, so every slide's media count as finished at once.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <memory>

namespace QvLib {
class ICacheLocator;
}

class ChannelModel;

namespace QvCommon {

class Slide;

class MultimediaFactory {
public:
    virtual void Initialize(std::shared_ptr<QvLib::ICacheLocator> cacheLocator) = 0;
    virtual void SetWindow(HWND window) = 0;
    // True when the notification (wParam, lParam) reports that the media of
    // the current slide ended.
    virtual bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) = 0;
    // True when no media engine is still playing.
    virtual bool AllMediaFinished() = 0;
    virtual void RefreshBrowsers() = 0;
    virtual void CleanupCachedBrowsers(const Slide* current) = 0;
    virtual void ReleaseUnusedGlobalBrowsers(const ChannelModel& channel) = 0;
    virtual void OnMinimize() = 0;
    virtual void OnShow() = 0;
    virtual void StartBrowsersOfSlide(HWND window, bool start, const Slide* slide) = 0;
    virtual void HideUnusedBrowsers(const Slide* slide) = 0;
    virtual void CloseAll() = 0;
    virtual void CloseVideo() = 0;
    virtual void SetMute(bool muted) = 0;
    // Mutes the playing media that are flagged to fall silent once a post
    // branch of the slide was sent.
    virtual void MuteFlaggedMedia() = 0;
    // A background-audio event (posted as WM_APP + 1).
    virtual void HandleAudioEvent(WPARAM wParam) = 0;
    virtual ~MultimediaFactory() = default;
};

// No media hosts: nothing plays, so all media have finished and no
// notification ends a slide. Logs once that media are not played.
class NoMediaFactory final : public MultimediaFactory {
public:
    void Initialize(std::shared_ptr<QvLib::ICacheLocator> cacheLocator) override;
    void SetWindow(HWND window) override;
    bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) override;
    bool AllMediaFinished() override;
    void RefreshBrowsers() override {}
    void CleanupCachedBrowsers(const Slide*) override {}
    void ReleaseUnusedGlobalBrowsers(const ChannelModel&) override {}
    void OnMinimize() override {}
    void OnShow() override {}
    void StartBrowsersOfSlide(HWND, bool, const Slide*) override {}
    void HideUnusedBrowsers(const Slide*) override {}
    void CloseAll() override {}
    void CloseVideo() override {}
    void SetMute(bool muted) override;
    // Nothing plays, so nothing is flagged.
    void MuteFlaggedMedia() override {}
    void HandleAudioEvent(WPARAM) override {}

    bool IsMuted() const noexcept { return m_muted; }

private:
    bool m_muted = false;
};

} // namespace QvCommon
