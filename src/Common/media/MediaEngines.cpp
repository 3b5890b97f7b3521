// The program's media engines over GStreamer.
#include "Common/media/MultimediaFactory.h"

#include "Platform/Media/Runtime.h"

namespace QvCommon {
namespace {

class GStreamerEngines final : public IMediaEngineMaker {
public:
    // GStreamer starts and has a playbin: what the Media Foundation engine's
    // probe for its runtime stands for here.
    bool IsMediaFoundationAvailable() override { return QvPlatform::Media::IsRuntimeAvailable(); }

    // The engines over the GStreamer core are not part of this build yet:
    // the factory then plays no media.
    std::unique_ptr<QvCommonProjectScope::IPlayMultiMedia> MakeEngine(MediaEngineKind, HINSTANCE) override
    {
        return nullptr;
    }
    std::unique_ptr<IBackgroundAudio> MakeBackgroundAudio() override { return nullptr; }
};

} // namespace

std::unique_ptr<IMediaEngineMaker> MakeGStreamerEngines() { return std::make_unique<GStreamerEngines>(); }

} // namespace QvCommon
