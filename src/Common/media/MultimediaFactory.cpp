/*
 * Carries out the factory's media side; the web-content side lives in
 * MultimediaFactoryBrowsers.cpp. The constructor asks the engine maker for the background audio,
 * and Initialize asks it for one engine. Every later slide or application request is then passed
 * on to that engine and to the audio, and each step is skipped while either of them is null. So
 * the factory keeps working, playing nothing, before Initialize, without a maker, or when a make
 * fails.
 */
#include "Common/media/MultimediaFactory.h"

#include "Lib/model/ObjectBase.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"

namespace QvCommon {

MultimediaFactory::MultimediaFactory(HINSTANCE instance, QvUtils::CGlobals& globals,
                                     std::unique_ptr<IMediaEngineMaker> engines)
    : m_instance(instance), m_globals(globals), m_engines(std::move(engines)),
      m_browsers(std::make_unique<BrowserCache>(instance))
{
    // Without a maker both the audio and the engine stay null for the factory's whole life,
    // because Initialize returns at once too.
    if (m_engines) m_audio = m_engines->MakeBackgroundAudio();
}

// The web hosts go first, then the engine, then the background audio.
MultimediaFactory::~MultimediaFactory()
{
    ReleaseAllBrowsers();
    m_engine.reset();
    m_audio.reset();
}

void MultimediaFactory::SetSettings(QvUtils::PlayerSettingsManager* settings)
{
    m_settings = settings;
    ConfigureBrowsers();
}

int MultimediaFactory::VideoImplementation() const
{
    // Settings given through SetSettings take precedence over the global ones. With neither, the
    // answer is 2, so the default choice is the Media Foundation engine.
    QvUtils::PlayerSettingsManager* settings = m_settings ? m_settings : m_globals.GetSettingsManager();
    return settings ? settings->GetGeneralSettingsManager().GetVideoImplementation() : 2;
}

void MultimediaFactory::Initialize(std::shared_ptr<QvLib::ICacheLocator>)
{
    // Media sources were resolved to their cache files when the channel was
    // read; the engines take them as they are and need no locator.
    if (m_engine || !m_engines) return;
    // Once an engine exists a further call does nothing. After a failed make m_engine stays null,
    // so a later call tries again.
    const bool wantsMediaFoundation = VideoImplementation() == 2;
    const bool mediaFoundation = wantsMediaFoundation && m_engines->IsMediaFoundationAvailable();
    if (wantsMediaFoundation && !mediaFoundation && g_pLog)
        g_pLog->Write("MultimediaFactory::Initialize: Mfplat.dll not found. Windows Media Foundation is probably not "
                      "installed.");
    // The dispatcher is made both when the implementation is not 2 and when Media Foundation was
    // wanted but its runtime is missing.
    m_engine = m_engines->MakeEngine(mediaFoundation ? MediaEngineKind::MediaFoundation : MediaEngineKind::Dispatcher,
                                     m_instance);
    if (!m_engine && g_pLog) g_pLog->Write("MultimediaFactory::Initialize: no media engine; media are not played");
}

void MultimediaFactory::SetWindow(HWND window)
{
    if (m_audio) m_audio->SetWindow(window);
}

// ---- slide objects -------------------------------------------------------------------------------

void MultimediaFactory::StartMedia(HWND window, ObjectBase* object, bool muteFlagged)
{
    if (!object) return;
    const std::optional<MediaSettings> media = MediaSettings::Of(*object);
    // A media part with an empty source starts nothing, not even web content. An object with no
    // media part at all gives no settings and goes on to StartBrowser.
    if (media && media->source.empty()) return;
    if (media && media->event != kMediaNone && !media->noAutoStart && m_engine) {
        m_engine->Play(window, object);
        // The engine's ToggleSound reaches the player Play just made, so with the sound off it
        // never plays audibly for long.
        if (m_globals.IsSoundOff()) m_engine->ToggleSound(true);
        if (muteFlagged) MuteFlaggedMedia();
    }
    StartBrowser(window, object);
}

void MultimediaFactory::MuteFlaggedMedia()
{
    if (m_engine) m_engine->MuteFlaggedObjects();
}

void MultimediaFactory::PlayMedia(HWND window, ObjectBase* object)
{
    if (m_engine && object) m_engine->Play(window, object);
}

// ---- the player application ---------------------------------------------------------------------

bool MultimediaFactory::IsFinished(HWND window, WPARAM wParam, LPARAM lParam)
{
    // With no engine every notice counts as the end, so a slide never waits on media that cannot
    // play.
    return m_engine ? m_engine->IsFinished(window, wParam, lParam) : true;
}

bool MultimediaFactory::AllMediaFinished() { return m_engine ? m_engine->AllFinished() : true; }

void MultimediaFactory::UpdatePositions()
{
    if (m_engine) m_engine->UpdatePositions();
    UpdateBrowserPositions();
}

void MultimediaFactory::OnMinimize()
{
    if (m_engine) m_engine->PauseAll();
    // Stop keeps the file, so the Play in OnShow restarts the same background sound.
    if (m_audio) m_audio->Stop();
    ReleaseAllBrowsers();
}

void MultimediaFactory::OnShow()
{
    if (m_engine) m_engine->ResumeAll();
    if (m_audio && !m_globals.IsSoundOff()) m_audio->Play();
}

void MultimediaFactory::CloseAll()
{
    if (m_engine) m_engine->CloseAll();
}

void MultimediaFactory::CloseVideo()
{
    if (m_engine) m_engine->CloseVideo();
}

void MultimediaFactory::SetMute(bool muted)
{
    if (m_engine) m_engine->ToggleSound(muted);
    if (!m_audio) return;
    // The engine takes the flag as given. The audio instead stops or restarts, because its
    // interface has no mute.
    if (muted)
        m_audio->Stop();
    else
        m_audio->Play();
}

void MultimediaFactory::HandleAudioEvent(WPARAM wParam)
{
    if (m_audio) m_audio->HandleEvent(wParam);
}

} // namespace QvCommon
