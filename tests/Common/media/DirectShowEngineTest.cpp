// The DirectShow engine plays between whole-millisecond positions, fills
// its rectangle, loops by seeking back when IsFinished drains an end of
// stream, keeps the first audio-only medium over CloseVideo until a stop
// names it, and keeps only the end of stream on its bus once prerolled.
// Its media preroll while the slide goes on: each wakes the main window
// once for that, and IsFinished then starts it. Dropping a medium it cannot
// open, with the notice (wParam 1, lParam 0), is in the engine table.
#include "Common/media/PlayMultiMediaDirectShow.h"

#include "EngineNoticeFixture.h"
#include "Platform/Media/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

namespace {

using QvTest::MediaFields;
using QvTest::Notice;

class DirectShowEngine : public QvTest::MediaEngineTest {
protected:
    void SetUp() override
    {
        MediaEngineTest::SetUp();
        auto engine = std::make_unique<CPlayMultiMediaDirectShow>(nullptr);
        m_ds = engine.get();
        m_engine = std::move(engine);
    }
    const CMmObject& Only() const
    {
        EXPECT_EQ(m_ds->Objects().size(), 1u);
        return *m_ds->Objects().front();
    }
    // Runs until every medium has prerolled, handing the wake-ups to
    // IsFinished as the main window does; forgets them then.
    void Prerolled()
    {
        RunUntil([&] {
            return std::all_of(m_ds->Objects().begin(), m_ds->Objects().end(),
                               [](const auto& object) { return object->GetPlayer()->IsPrerolled(); });
        });
        m_notices.clear();
        m_answers.clear();
    }
    // The position where the only medium's stream ended.
    double EndPosition()
    {
        RunUntil([&] { return !m_notices.empty(); }, false);
        const auto position = Only().GetPlayer()->Position();
        EXPECT_TRUE(position);
        return position.value_or(-1);
    }

    CPlayMultiMediaDirectShow* m_ds = nullptr;
};

TEST_F(DirectShowEngine, TimesAreWholeMillisecondsAndTheStreamEndsAtTheEnd)
{
    Play({Clip().wstring(), QvCommon::kMediaPlayOnce, false, false, 0.5, 1.9});
    Prerolled();
    EXPECT_EQ(Only().StartPosition(), 5'000'000);
    EXPECT_EQ(Only().StopPosition(), 19'000'000);
    EXPECT_NEAR(EndPosition(), 1.9, 0.1);
    EXPECT_TRUE(m_engine->IsFinished(m_window, m_notices.back().wParam, 0));
    EXPECT_TRUE(m_ds->Objects().empty());
}

TEST_F(DirectShowEngine, AnEndNotAfterTheStartPlaysToTheEndOfTheMedium)
{
    Play({Clip().wstring(), QvCommon::kMediaPlayOnce, false, false, 1.5, 1.0});
    Prerolled();
    EXPECT_EQ(Only().StartPosition(), 15'000'000);
    EXPECT_NEAR(static_cast<double>(Only().StopPosition()) / 1e7, 2.0, 0.1) << "the medium's length";
    EXPECT_NEAR(EndPosition(), 2.0, 0.1);
}

TEST_F(DirectShowEngine, AStartPastTheEndStartsAtTheEnd)
{
    Play({ShortClip().wstring(), QvCommon::kMediaPlayOnce, false, false, 3.0, 0});
    Prerolled();
    EXPECT_EQ(Only().StartPosition(), Only().StopPosition());
    RunUntil([&] { return m_ds->Objects().empty(); });
    EXPECT_EQ(m_answers.back(), true);
}

TEST_F(DirectShowEngine, ALoopRestartsAtItsStartKeepsTheMediumAndCountsAsFinished)
{
    Play({ShortClip().wstring(), QvCommon::kMediaLoop});
    EXPECT_FALSE(m_engine->AllFinished()) << "not looped yet";
    Prerolled();
    const QvPlatform::Media::Player* player = Only().GetPlayer();
    RunUntil([&] { return player->LoopCount() >= 3; });
    ASSERT_EQ(m_ds->Objects().size(), 1u) << "a looping medium is never removed";
    EXPECT_TRUE(Only().looped);
    EXPECT_TRUE(m_engine->AllFinished());
    for (const bool answer : m_answers) EXPECT_TRUE(answer);
}

TEST_F(DirectShowEngine, TheFirstAudioOnlyMediumOutlivesCloseVideoUntilItIsStopped)
{
    Play({Tone().wstring(), QvCommon::kMediaLoop});
    Play({ShortClip().wstring(), QvCommon::kMediaLoop});
    Play({Clip().wstring(), QvCommon::kMediaLoop});
    ASSERT_EQ(m_ds->Objects().size(), 3u);
    EXPECT_EQ(m_ds->KeptObject(), nullptr) << "sound alone only once it has prerolled";
    Prerolled();
    EXPECT_TRUE(m_ds->Objects().front()->audioOnly);
    EXPECT_EQ(m_ds->KeptObject(), m_ds->Objects().front().get());
    EXPECT_FALSE(m_engine->IsVideoIdle());
    EXPECT_EQ(m_ds->Objects().back()->Window() != nullptr, true) << "video gets a media window";
    EXPECT_EQ(m_ds->Objects().front()->Window(), nullptr) << "sound does not";

    m_engine->CloseVideo();
    ASSERT_EQ(m_ds->Objects().size(), 1u);
    EXPECT_TRUE(m_ds->Objects().front()->audioOnly);
    EXPECT_TRUE(m_engine->IsVideoIdle());

    // A stop event for its source, in another case, ends the kept medium.
    std::wstring upper = Tone().wstring();
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    Play({upper, QvCommon::kMediaStop});
    EXPECT_TRUE(m_ds->Objects().empty());
    EXPECT_EQ(m_ds->KeptObject(), nullptr);
}

TEST_F(DirectShowEngine, TheBusKeepsOnlyTheEndAndNamesThePlayer)
{
    Play({Clip().wstring(), QvCommon::kMediaPlayOnce});
    const WPARAM id = static_cast<WPARAM>(Only().GetPlayer()->Id());
    // The notices the bus posts name the player by its id: one when it has
    // prerolled, then only its end of stream, for the whole run.
    RunUntil([&] { return m_ds->Objects().empty(); });
    EXPECT_EQ(m_notices, (std::vector<Notice>{{id, 0}, {id, 0}}));
    EXPECT_EQ(m_answers, (std::vector<bool>{false, true}));
}

TEST(DirectShowEngineCreation, NeedsTheMediaRuntime)
{
    QvPlatform::Media::OverrideRuntimeAvailable(false);
    EXPECT_THROW(Create_CPlayMultiMediaDirectShow(nullptr), std::runtime_error);
    QvPlatform::Media::ClearProbeOverrides();
    EXPECT_NE(Create_CPlayMultiMediaDirectShow(nullptr), nullptr);
}

} // namespace
