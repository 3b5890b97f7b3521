// The player window never waits for a medium to be described: a slide
// whose only run time is its medium's length is linked without it, and
// takes it, with its progress band, once a probe thread has described the
// file and the window has heard of it.
#include "PlayerWindowFixture.h"

#include "Common/render/MediaMetadata.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/Runtime.h"
#include "support/media/MediaFixtures.h"

#include <chrono>

namespace QvLumivueTest {
namespace {

class MediaLength : public PlayerWindowFixture {
protected:
    void SetUp() override
    {
        PlayerWindowFixture::SetUp();
        QvCommon::InstallMediaDurations();
        // Sound into a clocked sink: no sound card is needed.
        QvPlatform::Media::OverrideAudioOutput(false);
    }
    void TearDown() override
    {
        PlayerWindowFixture::TearDown();
        QvPlatform::Media::ClearProbeOverrides();
        QvCommon::SetMediaDurationSource(nullptr);
    }
};

TEST_F(MediaLength, AMediumsLengthArrivesOnceDescribedAndGivesTheSlideItsProgressBand)
{
    const auto clip = m_installation.Home() / "clip.ogv";
    ASSERT_TRUE(QvTest::WriteOggClip(clip, 3.0));
    Play("SLIDE \"video\" SECONDS 0 "
         "OBJECT_BEGIN \"clip\" MCIFILE \"" + clip.string() + "\" MCIEVENT 1 RECTANGLE \"clip\" 1600 1200 4800 3600 "
         "OBJECT_END COLOR 20 20 60 TYPE 0 END");
    const auto slide = App().GetSlideHelper().GetCurrentSlide();
    ASSERT_NE(slide, nullptr);
    // Linked without waiting for the file, the slide hears of it from the
    // probe thread, now or during the start.
    {
        const QvPlatform::ScopedClock real(QvPlatform::SystemClock());
        ASSERT_TRUE(QvPlatform::Media::AwaitMediaProbes(std::chrono::seconds(60)));
    }
    Pump(); // the probe thread's word, handed to the window
    EXPECT_EQ(slide->GetLongestObjectDuration(), 3u);
    EXPECT_TRUE(App().DrawsProgressBand());
}

} // namespace
} // namespace QvLumivueTest
