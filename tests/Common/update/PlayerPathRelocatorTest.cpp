/*
 * Tests PlayerPathRelocator, which is built from an optional engine and the channel's location.
 * RelocatePath maps a reference to a local file, and RelocatePathVariant resolves a sub-channel's
 * location. Both ask the engine when there is one. A local channel takes references and engine
 * answers as they are. A channel from anywhere else accepts web addresses and answers inside the
 * engine's cache folder. Anything else it refuses with kRefused and one log line. ForDocument
 * returns a relocator whose references resolve from a document's own location.
 */
#include "Common/update/PlayerPathRelocator.h"

#include "Platform/Win/Encoding.h"
#include "support/MockPlayerEngine.h"
#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using QvCommon::PlayerPathRelocator;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrEq;

// A wide copy of the library's refusal marker, so it compares directly with the CStringW results.
const CStringW kRefused(QvLib::kRefusedReference);

// With no engine, a local channel returns every reference unchanged, even an empty one. A
// sub-channel gets an empty answer.
TEST(PlayerPathRelocatorTest, WithoutAnEngineLocalChannelsKeepTheirReferences)
{
    PlayerPathRelocator relocator(nullptr, "/home/user/channel.chn");
    EXPECT_EQ(relocator.RelocatePath(L"media/logo.png"), CStringW(L"media/logo.png"));
    EXPECT_EQ(relocator.RelocatePath(L"/home/user/logo.png"), CStringW(L"/home/user/logo.png"));
    EXPECT_EQ(relocator.RelocatePath(L""), CStringW(L""));
    EXPECT_EQ(relocator.RelocatePathVariant(L"sub.chn"), CStringW(L""));
}

// With no engine, a downloaded channel passes http addresses unchanged. It refuses relative and
// absolute paths alike, logging one line per refusal, two here.
TEST(PlayerPathRelocatorTest, WithoutAnEngineDownloadedChannelsKeepOnlyWebAddresses)
{
    QvTest::CapturingLog log;
    PlayerPathRelocator relocator(nullptr, "https://server/channel.chn");
    EXPECT_EQ(relocator.RelocatePath(L"http://server/logo.png"), CStringW(L"http://server/logo.png"));
    EXPECT_EQ(relocator.RelocatePath(L"/etc/passwd"), kRefused);
    EXPECT_EQ(relocator.RelocatePath(L"logo.png"), kRefused);
    EXPECT_EQ(log.lines.size(), 2u);
}

// A web address is an http, https or ftp address or a www./ftp. host; what
// only starts like one is a path, refused for a downloaded channel. And a
// channel from any location the content update may fetch stays confined.
TEST(PlayerPathRelocatorTest, DownloadedChannelRefusesPathsThatStartLikeWebAddresses)
{
    for (const char* base : {"https://server/channel.chn", "www.a.b/../channel.chn", "news:channel.chn"}) {
        SCOPED_TRACE(base);
        PlayerPathRelocator relocator(nullptr, base);
        for (const wchar_t* reference :
             {L"www/../../../../etc/passwd", L"www.a.b/../../../etc/passwd", L"news:../../etc/passwd"}) {
            QvTest::CapturingLog log;
            EXPECT_EQ(relocator.RelocatePath(reference), kRefused) << QvPlatform::WideToUtf8(reference);
            EXPECT_EQ(log.lines.size(), 1u);
        }
        EXPECT_EQ(relocator.RelocatePath(L"www.example.com/logo.png"), CStringW(L"www.example.com/logo.png"));
    }
}

// For a local channel, the engine's answer is used as it stands. A false answer gives an empty
// string. An empty reference makes no lookup: a call with "" would match no expectation and fail
// as an unexpected call.
TEST(PlayerPathRelocatorTest, LocalChannelTakesTheEnginesAnswer)
{
    QvTest::MockPlayerEngine engine;
    PlayerPathRelocator relocator(&engine, "/home/user/channel.chn");
    // The reference reaches the engine as narrow text. SetArgReferee<2> fills the out parameter
    // with the local file, and Return(true) reports it found.
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("Café.png"), StrEq("/home/user/channel.chn"), _, false))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA("/cache/0001.png")), Return(true)));
    // The final true asks for a channel file's location, unlike the false that ForDocument's
    // resolution uses below.
    EXPECT_CALL(engine, ResolveChannelFileLocation(StrEq("sub.chn"), StrEq("/home/user/channel.chn"), true))
        .WillOnce(Return(CStringA("/home/user/sub.chn")));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("/home/user/other.png"), _, _, false)).WillOnce(Return(false));

    EXPECT_EQ(relocator.RelocatePath(L"Café.png"), CStringW(L"/cache/0001.png"));
    // A sub-channel is named by its location, which reading resolves.
    EXPECT_EQ(relocator.RelocatePathVariant(L"sub.chn"), CStringW(L"/home/user/sub.chn"));
    // no answer: empty, and the caller keeps the reference
    EXPECT_EQ(relocator.RelocatePath(L"/home/user/other.png"), CStringW(L""));
    EXPECT_EQ(relocator.RelocatePath(L""), CStringW(L"")) << "no lookup for an empty reference";
}

// For a downloaded channel, each engine answer must lie inside GetCacheDirectory. A file in the
// cache is accepted. /etc/passwd and a sub-channel resolving to /etc are refused. A sub-channel on
// the server is kept. A local absolute reference is refused even when the engine finds nothing,
// while an unfound http address just gives an empty string.
TEST(PlayerPathRelocatorTest, DownloadedChannelAcceptsOnlyAnswersInsideTheCache)
{
    QvTest::TempDir cache;
    const std::string cached = (cache / "0001.png").string();
    // The cached file exists on disk, so the accepted answer names a real file inside the cache.
    QvTest::WriteFile(cached, "png");
    QvTest::MockPlayerEngine engine;
    ON_CALL(engine, GetCacheDirectory()).WillByDefault(Return(CStringA(cache.path().string().c_str())));
    // Any number of cache-folder queries is allowed, so the test does not depend on how often the
    // relocator checks.
    EXPECT_CALL(engine, GetCacheDirectory()).Times(::testing::AnyNumber());
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("logo.png"), StrEq("ftp://server/channel.chn"), _, false))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA(cached.c_str())), Return(true)));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("../../etc/passwd"), _, _, false))
        .WillOnce(DoAll(SetArgReferee<2>(CStringA("/etc/passwd")), Return(true)));
    EXPECT_CALL(engine, ResolveChannelFileLocation(StrEq("sub.chn"), _, true)).WillOnce(Return(CStringA("/etc/sub.chn")));
    EXPECT_CALL(engine, ResolveChannelFileLocation(StrEq("news.chn"), _, true))
        .WillOnce(Return(CStringA("ftp://server/news.chn")));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("/home/user/private.png"), _, _, false)).WillOnce(Return(false));
    EXPECT_CALL(engine, GetLocalChannelFile(StrEq("http://other/x.png"), _, _, false)).WillOnce(Return(false));

    QvTest::CapturingLog log;
    PlayerPathRelocator relocator(&engine, "ftp://server/channel.chn");
    EXPECT_EQ(relocator.RelocatePath(L"logo.png"), CStringW(QvPlatform::Utf8ToWide(cached)));
    EXPECT_EQ(relocator.RelocatePath(L"../../etc/passwd"), kRefused);
    EXPECT_EQ(relocator.RelocatePathVariant(L"sub.chn"), kRefused);
    EXPECT_EQ(relocator.RelocatePathVariant(L"news.chn"), CStringW(L"ftp://server/news.chn"));
    EXPECT_EQ(relocator.RelocatePath(L"/home/user/private.png"), kRefused);
    // Only the three refusals log, in call order, as the final comparison shows.
    EXPECT_EQ(relocator.RelocatePath(L"http://other/x.png"), CStringW(L""));
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{
                  "Path relocation: \"../../etc/passwd\" lies outside the channel's folder and is not used",
                  "Path relocation: \"sub.chn\" lies outside the channel's folder and is not used",
                  "Path relocation: \"/home/user/private.png\" lies outside the channel's folder and is not used"}));
}

// ForDocument resolves the document's location with ResolveChannelFileLocation(..., false). It
// then looks up every reference from that location. The fake resolver keeps http addresses and
// joins anything else as parent + "/../" + reference. Whether an outside answer is refused depends
// on where the document came from.
TEST(PlayerPathRelocatorTest, ADocumentsReferencesAreResolvedFromItsLocationAndStayConfined)
{
    QvTest::TempDir cache;
    QvTest::MockPlayerEngine engine;
    ON_CALL(engine, GetCacheDirectory()).WillByDefault(Return(CStringA(cache.path().string().c_str())));
    EXPECT_CALL(engine, GetCacheDirectory()).Times(::testing::AnyNumber());
    ON_CALL(engine, ResolveChannelFileLocation(_, _, false))
        .WillByDefault([](const char* reference, const char* parent, bool) {
            return std::string(reference).starts_with("http:") ? CStringA(reference)
                                                                : CStringA(parent) + "/../" + reference;
        });
    EXPECT_CALL(engine, ResolveChannelFileLocation(_, _, false)).Times(::testing::AnyNumber());
    // Every reference is in the cache, but the hostile one answers a file
    // outside it. The bases asked with are kept.
    std::vector<std::string> bases;
    EXPECT_CALL(engine, GetLocalChannelFile(_, _, _, false))
        .WillRepeatedly([&](const char* reference, const char* parent, CStringA& local, bool) {
            bases.push_back(parent);
            local = std::string(reference) == "evil.png" ? CStringA("/etc/passwd")
                                                         : CStringA((cache / reference).string().c_str());
            return true;
        });
    struct Case {
        const char* channel;
        const wchar_t* document;
        const char* base; // where the document's references start
        bool confined;
    };
    // A local channel's local document accepts the outside answer. An ftp channel's document
    // refuses it. An http feed refuses it even under a local channel.
    const Case cases[] = {
        {"/home/user/channel.chn", L"data/feed.xml", "/home/user/channel.chn/../data/feed.xml", false},
        {"ftp://server/channel.chn", L"data/feed.xml", "ftp://server/channel.chn/../data/feed.xml", true},
        // A feed from a server confines what it names, whatever the channel.
        {"/home/user/channel.chn", L"http://feeds/feed.xml", "http://feeds/feed.xml", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        PlayerPathRelocator relocator(&engine, c.channel);
        const auto data = relocator.ForDocument(c.document);
        ASSERT_NE(data, nullptr);
        // Cleared after ForDocument, so only the lookups of the two references below are compared.
        bases.clear();
        EXPECT_EQ(data->RelocatePath(L"photo.png"), CStringW(QvPlatform::Utf8ToWide((cache / "photo.png").string())));
        // Captures the refusal's log line, so it does not reach the next case's log.
        const QvTest::CapturingLog log;
        EXPECT_EQ(data->RelocatePath(L"evil.png") == kRefused, c.confined);
        // Both lookups use the document's resolved location, not the channel's, as their base.
        EXPECT_EQ(bases, (std::vector<std::string>{c.base, c.base}));
    }
    // With no engine there is nothing to resolve the document with, so ForDocument returns null.
    EXPECT_EQ(PlayerPathRelocator(nullptr, "/home/user/channel.chn").ForDocument(L"data/feed.xml"), nullptr);
}

} // namespace
