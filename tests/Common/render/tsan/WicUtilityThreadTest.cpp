/*
 * Checks that one WicUtility's animated-GIF registry stays consistent while a reader thread polls
 * it and the test thread keeps registering and clearing GIFs. The test writes a two-frame 2x2 GIF,
 * loads it once, and registers that one image under five names per round. The reader counts any
 * lookup or listing whose timer numbers are not exactly 1 to n. The writer expects 200 rounds of
 * 5, that is 1000 registrations.
 */
#include "Common/render/WicUtility.h"

#include "ImageFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// The picture export uses the shared WicUtility from its own thread while
// the GUI thread registers, finds and forgets animated GIFs.
TEST(WicUtilityThreads, RegistryServesTwoThreadsAtOnce)
{
    QvTest::TempDir dir;
    QvTest::GifPicture picture;
    picture.width = picture.height = 2;
    picture.frames.resize(2);
    for (auto& frame : picture.frames) {
        frame.width = frame.height = 2;
        frame.delay = 1;
    }
    QvTest::WriteFile(dir / "a.gif", QvTest::MakeGif(picture));
    WicUtility wic;
    const auto image = wic.LoadImageFromFile(CStringW((dir / "a.gif").c_str()));
    ASSERT_TRUE(image);

    // Only the test thread sets done, and only after its last round; misnumbered gathers the
    // errors the reader thread finds.
    std::atomic<bool> done = false;
    std::atomic<int> misnumbered = 0;
    std::thread reader([&] {
        while (!done) {
            if (const auto first = wic.FindAnimatedGifByTimer(1); first && first->timerNumber != 1) ++misnumbered;
            // A listing is one moment of the registry: the numbers 1 to n.
            std::vector<int> numbers;
            for (const auto& gif : wic.AnimatedGifs())
                numbers.push_back(gif->timerNumber);
            // Sorting makes the check independent of listing order: with three GIFs the numbers
            // must read 1, 2, 3, so each gap or duplicate adds one.
            std::sort(numbers.begin(), numbers.end());
            for (std::size_t i = 0; i < numbers.size(); ++i)
                if (numbers[i] != int(i) + 1) ++misnumbered;
        }
    });
    int registered = 0;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 5; ++i)
            registered += wic.CreateAnimatedGifInfo(CStringW(std::to_wstring(i).c_str()), image) != nullptr;
        EXPECT_TRUE(wic.FindAnimatedGif(L"3"));
        wic.ClearAnimatedGifs();
    }
    done = true;
    reader.join();
    EXPECT_EQ(registered, 1000);
    EXPECT_EQ(misnumbered, 0);
    // After the final clear, no GIF holds timer 1.
    EXPECT_FALSE(wic.FindAnimatedGifByTimer(1));
}

} // namespace
