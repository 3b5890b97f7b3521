/*
 * Tests how the renderer's media metadata code reads sizes and durations, using files made at test
 * time. SVG cases write a small drawing with chosen root attributes and check the reported size,
 * the return value and any logged exception line. Sound and video files are produced by GStreamer
 * pipelines; the suite's clip and folder are made once and shared by every MediaFiles test. The
 * later tests go through the MediaMetadata interfaces and the global duration source, then check
 * that cached lookups answer at once while probe threads describe files in the background and
 * report to a listener.
 */
#include "Common/render/MediaMetadata.h"

#include "Platform/Media/MediaProbe.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"
#include "support/media/MediaFixtures.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QvCommon::SvgReader;

// Paths go through UTF-8 to wide text, so the reader gets the same characters the test wrote,
// including non-ASCII ones.
CStringW PathOf(const fs::path& path) { return CStringW(QvPlatform::Utf8ToWide(path.string()).c_str()); }

// ---- SVG sizes -------------------------------------------------------------------------------------

struct SvgCase {
    const char* name;
    const char* rootAttributes;
    bool found;
    float width;
    float height;
    // Whether the reader is expected to log exactly one line, "Exception in
    // SvgReader::GetDimensions"; false expects an empty log.
    bool logged; // the exception line
};

class SvgDimensions : public testing::TestWithParam<SvgCase> {};

TEST_P(SvgDimensions, ReadsTheRootSizeElseTheViewBox)
{
    const SvgCase& c = GetParam();
    QvTest::TempDir dir;
    const fs::path file = dir.path() / "drawing.svg";
    QvTest::WriteFile(file, std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.rootAttributes +
                                "><rect width=\"10\" height=\"10\"/></svg>");
    QvTest::CapturingLog log;
    // Starting at -1 shows whether the reader wrote the outputs: the failing cases expect 0, so a
    // failure must reset both sizes rather than leave them untouched.
    float width = -1;
    float height = -1;
    EXPECT_EQ(SvgReader(PathOf(file)).GetDimensions(&width, &height), c.found);
    EXPECT_FLOAT_EQ(width, c.width);
    EXPECT_FLOAT_EQ(height, c.height);
    EXPECT_EQ(log.Texts(), c.logged ? std::vector<std::string>{"Exception in SvgReader::GetDimensions"}
                                    : std::vector<std::string>{});
}

// The generator names each test after its case's name, so every name must be unique and usable as
// a test identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgDimensions,
    testing::Values(SvgCase{"SizeBeforeViewBox", R"(width="640" height="480" viewBox="0 0 300 150")", true, 640, 480, false},
                    SvgCase{"PercentKeepsItsDigits", R"(width="100%" height="100%")", true, 100, 100, false},
                    SvgCase{"UnitsAreIgnored", R"(width="32px" height="24.9mm")", true, 32, 24, false},
                    SvgCase{"SpacedViewBox", R"(viewBox="0 0 300 150")", true, 300, 150, false},
                    SvgCase{"FractionalViewBox", R"(viewBox="0 0 300.5 150.25")", true, 300.5f, 150.25f, false},
                    // One size missing: the view box answers.
                    SvgCase{"HalfASizeUsesViewBox", R"(width="640" viewBox="0 0 300 150")", true, 300, 150, false},
                    SvgCase{"CommaViewBox", R"(viewBox="0,0,300,150")", false, 0, 0, false},
                    SvgCase{"ThreeNumbers", R"(viewBox="0 0 300")", false, 0, 0, false},
                    SvgCase{"DoubleSpace", R"(viewBox="0  0 300 150")", false, 0, 0, true},
                    SvgCase{"WordInViewBox", R"(viewBox="0 0 wide 150")", false, 0, 0, true},
                    SvgCase{"NumberOutOfRange", R"(viewBox="0 0 1e99 150")", false, 0, 0, true},
                    SvgCase{"NoSizeAtAll", "", false, 0, 0, false}),
    [](const testing::TestParamInfo<SvgCase>& info) { return std::string(info.param.name); });

// The file is not well-formed XML because the svg element is never closed, so no size is reported
// even though the attributes are there.
TEST(SvgDimensionsFile, NotAnXmlDocumentHasNoSize)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir.path() / "broken.svg", "<svg width=\"10\" height=\"10\">");
    float width = -1;
    float height = -1;
    EXPECT_FALSE(SvgReader(PathOf(dir.path() / "broken.svg")).GetDimensions(&width, &height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // A file that does not exist also reports no size; the outputs are not checked again here.
    EXPECT_FALSE(SvgReader(PathOf(dir.path() / "missing.svg")).GetDimensions(&width, &height));
}

TEST(SvgDimensionsFile, ViewBoxNumbersDoNotFollowTheLocale)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir.path() / "d.svg", R"(<svg viewBox="0 0 300.5 150.25"/>)");
    // This switches to a locale whose decimal separator is a comma, so 300.5 only comes back if
    // the view box is parsed with a dot whatever the locale.
    QvTest::ScopedCommaLocale comma;
    if (!comma.IsActive()) GTEST_SKIP() << "no decimal comma locale can be built here";
    float width = 0;
    float height = 0;
    EXPECT_TRUE(SvgReader(PathOf(dir.path() / "d.svg")).GetDimensions(&width, &height));
    EXPECT_FLOAT_EQ(width, 300.5f);
    EXPECT_FLOAT_EQ(height, 150.25f);
}

// ---- durations and frame sizes ----------------------------------------------------------------------

// Runs a GStreamer pipeline that writes a file until it ends.
void MakeMedia(const std::string& pipeline)
{
    // GStreamer may be initialised more than once, so every call to this helper can make sure it
    // is ready.
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    GError* error = nullptr;
    GstElement* element = gst_parse_launch(pipeline.c_str(), &error);
    ASSERT_NE(element, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    ASSERT_NE(gst_element_set_state(element, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(element);
    // This waits with no time limit until the end of the stream or an error, so a pipeline that
    // never ends would stall the test.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline is taken down to the NULL state before the last reference is dropped, which
    // GStreamer requires before freeing an element.
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    ASSERT_TRUE(ended) << pipeline;
}

// Silence of the given tenths of a second as a WAV file (8000 samples a
// second, 800 to a buffer).
fs::path MakeSound(const fs::path& dir, int tenths)
{
    // Each length gets its own file name, so asking for the same length twice rewrites the same
    // file.
    const fs::path file = dir / ("sound-" + std::to_string(tenths) + ".wav");
    // At 8000 samples a second, 800 samples make one tenth of a second per buffer, so
    // num-buffers=907 gives 90.7 s.
    MakeMedia("audiotestsrc wave=silence samplesperbuffer=800 num-buffers=" + std::to_string(tenths) +
              " ! audio/x-raw,rate=8000,channels=1,format=S16LE ! wavenc ! filesink location=\"" + file.string() + "\"");
    return file;
}

class MediaFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is created with new so it lasts across every test of the suite;
        // TearDownTestSuite deletes it. The clip is three 1920x1080 JPEG frames at 25 a second in
        // an AVI file.
        s_dir = new QvTest::TempDir;
        s_video = s_dir->path() / "clip.avi";
        MakeMedia("videotestsrc num-buffers=3 ! video/x-raw,width=1920,height=1080,framerate=25/1 ! jpegenc ! avimux ! "
                  "filesink location=\"" +
                  s_video.string() + "\"");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static QvTest::TempDir* s_dir;
    static fs::path s_video;
};

QvTest::TempDir* MediaFiles::s_dir = nullptr;
fs::path MediaFiles::s_video;

TEST_F(MediaFiles, DurationsDropTheFraction)
{
    // 90.7 s reads as 90 and 0.9 s as 0, so whole seconds are truncated, not rounded.
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(MakeSound(s_dir->path(), 907))), 90u);
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(MakeSound(s_dir->path(), 6000))), 600u);
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(MakeSound(s_dir->path(), 9))), 0u);
}

TEST_F(MediaFiles, UnreadableFilesHaveNoDuration)
{
    QvTest::WriteFile(s_dir->path() / "noise.wav", "this is no sound file at all");
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(s_dir->path() / "noise.wav")), 0u);
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(s_dir->path() / "missing.wav")), 0u);
    // A relative path is expected to give 0 as well.
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(L"relative/clip.avi"), 0u);
}

TEST_F(MediaFiles, VideoFrameSizeComesFromTheVideoStream)
{
    const std::optional<SIZE> size = QvCommon::ReadVideoFrameSize(PathOf(s_video));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->cx, 1920);
    EXPECT_EQ(size->cy, 1080);
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(s_video)), 0u); // 3 frames at 25 a second

    EXPECT_FALSE(QvCommon::ReadVideoFrameSize(PathOf(MakeSound(s_dir->path(), 20)))); // no video stream
    EXPECT_FALSE(QvCommon::ReadVideoFrameSize(PathOf(s_dir->path() / "missing.avi")));
}

TEST_F(MediaFiles, TheMetadataServesTheLayoutAndTheModel)
{
    std::vector<std::wstring> asked;
    // Bitmap sizes come only from the given callback, which receives the path unchanged. Wait
    // makes the other lookups read the file before answering.
    QvCommon::MediaMetadata metadata(
        [&](const CStringW& path) -> std::optional<SIZE> {
            asked.emplace_back(path.View());
            return SIZE{40, 30};
        },
        QvCommon::MediaProbing::Wait);
    QvLib::IMediaSizes& sizes = metadata;
    const std::optional<SIZE> bitmap = sizes.GetImageSize(L"/pictures/a.png");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->cx, 40);
    EXPECT_EQ(asked, std::vector<std::wstring>{L"/pictures/a.png"});

    const std::optional<SIZE> frame = sizes.GetVideoFrameSize(PathOf(s_video));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->cx, 1920);

    QvTest::WriteFile(s_dir->path() / "s.svg", R"(<svg viewBox="0 0 300 150"/>)");
    EXPECT_EQ(sizes.GetSvgSize(PathOf(s_dir->path() / "s.svg")), (std::pair<float, float>{300, 150}));
    QvTest::WriteFile(s_dir->path() / "none.svg", R"(<svg/>)");
    // An SVG whose root has no size and no view box gives nullopt rather than a zero pair.
    EXPECT_EQ(sizes.GetSvgSize(PathOf(s_dir->path() / "none.svg")), std::nullopt);

    // Installed as the model's duration source.
    QvCommon::SetMediaDurationSource(&metadata);
    // 25 tenths is 2.5 s, which reads as 2.
    const std::uint32_t seconds = QvCommon::GetMediaDurationSeconds(PathOf(MakeSound(s_dir->path(), 25)));
    // The source is reset before metadata goes out of scope, so later callers never reach a
    // destroyed object.
    QvCommon::SetMediaDurationSource(nullptr);
    EXPECT_EQ(seconds, 2u);
}

// The player's lookups never wait: a file not yet described answers
// nothing at once and goes to a probe thread, whose listener hears of it;
// then the answer is known, until the file changes. A file whose reading
// stalls (a pipe that its writer holds) keeps its probe thread, not the
// caller.
TEST_F(MediaFiles, CachedLookupsNeverWaitAndHearWhenAFileIsDescribed)
{
    // The listener runs on probe threads, so both the callback and heardOf take this mutex.
    std::mutex mutex;
    std::vector<std::string> heard;
    QvPlatform::Media::SetMediaFactsListener([&](const std::string& path) {
        std::lock_guard lock(mutex);
        heard.push_back(path);
    });
    const auto heardOf = [&](const fs::path& file) {
        std::lock_guard lock(mutex);
        return std::count(heard.begin(), heard.end(), file.string());
    };
    const fs::path sound = MakeSound(s_dir->path(), 30);
    using QvCommon::MediaProbing;
    // The first Cached lookup returns 0 at once and queues a probe; AwaitMediaProbes waits up to
    // 60 s for the queue to drain.
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(sound), MediaProbing::Cached), 0u) << "not described yet";
    ASSERT_TRUE(QvPlatform::Media::AwaitMediaProbes(std::chrono::seconds(60)));
    EXPECT_EQ(heardOf(sound), 1);
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(sound), MediaProbing::Cached), 3u);
    // The frame size is answered from the same description, without a new probe, so the listener
    // has still heard of the file only once.
    EXPECT_FALSE(QvCommon::ReadVideoFrameSize(PathOf(sound), MediaProbing::Cached)) << "known to have no video";
    EXPECT_EQ(heardOf(sound), 1) << "described once";

    // The same name, another file.
    fs::rename(MakeSound(s_dir->path(), 50), sound);
    // Renaming a five-second file over the old one changes the file, so the cached three seconds
    // are dropped until a new probe finishes.
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(sound), MediaProbing::Cached), 0u) << "changed";
    ASSERT_TRUE(QvPlatform::Media::AwaitMediaProbes(std::chrono::seconds(60)));
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(sound), MediaProbing::Cached), 5u);

    // Reading the stalled medium blocks the probe thread, yet the caller still gets 0 at once. The
    // probe stays pending and the listener hears nothing until Release ends the data.
    QvTest::StalledMedium stalled(s_dir->path() / "stalled.ogg", sound);
    ASSERT_TRUE(stalled.Ready());
    EXPECT_EQ(QvCommon::ReadMediaDurationSeconds(PathOf(stalled.Path()), MediaProbing::Cached), 0u);
    ASSERT_TRUE(stalled.AwaitBlockedRead()) << "the probe waits for data that never comes";
    EXPECT_EQ(QvPlatform::Media::MediaProbesPending(), 1u);
    EXPECT_EQ(heardOf(stalled.Path()), 0);
    stalled.Release(); // the end of the data
    EXPECT_TRUE(QvPlatform::Media::AwaitMediaProbes(std::chrono::seconds(60)));
    EXPECT_EQ(heardOf(stalled.Path()), 1);
    QvPlatform::Media::SetMediaFactsListener({});
}

} // namespace
