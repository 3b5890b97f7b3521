/*
 * Drives the slide helper through the test fixture, which writes channel files into a folder and
 * reads them back. The tests cover six things: how sub-channels are merged in place of their
 * placeholder slides, the status slide shown for an unreadable channel, high-priority and popup
 * detection, the play-list mode derived from settings, the choice of the first slide, and
 * stepping. Popup tests swap in a cache engine and a popup-store host, registered globally for the
 * fixture's lifetime. A status slide is recognised by being a forced include and is read through
 * the title text of its fourth object.
 */
#include "NavigationFixture.h"

#include "Common/render/WipeManager.h"
#include "Lib/reader/PathRelocator.h"
#include "Lumivue/StatusSlides.h"
#include "Utils/CapturingLog.h"
#include "Utils/QvInfoStore.h"
#include "support/MockPlayerEngine.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using QvTest::NavigationFixture;
using ::testing::ElementsAre;
using Names = std::vector<std::string>;

using SlideHelperReading = NavigationFixture;

// ---- sub-channels ------------------------------------------------------------------------------

struct SubchannelCase {
    // Label passed to SCOPED_TRACE, so a failing case names itself.
    const char* what;
    // Each body gets the "CHNL 1002" header before it is written; the other files are reached only
    // through SUBCHANNEL lines.
    std::map<std::string, std::string> files; // "main.chn" is read
    // Expected slide names in order after merging; placeholder slides never appear here.
    Names slides;
};

// A placeholder's sub-channel slides take its place in order, e.g. a, P(sub: x, y), b gives a, x,
// y, b. A channel that is already read (itself, a second placeholder, or a mutual reference) adds
// nothing, so the recursion ends.
TEST_F(SlideHelperReading, SubchannelsAreMergedBeforeTheirPlaceholders)
{
    // The missing and blank cases show that an unreadable or blank reference just drops the
    // placeholder, and reading goes on with the next slide.
    const SubchannelCase cases[] = {
        {"one sub-channel",
         {{"main.chn", "SLIDE \"a\" END SLIDE \"P\" SUBCHANNEL \"sub.chn\" END SLIDE \"b\" END"},
          {"sub.chn", "SLIDE \"x\" END SLIDE \"y\" END"}},
         {"a", "x", "y", "b"}},
        {"a channel naming itself is read once",
         {{"main.chn", "SLIDE \"a\" END SLIDE \"P\" SUBCHANNEL \"main.chn\" END"}},
         {"a"}},
        {"the second placeholder of a sub-channel finds it read",
         {{"main.chn", "SLIDE \"a\" END SLIDE \"P\" SUBCHANNEL \"sub.chn\" END SLIDE \"Q\" SUBCHANNEL \"sub.chn\" END"},
          {"sub.chn", "SLIDE \"x\" END"}},
         {"a", "x"}},
        {"a missing sub-channel leaves its place empty",
         {{"main.chn", "SLIDE \"a\" END SLIDE \"P\" SUBCHANNEL \"none.chn\" END SLIDE \"b\" END"}},
         {"a", "b"}},
        {"a blank sub-channel name is no sub-channel",
         {{"main.chn", "SLIDE \"a\" END SLIDE \"P\" SUBCHANNEL \"  \" END"}},
         {"a"}},
        {"sub-channels nest",
         {{"main.chn", "SLIDE \"P\" SUBCHANNEL \"s1.chn\" END SLIDE \"z\" END"},
          {"s1.chn", "SLIDE \"Q\" SUBCHANNEL \"s2.chn\" END SLIDE \"m\" END"},
          {"s2.chn", "SLIDE \"n\" END"}},
         {"n", "m", "z"}},
        {"two channels naming each other",
         {{"main.chn", "SLIDE \"a\" END SLIDE \"P\" SUBCHANNEL \"other.chn\" END"},
          {"other.chn", "SLIDE \"o\" END SLIDE \"Q\" SUBCHANNEL \"main.chn\" END"}},
         {"a", "o"}},
    };
    // Each case writes into its own temporary folder, so one case's files are never found by
    // another.
    for (const SubchannelCase& c : cases) {
        SCOPED_TRACE(c.what);
        QvTest::TempDir folder;
        // Only the bodies differ between cases; the same header line is prepended to every file.
        for (const auto& [name, body] : c.files)
            QvTest::WriteFile(folder / name, "CHNL 1002\r\n" + body);
        // Only main.chn is named; every other file is found through its SUBCHANNEL reference,
        // relative to the same folder.
        const auto channel = Read((folder / "main.chn").string());
        // Names turns the slide list into plain names, so a whole case compares in one assertion.
        EXPECT_EQ(Names(channel->GetSlides()), c.slides);
        // The channel counts as read even when one of its sub-channels was missing.
        EXPECT_TRUE(channel->IsChannelRead());
    }
}

// Nested merging: the main channel's P pulls in sub.chn, whose Q pulls in s2.chn. The result is a,
// b, x, n, y, and the tests below check the aliases and navigation targets each merged slide
// carries.
TEST_F(SlideHelperReading, MergedSlidesCarryThePlaceholderNameAndItsMissingTargets)
{
    // Written before sub.chn is read, so Q's reference to it resolves.
    Channel("s2.chn", "SLIDE \"n\" END");
    Channel("sub.chn", "SLIDE \"x\" PREVIOUS_SLIDE \"own\" END SLIDE \"Q\" SUBCHANNEL \"s2.chn\" END SLIDE \"y\" END");
    // P's PREVIOUS_SLIDE and NEXT_SLIDE name slides of the main channel, which the merged run
    // inherits at its ends.
    const auto channel = Read(Channel("main.chn", "SLIDE \"a\" END SLIDE \"b\" END "
                                                  "SLIDE \"P\" SUBCHANNEL \"sub.chn\" PREVIOUS_SLIDE \"a\" "
                                                  "NEXT_SLIDE \"b\" END"));
    // Q has been replaced by n, so the placeholder nesting is flattened into one list.
    ASSERT_THAT(Names(channel->GetSlides()), ElementsAre("a", "b", "x", "n", "y"));
    const auto& slides = channel->GetSlides();
    // x came in through P only, so P is its single alias.
    EXPECT_THAT(slides[2]->GetAliasNames(), ElementsAre(CStringW(L"P")));
    // n came in through Q inside P: the inner placeholder is listed first, then the outer one.
    EXPECT_THAT(slides[3]->GetAliasNames(), ElementsAre(CStringW(L"Q"), CStringW(L"P")));
    // The first slide keeps its own previous target; the last one takes the
    // placeholder's next target.
    ASSERT_TRUE(slides[2]->GetPreviousSlide());
    // The first merged slide keeps a previous target it already has, so P's "a" is not applied
    // here.
    EXPECT_EQ(slides[2]->GetPreviousSlide()->text, L"own");
    ASSERT_TRUE(slides[4]->GetNextSlide());
    // y is the last slide of P's run, so it takes P's next target.
    EXPECT_EQ(slides[4]->GetNextSlide()->text, L"b");
    // n is the last slide of Q's run, but Q names no next target and n is not last in P's run, so
    // it has none.
    EXPECT_FALSE(slides[3]->GetNextSlide());
}

// A channel file that cannot be read still yields one slide: a forced-include status slide named
// "unnamed".
TEST_F(SlideHelperReading, AnUnreadableChannelShowsTheDownloadErrorSlide)
{
    // missing.chn is never written, so the read fails.
    const auto channel = Read((m_dir / "missing.chn").string());
    ASSERT_EQ(channel->GetSlides().size(), 1u);
    EXPECT_EQ(NameOf(channel->GetSlides()[0]), "unnamed");
    EXPECT_TRUE(channel->GetSlides()[0]->IsForcedInclude());
    // The failure shows here, which distinguishes it from an empty channel that was read.
    EXPECT_FALSE(channel->IsChannelRead());

    // A channel that was read but holds nothing stays empty.
    EXPECT_TRUE(Read(Channel("empty.chn", ""))->GetSlides().empty());
}

// SECONDS sets the display time; slide b, which gives none, gets 20 seconds.
TEST_F(SlideHelperReading, RunSecondsAreTheSlideSeconds)
{
    const auto channel = Read(Channel("main.chn", "SLIDE \"a\" SECONDS 7 END SLIDE \"b\" END"));
    EXPECT_EQ(channel->GetSlides()[0]->GetDisplaySeconds(), 7);
    EXPECT_EQ(channel->GetSlides()[1]->GetDisplaySeconds(), 20);
}

// A helper with no services set reads nothing, returns 0 and leaves the channel empty; compare the
// cache case below, which returns 1.
TEST_F(SlideHelperReading, WithoutSettingsNothingIsRead)
{
    SlideHelper helper;
    ChannelModel channel;
    ChannelReadSet read;
    // A fresh read set means no channel counts as already read.
    EXPECT_EQ(helper.ReadSlides(channel, Channel("main.chn", "SLIDE \"a\" END").c_str(), read, false), 0);
    EXPECT_TRUE(channel.GetSlides().empty());
}

// The image reference "img/a.png" is resolved against the folder of the channel file (m_dir), not
// the working folder.
TEST_F(SlideHelperReading, ReferencesAreRelocatedBesideTheChannelFile)
{
    const auto channel = Read(Channel("main.chn", "SLIDE \"a\" OBJECT_BEGIN \"pic\" BIMAGE \"img/a.png\" "
                                                  "RECTANGLE 0 0 10 10 OBJECT_END END"));
    const auto& objects = channel->GetSlides()[0]->GetAllObjects();
    ASSERT_FALSE(objects.empty());
    ASSERT_TRUE(objects[0]->GetImagePart());
    EXPECT_EQ(QvPlatform::WideToUtf8(objects[0]->GetImagePart()->GetImageSource(0).Str()),
              (m_dir / "img/a.png").string());
}

// A relative channel path is made absolute against the current folder when the relocator is made,
// so later changes of folder don't move the references.
TEST_F(SlideHelperReading, AChannelNamedByARelativePathIsRelocatedOnItsAbsoluteFolder)
{
    // The drawing side takes the references as they are: they must not
    // depend on the working folder of a later moment.
    const auto relocator = m_helper.MakeChannelRelocator("demo/main.chn");
    // Computed here from the test's own current folder, the same one the relocator saw.
    const std::filesystem::path expected = std::filesystem::current_path() / "demo/media/logo.png";
    EXPECT_EQ(QvPlatform::WideToUtf8(relocator->RelocatePath(L"media/logo.png").Str()), expected.string());
}

// ---- high priority and popup -------------------------------------------------------------------

struct PriorityCase {
    // Label for SCOPED_TRACE.
    const char* what;
    // Attributes inserted between the slide's name and its END.
    const char* slide;
    // Value written to EnablePlayerAlerting before the read.
    bool alertingOn;
    // Expected value of HasHighPrioritySlide after the read.
    bool highPriority;
};

// Only priority 10 counts. A slide with OPTIONS 1 is left out, and an alerting slide counts only
// while player alerting is enabled.
TEST_F(SlideHelperReading, HighPrioritySlidesOfEnabledKindsAreDetected)
{
    const PriorityCase cases[] = {
        {"a plain slide of priority 10", "PRIORITY 10", true, true},
        {"priority 9", "PRIORITY 9", true, false},
        {"a skipped slide", "PRIORITY 10 OPTIONS 1", true, false},
        {"an alerting slide with alerting on", "PRIORITY 10 ALERTING 1", true, true},
        {"an alerting slide with alerting off", "PRIORITY 10 ALERTING 1", false, false},
    };
    // The player settings are rewritten for each case, so no case depends on the one before it.
    for (const PriorityCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda captures the case by reference and edits the player section record.
        SetPlayer([&](QvUtils::PlayerSectionRecord& r) { r.EnablePlayerAlerting = c.alertingOn; });
        // The case's attributes are spliced in, e.g. SLIDE "a" PRIORITY 10 ALERTING 1 END.
        const auto channel = Read(Channel("main.chn", std::string("SLIDE \"a\" ") + c.slide + " END"));
        EXPECT_EQ(channel->HasHighPrioritySlide(), c.highPriority);
    }
}

// PopupBlocked wins over a popup-on-every-update setting: neither high priority nor popup is
// reported.
TEST_F(SlideHelperReading, ThePopupBlockStopsTheDetection)
{
    SetPlayer([](QvUtils::PlayerSectionRecord& r) {
        r.PopupBlocked = true;
        r.Popup = QvUtils::enEveryUpdate;
    });
    const auto channel = Read(Channel("main.chn", "SLIDE \"a\" PRIORITY 10 END"));
    // The channel does hold a priority 10 slide; the block alone makes this false.
    EXPECT_FALSE(channel->HasHighPrioritySlide());
    EXPECT_FALSE(channel->IsPopup());
}

// The engine's cache: channel location -> cached file.
class CacheEngine : public ::testing::NiceMock<QvTest::MockPlayerEngine> {
public:
    // Maps a channel location to the local file the engine claims to have cached for it.
    std::map<std::string, std::string> cached;

    // NiceMock keeps calls without expectations quiet; only GetLocalChannelFile gets a behaviour.
    CacheEngine()
    {
        // Returns false for any reference that matches neither a key nor a value, which is how a
        // missing cached channel fails below.
        ON_CALL(*this, GetLocalChannelFile)
            .WillByDefault([this](const char* reference, const char*, CStringA& localFile, bool) {
                // A sub-channel reference arrives as the cached file the
                // relocation made of it.
                for (const auto& [location, file] : cached) {
                    // Matching the file as well as the location lets a relocated sub-channel
                    // reference, already a file path, still be found.
                    if (location != reference && file != reference) continue;
                    localFile = file.c_str();
                    return true;
                }
                return false;
            });
    }
};

// Popup store host pointing the store at a file in the test folder and handing out the cache
// engine.
class PopupHost : public QvUtils::IPopupStoreHost {
public:
    std::string storePath;
    QvCommon::IPlayerEngine* engine = nullptr;

    // Copies the path with its terminator; false when path plus terminator does not fit the
    // buffer.
    bool GetPopupStorePath(char* buffer, std::size_t size) override
    {
        // A path of n characters needs n + 1 bytes, hence the >= test.
        if (storePath.size() >= size) return false;
        std::memcpy(buffer, storePath.c_str(), storePath.size() + 1);
        return true;
    }
    bool IsScreenSaver() override { return false; }
    QvCommon::IPlayerEngine* GetPlayerEngine() override { return engine; }
    // Writes a fixed five-letter name; size 6 counts the terminator.
    BOOL QueryUserName(char* buffer, DWORD* size) override
    {
        std::strcpy(buffer, "alice");
        *size = 6;
        return TRUE;
    }
};

// Reads through a cache engine whose popup store remembers the versions
// that popped up.
class SlideHelperPopup : public NavigationFixture {
protected:
    // The store file lives in m_dir, so popped-up versions persist between reads within one test.
    SlideHelperPopup()
    {
        m_host.storePath = (m_dir / "QvInfo.ini").string();
        m_host.engine = &m_engine;
        // The host is global; the destructor unregisters it so it never outlives this fixture.
        QvUtils::SetPopupStoreHost(&m_host);
        // The helper reads through the cache engine and the fixture's settings.
        m_helper.SetServices(&m_engine, &m_settings);
    }
    ~SlideHelperPopup() override { QvUtils::SetPopupStoreHost(nullptr); }

    // Declared before m_host, and both are constructed before the constructor body takes their
    // addresses.
    CacheEngine m_engine;
    PopupHost m_host;
};

// The first read of a version pops up and, because only high-priority slides are set to show on
// popup, turns high-priority-only on. Reading the same cached file again finds the version in the
// store: no popup, though the priority slide is still detected.
TEST_F(SlideHelperPopup, AChannelPopsUpOncePerVersion)
{
    // Key into the engine cache, not a file name; Read goes through GetLocalChannelFile.
    const std::string location = "http://server/main.chn";
    m_engine.cached[location] = Channel("cached.chn", "SLIDE \"a\" PRIORITY 10 END SLIDE \"b\" END");
    SetPlayer([](QvUtils::PlayerSectionRecord& r) {
        r.Popup = QvUtils::enEveryUpdate;
        r.OnSelectivePopupOnlyShowHighPrioritySlides = true;
    });

    const auto first = Read(location);
    EXPECT_THAT(Names(first->GetSlides()), ElementsAre("a", "b"));
    EXPECT_TRUE(first->IsPopup());
    EXPECT_TRUE(m_helper.IsHighPriorityOnly());

    // Cleared so that the second read is seen not to set it again.
    m_helper.SetHighPriorityOnly(false);
    const auto second = Read(location);
    EXPECT_TRUE(second->HasHighPrioritySlide());
    EXPECT_FALSE(second->IsPopup()) << "the same version already popped up";
    EXPECT_FALSE(m_helper.IsHighPriorityOnly());
}

// With selective popup, a sub-channel holding a priority 10 slide makes the merged channel pop up.
TEST_F(SlideHelperPopup, ASubchannelThatPopsUpPopsUpItsChannel)
{
    // Plain keys also work as locations, since the cache is matched by string equality.
    m_engine.cached["main"] = Channel("main.chn", "SLIDE \"a\" END SLIDE \"P\" SUBCHANNEL \"alert\" END");
    m_engine.cached["alert"] = Channel("alert.chn", "SLIDE \"x\" PRIORITY 10 END");
    SetPlayer([](QvUtils::PlayerSectionRecord& r) { r.Popup = QvUtils::enSelective; });

    const auto channel = Read("main");
    EXPECT_THAT(Names(channel->GetSlides()), ElementsAre("a", "x"));
    EXPECT_TRUE(channel->IsPopup());
}

// The engine finds no file, so ReadSlides returns 1 and records the location as not read.
TEST_F(SlideHelperPopup, AMissingCachedChannelFails)
{
    ChannelModel channel;
    ChannelReadSet read;
    EXPECT_EQ(m_helper.ReadSlides(channel, "http://server/none.chn", read, false), 1);
    // The read set is keyed by the wide location string, and the value says whether it was read.
    EXPECT_FALSE(read[CStringW(L"http://server/none.chn")]);
}

// ---- play-list modes ---------------------------------------------------------------------------

using SlideHelperPlayList = NavigationFixture;

// Messaging adds 1 and alerting adds 2 to the mode. The screensaver gets the opposite switches, so
// its mode is 3 minus the player's, e.g. player messaging only gives 1 and screensaver 2.
TEST_F(SlideHelperPlayList, ModeFollowsTheSwitchesOfTheOutput)
{
    struct Case {
        bool messaging;
        bool alerting;
        std::int32_t mode;
    };
    const Case cases[] = {{true, true, 3}, {true, false, 1}, {false, true, 2}, {false, false, 0}};
    for (const Case& c : cases) {
        // The trace shows the two switches as digits, e.g. "10".
        SCOPED_TRACE(testing::Message() << c.messaging << c.alerting);
        SetPlayer([&](QvUtils::PlayerSectionRecord& r) {
            r.EnablePlayerMessaging = c.messaging;
            r.EnablePlayerAlerting = c.alerting;
        });
        SetScreenSaver([&](QvUtils::ScreenSaverRecord& r) {
            r.EnableScreensaverMessaging = !c.messaging;
            r.EnableScreensaverAlerting = !c.alerting;
        });
        EXPECT_EQ(m_helper.GetPlayListModeFromSettings(false), c.mode);
        EXPECT_EQ(m_helper.GetPlayListModeFromSettings(true), 3 - c.mode);
    }
    // A helper without settings yields mode 0.
    EXPECT_EQ(SlideHelper().GetPlayListModeFromSettings(false), 0);
}

// The initial mode differs from the one the settings give, so a change is reported until
// PreparePlayList stores the new mode. With alerting off, the alerting slide is filtered out of
// the play list.
TEST_F(SlideHelperPlayList, PreparingStoresTheModeAndFiltersTheSlides)
{
    const auto channel = Read(Channel("main.chn", "SLIDE \"a\" END SLIDE \"alert\" ALERTING 1 END"));
    SetPlayer([](QvUtils::PlayerSectionRecord& r) { r.EnablePlayerAlerting = false; });
    EXPECT_TRUE(m_helper.HasPlayListModeChanged(false)) << "3 at start";
    m_helper.PreparePlayList(channel.get(), false, 0, nullptr);
    EXPECT_EQ(m_helper.GetPlayListMode(), 1);
    EXPECT_FALSE(m_helper.HasPlayListModeChanged(false));
    EXPECT_THAT(Names(channel->GetPlayList()), ElementsAre("a"));
    // A null channel is passed as well, with no assertion on the outcome.
    m_helper.PreparePlayList(nullptr, false, 0, nullptr);
}

// With SetOrvexPlayer on, the mode comes from PlayerKind: 1 gives 7, 2 and 3 give 6, and any other
// kind gives 3.
TEST_F(SlideHelperPlayList, TheCloudEditionPlaysTheOutputOfItsPlayerKind)
{
    const std::pair<int, std::int32_t> cases[] = {{1, 7}, {2, 6}, {3, 6}, {0, 3}, {4, 3}};
    for (const auto& [kind, mode] : cases) {
        SCOPED_TRACE(kind);
        // A fresh helper per case, without engine, so no stored mode carries over.
        SlideHelper helper;
        helper.SetServices(nullptr, &m_settings);
        SetGeneral([&](QvUtils::GeneralSettings& g) {
            g.SetOrvexPlayer(true);
            g.PlayerKind = kind;
        });
        ChannelModel channel;
        helper.PreparePlayList(&channel, false, 0, nullptr);
        EXPECT_EQ(helper.GetPlayListMode(), mode);
    }
}

// ---- the first slide ---------------------------------------------------------------------------

using SlideHelperFirstSlide = NavigationFixture;

// A priority 10 slide beats the resume name, a resume name found in the channel beats the first
// slide, and a missing or empty name falls back to the first slide. When every slide is skipped,
// the status slide is chosen instead.
TEST_F(SlideHelperFirstSlide, HighPriorityWinsOverTheResumeNameWhichWinsOverTheFirstSlide)
{
    struct Case {
        const char* slides;
        const wchar_t* resume;
        const char* next;
        bool resumeNow;
    };
    const Case cases[] = {
        {"SLIDE \"a\" END SLIDE \"b\" END SLIDE \"hot\" PRIORITY 10 END", L"b", "hot", false},
        {"SLIDE \"a\" END SLIDE \"b\" END", L"b", "b", true},
        {"SLIDE \"a\" END SLIDE \"b\" END", L"gone", "a", false},
        {"SLIDE \"a\" END SLIDE \"b\" END", L"", "a", false},
        {"SLIDE \"a\" OPTIONS 1 END", L"", "No Presentation Published", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slides);
        m_helper.SetResumeSlideName(c.resume);
        m_helper.InitializeChannel(Playable(Channel("main.chn", c.slides)), nullptr);
        ASSERT_TRUE(m_helper.GetCurrentChannel());
        const auto& next = m_helper.GetNextSlide();
        ASSERT_TRUE(next);
        // The status slide has no slide name to compare, so it is identified as a forced include
        // appended at the end of the play list.
        if (next->IsForcedInclude()) {
            // The status slide names itself in its title object.
            EXPECT_EQ(std::string(c.next), "No Presentation Published");
            EXPECT_EQ(m_helper.GetCurrentChannel()->GetPlayList().back(), next);
        } else {
            EXPECT_EQ(NameOf(next), c.next);
        }
        // The helper resumes immediately only when the resume name itself was chosen.
        EXPECT_EQ(m_helper.IsResumeNow(), c.resumeNow);
        EXPECT_TRUE(m_helper.IsChannelChanged());
        EXPECT_FALSE(m_helper.GetPendingChannel());
        // Reset so that the next case observes its own channel change.
        m_helper.SetChannelChanged(false);
    }
}

// While media is unfinished, a new channel that continues the slide on screen is parked as
// pending: the current channel stays, and the resumed slide is queued from the pending one.
TEST_F(SlideHelperFirstSlide, AContinuingSlideWaitsForItsMediaInThePendingChannel)
{
    QvTest::FakeMedia media;
    m_helper.InitializeChannel(Playable(Channel("one.chn", "SLIDE \"a\" END SLIDE \"b\" END")), &media);
    ChannelModel* first = m_helper.GetCurrentChannel();
    m_helper.SetChannelChanged(false);

    // Media still running is what makes the channel wait.
    media.finished = false;
    m_helper.SetResumeSlideName(L"b");
    m_helper.InitializeChannel(Playable(Channel("two.chn", "SLIDE \"a\" END SLIDE \"b\" END")), &media);
    EXPECT_EQ(m_helper.GetCurrentChannel(), first) << "the slide on screen goes on in the old channel";
    ASSERT_TRUE(m_helper.GetPendingChannel());
    EXPECT_EQ(NameOf(m_helper.GetNextSlide()), "b");
    EXPECT_FALSE(m_helper.IsChannelChanged());

    // A later read that does not continue replaces both.
    m_helper.SetResumeSlideName(L"");
    // Without a resume name there is nothing to continue, so the read replaces current and pending
    // at once.
    m_helper.InitializeChannel(Playable(Channel("three.chn", "SLIDE \"c\" END")), &media);
    EXPECT_FALSE(m_helper.GetPendingChannel());
    EXPECT_THAT(Names(m_helper.GetCurrentChannel()->GetSlides()), ElementsAre("c"));
    EXPECT_TRUE(m_helper.IsChannelChanged());
}

// Re-initialising the current channel with a resume name never makes it pending, even with media
// unfinished.
TEST_F(SlideHelperFirstSlide, ChoosingAgainInTheCurrentChannelKeepsIt)
{
    QvTest::FakeMedia media;
    media.finished = false;
    m_helper.InitializeChannel(Playable(Channel("one.chn", "SLIDE \"a\" END SLIDE \"b\" END")), &media);
    ChannelModel* current = m_helper.GetCurrentChannel();
    m_helper.SetResumeSlideName(L"b");
    m_helper.InitializeCurrentChannel();
    EXPECT_EQ(m_helper.GetCurrentChannel(), current);
    EXPECT_FALSE(m_helper.GetPendingChannel()) << "the channel on screen never waits for itself";
    EXPECT_EQ(NameOf(m_helper.GetNextSlide()), "b");
    EXPECT_TRUE(m_helper.IsResumeNow());
}

// Activation moves the pending channel to current, clears pending and reports a channel change.
TEST_F(SlideHelperFirstSlide, ThePendingChannelBecomesCurrentOnActivation)
{
    QvTest::FakeMedia media;
    media.finished = false;
    m_helper.SetResumeSlideName(L"a");
    m_helper.InitializeChannel(Playable(Channel("one.chn", "SLIDE \"a\" END")), &media);
    ChannelModel* pending = m_helper.GetPendingChannel();
    ASSERT_TRUE(pending);
    m_helper.ActivatePendingChannel();
    EXPECT_EQ(m_helper.GetCurrentChannel(), pending);
    EXPECT_FALSE(m_helper.GetPendingChannel());
    EXPECT_TRUE(m_helper.IsChannelChanged());
}

// For channels with a play order, the new channel continues at the entry selected in the old one
// (b) without a resume name. A popup channel starts at its own first entry instead.
TEST_F(SlideHelperFirstSlide, ACloudChannelContinuesTheEntryOnScreen)
{
    const std::string slides = "SLIDE \"a\" END SLIDE \"b\" END SLIDE \"c\" END";
    auto old = Playable(Channel("old.chn", slides));
    for (const wchar_t* name : {L"a", L"b", L"c"})
        old->AppendToPlayOrder(name);
    // Selects b in the old channel's play order; the fresh channel then resumes there.
    old->SelectPlayOrderEntry({L"b", 0});
    m_helper.InitializeChannel(std::move(old), nullptr);

    auto fresh = Playable(Channel("new.chn", slides));
    for (const wchar_t* name : {L"a", L"b", L"c"})
        fresh->AppendToPlayOrder(name);
    m_helper.InitializeChannel(std::move(fresh), nullptr);
    EXPECT_EQ(NameOf(m_helper.GetNextSlide()), "b");
    EXPECT_TRUE(m_helper.IsResumeNow());

    // A channel that pops up starts from its own position.
    auto popup = Playable(Channel("popup.chn", slides));
    for (const wchar_t* name : {L"a", L"b", L"c"})
        popup->AppendToPlayOrder(name);
    popup->SetPopup(true);
    m_helper.InitializeChannel(std::move(popup), nullptr);
    EXPECT_EQ(NameOf(m_helper.GetNextSlide()), "a");
    EXPECT_FALSE(m_helper.IsResumeNow());
}

// ---- status channels ---------------------------------------------------------------------------

using SlideHelperStatus = NavigationFixture;

// The title text of a status slide.
std::string StatusTitle(const ChannelModel::SlidePtr& slide)
{
    // A slide that is not a forced include is content; fewer than four objects marks it as broken.
    if (!slide || !slide->IsForcedInclude()) return "(content)";
    const auto& objects = slide->GetAllObjects();
    // The fourth object is the title text.
    return objects.size() < 4 ? "(broken)" : QvPlatform::WideToUtf8(objects[3]->GetTextObject()->GetStateText(0, true).Str());
}

// Code 0 shows the wait title and 2 the no-connection title; every other code, including
// negatives, shows the download error. The status slide replaces the first slide of a status
// channel and is queued next.
TEST_F(SlideHelperStatus, AnInfoCodeReplacesOnlyAStatusChannel)
{
    const std::pair<int, const char*> codes[] = {{0, "Please Wait While Downloading Presentation"},
                                                 {1, "Error Downloading Presentation"},
                                                 {2, "No Server Connection"},
                                                 {3, "Error Downloading Presentation"},
                                                 {-4, "Error Downloading Presentation"}};
    for (const auto& [code, title] : codes) {
        SCOPED_TRACE(code);
        // A fresh wait channel per code, with its first slide set on screen, makes the status
        // channel current.
        m_helper.SetCurrentChannel(MakeWaitChannel(&m_settings));
        m_helper.SetCurrentSlide(m_helper.GetCurrentChannel()->GetSlides()[0]);
        m_helper.ShowInfoSlide(code, false);
        EXPECT_EQ(StatusTitle(m_helper.GetNextSlide()), title);
        // Both the channel's first slide and the next slide become the new status slide.
        EXPECT_EQ(m_helper.GetCurrentChannel()->GetSlides()[0], m_helper.GetNextSlide());
    }

    // Content on screen, or coming next, stays.
    m_helper.SetCurrentSlide(nullptr);
    // Content coming next: the info code must not replace it.
    m_helper.InitializeChannel(Playable(Channel("main.chn", "SLIDE \"a\" END")), nullptr);
    ChannelModel* content = m_helper.GetCurrentChannel();
    m_helper.ShowInfoSlide(1, false);
    EXPECT_EQ(m_helper.GetCurrentChannel(), content);
    EXPECT_EQ(NameOf(m_helper.GetNextSlide()), "a");

    m_helper.SetCurrentSlide(m_helper.GetNextSlide());
    m_helper.SetNextSlide(nullptr);
    // Content on screen with nothing queued also stays.
    m_helper.ShowInfoSlide(0, false);
    EXPECT_EQ(m_helper.GetCurrentChannel(), content);
}

// A status slide that is only queued, not on screen, is replaced as well.
TEST_F(SlideHelperStatus, AStatusSlideComingNextIsReplacedToo)
{
    m_helper.InitializeChannel(Playable(Channel("main.chn", "SLIDE \"a\" OPTIONS 1 END")), nullptr);
    ASSERT_EQ(StatusTitle(m_helper.GetNextSlide()), "No Presentation Published");
    m_helper.ShowInfoSlide(2, false);
    EXPECT_EQ(StatusTitle(m_helper.GetNextSlide()), "No Server Connection");
}

// ---- stepping ----------------------------------------------------------------------------------

TEST_F(SlideHelperFirstSlide, SteppingBackSetsTheBackwardFlag)
{
    // The wipe manager records direction: IsReverse reports whether the last step went backward.
    QvCommon::WipeManager wipes(nullptr, nullptr, nullptr, false);
    const auto channel = Playable(Channel("main.chn", "SLIDE \"a\" END SLIDE \"b\" END SLIDE \"c\" END"));
    const auto b = channel->GetPlayList()[1];
    // Each step starts from b: previous gives a and first gives a (both backward); next gives c
    // and current gives b (forward).
    const std::tuple<std::int32_t, bool, const char*> steps[] = {
        {kStepPrevious, true, "a"}, {kStepNext, false, "c"}, {kStepFirst, true, "a"}, {kStepCurrent, false, "b"}};
    for (const auto& [step, backward, slide] : steps) {
        SCOPED_TRACE(step);
        EXPECT_EQ(NameOf(m_helper.StepToSlide(step, channel.get(), b.get(), &wipes)), slide);
        EXPECT_EQ(wipes.IsReverse(), backward);
    }
    // Without a channel there is nothing to step to, so the result is null.
    EXPECT_FALSE(m_helper.StepToSlide(kStepNext, nullptr, b.get(), &wipes));
}

// Without an engine the read logs the missing engine, then logs the choice of the first slide.
TEST_F(SlideHelperFirstSlide, TheReadIsLogged)
{
    QvTest::CapturingLog log;
    m_helper.InitializeChannel(Playable(Channel("main.chn", "SLIDE \"a\" END")), nullptr);
    const auto texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "ReadSlides: no PlayerEngine"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "LumivueApp::InitializeChannel::Set first slide"), texts.end());
}

} // namespace
