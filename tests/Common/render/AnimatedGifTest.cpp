/*
 * Builds GIF files from frame specifications, paints them through the image renderer with a 220 x
 * 200 atlas, and reads the atlas back at each GIF's origin to check how its frames are composed.
 * Paint marks an already drawn GIF as due before each draw, so every paint composes exactly one
 * more frame. The tests cover each disposal, the composed and scaled frames kept within the
 * process's byte budget, row-by-row packing of the atlas, isolation of neighbours in it, disabled
 * animation, the static pass and preloading. The timing fixture adds window timers on a manual
 * clock and checks when each frame shows and when looping ends.
 */
#include "Common/render/D2DImageRenderer.h"

#include "Common/render/Direct2DRenderer.h"
#include "Common/render/SlideWindowInfo.h"
#include "ImageFixtures.h"
#include "ImageRendererSupport.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <vector>

namespace {

using QvGfx::RectF;
using QvTest::GifFrameSpec;
using QvTest::GifPicture;
using QvTest::kBlack;
using QvTest::kBlue;
using QvTest::kGreen;
using QvTest::kNothing;
using QvTest::kRed;
using QvTest::Near;
using QvTest::Rgba;

// Palette indexes of GifPicture's default colours.
constexpr std::uint8_t kBlackIndex = 0, kRedIndex = 1, kGreenIndex = 2, kBlueIndex = 3;

// Every pixel of the frame takes the one palette index; the area is computed in size_t so the
// multiply cannot overflow int. Disposal follows the GIF codes (0 unspecified, 1 keep, 2
// background, 3 previous) and delay is in hundredths of a second, so the default 10 is 100 ms.
GifFrameSpec Frame(int left, int top, int width, int height, std::uint8_t color, int disposal, int delay = 10)
{
    GifFrameSpec frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.delay = delay;
    frame.disposal = disposal;
    frame.indexes.assign(static_cast<std::size_t>(width) * height, color);
    return frame;
}

// The background defaults to blue, so a frame disposed to the background leaves blue behind, as
// the expected sequences show.
GifPicture Gif(int width, int height, std::vector<GifFrameSpec> frames, int backgroundIndex = kBlueIndex)
{
    GifPicture picture;
    picture.width = width;
    picture.height = height;
    picture.backgroundIndex = backgroundIndex;
    picture.frames = std::move(frames);
    return picture;
}

// Draws GIFs through the renderer with an atlas; the next frame of a GIF is
// composed by the next paint once the GIF is due again.
class AnimatedGifs : public QvTest::ImageRendererFixture {
protected:
    void SetUp() override
    {
        ImageRendererFixture::SetUp();
        // Every GIF in these tests is laid out in this 220 x 200 atlas; its size decides which
        // GIFs fit in the packing test.
        ASSERT_EQ(factory->CreateRenderTarget({220, 200}, 96, &atlas), S_OK);
    }

    std::filesystem::path WriteGif(const std::string& name, const GifPicture& picture)
    {
        return Write(name, QvTest::MakeGif(picture));
    }

    // One paint of the GIF at dest; makes it due first when it was drawn.
    QvGfx::Bitmap Paint(const std::filesystem::path& file, const RectF& dest = {0, 0, 100, 100},
                        const CStringW& key = L"object")
    {
        // State 2 marks a GIF whose current frame was drawn; setting it back to 1 makes it due, so
        // this draw composes the next frame instead of repeating the last one.
        if (const auto gif = FindGif(file); gif && gif->state == 2) gif->state = 1;
        ImagePart part = QvTest::PartShowing(file, {IMAGE_STRETCH});
        return Draw(part, dest, {}, atlas.get(), key);
    }

    std::shared_ptr<QvLib::AnimatedGifInfo> FindGif(const std::filesystem::path& file) const
    {
        // Looks the GIF up by its path as a wide string; the result is empty when the renderer
        // tracks no animation for that file.
        return wic.FindAnimatedGif(CStringW(file.string().c_str()));
    }

    // The colours of the four 5 x 5 quadrants of a 10 x 10 GIF in the atlas.
    std::array<std::uint32_t, 4> Quadrants(const QvLib::AnimatedGifInfo& gif) const
    {
        const QvGfx::Bitmap pixels = atlas->ReadPixels();
        const int x = static_cast<int>(gif.originX);
        const int y = static_cast<int>(gif.originY);
        // Samples at offsets 2 and 7 from the GIF's origin in the atlas, inside each 5 x 5
        // quadrant and away from its edges, in the order upper left, upper right, lower left,
        // lower right.
        return {pixels.At(x + 2, y + 2), pixels.At(x + 7, y + 2), pixels.At(x + 2, y + 7), pixels.At(x + 7, y + 7)};
    }

    std::shared_ptr<QvGfx::BitmapRenderTarget> atlas;
};

TEST_F(AnimatedGifs, EachDisposalComposesTheFramesExactly)
{
    struct Sequence {
        const char* name;
        GifPicture gif;
        // Upper left, upper right, lower left, lower right after each paint.
        std::vector<std::array<Rgba, 4>> shown;
    };
    // In the first sequence the second frame's green upper left is disposed to the background
    // before the third frame draws, and the third frame's green lower right is taken back to the
    // canvas before the fourth, giving blue, green, red, red.
    const Sequence sequences[] = {
        {"keep, background, previous, none, then the next loop",
         Gif(10, 10,
             {Frame(0, 0, 10, 10, kRedIndex, 1), Frame(0, 0, 5, 5, kGreenIndex, 2), Frame(5, 5, 5, 5, kGreenIndex, 3),
              Frame(5, 0, 5, 5, kGreenIndex, 0)}),
         {{kRed, kRed, kRed, kRed},
          {kGreen, kRed, kRed, kRed},
          {kBlue, kRed, kRed, kGreen}, // the upper left restored to the background
          {kBlue, kGreen, kRed, kRed}, // the lower right taken back to what was before
          {kRed, kRed, kRed, kRed},    // the loop starts again on the background
          {kGreen, kRed, kRed, kRed}}},
        {"a first frame taken back shows the background, in every loop",
         Gif(10, 10, {Frame(0, 0, 5, 5, kGreenIndex, 3), Frame(5, 5, 5, 5, kRedIndex, 1)}),
         {{kGreen, kBlue, kBlue, kBlue},
          {kBlue, kBlue, kBlue, kRed},
          {kGreen, kBlue, kBlue, kBlue},
          {kBlue, kBlue, kBlue, kRed}}},
        {"the undefined disposals 4 to 7 keep the frame, so the GIF plays on",
         Gif(10, 10,
             {Frame(0, 0, 10, 10, kRedIndex, 4), Frame(0, 0, 5, 5, kGreenIndex, 5), Frame(5, 5, 5, 5, kGreenIndex, 6),
              Frame(5, 0, 5, 5, kGreenIndex, 7)}),
         {{kRed, kRed, kRed, kRed},
          {kGreen, kRed, kRed, kRed},
          {kGreen, kRed, kRed, kGreen},
          {kGreen, kGreen, kRed, kGreen},
          {kRed, kRed, kRed, kRed}}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // Caches and the atlas are emptied for each sequence, so nothing composed by an earlier
        // one shows through.
        renderer.ClearCaches();
        atlas->BeginDraw();
        atlas->Clear({0, 0, 0, 0});
        ASSERT_EQ(atlas->EndDraw(), S_OK);
        // The sequence's index, taken from its address, gives each sequence its own file and so
        // its own cache entry.
        const auto file = WriteGif("sequence" + std::to_string(&s - sequences) + ".gif", s.gif);
        for (std::size_t step = 0; step < s.shown.size(); ++step) {
            SCOPED_TRACE("paint " + std::to_string(step));
            Paint(file);
            const auto gif = FindGif(file);
            ASSERT_TRUE(gif);
            const auto quadrants = Quadrants(*gif);
            for (std::size_t q = 0; q < 4; ++q)
                EXPECT_TRUE(Near(quadrants[q], s.shown[step][q])) << "quadrant " << q;
        }
    }
}

// Frames composed once (with their disposal) are kept and copied in the
// later loops, within the process's budget: a frame without room is composed
// from the file again, and every loop shows the same pictures.
TEST_F(AnimatedGifs, LaterLoopsCopyTheKeptFramesWithinTheBudget)
{
    const GifPicture picture =
        Gif(10, 10,
            {Frame(0, 0, 10, 10, kRedIndex, 1), Frame(0, 0, 5, 5, kGreenIndex, 2), Frame(5, 5, 5, 5, kGreenIndex, 3),
             Frame(5, 0, 5, 5, kGreenIndex, 0)});
    const std::vector<std::array<Rgba, 4>> loop{
        {kRed, kRed, kRed, kRed}, {kGreen, kRed, kRed, kRed}, {kBlue, kRed, kRed, kGreen}, {kBlue, kGreen, kRed, kRed}};
    // A composed 10 x 10 frame takes 400 bytes at four bytes a pixel.
    constexpr std::size_t kFrameBytes = 10 * 10 * 4;
    struct Budget {
        const char* name;
        std::size_t bytes;
        std::uint64_t decodedPerLaterLoop;
    };
    // With room for two of the four frames, two are copied and the other two decoded again in each
    // later loop; with no room, all four are decoded again.
    const Budget budgets[] = {
        {"room for every frame", 64 * kFrameBytes, 0},
        {"room for two frames", 2 * kFrameBytes, 2},
        {"no room", 0, 4},
    };
    // The budget is process-wide, so it is saved here and restored at the end for the tests that
    // follow.
    const std::size_t saved = QvLib::ComposedGifFrames::GetBudgetBytes();
    for (const Budget& budget : budgets) {
        SCOPED_TRACE(budget.name);
        QvLib::ComposedGifFrames::SetBudgetBytes(budget.bytes);
        renderer.ClearCaches();
        // Clearing the caches releases every kept frame, so each budget starts from zero bytes in
        // use.
        ASSERT_EQ(QvLib::ComposedGifFrames::BytesInUse(), 0u);
        const auto file = WriteGif(std::string("budget") + std::to_string(&budget - budgets) + ".gif", picture);
        for (int round = 0; round < 3; ++round) {
            const std::uint64_t decodedBefore = wic.GetGifFramesDecoded();
            for (std::size_t step = 0; step < loop.size(); ++step) {
                SCOPED_TRACE("loop " + std::to_string(round) + ", frame " + std::to_string(step));
                Paint(file);
                const auto gif = FindGif(file);
                ASSERT_TRUE(gif);
                const auto quadrants = Quadrants(*gif);
                for (std::size_t q = 0; q < 4; ++q)
                    EXPECT_TRUE(Near(quadrants[q], loop[step][q])) << "quadrant " << q;
                // The bytes in use must stay within the budget after every paint, not only at the
                // end of a loop.
                EXPECT_LE(QvLib::ComposedGifFrames::BytesInUse(), budget.bytes);
            }
            const std::uint64_t decoded = wic.GetGifFramesDecoded() - decodedBefore;
            // The first loop decodes each of the four frames once, whatever the budget.
            EXPECT_EQ(decoded, round == 0 ? loop.size() : budget.decodedPerLaterLoop) << "loop " << round;
        }
    }
    renderer.ClearCaches();
    EXPECT_EQ(QvLib::ComposedGifFrames::BytesInUse(), 0u);
    QvLib::ComposedGifFrames::SetBudgetBytes(saved);
}

// A GIF drawn larger than it is keeps each kept frame's scaled picture from
// the second loop on, within the same budget, and copies it in the later
// loops; every loop shows exactly what scaling the atlas showed in the first.
TEST_F(AnimatedGifs, LaterLoopsCopyEachFrameScaledToItsSizeWithinTheBudget)
{
    const GifPicture picture =
        Gif(10, 10,
            {Frame(0, 0, 10, 10, kRedIndex, 1), Frame(0, 0, 5, 5, kGreenIndex, 2), Frame(5, 5, 5, 5, kGreenIndex, 3),
             Frame(3, 0, 4, 7, kBlackIndex, 0)});
    constexpr std::size_t kFrames = 4;
    constexpr std::size_t kComposedBytes = kFrames * 10 * 10 * 4;
    // Four frames at 45 x 45 take 32,400 bytes once scaled, against 1,600 bytes composed.
    constexpr std::size_t kScaledBytes = kFrames * 45 * 45 * 4;
    struct Budget {
        const char* name;
        std::size_t bytes;
        std::uint64_t scaledInSecondLoop;
    };
    // The second budget is one byte short of room for a single 8,100-byte scaled frame beside the
    // composed ones, so no scaled picture is kept and none is made.
    const Budget budgets[] = {
        {"room for every frame at both sizes", kComposedBytes + kScaledBytes, kFrames},
        {"room for the composed frames only", kComposedBytes + 45 * 45 * 4 - 1, 0},
    };
    const std::size_t saved = QvLib::ComposedGifFrames::GetBudgetBytes();
    for (const Budget& budget : budgets) {
        SCOPED_TRACE(budget.name);
        QvLib::ComposedGifFrames::SetBudgetBytes(budget.bytes);
        renderer.ClearCaches();
        const auto file = WriteGif(std::string("scaled") + std::to_string(&budget - budgets) + ".gif", picture);
        std::vector<QvGfx::Bitmap> firstLoop;
        for (int round = 0; round < 3; ++round) {
            const std::uint64_t made = QvGfx::DeviceBitmap::ScaledPicturesMade();
            for (std::size_t step = 0; step < kFrames; ++step) {
                SCOPED_TRACE("loop " + std::to_string(round) + ", frame " + std::to_string(step));
                // Drawing at 45 x 45 scales the 10 x 10 GIF 4.5 times.
                const QvGfx::Bitmap shown = Paint(file, {0, 0, 45, 45});
                // Later loops must match the first loop's pixels exactly, whether they copy kept
                // pictures or scale again.
                if (round == 0)
                    firstLoop.push_back(shown);
                else
                    EXPECT_EQ(shown.pixels, firstLoop[step].pixels);
                EXPECT_LE(QvLib::ComposedGifFrames::BytesInUse(), budget.bytes);
            }
            const std::uint64_t scaled = QvGfx::DeviceBitmap::ScaledPicturesMade() - made;
            // Scaled pictures are made only in the second loop, and only as the budget allows; the
            // first and third loops make none.
            EXPECT_EQ(scaled, round == 1 ? budget.scaledInSecondLoop : 0u) << "loop " << round;
        }
        // The frames differ, and the scaling blends their edges.
        EXPECT_NE(firstLoop[0].pixels, firstLoop[1].pixels);
        // The sample at (13, 10) lies on the left edge of the fourth frame's black block, which
        // starts at GIF x 3, that is 13.5 pixels once scaled, so blending leaves it matching
        // neither black nor red.
        EXPECT_FALSE(Near(firstLoop[3].At(13, 10), kBlack) || Near(firstLoop[3].At(13, 10), kRed));
    }
    renderer.ClearCaches();
    EXPECT_EQ(QvLib::ComposedGifFrames::BytesInUse(), 0u);
    QvLib::ComposedGifFrames::SetBudgetBytes(saved);
}

TEST_F(AnimatedGifs, TheAtlasFillsRowByRowAndAGifWithoutRoomIsNeverDrawn)
{
    // The log is captured from here so the too-small message can be counted.
    const QvTest::CapturingLog log;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(
            WriteGif("gif" + std::to_string(i) + ".gif",
                     Gif(100, 80, {Frame(0, 0, 100, 80, kRedIndex, 1), Frame(0, 0, 100, 80, kGreenIndex, 1)})));
    for (int i = 0; i < 4; ++i)
        Paint(files[i]);
    // The 100 x 80 GIFs are placed left to right with a 5-pixel gap, so the second starts at 105;
    // a third would start at 210 and run past the 220 width, so the next row starts at 80.
    const std::pair<std::uint32_t, std::uint32_t> origins[] = {{0, 0}, {105, 0}, {0, 80}, {105, 80}};
    for (int i = 0; i < 4; ++i) {
        const auto gif = FindGif(files[i]);
        ASSERT_TRUE(gif);
        EXPECT_EQ(std::pair(gif->originX, gif->originY), origins[i]) << i;
    }
    // The fifth would need a row at 160, with its gap beyond the atlas's 200.
    const QvGfx::Bitmap before = atlas->ReadPixels();
    for (int paint = 0; paint < 2; ++paint)
        EXPECT_TRUE(Near(Paint(files[4]).At(50, 50), kNothing)) << "paint " << paint;
    EXPECT_EQ(atlas->ReadPixels().pixels, before.pixels);
    const QvTest::CapturingLog::Line tooSmall{QvUtils::LOGFLAG_RENDERING,
                                              "D2DImageRenderer::DrawImage::Animated Gif Render Target is too small"};
    // The missing room is logged once, though the GIF is painted twice.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), tooSmall), 1);
}

TEST_F(AnimatedGifs, AFrameNeverChangesTheNeighbourInTheAtlas)
{
    // A: red, then green to be taken back, then a frame wider than its
    // screen. B, its neighbour to the right: blue, then black.
    const auto a = WriteGif("a.gif", Gif(10, 10,
                                         {Frame(0, 0, 10, 10, kRedIndex, 1), Frame(0, 0, 10, 10, kGreenIndex, 3),
                                          Frame(0, 0, 30, 10, kRedIndex, 1)}));
    const auto b =
        WriteGif("b.gif", Gif(10, 10, {Frame(0, 0, 10, 10, kBlueIndex, 1), Frame(0, 0, 10, 10, kBlackIndex, 1)}));
    Paint(a);
    Paint(b);
    Paint(a);
    Paint(b);
    const auto gifB = FindGif(b);
    ASSERT_TRUE(gifB);
    // B is placed after A's 10 pixels and the 5-pixel gap.
    EXPECT_EQ(gifB->originX, 15u);
    EXPECT_TRUE(Near(Quadrants(*gifB)[0], kBlack));
    Paint(a); // takes its green back, then draws the wide frame
    // A's wide frame must stay within its own 10 x 10 area, so B's black, 5 pixels to the right,
    // is untouched.
    EXPECT_TRUE(Near(Quadrants(*FindGif(a))[0], kRed));
    for (const std::uint32_t pixel : Quadrants(*gifB))
        EXPECT_TRUE(Near(pixel, kBlack));
    // The gap between them stays empty too.
    EXPECT_TRUE(Near(atlas->ReadPixels().At(12, 5), kNothing));
}

TEST_F(AnimatedGifs, WithoutAnimationTheFirstFrameIsAStill)
{
    // With animation off, the renderer draws only the first frame and registers no animated GIF,
    // as the checks below expect.
    renderer.SetAnimatedGifsEnabled(false);
    const auto file =
        WriteGif("still.gif", Gif(10, 10, {Frame(0, 0, 10, 10, kRedIndex, 1), Frame(0, 0, 10, 10, kGreenIndex, 1)}));
    for (int paint = 0; paint < 2; ++paint)
        EXPECT_TRUE(Near(Paint(file).At(50, 50), kRed));
    EXPECT_TRUE(wic.AnimatedGifs().empty());
}

TEST_F(AnimatedGifs, TheStaticLayerShowsTheGifWithoutMovingItOn)
{
    const auto file =
        WriteGif("layers.gif", Gif(10, 10, {Frame(0, 0, 10, 10, kRedIndex, 1), Frame(0, 0, 10, 10, kGreenIndex, 1)}));
    ImagePart part = QvTest::PartShowing(file, {IMAGE_STRETCH});
    // Each call draws one pass into the target; isStatic starts true and the renderer must clear
    // it for a GIF.
    const auto paint = [&](int pass) {
        bool isStatic = true;
        target->BeginDraw();
        renderer.RenderImage(&part, {0, 0, 100, 100}, {0, 0, 100, 100}, 0, &pass, &isStatic, L"object", target.get(),
                             atlas.get());
        EXPECT_EQ(target->EndDraw(), S_OK);
        EXPECT_FALSE(isStatic) << "a GIF changes by itself";
    };
    paint(QvCommon::kPassStatic);
    const auto gif = FindGif(file);
    ASSERT_TRUE(gif);
    // The static pass draws the GIF without moving it on: it stays due, on frame 0.
    EXPECT_EQ(gif->state, 1);
    EXPECT_EQ(gif->frameIndex, 0u);
    paint(QvCommon::kPassDynamic);
    // The dynamic pass draws the frame and moves on: frameIndex now points at the next frame, and
    // state 2 marks it drawn.
    EXPECT_EQ(gif->state, 2);
    EXPECT_EQ(gif->frameIndex, 1u);
}

TEST_F(AnimatedGifs, PreloadingCachesStillsAndMeasuresAnimatedGifs)
{
    const QvTest::CapturingLog log;
    GifPicture animated = Gif(30, 20, {Frame(2, 2, 8, 6, kRedIndex, 1), Frame(0, 0, 30, 20, kGreenIndex, 1)});
    struct Case {
        const char* name;
        std::filesystem::path file;
        bool several;
        unsigned maxWidth;
        unsigned maxHeight;
    };
    const Case cases[] = {
        {"a still", WriteGif("still.gif", Gif(10, 10, {Frame(0, 0, 10, 10, kRedIndex, 1)})), false, 5, 5},
        // The atlas holds the logical screen, not the first frame.
        {"an animated GIF", WriteGif("moving.gif", animated), true, 30, 20},
        {"a missing file", dir / "missing.gif", false, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePart part = QvTest::PartShowing(c.file);
        unsigned maxWidth = 5, maxHeight = 5;
        // AddBitmapToCache returns true only for the animated GIF, and only that case widens the
        // maximum size passed in as 5 x 5.
        EXPECT_EQ(renderer.AddBitmapToCache(&part, 0, target.get(), &maxWidth, &maxHeight), c.several);
        EXPECT_EQ(maxWidth, c.maxWidth);
        EXPECT_EQ(maxHeight, c.maxHeight);
    }
    // The still was cached: it is drawn after its file is gone.
    std::filesystem::remove(cases[0].file);
    // The still must have been cached by preloading, since its file is removed before this paint.
    EXPECT_TRUE(Near(Paint(cases[0].file).At(50, 50), kRed));

    QvCommon::D2DImageRenderer withoutImaging;
    ImagePart part = QvTest::PartShowing(cases[1].file);
    unsigned maxWidth = 0, maxHeight = 0;
    // A renderer constructed without the imaging utility cannot preload and logs why.
    EXPECT_FALSE(withoutImaging.AddBitmapToCache(&part, 0, target.get(), &maxWidth, &maxHeight));
    EXPECT_EQ(log.Texts().back(), "Direct2DRenderer::AddBitmapToCache:WicUtility is NULL");
}

// ---- timing ----------------------------------------------------------------------------

// Window timers on a manual clock.
class ClockTimers final : public QvCommon::IGifTimerSink {
public:
    explicit ClockTimers(QvPlatform::ManualClock& clock) : m_clock(clock) {}
    void SetGifTimer(UINT_PTR id, UINT milliseconds) override
    {
        // The due time is the clock's current nanoseconds plus the interval; setting the same id
        // again replaces its due time.
        due[id] = m_clock.MonotonicNanoseconds() + std::uint64_t{milliseconds} * 1'000'000;
    }
    // A killed timer leaves the map, so an empty map means no GIF timer is running.
    void KillGifTimer(UINT_PTR id) override { due.erase(id); }

    std::map<UINT_PTR, std::uint64_t> due;

private:
    QvPlatform::ManualClock& m_clock;
};

class Damage final : public QvCommon::IWindowDamage {
public:
    // Records each invalidated rectangle so the test can check which objects are repainted.
    void InvalidateWindowRect(HWND, const RECT& rect) override { rects.push_back(rect); }
    std::vector<RECT> rects;
};

class Dpi96 final : public QvCommon::IScreenDpiSource {
public:
    double GetScreenDpi() override { return 96; }
};

// GIF timers of a window at 96 DPI on a manual clock.
class AnimatedGifTiming : public AnimatedGifs {
protected:
    // Members initialise in declaration order: the clock before the timers that hold it, the
    // damage and DPI sources before the window, and the base's wic with the timers and window
    // before pacing.
    QvPlatform::ManualClock clock;
    ClockTimers timers{clock};
    Damage damage;
    Dpi96 dpi96;
    QvCommon::CSlideWindowInfo window{&damage, &dpi96};
    QvCommon::AnimatedGifTimers pacing{wic, timers, window};
};

TEST_F(AnimatedGifTiming, EachFrameShowsAfterTheDelaysBeforeItUntilTheLoopsEnd)
{
    GifPicture picture = Gif(10, 10,
                             {Frame(0, 0, 10, 10, kRedIndex, 1, 10), Frame(0, 0, 10, 10, kGreenIndex, 1, 20),
                              Frame(0, 0, 10, 10, kBlueIndex, 1, 30)});
    picture.loops = 2;
    const auto file = WriteGif("timed.gif", picture);

    // Two objects show the GIF.
    const auto paint = [&] {
        // Both objects show the same GIF under the keys "one" and "two"; the GIF timers are
        // started after each paint.
        ImagePart part = QvTest::PartShowing(file, {IMAGE_STRETCH});
        bool isStatic = true;
        const int pass = 0;
        target->BeginDraw();
        renderer.RenderImage(&part, {0, 0, 40, 40}, {0, 0, 40, 40}, 0, &pass, &isStatic, L"one", target.get(),
                             atlas.get());
        renderer.RenderImage(&part, {50, 50, 90, 90}, {50, 50, 90, 90}, 0, &pass, &isStatic, L"two", target.get(),
                             atlas.get());
        EXPECT_EQ(target->EndDraw(), S_OK);
        EXPECT_FALSE(isStatic);
        pacing.StartTimers();
    };
    const auto shown = [&] {
        const auto gif = FindGif(file);
        // After a paint frameIndex points at the next frame, so the frame shown is the one before
        // it; adding frameCount keeps the unsigned arithmetic from wrapping when frameIndex is 0.
        return std::pair(clock.MonotonicNanoseconds() / 1'000'000,
                         (gif->frameIndex + gif->frameCount - 1) % gif->frameCount);
    };

    std::vector<std::pair<std::uint64_t, std::uint32_t>> frames;
    paint();
    frames.push_back(shown());
    while (!timers.due.empty()) {
        const auto [id, due] = *timers.due.begin();
        // Both objects share the GIF's single timer.
        ASSERT_EQ(timers.due.size(), 1u);
        // Jumps the clock exactly to the timer's due time.
        clock.Advance(std::chrono::nanoseconds(due - clock.MonotonicNanoseconds()));
        damage.rects.clear();
        EXPECT_TRUE(pacing.OnTimer(nullptr, id));
        // One tick invalidates both objects' rectangles, at left 0 and left 50.
        ASSERT_EQ(damage.rects.size(), 2u);
        EXPECT_EQ(damage.rects[0].left, 0);
        EXPECT_EQ(damage.rects[1].left, 50);
        paint();
        frames.push_back(shown());
        // Bounds the loop in case the timers never stop.
        ASSERT_LT(frames.size(), 20u) << "the GIF never stops";
    }
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> expected{
        {0, 0}, {100, 1}, {300, 2}, {600, 0}, {700, 1}, {900, 2}, {1200, 0}, {1300, 1}, {1500, 2}};
    EXPECT_EQ(frames, expected);
    // loopNumber counts loops from 1, so the three loops shown end on 3.
    EXPECT_EQ(FindGif(file)->loopNumber, 3u);
    // Another window timer is none of the GIFs'.
    EXPECT_FALSE(pacing.OnTimer(nullptr, 1));
    EXPECT_FALSE(pacing.OnTimer(nullptr, 100));
}

TEST_F(AnimatedGifTiming, WithoutALoopCountAGifNeverStops)
{
    GifPicture picture = Gif(10, 10, {Frame(0, 0, 10, 10, kRedIndex, 1, 5), Frame(0, 0, 10, 10, kGreenIndex, 1, 5)});
    // Clearing the application extension removes the loop count, so the GIF loops without end.
    picture.application.clear();
    const auto file = WriteGif("forever.gif", picture);
    Paint(file);
    pacing.StartTimers();
    for (int tick = 0; tick < 12; ++tick) {
        ASSERT_EQ(timers.due.size(), 1u) << "tick " << tick;
        const UINT_PTR id = timers.due.begin()->first;
        // Each GIF's window timer id is its timerNumber offset by kFirstTimerId.
        EXPECT_EQ(id, static_cast<UINT_PTR>(FindGif(file)->timerNumber) + QvCommon::AnimatedGifTimers::kFirstTimerId);
        // Each frame's 5 hundredths are 50 ms, so every advance makes the single timer due.
        clock.Advance(std::chrono::milliseconds(50));
        EXPECT_TRUE(pacing.OnTimer(nullptr, id));
        Paint(file);
        pacing.StartTimers();
    }
    // With the first paint and twelve ticks, thirteen frames are shown at two per loop, which
    // reaches the seventh loop.
    EXPECT_EQ(FindGif(file)->loopNumber, 7u);
}

} // namespace
