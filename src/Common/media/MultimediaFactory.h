// The multimedia factory: the one service through which slides start, and
// the player application controls, their media and web content. It owns one
// media engine and the channel's background audio, and keeps the web-content
// hosts of slide objects.
//
// Rules every caller can rely on:
// - Every operation runs on the UI thread; the factory takes no lock. Engines
//   post their notifications to the main window, which hands them back here.
// - Initialize chooses the engine once: the Media Foundation engine when the
//   video implementation is 2 and its runtime is available, else the
//   dispatcher over the WMP and DirectShow engines. Until then, and when no
//   engine could be made, operations that need it do nothing, and
//   IsFinished and AllMediaFinished answer true.
// - The engines and the background audio come from an IMediaEngineMaker:
//   the program's makes the GStreamer engines, tests hand in fakes.
// - Web-content hosts live in the browser cache (BrowserCache.h); the
//   settings choose the host, the program-data folder (its "Screensaver"
//   folder in the screensaver build) keeps the browser data.
#pragma once

#include "Common/media/BrowserCache.h"
#include "Common/media/PlayMultiMedia.h"
#include "Lib/model/ObjectServices.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <memory>

class ChannelModel;

namespace QvLib {
class ICacheLocator;
}

namespace QvUtils {
class CGlobals;
class PlayerSettingsManager;
} // namespace QvUtils

namespace QvCommon {

class Slide;

// The slide's background sound as the slide start drives it.
class IBackgroundSound {
public:
    // Stops and forgets the sound.
    virtual void ClearFile() = 0;
    // A file other than the current one stops the sound; the same file
    // changes nothing (a playing sound goes on).
    virtual void SetFile(const CStringW& streamName) = 0;
    virtual void Play() = 0;

protected:
    ~IBackgroundSound() = default;
};

// The background-audio player the factory owns: the slide start's view plus
// what the factory and the main window ask of it.
class IBackgroundAudio : public IBackgroundSound {
public:
    // The window its events (WM_APP + 1) are posted to.
    virtual void SetWindow(HWND window) = 0;
    // Stops the sound and keeps the file, so that Play starts it again.
    virtual void Stop() = 0;
    // One of its events, posted to the main window as WM_APP + 1.
    virtual void HandleEvent(WPARAM event) = 0;
    virtual ~IBackgroundAudio() = default;
};

// The two engines the factory chooses between.
enum class MediaEngineKind {
    MediaFoundation, // MfPlayerManager
    Dispatcher,      // MainMultimediaObject over WMP and DirectShow
};

// Makes what the factory owns; null when that engine cannot be made.
class IMediaEngineMaker {
public:
    // The Media Foundation engine's runtime can be used.
    virtual bool IsMediaFoundationAvailable() = 0;
    virtual std::unique_ptr<QvCommonProjectScope::IPlayMultiMedia> MakeEngine(MediaEngineKind kind,
                                                                              HINSTANCE instance) = 0;
    virtual std::unique_ptr<IBackgroundAudio> MakeBackgroundAudio() = 0;
    virtual ~IMediaEngineMaker() = default;
};

// The program's engines over GStreamer.
std::unique_ptr<IMediaEngineMaker> MakeGStreamerEngines();

// The factory as the player application drives it (its tests hand in their
// own). Slide objects reach it through QvLib::IMultimediaFactory.
class IPlayerMediaFactory : public QvLib::IMultimediaFactory {
public:
    // Chooses and makes the engine; nothing when there is one.
    virtual void Initialize(std::shared_ptr<QvLib::ICacheLocator> cacheLocator) = 0;
    // The main window: where the background audio posts its events.
    virtual void SetWindow(HWND window) = 0;
    // A QV_DIRECTSHOW_NOTIFICATION: true when it reports that the media of
    // the current slide ended.
    virtual bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) = 0;
    // True when no medium is still playing.
    virtual bool AllMediaFinished() = 0;
    // Moves every media window and web host to its object's rectangle.
    virtual void UpdatePositions() = 0;
    virtual void RefreshBrowsers() = 0;
    virtual void CleanupCachedBrowsers(const Slide* current) = 0;
    virtual void ReleaseUnusedGlobalBrowsers(const ChannelModel& channel) = 0;
    // Pauses the media, stops the background sound and releases the web hosts.
    virtual void OnMinimize() = 0;
    // Resumes the media and, unless the sound is off, the background sound.
    virtual void OnShow() = 0;
    virtual void StartBrowsersOfSlide(HWND window, bool start, const Slide* slide) = 0;
    virtual void HideUnusedBrowsers(const Slide* slide) = 0;
    virtual void CloseAll() = 0;
    virtual void CloseVideo() = 0;
    // Mutes (true) or unmutes the media and stops or restarts the
    // background sound.
    virtual void SetMute(bool muted) = 0;
    // A background-audio event (posted as WM_APP + 1).
    virtual void HandleAudioEvent(WPARAM wParam) = 0;
    // The background sound the slide start drives; null without one.
    virtual IBackgroundSound* GetBackgroundSound() = 0;
    virtual ~IPlayerMediaFactory() = default;
};

class MultimediaFactory final : public IPlayerMediaFactory {
public:
    // The configuration gives the sound-off setting and, until SetSettings,
    // the video implementation; it must outlive the factory.
    MultimediaFactory(HINSTANCE instance, QvUtils::CGlobals& globals,
                      std::unique_ptr<IMediaEngineMaker> engines = MakeGStreamerEngines());
    ~MultimediaFactory() override;
    MultimediaFactory(const MultimediaFactory&) = delete;
    MultimediaFactory& operator=(const MultimediaFactory&) = delete;

    // Not owned; may be null.
    void SetSettings(QvUtils::PlayerSettingsManager* settings);

    // ---- slide objects (QvLib::IMultimediaFactory) ------------------------------------------
    // An object whose media source is empty starts nothing; media with an
    // event other than 0 and without the no-automatic-start flag play
    // (muted at once when the sound is off); web content starts in every
    // other case.
    void StartMedia(HWND window, ObjectBase* object, bool muteFlagged) override;
    void MuteFlaggedMedia() override;
    void PlayMedia(HWND window, ObjectBase* object) override;

    // ---- the player application ---------------------------------------------------------------
    void Initialize(std::shared_ptr<QvLib::ICacheLocator> cacheLocator) override;
    void SetWindow(HWND window) override;
    bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) override;
    bool AllMediaFinished() override;
    void UpdatePositions() override;
    void RefreshBrowsers() override;
    void CleanupCachedBrowsers(const Slide* current) override;
    void ReleaseUnusedGlobalBrowsers(const ChannelModel& channel) override;
    void OnMinimize() override;
    void OnShow() override;
    void StartBrowsersOfSlide(HWND window, bool start, const Slide* slide) override;
    void HideUnusedBrowsers(const Slide* slide) override;
    void CloseAll() override;
    void CloseVideo() override;
    void SetMute(bool muted) override;
    void HandleAudioEvent(WPARAM wParam) override;
    IBackgroundSound* GetBackgroundSound() override { return m_audio.get(); }

    // Starts or shows again the object's web content.
    void StartBrowser(HWND window, ObjectBase* object);
    // Makes the web hosts through these makers from now on (tests); call it
    // before SetSettings.
    void UseBrowserHostMakers(BrowserHostMakers makers);
    const BrowserCache& Browsers() const { return *m_browsers; }

private:
    int VideoImplementation() const;
    // The web-content side: these keep the hosts of slide objects.
    void UpdateBrowserPositions();
    void ReleaseAllBrowsers();
    // The settings' part of the browser cache.
    void ConfigureBrowsers();

    HINSTANCE m_instance;
    QvUtils::CGlobals& m_globals;
    std::unique_ptr<IMediaEngineMaker> m_engines;
    std::unique_ptr<IBackgroundAudio> m_audio;
    std::unique_ptr<QvCommonProjectScope::IPlayMultiMedia> m_engine;
    QvUtils::PlayerSettingsManager* m_settings = nullptr;
    std::unique_ptr<BrowserCache> m_browsers;
};

} // namespace QvCommon
