/*
 * Checks how FullPathRelocator rewrites the references a channel names, under its two scopes, and
 * how the two address tests sort locations. With Local scope, relative references are joined to
 * the base folder and ".." is collapsed, while absolute, drive, web and empty references pass
 * through unchanged, and both relocation calls must agree. With Confined scope, a fixture builds a
 * real base folder with a symlink out of it. Every reference that resolves outside the base,
 * whether by text or through the link, must become kRefusedReference and log exactly one line.
 * IsRemoteAddress and IsServerLocation are then each checked against a table.
 */
#include "Lib/reader/FullPathRelocator.h"
#include "Lib/reader/PathRelocator.h"

#include "Platform/Win/Encoding.h"
#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using QvLib::FullPathRelocator;
using QvLib::ReferenceScope;

// Conversions go through UTF-8 so that wide results can be printed in failure messages and
// compared with std::filesystem path strings.
std::string Narrow(const CStringW& text) { return QvPlatform::WideToUtf8(text.Str()); }
CStringW Wide(const std::filesystem::path& path) { return CStringW(QvPlatform::Utf8ToWide(path.string())); }

TEST(FullPathRelocatorTest, LocalChannelJoinsRelativeReferencesAndKeepsTheRest)
{
    // Local scope does not guard the base: "../shared/logo.png" from /srv/channel collapses to
    // /srv/shared/logo.png instead of being refused.
    FullPathRelocator relocator(L"/srv/channel", ReferenceScope::Local);
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"logo.png", L"/srv/channel/logo.png"},
        {L"img/logo.png", L"/srv/channel/img/logo.png"},
        {L"../shared/logo.png", L"/srv/shared/logo.png"},
        {L"/home/user/logo.png", L"/home/user/logo.png"},
        {L"C:\\Media\\logo.png", L"C:\\Media\\logo.png"},
        {L"http://example.com/logo.png", L"http://example.com/logo.png"},
        {L"", L""},
    };
    // Each reference is streamed into the failure message, so a failing row names itself.
    for (const auto& [reference, expected] : cases) {
        EXPECT_EQ(relocator.RelocatePath(reference), CStringW(expected)) << Narrow(reference);
        EXPECT_EQ(relocator.RelocatePathVariant(reference), CStringW(expected)) << Narrow(reference);
    }
}

// Lays out root/channel/media/logo.png and a separate folder holding secret.txt, joined by
// root/channel/escape, a directory link to that folder.
class ConfinedRelocationTest : public ::testing::Test {
protected:
    ConfinedRelocationTest()
    {
        std::filesystem::create_directories(m_base / "media");
        QvTest::WriteFile(m_base / "media" / "logo.png", "png");
        QvTest::WriteFile(m_outside.path() / "secret.txt", "secret");
        // "escape/secret.txt" reads as lying below the base, so refusing it means the link target
        // is what gets judged.
        std::filesystem::create_directory_symlink(m_outside.path(), m_base / "escape");
    }

    CStringW Relocate(const wchar_t* reference) { return m_relocator.RelocatePath(reference); }
    std::string Inside(const char* relative) const { return (m_base / relative).string(); }

    // Members initialise in declaration order, so m_root exists before m_base is derived from it,
    // and m_base before m_relocator. The constructor body, which creates the folders, runs only
    // after the relocator is built.
    QvTest::TempDir m_root;
    QvTest::TempDir m_outside;
    std::filesystem::path m_base = m_root / "channel";
    FullPathRelocator m_relocator{Wide(m_base), ReferenceScope::Confined};
};

TEST_F(ConfinedRelocationTest, ReferencesStayBelowTheBaseFolder)
{
    // A missing file ("new/file.png") is still accepted, and "sub/../media" collapses to media
    // even though "sub" does not exist.
    const std::pair<const wchar_t*, std::string> accepted[] = {
        {L"media/logo.png", Inside("media/logo.png")},
        {L"media\\logo.png", Inside("media/logo.png")},
        // found without case, as the author's file system found it
        {L"MEDIA\\Logo.PNG", Inside("media/logo.png")},
        {L"sub/../media/logo.png", Inside("media/logo.png")},
        {L"new/file.png", Inside("new/file.png")},
        {L"http://example.com/logo.png", "http://example.com/logo.png"},
        {L"www.example.com/logo.png", "www.example.com/logo.png"},
    };
    // One log spans all accepted references, since none of them may log anything.
    QvTest::CapturingLog log;
    for (const auto& [reference, expected] : accepted)
        EXPECT_EQ(Narrow(Relocate(reference)), expected) << Narrow(reference);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConfinedRelocationTest, ReferencesLeadingOutAreRefusedAndLogged)
{
    const wchar_t* refused[] = {
        L"../secret.txt",      L"media/../../secret.txt", L"/etc/passwd",       L"C:\\Windows\\win.ini",
        L"\\\\server\\share\\x", L"file:///etc/passwd",     L"escape/secret.txt", L"ESCAPE/secret.txt",
        // no web addresses, though they start like one: paths, or other schemes
        L"www/../../../../etc/passwd", L"www.a.b/../../../etc/passwd", L"www.a.b\\..\\..\\..\\etc\\passwd",
        L"news:../../etc/passwd",      L"rtsp:../../etc/passwd",
    };
    for (const wchar_t* reference : refused) {
        // A fresh log for each reference keeps the count at one per refusal. The ASSERT ends the
        // test before lines[0] would be read from an empty log.
        QvTest::CapturingLog log;
        EXPECT_EQ(Relocate(reference), CStringW(QvLib::kRefusedReference)) << Narrow(reference);
        ASSERT_EQ(log.lines.size(), 1u) << Narrow(reference);
        EXPECT_EQ(log.lines[0].text,
                  "Path relocation: \"" + Narrow(reference) + "\" lies outside the channel's folder and is not used");
    }
    // the refusal relocates to itself, so a second pass keeps it
    EXPECT_EQ(Relocate(QvLib::kRefusedReference), CStringW(QvLib::kRefusedReference));
}

TEST(RemoteAddressTest, OnlyHttpFtpAndWwwOrFtpHostsAreWebAddresses)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"http://server/channel.chn", true},
        {L"HTTPS://server/c.chn", true},
        {L"ftp://server/c.chn", true},
        {L"http://server/../../c.chn", true}, // taken for an address by every reader of it
        {L"www.server.com/c.chn", true},
        {L"WWW.Server.com", true},
        {L"ftp.server-1.com/pub/c.chn", true},
        {L"www.a.b/x/../c.chn", false},
        {L"www.a.b/..", false},
        {L"www.a.b\\c.chn", false},
        {L"www.a.b:8080/c.chn", false},
        {L"www/../../../../etc/passwd", false},
        {L"www./c.chn", false},
        {L"wwwserver.com/c.chn", false},
        {L"ftpserver/c.chn", false},
        {L"news:../../etc/passwd", false},
        {L"rtsp://camera/stream", false},
        {L"http:../../etc/passwd", false},
        {L"file:///home/c.chn", false},
        {L"/home/user/c.chn", false},
        {L"C:\\channels\\c.chn", false},
        {L"channel.chn", false},
        {L"", false},
    };
    for (const auto& [location, remote] : cases)
        EXPECT_EQ(QvLib::IsRemoteAddress(location), remote) << Narrow(location);
}

// Where a channel was read from decides whether it is confined: whatever the
// content update may have fetched from a server is, a wider set than the web
// addresses a confined channel may name.
TEST(RemoteAddressTest, ChannelsFromAnyAddressButALocalPathAreServerLocations)
{
    // Unlike IsRemoteAddress, any scheme other than file, and a www host with "..", count here;
    // only local paths and the empty string do not.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"http://server/channel.chn", true}, {L"www.server.com/c.chn", true},    {L"www.a.b/../c.chn", true},
        {L"news:../../etc/passwd", true},     {L"rtsp://camera/stream", true},    {L"file:///home/c.chn", false},
        {L"/home/user/c.chn", false},         {L"C:\\channels\\c.chn", false}, {L"channel.chn", false},
        {L"", false},
    };
    for (const auto& [location, server] : cases)
        EXPECT_EQ(QvLib::IsServerLocation(location), server) << Narrow(location);
}

} // namespace
