// The program's media engines over GStreamer, and its background audio.
#include "Common/media/AudioPlayerManager.h"
#include "Common/media/MainMultimediaObject.h"
#include "Common/media/MfPlayerManager.h"
#include "Common/media/MultimediaFactory.h"

#include "Platform/Media/Runtime.h"

namespace QvCommon {
namespace {

class BackgroundAudio final : public IBackgroundAudio {
public:
    void ClearFile() override { m_manager.ClearFile(); }
    void SetFile(const CStringW& streamName) override { m_manager.SetFile(std::wstring(streamName.GetString())); }
    // Play answers MF_E_INVALIDREQUEST while the sound prerolls; the sound
    // starts when its event is handled.
    void Play() override { m_manager.Play(); }
    void SetWindow(HWND window) override { m_manager.SetWindow(window); }
    void Stop() override { m_manager.Stop(); }
    void HandleEvent(WPARAM event) override { m_manager.HandleEvent(event); }

private:
    CAudioPlayerManager m_manager;
};

class GStreamerEngines final : public IMediaEngineMaker {
public:
    // GStreamer starts and has a playbin: what the Media Foundation engine's
    // probe for its runtime stands for here.
    bool IsMediaFoundationAvailable() override { return QvPlatform::Media::IsRuntimeAvailable(); }

    std::unique_ptr<QvCommonProjectScope::IPlayMultiMedia> MakeEngine(MediaEngineKind kind,
                                                                      HINSTANCE instance) override
    {
        if (kind == MediaEngineKind::MediaFoundation) return std::make_unique<MfPlayerManager>();
        return std::make_unique<MainMultimediaObject>(instance);
    }
    std::unique_ptr<IBackgroundAudio> MakeBackgroundAudio() override { return std::make_unique<BackgroundAudio>(); }
};

} // namespace

std::unique_ptr<IMediaEngineMaker> MakeGStreamerEngines() { return std::make_unique<GStreamerEngines>(); }

} // namespace QvCommon
