// The screensaver's grab of keyboard and pointer, which another client may
// hold for a moment: tried again on a timer of the thread, on the current
// clock, until it is taken or the patience has run out, and the outcome
// told once.
#include "Platform/Ui/GrabAttempts.h"

#include "Platform/Win/Messages.h"
#include "support/MessageWindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

using QvPlatform::GrabAttempts;

namespace {

class GrabAttemptsTest : public QvTest::MessageWindowTest {
protected:
    // A grab that another client holds for the first `held` attempts.
    GrabAttempts Grab(unsigned held)
    {
        return GrabAttempts([this, held] { return ++m_tries > held; },
                            [this](bool taken, unsigned attempts) { m_outcomes.emplace_back(taken, attempts); });
    }
    // Lets the clock run on by the retry interval and runs the timers due.
    void NextRound()
    {
        m_clock.Advance(std::chrono::milliseconds(GrabAttempts::kRetryMilliseconds));
        QvTest::PumpWaiting();
    }

    unsigned m_tries = 0;
    std::vector<std::pair<bool, unsigned>> m_outcomes;
};

TEST_F(GrabAttemptsTest, AFreeGrabIsTakenAtOnce)
{
    GrabAttempts grab = Grab(0);
    grab.Start();
    EXPECT_FALSE(grab.Trying());
    EXPECT_EQ(m_outcomes, (std::vector<std::pair<bool, unsigned>>{{true, 1}}));
}

TEST_F(GrabAttemptsTest, AGrabHeldForAMomentIsTakenOnceItIsFree)
{
    GrabAttempts grab = Grab(3);
    grab.Start();
    EXPECT_TRUE(grab.Trying());
    EXPECT_TRUE(m_outcomes.empty());
    for (int round = 0; round < 3; ++round) NextRound();
    EXPECT_FALSE(grab.Trying());
    EXPECT_EQ(m_outcomes, (std::vector<std::pair<bool, unsigned>>{{true, 4}}));
    NextRound();
    EXPECT_EQ(m_tries, 4u) << "no attempt after the grab was taken";
}

TEST_F(GrabAttemptsTest, AGrabHeldBeyondThePatienceIsReportedAsNotTakenOnce)
{
    GrabAttempts grab = Grab(1000000);
    grab.Start();
    const unsigned rounds = GrabAttempts::kPatienceMilliseconds / GrabAttempts::kRetryMilliseconds;
    for (unsigned round = 0; round < rounds + 2; ++round) NextRound();
    EXPECT_FALSE(grab.Trying());
    ASSERT_EQ(m_outcomes.size(), 1u);
    EXPECT_FALSE(m_outcomes[0].first);
    EXPECT_EQ(m_outcomes[0].second, rounds + 1);
    const unsigned tries = m_tries;
    NextRound();
    EXPECT_EQ(m_tries, tries);
}

TEST_F(GrabAttemptsTest, StoppingEndsTheAttemptsWithoutAnOutcome)
{
    GrabAttempts grab = Grab(1000000);
    grab.Start();
    grab.Stop();
    NextRound();
    EXPECT_EQ(m_tries, 1u);
    EXPECT_TRUE(m_outcomes.empty());
    {
        GrabAttempts gone = Grab(1000000);
        gone.Start();
    }
    NextRound();
    EXPECT_TRUE(m_outcomes.empty()) << "a destroyed one tells nothing";
}

} // namespace
