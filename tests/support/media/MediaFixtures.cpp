#include "support/media/MediaFixtures.h"

#include "Platform/Media/Runtime.h"

namespace QvTest {

SuiteMedia::SuiteMedia()
{
    QvPlatform::Media::OverrideAudioOutput(false);
    m_ready = WriteOggClip(Clip(), 2.0) && WriteOggClip(ShortClip(), 0.5) && WriteWavTone(Tone(), 1.0);
}

SuiteMedia::~SuiteMedia() { QvPlatform::Media::ClearProbeOverrides(); }

} // namespace QvTest
