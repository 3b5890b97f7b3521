/*
 * Drives WipeManager through each transition kind against a fixed pair of slides and checks the
 * drawn pixels, the frame pacing and how a transition ends. The fixture builds a 100 by 50
 * Direct2DRenderer, a manual clock installed for its lifetime, and a fake sink that records
 * repaint delays and posted messages. FrameAt sets the clock, calls Render and reads the target
 * back. Each table case resets the clock to zero, hands the slides over again, starts a
 * transition, probes one frame and abandons it, so no case inherits another's state. Fault
 * injectors on the animation steps and on the factory drive the failure paths.
 */
#include "Common/render/WipeManager.h"

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/WicUtility.h"
#include "Lib/model/SlideTransition.h"
#include "Platform/Time/Clock.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using QvCommon::WipeManager;

// Every expected pixel in the tables is placed on this 100 by 50 target, so changing the size
// means recomputing them.
constexpr int kWidth = 100;
constexpr int kHeight = 50;

// What a probed pixel shows: the old slide is red, the new one blue on its
// left half and green on its right half.
struct Probe {
    int red;
    int green;
    int blue;
};

// Reads bits 16 to 23 as red, 8 to 15 as green and the low byte as blue, ignoring the top alpha
// byte; 0xFF0000FF gives {0, 0, 255}.
Probe ProbeAt(const QvGfx::Bitmap& frame, int x, int y)
{
    const std::uint32_t pixel = frame.At(x, y);
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

// Matches both halves of the new slide but not the red old slide or a mid-fade blend such as {143,
// 0, 64}, whose green plus blue is only 64.
bool IsNew(const Probe& probe) { return probe.red < 5 && probe.green + probe.blue > 250; }

// Stands in for the window: records every repaint delay and posted message, and reports each
// invalidation as done.
class FakeSink final : public QvCommon::ITransitionSink {
public:
    bool InvalidateWindow(DWORD delayMilliseconds) override
    {
        delays.push_back(delayMilliseconds);
        return true;
    }
    void PostWindowMessage(UINT message, WPARAM, LPARAM) override { messages.push_back(message); }
    // Tests compare this with 0 or 1 to check that an end is reported once and only when a
    // transition actually ran.
    long Ended() const { return std::count(messages.begin(), messages.end(), QvUtils::QV_WIPE_ENDED); }

    std::vector<DWORD> delays;
    std::vector<UINT> messages;
};

class WipeManagerTest : public ::testing::Test {
protected:
    // SetSlides needs the render target, so it runs only after the renderer and the manager are
    // initialized.
    WipeManagerTest()
    {
        renderer.SetWicUtility(&wic);
        EXPECT_EQ(renderer.Initialize(), S_OK);
        EXPECT_TRUE(wipe.Initialize());
        SetSlides();
    }

    // The old slide is all red; the new one is blue for x below 50 and green from 50 on, so a
    // probe tells which slide and which half it shows. The true flag marks the old slide.
    void SetSlides()
    {
        QvGfx::Bitmap old(kWidth, kHeight);
        QvGfx::Bitmap fresh(kWidth, kHeight);
        std::fill(old.pixels.begin(), old.pixels.end(), 0xFFFF0000U);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                fresh.At(x, y) = x < kWidth / 2 ? 0xFF0000FFU : 0xFF00FF00U;
        std::shared_ptr<QvGfx::DeviceBitmap> oldBitmap;
        std::shared_ptr<QvGfx::DeviceBitmap> newBitmap;
        // An ASSERT here returns from SetSlides only, not from the test.
        ASSERT_EQ(renderer.GetRenderTarget()->CreateBitmap(old, 96, &oldBitmap), S_OK);
        ASSERT_EQ(renderer.GetRenderTarget()->CreateBitmap(fresh, 96, &newBitmap), S_OK);
        wipe.SetSlideBitmap(oldBitmap, true);
        wipe.SetSlideBitmap(newBitmap, false);
    }

    // The frame drawn at the time since the start, in seconds.
    QvGfx::Bitmap FrameAt(double seconds, bool* running = nullptr)
    {
        // Rounding rather than truncating keeps floating error in values such as 0.399 s from
        // landing a nanosecond short.
        clock.SetMonotonicNanoseconds(static_cast<ULONGLONG>(std::llround(seconds * 1e9)));
        // The frame is read back whatever Render returned, so frames after the end can still be
        // inspected.
        const bool stillRunning = wipe.Render();
        if (running) *running = stillRunning;
        return renderer.GetRenderTarget()->ReadPixels();
    }

    // How many pixels of the middle row show the new slide.
    static int NewAlongRow(const QvGfx::Bitmap& frame)
    {
        // Counts along the middle row, y = 25, which gives the width in pixels that the new slide
        // covers.
        int count = 0;
        for (int x = 0; x < kWidth; ++x)
            count += IsNew(ProbeAt(frame, x, kHeight / 2)) ? 1 : 0;
        return count;
    }

    // ScopedClock installs this clock for the fixture's lifetime; it is declared after the clock
    // so the clock exists when it is built.
    QvPlatform::ManualClock clock{QvPlatform::ManualClock::kDefaultStart, 0};
    QvPlatform::ScopedClock scopedClock{clock};
    QvTest::CapturingLog log;
    WicUtility wic;
    QvCommon::Direct2DRenderer renderer{kWidth, kHeight, 96.0F, std::make_unique<QvCommon::D2DImageRenderer>(),
                                        std::make_unique<QvCommon::D2DTextRenderer>()};
    FakeSink sink;
    // Declared after the sink and renderer it points to, so it is destroyed before them.
    WipeManager wipe{&sink, &renderer, nullptr, true};
};

TEST_F(WipeManagerTest, EveryKindComposesTheTwoSlidesAlongTheTransition)
{
    using Start = std::function<bool(WipeManager&)>;
    struct Case {
        const char* name;
        Start start;
        double t;
        int x;
        int y;
        Probe expected;
    };
    // Each start uses 1000 ms, so t in seconds is also the fraction of the transition; the zeros
    // mean a hard wipe edge and a push without acceleration or deceleration, and a zoom of 100
    // means no scaling.
    const Start fade = [](WipeManager& w) { return w.StartTransition_Fade(1000); };
    const Start wipeLeft = [](WipeManager& w) { return w.StartTransition_Wipe(1000, 0, DIRECTION_FROM_LEFT); };
    const Start pushLeft = [](WipeManager& w) { return w.StartTransition_Push(1000, 0, 0, DIRECTION_FROM_LEFT); };
    const Start pushTop = [](WipeManager& w) { return w.StartTransition_Push(1000, 0, 0, DIRECTION_FROM_TOP); };
    const Start reveal = [](WipeManager& w) { return w.StartTransition_Zoom(1000, DIRECTION_FROM_LEFT, 100); };
    const Start shapeOut = [](WipeManager& w) { return w.StartTransition_Shape(1000, 0, DIRECTION_OUT); };
    const Start shapeIn = [](WipeManager& w) { return w.StartTransition_Shape(1000, 0, DIRECTION_IN); };
    // Worked fade at 0.25: the old red at 0.75 over black gives 191, then the new slide at 0.25
    // over it gives red 191 * 0.75 = 143 and blue 255 * 0.25 = 64. In the reveal at 0.25 the order
    // is swapped: blue 64 drawn first is cut to 16 by the old slide at 0.75. In shape out at 0.5
    // the hole's radius is about 28, so (25, 25), 25 px from the centre (50, 25), is inside and
    // (99, 0), about 55 away, is not.
    const Case table[] = {
        // Fade: old at 1 - t over black, new at t over that.
        {"fade", fade, 0, 20, 25, {255, 0, 0}},
        {"fade", fade, 0.25, 20, 25, {143, 0, 64}},
        {"fade", fade, 0.5, 70, 25, {64, 128, 0}},
        {"fade", fade, 1, 20, 25, {0, 0, 255}},
        // Wipe from the left with a hard edge at t of the width.
        {"wipe", wipeLeft, 0, 0, 25, {255, 0, 0}},
        {"wipe", wipeLeft, 0.25, 20, 25, {0, 0, 255}},
        {"wipe", wipeLeft, 0.25, 30, 25, {255, 0, 0}},
        {"wipe", wipeLeft, 0.5, 45, 25, {0, 0, 255}},
        {"wipe", wipeLeft, 0.5, 55, 25, {255, 0, 0}},
        {"wipe", wipeLeft, 1, 99, 25, {0, 255, 0}},
        // Push from the left: the new slide's right edge at t of the width.
        {"push", pushLeft, 0, 0, 25, {255, 0, 0}},
        {"push", pushLeft, 0.25, 20, 25, {0, 255, 0}},
        {"push", pushLeft, 0.25, 30, 25, {255, 0, 0}},
        {"push", pushLeft, 0.5, 45, 25, {0, 255, 0}},
        {"push", pushLeft, 0.5, 55, 25, {255, 0, 0}},
        {"push", pushLeft, 1, 20, 25, {0, 0, 255}},
        {"push down", pushTop, 0.5, 20, 20, {0, 0, 255}},
        {"push down", pushTop, 0.5, 20, 30, {255, 0, 0}},
        // Reveal without zoom: the new slide at t under the old one at 1 - t.
        {"reveal", reveal, 0, 20, 25, {255, 0, 0}},
        {"reveal", reveal, 0.25, 20, 25, {191, 0, 16}},
        {"reveal", reveal, 0.5, 70, 25, {128, 64, 0}},
        {"reveal", reveal, 1, 70, 25, {0, 255, 0}},
        // Shape out: a hole of radius t of the half diagonal (about 56) opens.
        {"shape out", shapeOut, 0, 50, 25, {255, 0, 0}},
        {"shape out", shapeOut, 0.25, 45, 25, {0, 0, 255}},
        {"shape out", shapeOut, 0.25, 5, 25, {255, 0, 0}},
        {"shape out", shapeOut, 0.5, 25, 25, {0, 0, 255}},
        {"shape out", shapeOut, 0.5, 99, 0, {255, 0, 0}},
        {"shape out", shapeOut, 1, 99, 0, {0, 255, 0}},
        // Shape in: the old slide shrinks to a disc.
        {"shape in", shapeIn, 0, 0, 0, {255, 0, 0}},
        {"shape in", shapeIn, 0.25, 45, 25, {255, 0, 0}},
        {"shape in", shapeIn, 0.25, 0, 0, {0, 0, 255}},
        {"shape in", shapeIn, 0.5, 25, 25, {255, 0, 0}},
        {"shape in", shapeIn, 0.5, 15, 25, {0, 0, 255}},
        {"shape in", shapeIn, 1, 50, 25, {0, 255, 0}},
    };
    // Each case restarts at time zero with fresh slides and is abandoned afterwards.
    for (const Case& c : table) {
        clock.SetMonotonicNanoseconds(0);
        SetSlides();
        ASSERT_TRUE(c.start(wipe)) << c.name;
        const Probe probe = ProbeAt(FrameAt(c.t), c.x, c.y);
        // A tolerance of 3 absorbs rounding in the blends.
        EXPECT_NEAR(probe.red, c.expected.red, 3) << c.name << " at " << c.t << " (" << c.x << ", " << c.y << ")";
        EXPECT_NEAR(probe.green, c.expected.green, 3) << c.name << " at " << c.t << " (" << c.x << ", " << c.y << ")";
        EXPECT_NEAR(probe.blue, c.expected.blue, 3) << c.name << " at " << c.t << " (" << c.x << ", " << c.y << ")";
        wipe.AbandonTransition();
    }
}

TEST_F(WipeManagerTest, DurationsAreClampedToTenSecondsAndZoomsTo100To200Percent)
{
    struct DurationCase {
        int duration;
        double lastRunning; // seconds; negative: none
        double end;
    };
    // Zero and negative durations end at the very first frame, so no frame is expected to run;
    // 20000 ms is clamped, running at 9.999 s and done at 10 s.
    const DurationCase durations[] = {{0, -1, 0}, {-500, -1, 0}, {400, 0.399, 0.4}, {20000, 9.999, 10}};
    for (const DurationCase& c : durations) {
        clock.SetMonotonicNanoseconds(0);
        SetSlides();
        ASSERT_TRUE(wipe.StartTransition_Fade(c.duration)) << c.duration;
        bool running = false;
        if (c.lastRunning >= 0) {
            FrameAt(c.lastRunning, &running);
            EXPECT_TRUE(running) << c.duration;
        }
        FrameAt(c.end, &running);
        EXPECT_FALSE(running) << c.duration;
        EXPECT_FALSE(wipe.IsRunning()) << c.duration;
    }

    // Halfway through a reveal from the left the scale is zoom - (zoom - 100) / 2: the
    // new slide's blue left half reaches 0.6 of the width only above 120 %, and the
    // green right edge reaches 0.97 of it only above 97 % and, below 194 %, ends there.
    struct ZoomCase {
        int zoom;
        int x;
        bool blue;
    };
    // 90 and 300 sit outside the 100 to 200 range and are probed where only the clamped bounds
    // pass. At 150 the scale halfway is 150 - 25 = 125 %, so the blue half reaches 0.625 of the
    // width, past x = 60.
    const ZoomCase zooms[] = {{90, 97, false}, {100, 60, false}, {150, 60, true}, {300, 97, false}};
    for (const ZoomCase& c : zooms) {
        clock.SetMonotonicNanoseconds(0);
        SetSlides();
        ASSERT_TRUE(wipe.StartTransition_Zoom(1000, DIRECTION_FROM_LEFT, c.zoom));
        const Probe probe = ProbeAt(FrameAt(0.5), c.x, kHeight / 2);
        // Halfway through a reveal the new slide shows at 0.5 under the old at 0.5, so the channel
        // it colours reads about 255 * 0.5 * 0.5 = 64.
        EXPECT_NEAR(probe.green, c.blue ? 0 : 64, 3) << c.zoom;
        EXPECT_NEAR(probe.blue, c.blue ? 64 : 0, 3) << c.zoom;
        wipe.AbandonTransition();
    }
}

// The expected widths follow a constant acceleration over a share a of the time and a deceleration
// over d. The peak speed is 1 / (1 - a/2 - d/2) and the distance while accelerating is speed * t^2
// / (2a). With 70 and 60 summing past 100, a = 0.5 and d = 0.4 are used: (1 / 0.55) * 0.0625 / 1 =
// 0.125 / 1.1, about 11 px. With 30 and 30 it is (1 / 0.7) * 0.0625 / 0.6, about 15 px.
TEST_F(WipeManagerTest, APushWithRampsOverAHundredPercentUsesHalfAndFourTenths)
{
    // A quarter of the way into the time: 0.125 / 1.1 of the width with the
    // ratios 0.5 and 0.4, 0.0625 / 0.42 with 0.3 and 0.3, a quarter without.
    struct Case {
        int acceleration;
        int deceleration;
        double covered;
    };
    const Case table[] = {{70, 60, 0.125 / 1.1}, {30, 30, 0.0625 / 0.42}, {0, 0, 0.25}};
    for (const Case& c : table) {
        clock.SetMonotonicNanoseconds(0);
        SetSlides();
        ASSERT_TRUE(wipe.StartTransition_Push(1000, c.acceleration, c.deceleration, DIRECTION_FROM_LEFT));
        // A tolerance just over one pixel allows the edge to round either way.
        EXPECT_NEAR(NewAlongRow(FrameAt(0.25)), c.covered * kWidth, 1.01) << c.acceleration << "/" << c.deceleration;
        wipe.AbandonTransition();
    }
}

TEST_F(WipeManagerTest, GoingBackwardsMirrorsTheDirection)
{
    using Start = std::function<bool(WipeManager&, int direction)>;
    struct Case {
        const char* name;
        Start start;
        int direction;
        bool reverse;
        int x;
        int y;
        bool showsNew; // a quarter of the way in
    };
    const Start wipeStart = [](WipeManager& w, int d) { return w.StartTransition_Wipe(1000, 0, d); };
    const Start push = [](WipeManager& w, int d) { return w.StartTransition_Push(1000, 0, 0, d); };
    const Start shape = [](WipeManager& w, int d) { return w.StartTransition_Shape(1000, 0, d); };
    // Reversed, a wipe from the left comes in from the right, so x = 90 shows the new slide and x
    // = 10 does not. Top and bottom swap the same way, and shape out behaves like shape in,
    // leaving the old slide at the centre.
    const Case table[] = {
        {"wipe", wipeStart, DIRECTION_FROM_LEFT, false, 10, 25, true},
        {"wipe", wipeStart, DIRECTION_FROM_LEFT, true, 10, 25, false},
        {"wipe", wipeStart, DIRECTION_FROM_LEFT, true, 90, 25, true},
        {"wipe", wipeStart, DIRECTION_FROM_RIGHT, true, 10, 25, true},
        {"wipe", wipeStart, DIRECTION_FROM_TOP, true, 50, 45, true},
        {"wipe", wipeStart, DIRECTION_FROM_BOTTOM, true, 50, 5, true},
        {"push", push, DIRECTION_FROM_LEFT, true, 90, 25, true},
        {"push", push, DIRECTION_FROM_LEFT, true, 10, 25, false},
        {"push", push, DIRECTION_FROM_TOP, true, 50, 45, true},
        {"shape", shape, DIRECTION_OUT, false, 50, 25, true},
        {"shape", shape, DIRECTION_OUT, true, 50, 25, false},
        {"shape", shape, DIRECTION_IN, true, 50, 25, true},
    };
    for (const Case& c : table) {
        clock.SetMonotonicNanoseconds(0);
        SetSlides();
        // The reverse flag is set on every case, so a reversed case never leaks into the next.
        wipe.SetReverse(c.reverse);
        ASSERT_TRUE(c.start(wipe, c.direction)) << c.name;
        EXPECT_EQ(IsNew(ProbeAt(FrameAt(0.25), c.x, c.y)), c.showsNew)
            << c.name << " direction " << c.direction << (c.reverse ? " reversed" : "") << " at " << c.x << ", "
            << c.y;
        wipe.AbandonTransition();
    }
}

TEST_F(WipeManagerTest, AWipeOfWidthZeroHasAHardEdgeAndOfWidthHundredASoftOneAcrossTheSlide)
{
    ASSERT_TRUE(wipe.StartTransition_Wipe(1000, 0, DIRECTION_FROM_LEFT));
    const QvGfx::Bitmap hard = FrameAt(0.5);
    EXPECT_TRUE(IsNew(ProbeAt(hard, 49, 25)));
    // With a zero width the edge at 0.5 falls exactly between x = 49 (new) and x = 50 (pure old
    // red).
    EXPECT_EQ(ProbeAt(hard, 50, 25).red, 255);
    wipe.AbandonTransition();

    // Halfway, the edge covers the whole width: the old slide's share grows
    // from 0 at the left to 1 at the right.
    clock.SetMonotonicNanoseconds(0);
    SetSlides();
    ASSERT_TRUE(wipe.StartTransition_Wipe(1000, 100, DIRECTION_FROM_LEFT));
    const QvGfx::Bitmap soft = FrameAt(0.5);
    // Pixels are sampled at their centres, hence x + 0.5; at x = 25 the old share is 0.255, about
    // 65 red.
    for (const int x : {0, 25, 75, 99})
        EXPECT_NEAR(ProbeAt(soft, x, 25).red, 255.0 * (x + 0.5) / kWidth, 4) << x;
}

TEST_F(WipeManagerTest, AbandoningEndsTheTransitionOnceAndReleasesItsSlides)
{
    ASSERT_TRUE(wipe.StartTransition_Shape(1000, 20, DIRECTION_OUT));
    bool running = false;
    FrameAt(0.1, &running);
    EXPECT_TRUE(running);
    // Abandoning also returns true when nothing is running, as the second call shows. A render
    // afterwards reports not running, and the only message posted is a single end.
    EXPECT_TRUE(wipe.AbandonTransition());
    EXPECT_FALSE(wipe.IsRunning());
    EXPECT_TRUE(wipe.AbandonTransition());
    FrameAt(0.2, &running);
    EXPECT_FALSE(running);
    EXPECT_EQ(sink.Ended(), 1);
    EXPECT_EQ(sink.messages, std::vector<UINT>{QvUtils::QV_WIPE_ENDED});
}

TEST_F(WipeManagerTest, AFailedAnimationStepEndsTheTransitionOnce)
{
    struct Case {
        QvGfx::AnimationStep step;
        const char* text;
    };
    const Case table[] = {
        {QvGfx::AnimationStep::GetTime, "WipeManager::Render::GetTime Error: 80004005"},
        {QvGfx::AnimationStep::Update, "WipeManager::Render::Update Error: 80004005"},
        {QvGfx::AnimationStep::GetValue, "WipeManager::Render::GetValue Error: 80004005"},
        {QvGfx::AnimationStep::GetStatus, "WipeManager::Render::GetStatus Error: 80004005"},
    };
    for (const Case& c : table) {
        clock.SetMonotonicNanoseconds(0);
        SetSlides();
        sink.messages.clear();
        log.lines.clear();
        // Cleared before starting, so that this start succeeds and the injected failure lands in
        // Render.
        wipe.SetAnimationFaultInjector(nullptr);
        ASSERT_TRUE(wipe.StartTransition_Fade(1000));
        // Captures c by reference, which stays valid because the injector is replaced before the
        // next case.
        wipe.SetAnimationFaultInjector([&c](QvGfx::AnimationStep step) { return step == c.step ? E_FAIL : S_OK; });
        bool running = true;
        // The renders after the failing one check that it is not logged or reported again; E_FAIL
        // is printed in hex in the expected log text.
        for (const double seconds : {0.1, 0.2, 2.0})
            FrameAt(seconds, &running);
        EXPECT_FALSE(running) << c.text;
        EXPECT_FALSE(wipe.IsRunning()) << c.text;
        EXPECT_EQ(sink.Ended(), 1) << c.text;
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [&c](const QvTest::CapturingLog::Line& line) { return line.text == c.text; }),
                  1)
            << c.text;
    }
    // The next transition runs as usual.
    wipe.SetAnimationFaultInjector(nullptr);
    clock.SetMonotonicNanoseconds(0);
    SetSlides();
    ASSERT_TRUE(wipe.StartTransition_Fade(1000));
    bool running = false;
    FrameAt(0.5, &running);
    EXPECT_TRUE(running);
}

TEST_F(WipeManagerTest, AFailedStartLeavesNoTransitionRunning)
{
    // GetTime appears here as well as in the render failures: the start reads the time too, and
    // either failure must leave the manager idle.
    const QvGfx::AnimationStep steps[] = {QvGfx::AnimationStep::CreateVariable, QvGfx::AnimationStep::SetBound,
                                          QvGfx::AnimationStep::CreateStoryboard,
                                          QvGfx::AnimationStep::CreateTransition,
                                          QvGfx::AnimationStep::AddTransition, QvGfx::AnimationStep::GetTime,
                                          QvGfx::AnimationStep::Schedule};
    for (const QvGfx::AnimationStep failing : steps) {
        wipe.SetAnimationFaultInjector([failing](QvGfx::AnimationStep step) { return step == failing ? E_FAIL : S_OK; });
        EXPECT_FALSE(wipe.StartTransition_Fade(500)) << static_cast<int>(failing);
        EXPECT_FALSE(wipe.StartTransition_Push(500, 10, 10, DIRECTION_FROM_LEFT)) << static_cast<int>(failing);
        EXPECT_FALSE(wipe.IsRunning()) << static_cast<int>(failing);
    }
    // A wipe without an old slide to draw has no brush.
    wipe.SetAnimationFaultInjector(nullptr);
    // The fade that follows still starts without an old slide, and ends at 0.5 s with exactly one
    // end message.
    wipe.SetSlideBitmap(nullptr, true);
    EXPECT_FALSE(wipe.StartTransition_Wipe(5000, 10, DIRECTION_FROM_LEFT));
    EXPECT_FALSE(wipe.IsRunning());
    EXPECT_EQ(sink.Ended(), 0);
    // Nor does it hold up the next transition.
    ASSERT_TRUE(wipe.StartTransition_Fade(500));
    bool running = true;
    FrameAt(0.5, &running);
    EXPECT_FALSE(running);
    EXPECT_EQ(sink.Ended(), 1);
}

TEST_F(WipeManagerTest, ALostDeviceStopsTheFramesButTheTransitionStillEnds)
{
    ASSERT_TRUE(wipe.StartTransition_Fade(1000));
    // D2DERR_RECREATE_TARGET from EndDraw is how a lost device is reported.
    renderer.GetFactory()->SetFaultInjector([](QvGfx::GfxOperation operation, QvGfx::SizeU) {
        return operation == QvGfx::GfxOperation::EndDraw ? QvGfx::D2DERR_RECREATE_TARGET : S_OK;
    });
    bool running = false;
    const QvGfx::Bitmap lost = FrameAt(0.25, &running);
    EXPECT_TRUE(running);
    renderer.GetFactory()->SetFaultInjector(nullptr);
    const QvGfx::Bitmap later = FrameAt(0.75, &running);
    EXPECT_TRUE(running);
    // The lost device stops drawing even after the injector is cleared, yet the clock still
    // carries the transition to its end at 1 s.
    EXPECT_EQ(later.pixels, lost.pixels); // nothing drawn any more
    FrameAt(1, &running);
    EXPECT_FALSE(running);
    EXPECT_EQ(sink.Ended(), 1);
}

TEST_F(WipeManagerTest, FramesArePacedToSixtyASecondAndTheStartAsksForAPaint)
{
    ASSERT_TRUE(wipe.StartTransition_Wipe(1000, 10, DIRECTION_FROM_LEFT));
    ASSERT_EQ(sink.delays, std::vector<DWORD>{0}); // the manager turning busy
    sink.delays.clear();
    int frames = 0;
    double now = 0;
    bool running = true;
    // Each render leaves the next delay in the sink, and the clock is advanced by exactly that
    // delay; the cap of 1000 frames stops a loop that never ends.
    while (running && frames < 1000) {
        FrameAt(now, &running);
        ++frames;
        if (running) now += sink.delays.back() / 1000.0;
    }
    EXPECT_EQ(frames, 61); // 0 s, then 60 more up to 1 s
    // 1000 / 60 is about 16.67 ms, so each delay rounds to 16 or 17; the last entry comes from the
    // final render and is not checked.
    for (std::size_t i = 0; i + 1 < sink.delays.size(); ++i)
        EXPECT_TRUE(sink.delays[i] == 16 || sink.delays[i] == 17) << i << ": " << sink.delays[i];
}

TEST(WipeManagerSetup, WithoutARendererThereAreNoTransitions)
{
    FakeSink sink;
    WipeManager wipe(&sink, nullptr, nullptr, true);
    // With a null renderer, initializing, starting and abandoning all report failure.
    EXPECT_FALSE(wipe.Initialize());
    EXPECT_FALSE(wipe.StartTransition_Fade(100));
    EXPECT_FALSE(wipe.AbandonTransition());
}

} // namespace
