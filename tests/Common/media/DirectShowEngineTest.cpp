// The DirectShow engine plays between whole-millisecond positions, fills
// its rectangle, loops by seeking back when IsFinished drains an end of
// stream, keeps the first audio-only medium over CloseVideo until a stop
// names it, and keeps only the end of stream on its bus. Dropping a medium
// it cannot open, with the notice (wParam 1, lParam 0), is in the engine
// table.
#include "Common/media/PlayMultiMediaDirectShow.h"

#include "EngineNoticeFixture.h"
#include "Platform/Media/Player.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(Only().StartPosition(), 5'000'000);
    EXPECT_EQ(Only().StopPosition(), 19'000'000);
    EXPECT_NEAR(EndPosition(), 1.9, 0.1);
    EXPECT_TRUE(m_engine->IsFinished(m_window, m_notices.back().wParam, 0));
    EXPECT_TRUE(m_ds->Objects().empty());
}

TEST_F(DirectShowEngine, AnEndNotAfterTheStartPlaysToTheEndOfTheMedium)
{
    Play({Clip().wstring(), QvCommon::kMediaPlayOnce, false, false, 1.5, 1.0});
    EXPECT_EQ(Only().StartPosition(), 15'000'000);
    EXPECT_NEAR(static_cast<double>(Only().StopPosition()) / 1e7, 2.0, 0.1) << "the medium's length";
    EXPECT_NEAR(EndPosition(), 2.0, 0.1);
}

TEST_F(DirectShowEngine, AStartPastTheEndStartsAtTheEnd)
{
    Play({ShortClip().wstring(), QvCommon::kMediaPlayOnce, false, false, 3.0, 0});
    EXPECT_EQ(Only().StartPosition(), Only().StopPosition());
    RunUntil([&] { return m_ds->Objects().empty(); });
    EXPECT_EQ(m_answers.back(), true);
}

TEST_F(DirectShowEngine, ALoopRestartsAtItsStartKeepsTheMediumAndCountsAsFinished)
{
    Play({ShortClip().wstring(), QvCommon::kMediaLoop});
    EXPECT_FALSE(m_engine->AllFinished()) << "not looped yet";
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
    // The notice the bus posts names the player by its id, and only its end
    // of stream reaches it: one notice for the whole run.
    RunUntil([&] { return m_ds->Objects().empty(); });
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices.front().lParam, 0);
    EXPECT_NE(m_notices.front().wParam, 0u);
}

TEST(DirectShowEngineCreation, NeedsTheMediaRuntime)
{
    QvPlatform::Media::OverrideRuntimeAvailable(false);
    EXPECT_THROW(Create_CPlayMultiMediaDirectShow(nullptr), std::runtime_error);
    QvPlatform::Media::ClearProbeOverrides();
    EXPECT_NE(Create_CPlayMultiMediaDirectShow(nullptr), nullptr);
}

} // namespace
