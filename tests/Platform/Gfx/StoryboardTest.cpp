/*
 * Tests the animation manager, whose variables are moved by transitions inside storyboards and
 * read back after `Update` is given a time in seconds. The fixture registers a recorder for the
 * manager's status changes. `Run` makes a variable at 0, adds one transition to a new storyboard
 * and schedules it at 10 s. `ValueAt` always calls `Update` before `GetValue`, so each read
 * reflects the time just passed. A fault injector chooses which manager step fails, and the last
 * test reads a manual clock through the timer.
 */
#include "Platform/Gfx/Storyboard.h"

#include "Platform/Time/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

using QvGfx::AnimationManager;
using QvGfx::AnimationStatus;
using QvGfx::AnimationStep;
using QvGfx::AnimationTransition;
using QvGfx::AnimationVariable;
using QvGfx::Storyboard;

// Appends each (new, previous) status pair in the order it arrives, so a test can compare the
// whole sequence of changes.
struct StatusRecorder final : QvGfx::IAnimationManagerEventHandler {
    HRESULT OnManagerStatusChanged(AnimationStatus newStatus, AnimationStatus previousStatus) override
    {
        changes.emplace_back(newStatus, previousStatus);
        return S_OK;
    }
    std::vector<std::pair<AnimationStatus, AnimationStatus>> changes;
};

class StoryboardTest : public ::testing::Test {
protected:
    // The handler is set before any test body runs, so the Idle-to-Busy change caused by
    // `Schedule` inside `Run` is recorded too.
    StoryboardTest() { manager.SetManagerEventHandler(&recorder); }

    // A variable at 0 moved to 1 by the transition, scheduled at 10 s.
    std::shared_ptr<AnimationVariable> Run(std::shared_ptr<const AnimationTransition> transition)
    {
        std::shared_ptr<AnimationVariable> variable;
        std::shared_ptr<Storyboard> storyboard;
        // `ASSERT_*` cannot be used in a function that returns a value, so failures here are only
        // recorded and the variable is returned anyway.
        EXPECT_EQ(manager.CreateAnimationVariable(0, &variable), S_OK);
        EXPECT_EQ(manager.CreateStoryboard(&storyboard), S_OK);
        EXPECT_EQ(storyboard->AddTransition(variable, std::move(transition)), S_OK);
        EXPECT_EQ(storyboard->Schedule(10), S_OK);
        return variable;
    }

    static double ValueAt(AnimationManager& manager, const AnimationVariable& variable, double seconds)
    {
        EXPECT_EQ(manager.Update(seconds), S_OK);
        // Starts at -1, a value no test expects, so a `GetValue` that writes nothing fails the
        // comparison instead of passing.
        double value = -1;
        EXPECT_EQ(variable.GetValue(&value), S_OK);
        return value;
    }

    AnimationStatus Status() const
    {
        AnimationStatus status{};
        EXPECT_EQ(manager.GetStatus(&status), S_OK);
        return status;
    }

    AnimationManager manager;
    StatusRecorder recorder;
};

TEST_F(StoryboardTest, ALinearTransitionMovesAtConstantSpeedFromTheScheduledTime)
{
    std::shared_ptr<const AnimationTransition> transition;
    ASSERT_EQ(manager.CreateLinearTransition(2, 1, &transition), S_OK);
    const auto variable = Run(transition);
    // Before the start the variable keeps its value; after the end it stays at the final one.
    const std::pair<double, double> table[] = {{9, 0}, {10, 0}, {10.5, 0.25}, {11, 0.5}, {11.5, 0.75}, {12, 1}};
    for (const auto& [seconds, expected] : table)
        EXPECT_NEAR(ValueAt(manager, *variable, seconds), expected, 1e-9) << seconds;
}

TEST_F(StoryboardTest, AnAccelerateDecelerateTransitionReachesItsPeakSpeedBetweenItsRamps)
{
    struct Case {
        double acceleration;
        double deceleration;
        double fraction;
        double expected;
    };
    // With duration and distance both 1, the speed rises over fraction a, holds a peak and falls
    // over fraction d. For a = d = 0.3 the peak is 2/1.4, so the end of the rise lies at peak *
    // 0.3 / 2 = 0.3/1.4.
    const Case table[] = {
        {0, 0, 0.4, 0.4},                  // no ramps: linear
        {0.3, 0.3, 0.3, 0.3 / 1.4},        // end of the rise: half the peak speed over 0.3
        {0.3, 0.3, 0.5, 0.5},              // symmetric
        {0.3, 0.3, 0.85, 1 - 0.0225 / 0.42}, // on the fall: 1 - peak (1-t)^2 / (2d)
        {0.5, 0.4, 0.25, 0.125 / 1.1},     // on the rise: peak t^2 / (2a), peak 2/1.1
        {0.5, 0.4, 0.5, 0.5 / 1.1},
        {0.5, 0.4, 1, 1},
    };
    for (const Case& c : table) {
        std::shared_ptr<const AnimationTransition> transition;
        ASSERT_EQ(manager.CreateAccelerateDecelerateTransition(1, 1, c.acceleration, c.deceleration, &transition),
                  S_OK);
        const auto variable = Run(transition);
        EXPECT_NEAR(ValueAt(manager, *variable, 10 + c.fraction), c.expected, 1e-9)
            << c.acceleration << "/" << c.deceleration << " at " << c.fraction;
    }

    const std::pair<double, double> ratios[] = {{0, 0}, {0.3, 0.3}, {0.5, 0.4}};
    for (const auto& [a, d] : ratios) {
        const QvGfx::AccelerateDecelerateTransition transition(1, 1, a, d);
        // The speed trapezoid covers distance 1: peak * (a/2 + (1 - a - d) + d/2) = 1 gives peak =
        // 2 / (2 - a - d), for example 2/1.1 when a = 0.5 and d = 0.4.
        EXPECT_DOUBLE_EQ(transition.GetPeakSpeed(), 2 / (2 - a - d));
        // The speed between the ramps is the peak speed.
        const double middle = a + (1 - a - d) / 2;
        // A central difference over 0.02. For a = 0.5, d = 0.4 the flat part is [0.5, 0.6] and
        // middle is 0.55, so both samples, 0.54 and 0.56, stay on it.
        EXPECT_NEAR((transition.ValueAt(0, middle + 0.01) - transition.ValueAt(0, middle - 0.01)) / 0.02,
                    transition.GetPeakSpeed(), 1e-9)
            << a << "/" << d;
    }

    std::shared_ptr<const AnimationTransition> refused;
    // Ramps of 0.7 and 0.6 add up to more than the whole duration, so the transition is refused
    // and the output stays empty.
    EXPECT_EQ(manager.CreateAccelerateDecelerateTransition(1, 1, 0.7, 0.6, &refused), E_INVALIDARG);
    EXPECT_FALSE(refused);
}

TEST_F(StoryboardTest, TheManagerIsBusyWhileAStoryboardRunsAndTellsItsHandler)
{
    EXPECT_EQ(Status(), AnimationStatus::Idle);
    std::shared_ptr<const AnimationTransition> transition;
    ASSERT_EQ(manager.CreateLinearTransition(1, 1, &transition), S_OK);
    const auto variable = Run(transition);
    EXPECT_EQ(Status(), AnimationStatus::Busy);
    EXPECT_NEAR(ValueAt(manager, *variable, 10.5), 0.5, 1e-9);
    EXPECT_EQ(Status(), AnimationStatus::Busy);
    EXPECT_EQ(ValueAt(manager, *variable, 11), 1);
    EXPECT_EQ(Status(), AnimationStatus::Idle);
    // Exactly two changes: `Schedule` makes the manager Busy, and the update at 11 s (10 s start +
    // 1 s) makes it Idle again. The update at 10.5 s adds nothing.
    const std::vector<std::pair<AnimationStatus, AnimationStatus>> expected = {
        {AnimationStatus::Busy, AnimationStatus::Idle}, {AnimationStatus::Idle, AnimationStatus::Busy}};
    EXPECT_EQ(recorder.changes, expected);
}

TEST_F(StoryboardTest, AbandoningLeavesTheVariableWhereItWas)
{
    std::shared_ptr<const AnimationTransition> transition;
    ASSERT_EQ(manager.CreateLinearTransition(1, 1, &transition), S_OK);
    const auto variable = Run(transition);
    EXPECT_NEAR(ValueAt(manager, *variable, 10.25), 0.25, 1e-9);
    EXPECT_EQ(manager.AbandonAllStoryboards(), S_OK);
    EXPECT_EQ(Status(), AnimationStatus::Idle);
    // After abandoning, a later time no longer moves the variable: it keeps the 0.25 reached at
    // 10.25 s.
    EXPECT_NEAR(ValueAt(manager, *variable, 20), 0.25, 1e-9);
    EXPECT_EQ(recorder.changes.back(), std::pair(AnimationStatus::Idle, AnimationStatus::Busy));
}

TEST_F(StoryboardTest, AVariableReadsInsideItsBounds)
{
    std::shared_ptr<const AnimationTransition> transition;
    ASSERT_EQ(manager.CreateLinearTransition(1, 2, &transition), S_OK);
    const auto variable = Run(transition);
    ASSERT_EQ(variable->SetLowerBound(0.5), S_OK);
    ASSERT_EQ(variable->SetUpperBound(1.5), S_OK);
    // Raw values 0, 1 and 2 over one second are clamped into [0.5, 1.5]: at 10 s, 0 reads as 0.5;
    // at 11 s, 2 reads as 1.5.
    const std::pair<double, double> table[] = {{10, 0.5}, {10.5, 1}, {11, 1.5}};
    for (const auto& [seconds, expected] : table)
        EXPECT_NEAR(ValueAt(manager, *variable, seconds), expected, 1e-9) << seconds;
}

TEST_F(StoryboardTest, AnInjectedFaultFailsItsStepAndChangesNothing)
{
    std::shared_ptr<const AnimationTransition> transition;
    ASSERT_EQ(manager.CreateLinearTransition(1, 1, &transition), S_OK);
    const auto variable = Run(transition);
    AnimationStep failing{};
    // The lambda captures `failing` by reference, so each assignment below redirects the fault to
    // another step without installing a new injector.
    manager.SetFaultInjector([&failing](AnimationStep step) { return step == failing ? E_FAIL : S_OK; });

    failing = AnimationStep::Update;
    EXPECT_EQ(manager.Update(10.5), E_FAIL);
    failing = AnimationStep::GetValue;
    double value = -1;
    EXPECT_EQ(variable->GetValue(&value), E_FAIL);
    failing = AnimationStep::Abandon;
    EXPECT_EQ(manager.AbandonAllStoryboards(), E_FAIL);
    failing = AnimationStep::GetStatus;
    AnimationStatus status = AnimationStatus::Idle;
    EXPECT_EQ(manager.GetStatus(&status), E_FAIL);
    failing = AnimationStep::CreateStoryboard;
    std::shared_ptr<Storyboard> storyboard;
    EXPECT_EQ(manager.CreateStoryboard(&storyboard), E_FAIL);
    // On failure the output pointer is left empty.
    EXPECT_FALSE(storyboard);

    // Neither `GetStatus` nor `Update` fails with `GetTime` selected. The read at 10 s giving 0
    // shows that the `Update` at 10.5 s that failed earlier changed nothing.
    failing = AnimationStep::GetTime;
    EXPECT_EQ(Status(), AnimationStatus::Busy);
    EXPECT_EQ(ValueAt(manager, *variable, 10), 0); // the failed update moved nothing
}

TEST(AnimationTimer, ReadsTheCurrentClockInSeconds)
{
    // The timer reads this as 1.5 s, so the count is in nanoseconds.
    QvPlatform::ManualClock clock(QvPlatform::ManualClock::kDefaultStart, 1'500'000'000);
    const QvPlatform::ScopedClock scoped(clock);
    QvGfx::AnimationTimer timer;
    double seconds = 0;
    ASSERT_EQ(timer.GetTime(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 1.5);
    // 1.5 s plus 250 ms gives the 1.75 s checked below.
    clock.Advance(std::chrono::milliseconds(250));
    ASSERT_EQ(timer.GetTime(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 1.75);
    timer.SetFaultInjector([](AnimationStep) { return E_FAIL; });
    EXPECT_EQ(timer.GetTime(&seconds), E_FAIL);
}

} // namespace
