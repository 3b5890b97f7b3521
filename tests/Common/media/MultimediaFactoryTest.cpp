// The multimedia factory decides which engine plays a window's media and
// which objects start when their slide is shown, and hands the player's
// minimise, restore and mute to the engine and the background sound. A fake
// engine and a fake background sound write every call into one journal.
#include "Common/media/MultimediaFactory.h"

#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "ObjectTestSupport.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QvCommon {
namespace {

using Journal = std::vector<std::string>;
using ::testing::ElementsAre;

// The object must not be null. Its name is turned into UTF-8 so that journal entries can be
// compared as plain strings.
std::string NameOf(ObjectBase* object) { return QvPlatform::WideToUtf8(object->GetName().Str()); }

// Calls that show up in the expected journals are recorded there. StopAll, HideVideo, RepaintVideo
// and IsVideoIdle record nothing, so they never show up.
class FakeEngine final : public QvCommonProjectScope::IPlayMultiMedia {
public:
    explicit FakeEngine(Journal& journal) : m_journal(journal) {}
    // A single flag answers both AllFinished and IsFinished, and tests flip it through
    // FakeEngines::made.
    bool finished = false;

    void CloseAll() override { m_journal.push_back("CloseAll"); }
    void CloseVideo() override { m_journal.push_back("CloseVideo"); }
    bool AllFinished() override { return finished; }
    bool IsFinished(HWND window, WPARAM wParam, LPARAM lParam) override
    {
        // The window handle is written as an integer. Window() is 0x77, so its entries read
        // "IsFinished 119 …".
        m_journal.push_back("IsFinished " + std::to_string(reinterpret_cast<std::uintptr_t>(window)) + " " +
                            std::to_string(wParam) + " " + std::to_string(lParam));
        return finished;
    }
    bool IsVideoIdle() override { return true; }
    void Play(HWND, ObjectBase* object) override { m_journal.push_back("Play " + NameOf(object)); }
    void UpdatePositions() override { m_journal.push_back("UpdatePositions"); }
    void StopAll() override {}
    void PauseAll() override { m_journal.push_back("PauseAll"); }
    void ResumeAll() override { m_journal.push_back("ResumeAll"); }
    void HideVideo() override {}
    void ToggleSound(bool mute) override { m_journal.push_back(mute ? "ToggleSound(1)" : "ToggleSound(0)"); }
    void RepaintVideo() override {}
    void MuteFlaggedObjects() override { m_journal.push_back("MuteFlaggedObjects"); }

private:
    Journal& m_journal;
};

// Entries carry an "audio " prefix so that engine calls and background sound calls can be told
// apart in the one journal.
class FakeAudio final : public IBackgroundAudio {
public:
    explicit FakeAudio(Journal& journal) : m_journal(journal) {}
    void ClearFile() override { m_journal.push_back("audio ClearFile"); }
    void SetFile(const CStringW&) override { m_journal.push_back("audio SetFile"); }
    void Play() override { m_journal.push_back("audio Play"); }
    void SetWindow(HWND) override { m_journal.push_back("audio SetWindow"); }
    void Stop() override { m_journal.push_back("audio Stop"); }
    void HandleEvent(WPARAM event) override { m_journal.push_back("audio HandleEvent " + std::to_string(event)); }

private:
    Journal& m_journal;
};

class FakeEngines final : public IMediaEngineMaker {
public:
    explicit FakeEngines(Journal& journal) : m_journal(journal) {}
    bool mediaFoundation = true;
    // Points to the latest engine made, which the factory owns. It stays valid only while that
    // factory keeps the engine.
    FakeEngine* made = nullptr;

    bool IsMediaFoundationAvailable() override { return mediaFoundation; }
    std::unique_ptr<QvCommonProjectScope::IPlayMultiMedia> MakeEngine(MediaEngineKind kind, HINSTANCE) override
    {
        // The entry names the kind asked for, and EngineChoice compares exactly that against its
        // rows.
        m_journal.push_back(kind == MediaEngineKind::MediaFoundation ? "make MediaFoundation" : "make Dispatcher");
        auto engine = std::make_unique<FakeEngine>(m_journal);
        made = engine.get();
        return engine;
    }
    std::unique_ptr<IBackgroundAudio> MakeBackgroundAudio() override { return std::make_unique<FakeAudio>(m_journal); }

private:
    Journal& m_journal;
};

// The name is set so that Play entries read "Play <name>".
std::shared_ptr<Object> MediaObject(const wchar_t* name, const wchar_t* source, int event)
{
    auto content = std::make_shared<QvLib::ContentObjectMedia>();
    if (source) content->SetSource(std::make_shared<QvLib::Text>(CStringW(source)));
    content->SetEventKind(event);
    auto object = std::make_shared<Object>();
    object->SetName(CStringW(name));
    object->SetMediaPart(std::make_unique<MediaPart>(content));
    return object;
}

// The fakes never use this handle, and it is only compared. 0x77 is 119 in decimal.
HWND Window() { return reinterpret_cast<HWND>(0x77); }

// Web hosts that only count how many were made; with settings and a proxy,
// every StartBrowser hands the proxy on (counted in proxies).
BrowserHostMakers CountingHosts(int& made, int* proxies = nullptr)
{
    // Edge reports itself missing and its maker returns no host. The IE maker counts each call in
    // made, so made must outlive the makers that capture it by reference.
    BrowserHostMakers makers;
    makers.edgeInstalled = [] { return false; };
    makers.registerEdge = [](HINSTANCE, const std::wstring&) {};
    makers.edge = [](HINSTANCE, HWND, ObjectBase*, const std::wstring&, bool) -> BrowserHost { return nullptr; };
    makers.ie = [&made](HWND, ObjectBase*) -> BrowserHost {
        ++made;
        return nullptr;
    };
    // A pointer may be null, in which case proxy hand-offs go uncounted. The function always
    // returns false.
    makers.setProxy = [proxies](const std::string&) {
        if (proxies) ++*proxies;
        return false;
    };
    return makers;
}

// Browser content for an object.
void GiveWebPage(Object& object)
{
    auto content = std::make_shared<QvLib::ContentObjectBrowser>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(L"http://127.0.0.1/page.html")));
    object.SetBrowserPart(std::make_unique<BrowserPart>(content));
}
// The line the factory logs when the Media Foundation engine is asked for but the runtime is
// missing.
constexpr char kNoMediaFoundation[] =
    "MultimediaFactory::Initialize: Mfplat.dll not found. Windows Media Foundation is probably not installed.";

class MultimediaFactoryTest : public ::testing::Test {
protected:
    // Managers are created before the factory because the factory reads its settings through
    // globals. The raw pointer is taken before the maker's ownership moves into the factory.
    MultimediaFactoryTest()
    {
        globals.CreateManagers();
        auto engines = std::make_unique<FakeEngines>(journal);
        m_engines = engines.get();
        factory = std::make_unique<MultimediaFactory>(nullptr, globals, std::move(engines));
    }

    void SetVideoImplementation(int value)
    {
        QvUtils::GeneralSettings general = globals.GetSettingsManager()->GetGeneralSettingsManager().GetLocal();
        general.VideoImplementation = value;
        globals.GetSettingsManager()->GetGeneralSettingsManager().SetLocal(general);
    }
    void SetSoundOff(bool off)
    {
        QvUtils::PlayerSectionRecord record = globals.GetSettingsManager()->GetPlayerSectionSettings().GetBase();
        record.SoundOff = off;
        globals.GetSettingsManager()->GetPlayerSectionSettings().SetBase(record);
    }
    // Initialised over the Media Foundation engine, with a clean journal.
    void Started()
    {
        // Initialize records "make MediaFoundation". Clearing the journal afterwards leaves only
        // the test's own calls in it.
        factory->Initialize(nullptr);
        journal.clear();
    }

    QvTest::CapturingLog log;
    QvUtils::CGlobals globals;
    // Declared before factory so that it is destroyed after the factory, whose fakes still hold a
    // reference to it.
    Journal journal;
    FakeEngines* m_engines = nullptr;
    std::unique_ptr<MultimediaFactory> factory;
};

// Only setting 2 with the runtime present makes the Media Foundation engine. Setting 2 without the
// runtime falls back to Dispatcher and logs the missing runtime. Settings 1 and 0 make Dispatcher
// with no log line.
TEST_F(MultimediaFactoryTest, EngineChoice)
{
    struct Row {
        int videoImplementation;
        bool mediaFoundation;
        const char* made;
        bool logsMissingRuntime;
    } const rows[] = {
        {2, true, "make MediaFoundation", false},
        {2, false, "make Dispatcher", true},
        {1, true, "make Dispatcher", false},
        {0, false, "make Dispatcher", false},
    };
    for (const Row& row : rows) {
        journal.clear();
        log.Clear();
        auto engines = std::make_unique<FakeEngines>(journal);
        engines->mediaFoundation = row.mediaFoundation;
        // Each row gets its own factory and maker, so an engine from an earlier row cannot stop
        // this row's Initialize from making one.
        MultimediaFactory chooser(nullptr, globals, std::move(engines));
        SetVideoImplementation(row.videoImplementation);
        chooser.Initialize(nullptr);
        chooser.Initialize(nullptr); // an engine exists: nothing more is made
        EXPECT_THAT(journal, ElementsAre(row.made)) << row.videoImplementation << " " << row.mediaFoundation;
        EXPECT_EQ(::testing::Matches(::testing::Contains(kNoMediaFoundation))(log.Texts()), row.logsMissingRuntime)
            << row.videoImplementation << " " << row.mediaFoundation;
    }
}

TEST_F(MultimediaFactoryTest, BeforeInitializeNothingPlaysAndEverythingHasFinished)
{
    const auto clip = MediaObject(L"clip", L"clip.ogv", kMediaPlayOnce);
    factory->StartMedia(Window(), clip.get(), false);
    factory->PlayMedia(Window(), clip.get());
    factory->UpdatePositions();
    factory->OnMinimize();
    EXPECT_TRUE(factory->IsFinished(Window(), 0, 0));
    EXPECT_TRUE(factory->AllMediaFinished());
    // With no engine, no engine call is recorded and both finish checks report true. OnMinimize
    // still stops the background sound.
    EXPECT_THAT(journal, ElementsAre("audio Stop"));
}

// Which objects StartMedia plays when their slide is shown, and what follows.
TEST_F(MultimediaFactoryTest, StartMediaGating)
{
    // A medium plays only when its source is not empty, its event is not kMediaNone, bit 0 of its
    // play value is clear and the object's bits 0 to 3 are clear. The rows expect a web start in
    // every case except the one with no source.
    struct Row {
        const char* what;
        const wchar_t* source; // null: no source text
        int event;
        int playValue;
        std::int32_t objectFlags;
        bool soundOff;
        bool muteFlagged;
        Journal journal;
        bool startsWebContent;
    } const rows[] = {
        {"plays", L"clip.ogv", kMediaPlayOnce, 0, 0, false, false, {"Play clip"}, true},
        {"empty source", nullptr, kMediaPlayOnce, 0, 0, false, false, {}, false},
        {"event 0", L"clip.ogv", kMediaNone, 0, 0, false, false, {}, true},
        {"no automatic start", L"clip.ogv", kMediaPlayOnce, 1, 0, false, false, {}, true},
        {"object's no automatic start", L"clip.ogv", kMediaPlayOnce, 0, 0x4, false, false, {}, true},
        {"sound off", L"clip.ogv", kMediaLoop, 0, 0, true, false, {"Play clip", "ToggleSound(1)"}, true},
        {"mute flagged", L"clip.ogv", kMediaLoopMutable, 0, 0, false, true, {"Play clip", "MuteFlaggedObjects"}, true},
        {"event 0 is not muted", L"clip.ogv", kMediaNone, 0, 0, true, true, {}, true},
    };
    for (const Row& row : rows) {
        journal.clear();
        log.Clear();
        SetSoundOff(row.soundOff);
        MultimediaFactory fresh(nullptr, globals, std::make_unique<FakeEngines>(journal));
        int hosts = 0, browserStarts = 0;
        fresh.UseBrowserHostMakers(CountingHosts(hosts, &browserStarts));
        // Settings and a proxy are given so that a web start reaches setProxy, which makes
        // browserStarts count starts.
        QvUtils::PlayerSettingsManager settings((QvTest::Home() / "Quorvan.ini").wstring());
        globals.Proxy = L"proxy.test:3128";
        fresh.SetSettings(&settings);
        fresh.Initialize(nullptr);
        journal.clear();
        const auto clip = MediaObject(L"clip", row.source, row.event);
        clip->GetMediaPart()->GetContent()->SetPlayValue(row.playValue);
        clip->SetFlagsValue(row.objectFlags);
        fresh.StartMedia(Window(), clip.get(), row.muteFlagged);
        EXPECT_EQ(journal, row.journal) << row.what;
        EXPECT_EQ(browserStarts == 1, row.startsWebContent) << row.what;
        // The proxy is cleared so that the next row and later tests begin without one.
        globals.Proxy.clear();
    }
    SetSoundOff(false);
}

// An object without a media part causes no engine call even with muteFlagged set, and the IE maker
// runs exactly once.
TEST_F(MultimediaFactoryTest, AnObjectWithoutMediaStartsOnlyItsWebContent)
{
    int hosts = 0;
    factory->UseBrowserHostMakers(CountingHosts(hosts));
    Started();
    Object plain;
    GiveWebPage(plain);
    factory->StartMedia(Window(), &plain, true);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(hosts, 1);
}

// kMediaNone and play value 1 would each stop StartMedia, yet PlayMedia plays the object anyway.
TEST_F(MultimediaFactoryTest, PlayMediaPlaysWithoutStartMediasChecks)
{
    Started();
    const auto waiting = MediaObject(L"waiting", L"clip.ogv", kMediaNone);
    waiting->GetMediaPart()->GetContent()->SetPlayValue(1);
    factory->PlayMedia(Window(), waiting.get());
    EXPECT_THAT(journal, ElementsAre("Play waiting"));
}

TEST_F(MultimediaFactoryTest, NotificationsAndPositionsReachTheEngine)
{
    Started();
    EXPECT_FALSE(factory->IsFinished(Window(), 2, 9));
    EXPECT_FALSE(factory->AllMediaFinished());
    // Flips the answer of the engine the factory holds, so that the next checks report finished.
    m_engines->made->finished = true;
    EXPECT_TRUE(factory->IsFinished(Window(), 0, 0));
    EXPECT_TRUE(factory->AllMediaFinished());
    factory->UpdatePositions();
    factory->CloseVideo();
    factory->CloseAll();
    factory->MuteFlaggedMedia();
    // The window, wParam and lParam reach the engine unchanged, and 0x77 shows up as 119.
    EXPECT_THAT(journal, ElementsAre("IsFinished 119 2 9", "IsFinished 119 0 0", "UpdatePositions", "CloseVideo",
                                     "CloseAll", "MuteFlaggedObjects"));
}

TEST_F(MultimediaFactoryTest, MinimiseRestoreAndMuteDriveTheEngineAndTheBackgroundSound)
{
    struct Row {
        const char* what;
        bool soundOff;
        void (*act)(MultimediaFactory&);
        // Plain function pointers work here because none of the lambdas captures anything.
        Journal journal;
    } const rows[] = {
        {"minimise", false, [](MultimediaFactory& f) { f.OnMinimize(); }, {"PauseAll", "audio Stop"}},
        {"show", false, [](MultimediaFactory& f) { f.OnShow(); }, {"ResumeAll", "audio Play"}},
        {"show, sound off", true, [](MultimediaFactory& f) { f.OnShow(); }, {"ResumeAll"}},
        {"mute", true, [](MultimediaFactory& f) { f.SetMute(true); }, {"ToggleSound(1)", "audio Stop"}},
        {"unmute", false, [](MultimediaFactory& f) { f.SetMute(false); }, {"ToggleSound(0)", "audio Play"}},
        {"audio event", false, [](MultimediaFactory& f) { f.HandleAudioEvent(5); }, {"audio HandleEvent 5"}},
    };
    // One Initialize serves all rows, and only the journal is cleared between them.
    Started();
    for (const Row& row : rows) {
        SetSoundOff(row.soundOff);
        journal.clear();
        row.act(*factory);
        EXPECT_EQ(journal, row.journal) << row.what;
    }
    SetSoundOff(false);
}

// The background sound the slide start drives is the factory's own, and it
// posts its events to the main window.
TEST_F(MultimediaFactoryTest, HandsItsBackgroundSoundToTheSlideStart)
{
    // No Initialize is needed, because the background sound the maker made already exists and
    // takes the window first.
    factory->SetWindow(Window());
    ASSERT_NE(factory->GetBackgroundSound(), nullptr);
    // The SetFile entry lands in the journal, which shows that GetBackgroundSound returns the
    // factory's own fake rather than a copy.
    factory->GetBackgroundSound()->SetFile(L"sound.wav");
    EXPECT_THAT(journal, ElementsAre("audio SetWindow", "audio SetFile"));
}

} // namespace
} // namespace QvCommon
