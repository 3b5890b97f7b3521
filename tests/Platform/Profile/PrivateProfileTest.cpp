/*
 * Tests the private profile functions against the rules Windows keeps for ini files: trimming,
 * quotes, case folding, cutting to the buffer, double-NUL lists, numbers, where writes land,
 * deletes, refused texts, path resolution, text encodings, locked files, links, seeing outside
 * changes, and writers running at once. Each test gets a fresh fixture whose temporary folder
 * holds test.ini, named in both narrow and wide form. Most tests first put raw bytes in the file
 * with Write, call the API, then compare the returned text, GetLastError and the file's bytes from
 * Content.
 */
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/System/Folders.h"
#include "Platform/Win/Error.h"

#include "ChildProcesses.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

class PrivateProfile : public ::testing::Test {
protected:
    QvTest::TempDir dir;
    std::string path = (dir / "test.ini").string();
    std::wstring wpath = std::wstring(path.begin(), path.end());

    void Write(std::string_view bytes) { QvTest::WriteFile(path, bytes); }
    std::string Content() const { return QvTest::ReadFile(path); }

    // The value as GetPrivateProfileStringW gives it, with the last error.
    std::wstring Get(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"", DWORD size = 256)
    {
        // The result is cut to the returned count rather than at the first NUL, so a count longer
        // than the text written shows up as trailing '#'.
        std::wstring buffer(size, L'#');
        const DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), size, wpath.c_str());
        // Taken at once so that each check sees the error of this read and not of any later call.
        lastError = GetLastError();
        return buffer.substr(0, n);
    }

    // A double-NUL list as its items.
    template <class Ch> static std::vector<std::basic_string<Ch>> Items(const Ch* list)
    {
        std::vector<std::basic_string<Ch>> items;
        // Steps past each item and its NUL and stops at the empty item, which is the second NUL:
        // "S\0Second\0\0" gives {"S", "Second"}, and a list starting with NUL gives none.
        for (const Ch* p = list; *p; p += items.back().size() + 1)
            items.emplace_back(p);
        return items;
    }

    // Error of the last Get, kept for the checks after it.
    DWORD lastError = 0;
};

// Holds a comment, a key before any section, padded and quoted values, an empty value, a line
// without '=', a commented key, keys that differ only in case, a value holding '=', a second
// spelling of General, a padded header and a non-ASCII section in UTF-8.
constexpr const char* kSample = "; settings of the test\r\n"
                                "stray=before any section\r\n"
                                "[General]\r\n"
                                "  Name = Value with spaces  \r\n"
                                "Quoted=\"  padded  \"\r\n"
                                "Single='x'\r\n"
                                "Mismatch=\"x'\r\n"
                                "Lone=\"\r\n"
                                "Empty=\r\n"
                                "NoEquals\r\n"
                                ";Commented=1\r\n"
                                "dup=first\r\n"
                                "DUP=second\r\n"
                                "Eq=a=b\r\n"
                                "\r\n"
                                "[general]\r\n"
                                "OnlySecond=1\r\n"
                                "[Other]\r\n"
                                "Key=other\r\n"
                                "  [ Spaced ]  \r\n"
                                " key2 = v2\r\n"
                                "[ÄRGER]\r\n"
                                "Größe=groß\r\n";

TEST_F(PrivateProfile, ReadsValuesWithTheWindowsRules)
{
    Write(kSample);
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* def;
        const wchar_t* expected;
        DWORD error;
    };
    // Names are trimmed of spaces and tabs and matched without case, beyond ASCII too. Quotes are
    // stripped only as a matching pair, so "x' and a lone quote stay. A key without '=' reads as
    // empty with success. A missing key gives the default with its trailing blanks trimmed and its
    // leading ones kept; a null default gives "".
    const Case cases[] = {
        {L"General", L"Name", L"d", L"Value with spaces", ERROR_SUCCESS},
        {L"GENERAL", L"nAME", L"d", L"Value with spaces", ERROR_SUCCESS},
        {L"  General ", L" Name\t", L"d", L"Value with spaces", ERROR_SUCCESS},
        {L"General", L"Quoted", L"d", L"  padded  ", ERROR_SUCCESS},
        {L"General", L"Single", L"d", L"x", ERROR_SUCCESS},
        {L"General", L"Mismatch", L"d", L"\"x'", ERROR_SUCCESS},
        {L"General", L"Lone", L"d", L"\"", ERROR_SUCCESS},
        {L"General", L"Empty", L"d", L"", ERROR_SUCCESS},
        {L"General", L"NoEquals", L"d", L"", ERROR_SUCCESS},
        {L"General", L";Commented", L"d", L"d", ERROR_FILE_NOT_FOUND},
        {L"General", L"dup", L"d", L"first", ERROR_SUCCESS},
        {L"General", L"Eq", L"d", L"a=b", ERROR_SUCCESS},
        // the first section of a name wins: the second one is never read
        {L"General", L"OnlySecond", L"d", L"d", ERROR_FILE_NOT_FOUND},
        {L"Other", L"Key", L"d", L"other", ERROR_SUCCESS},
        {L"Spaced", L"KEY2", L"d", L"v2", ERROR_SUCCESS},
        {L"ärger", L"GRÖßE", L"d", L"groß", ERROR_SUCCESS},
        {L"General", L"Missing", L"fallback \t ", L"fallback", ERROR_FILE_NOT_FOUND},
        {L"General", L"Missing", L"  lead", L"  lead", ERROR_FILE_NOT_FOUND},
        {L"General", L"Missing", nullptr, L"", ERROR_FILE_NOT_FOUND},
        {L"Nowhere", L"Name", L"d", L"d", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Names the failing case, since one loop checks them all.
        SCOPED_TRACE(::testing::Message() << "[" << c.section << "] " << c.key);
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected);
        EXPECT_EQ(lastError, c.error);
    }
}

TEST_F(PrivateProfile, NarrowFormsReadAndWriteUtf8)
{
    Write(kSample);
    char buffer[64];
    // 5 is the byte count, as "groß" takes five bytes in UTF-8 with ß as two.
    EXPECT_EQ(GetPrivateProfileStringA("ärger", "grÖße", "", buffer, sizeof buffer, path.c_str()), 5u);
    EXPECT_STREQ(buffer, "groß");

    // A cut never splits a UTF-8 sequence: "groß" in 4 bytes is "gro".
    EXPECT_EQ(GetPrivateProfileStringA("ärger", "größe", "", buffer, 5, path.c_str()), 3u);
    EXPECT_STREQ(buffer, "gro");
    // The cut is reported as ERROR_MORE_DATA, although the call still returns the bytes it copied.
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);

    // Narrow names and values are UTF-8; reading them back through the wide form with upper-cased
    // names shows that Ü folds to ü.
    ASSERT_TRUE(WritePrivateProfileStringA("Neu", "Schlüssel", "Wert ä", path.c_str()));
    EXPECT_EQ(Get(L"NEU", L"SCHLÜSSEL"), L"Wert ä");
}

TEST_F(PrivateProfile, CutsValuesAndListsAsWindowsDoes)
{
    Write("[S]\r\nk=abcdef\r\n[Second]\r\n");
    struct Case {
        DWORD size;
        const wchar_t* expected;
        DWORD result;
    };
    // A value is cut to size - 1 characters plus a NUL, and the result counts the characters kept;
    // size 1 leaves only the NUL and returns 0.
    for (const Case c : {Case{7, L"abcdef", 6}, Case{6, L"abcde", 5}, Case{4, L"abc", 3}, Case{1, L"", 0}}) {
        std::wstring buffer(c.size, L'#');
        EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buffer.data(), c.size, wpath.c_str()), c.result);
        // Compared up to the first NUL, because the rest of the buffer keeps its filler.
        EXPECT_EQ(std::wstring(buffer.c_str()), c.expected) << c.size;
    }
    // The default is cut the same way.
    EXPECT_EQ(Get(L"S", L"none", L"fallback", 5), L"fall");

    // Section names: "S\0Second\0\0" is 10 characters, the result counts 9.
    struct ListCase {
        DWORD size;
        DWORD result;
        std::wstring expected; // the whole buffer afterwards
    };
    // A list that fits is copied whole and counts all but its final NUL (9 of 10), and the filler
    // after it stays. A list that doesn't fit is cut to size - 2 characters and closed with two
    // NULs: size 6 keeps "S\0Se" and returns 4; size 2 leaves just the two NULs; size 1 has room
    // only for one.
    const ListCase lists[] = {
        {12, 9, std::wstring(L"S\0Second\0\0##", 12)},
        {10, 9, std::wstring(L"S\0Second\0\0", 10)},
        {9, 7, std::wstring(L"S\0Secon\0\0", 9)}, // cut to size - 2, then two NULs
        {6, 4, std::wstring(L"S\0Se\0\0", 6)},
        {2, 0, std::wstring(L"\0\0", 2)},
        {1, 0, std::wstring(L"\0", 1)},
    };
    for (const auto& c : lists) {
        std::wstring buffer(c.size, L'#');
        // A null section asks for the list of section names, so the key is never looked at.
        EXPECT_EQ(GetPrivateProfileStringW(nullptr, L"ignored", L"", buffer.data(), c.size, wpath.c_str()), c.result)
            << c.size;
        EXPECT_EQ(buffer, c.expected) << c.size;
    }
    std::wstring buffer(9, L'#');
    // Cut in the same way as the null-section read, and the cut is also reported as
    // ERROR_MORE_DATA.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer.data(), 9, wpath.c_str()), 7u);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

TEST_F(PrivateProfile, ListsSectionsKeysAndSectionLines)
{
    Write(kSample);
    wchar_t buffer[512];
    ASSERT_GT(GetPrivateProfileSectionNamesW(buffer, 512, wpath.c_str()), 0u);
    // The key before any section makes no section, [general] is not listed again beside General,
    // and the padded header is listed trimmed.
    EXPECT_EQ(Items<wchar_t>(buffer), (std::vector<std::wstring>{L"General", L"Other", L"Spaced", L"ÄRGER"}));

    // A null key lists the keys of the first General only, in file order and first spelling: no
    // ";Commented", no "DUP" and no "OnlySecond", but "NoEquals" is listed.
    ASSERT_GT(GetPrivateProfileStringW(L"general", nullptr, L"", buffer, 512, wpath.c_str()), 0u);
    EXPECT_EQ(Items<wchar_t>(buffer), (std::vector<std::wstring>{L"Name", L"Quoted", L"Single", L"Mismatch", L"Lone",
                                                                 L"Empty", L"NoEquals", L"dup", L"Eq"}));

    // A section read gives whole key=value lines rather than values.
    ASSERT_GT(GetPrivateProfileSectionW(L"Other", buffer, 512, wpath.c_str()), 0u);
    EXPECT_EQ(Items<wchar_t>(buffer), (std::vector<std::wstring>{L"Key=other"}));
    ASSERT_GT(GetPrivateProfileSectionW(L"General", buffer, 512, wpath.c_str()), 0u);
    EXPECT_EQ(Items<wchar_t>(buffer)[1], L"Quoted=\"  padded  \""); // raw: quotes kept

    char narrow[512];
    ASSERT_GT(GetPrivateProfileSectionNamesA(narrow, 512, path.c_str()), 0u);
    // Narrow lists are UTF-8 as well.
    EXPECT_EQ(Items<char>(narrow).back(), "ÄRGER");

    // A missing section lists nothing.
    buffer[0] = buffer[1] = L'#';
    // The first two characters were set to '#' beforehand, so these checks prove a missing section
    // still writes an empty double-NUL list.
    EXPECT_EQ(GetPrivateProfileStringW(L"Nowhere", nullptr, L"", buffer, 512, wpath.c_str()), 0u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[1], L'\0');
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrivateProfile, MissingFileGivesTheDefaultAndFileNotFound)
{
    // No file was written in this test.
    EXPECT_EQ(Get(L"S", L"k", L"dflt"), L"dflt");
    EXPECT_EQ(lastError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"k", 17, wpath.c_str()), 17u);
    wchar_t buffer[8] = L"#######";
    // Even without a file the list buffer is emptied.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 8, wpath.c_str()), 0u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Drive-letter and UNC paths do not exist here.
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 5, "C:\\Quorvanta\\Quorvan.ini"), 5u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "\\\\server\\share\\Quorvan.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(PrivateProfile, ReadsNumbers)
{
    Write("[N]\r\n"
          "dec=42\r\nneg=-7\r\nplus=+5\r\nhex=0x1F\r\nHEX=0X1f\r\nlead=12abc\r\nword=abc\r\nempty=\r\n"
          "quoted=\"9\"\r\nspaced=  8  \r\nbarehex=0x\r\nminushex=-0x10\r\n");
    struct Case {
        const wchar_t* key;
        UINT expected;
    };
    // Decimal with a sign, hex with 0x in either case, digits up to the first non-digit (12abc is
    // 12), and otherwise 0. An empty value gives the default as a missing key does, and quotes and
    // spaces are dropped before parsing. Negatives wrap in UINT: -7 is 4294967289.
    const Case cases[] = {
        {L"dec", 42},
        {L"neg", static_cast<UINT>(-7)},
        {L"plus", 5},
        {L"hex", 31},
        {L"HEX", 31},
        {L"lead", 12},
        {L"word", 0},
        {L"empty", 99},
        {L"missing", 99},
        {L"quoted", 9},
        {L"spaced", 8},
        {L"barehex", 0},
        {L"minushex", static_cast<UINT>(-16)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(L"N", c.key, 99, wpath.c_str()), c.expected) << c.key;
    // Narrow names are matched without case too.
    EXPECT_EQ(GetPrivateProfileIntA("n", "DEC", 0, path.c_str()), 42u);
}

TEST_F(PrivateProfile, WritesKeysWhereWindowsPutsThem)
{
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"x", L"1", wpath.c_str()));
    // A new file gets CRLF endings and no blank lines.
    EXPECT_EQ(Content(), "[A]\r\nx=1\r\n");

    // LF-only input; the checks below show that a write rewrites every line ending as CRLF.
    Write("; head\n[A]\nx=1\n\n; about B\n[B]\ny=2\n");
    ASSERT_TRUE(WritePrivateProfileStringW(L"a", L"z", L"3", wpath.c_str()));   // after the last key of A
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"X", L"9", wpath.c_str()));   // in place, spelling kept
    ASSERT_TRUE(WritePrivateProfileStringW(L"C", L"w", L" 4 ", wpath.c_str())); // new section at the end
    // The new key z lands after A's last key, ahead of the blank line and of the comment above
    // [B], so that comment stays with B.
    EXPECT_EQ(Content(), "; head\r\n[A]\r\nx=9\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n[C]\r\nw= 4 \r\n");
    // The value was stored with its spaces but reads back trimmed.
    EXPECT_EQ(Get(L"C", L"w"), L"4");

    // A key in an empty section goes right after its header.
    Write("[E]\r\n\r\n[F]\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(L"E", L"k", L"v", wpath.c_str()));
    EXPECT_EQ(Content(), "[E]\r\nk=v\r\n\r\n[F]\r\n");

    // Only the first of two sections and keys of a name is written.
    Write("[D]\r\nk=1\r\nK=2\r\n[d]\r\nk=3\r\n");
    // Only the first matching key of the first matching section changes; K=2 and [d] are left as
    // they were.
    ASSERT_TRUE(WritePrivateProfileStringW(L"D", L"k", L"new", wpath.c_str()));
    EXPECT_EQ(Content(), "[D]\r\nk=new\r\nK=2\r\n[d]\r\nk=3\r\n");
}

TEST_F(PrivateProfile, DeletesKeysAndSections)
{
    Write("[A]\r\nx=1\r\n; note on y\r\ny=2\r\nX=dup\r\n[B]\r\n; inside B\r\nz=3\r\n[a]\r\nq=1\r\n[C]\r\nc=1\r\n");
    // The Get below shows that X=dup went with x.
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"x", nullptr, wpath.c_str()));
    EXPECT_EQ(Get(L"A", L"x", L"gone"), L"gone"); // no duplicate surfaces
    // A null key removes the whole section, the comment inside it included.
    ASSERT_TRUE(WritePrivateProfileStringW(L"b", nullptr, nullptr, wpath.c_str()));
    EXPECT_EQ(Get(L"B", L"z", L"gone"), L"gone");
    // With a null key the value is not used, and the result below shows that [a] went with [A].
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", nullptr, L"ignored", wpath.c_str()));
    EXPECT_EQ(Content(), "[C]\r\nc=1\r\n");

    // Deleting what is not there changes nothing and creates no file.
    const std::string before = Content();
    // Deleting a key or section that isn't there still succeeds.
    EXPECT_TRUE(WritePrivateProfileStringW(L"C", L"none", nullptr, wpath.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"None", nullptr, nullptr, wpath.c_str()));
    EXPECT_EQ(Content(), before);
    const std::string absent = (dir / "absent.ini").string();
    // Deleting from a file that does not exist succeeds without creating it.
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", nullptr, absent.c_str()));
    EXPECT_FALSE(std::filesystem::exists(absent));

    // All three null asks for a flush: nothing to do.
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str()));
    // A null section with a key and value is refused rather than read as a flush.
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PrivateProfile, RefusesTextsThatWouldBreakTheFile)
{
    Write("[S]\r\nk=v\r\n");
    const std::string before = Content();
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    // Line breaks in any part, '=' in a key, and keys that would read as a header or, once
    // trimmed, as a comment line are all refused.
    const Case cases[] = {
        {L"S\r", L"k", L"v"},       {L"S", L"k\n", L"v"}, {L"S", L"k", L"a\r\nb"}, {L"S", L"k", L"a\nb"},
        {L"S\n", nullptr, nullptr}, {L"S", L"a=b", L"v"}, {L"S", L"[T]", L"v"},    {L"S", L" ;k", L"v"},
    };
    for (const auto& c : cases) {
        // Cleared so that the check below sees the error of this call alone.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, wpath.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Content(), before);
}

TEST_F(PrivateProfile, CreatesFilesOnlyInExistingFolders)
{
    const std::string missing = (dir / "no-folder/x.ini").string();
    // The missing folder is not created.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", missing.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // Windows-style separators.
    std::string windowsStyle = path;
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    // Backslashes are taken as separators.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", windowsStyle.c_str()));
    EXPECT_EQ(Get(L"S", L"k"), L"v");

    // A bare name lives in the Windows folder, made on demand.
    const QvTest::ScopedEnv home("QV_HOME", (dir / "home").string());
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"bare", L"Quorvan.ini"));
    EXPECT_EQ(QvTest::ReadFile(QvPlatform::WindowsFolder() + "/Quorvan.ini"), "[S]\r\nk=bare\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("S", "missing", 3, "Quorvan.ini"), 3u);
    // Dereferenced, so this bare name must resolve to a path.
    EXPECT_EQ(*QvPlatform::ProfilePathOf("Quorvan.ini"), QvPlatform::WindowsFolder() + "/Quorvan.ini");
}

TEST_F(PrivateProfile, LegacyCodePageFileIsReadAndRewrittenAsUtf8)
{
    // Not valid UTF-8, so the byte E9 is read in the legacy code page.
    Write("; Caf\xE9\r\n[S]\r\nName=Caf\xE9\r\n"); // Windows-1252
    EXPECT_EQ(Get(L"S", L"Name"), L"Café");
    char narrow[16];
    GetPrivateProfileStringA("S", "Name", "", narrow, sizeof narrow, path.c_str());
    // Narrow reads give UTF-8 whatever the file holds.
    EXPECT_STREQ(narrow, "Caf\xC3\xA9");

    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"Other", L"ü", wpath.c_str()));
    // Any write rewrites the whole file as UTF-8, the comment line included.
    EXPECT_EQ(Content(), "; Caf\xC3\xA9\r\n[S]\r\nName=Caf\xC3\xA9\r\nOther=\xC3\xBC\r\n");
}

// A UTF-8 file that gained a line in the legacy code page (an editor that
// saved in it): each line keeps its own encoding, and a write saves both right.
TEST_F(PrivateProfile, LinesOfMixedEncodingsEachReadRight)
{
    Write("[S]\r\nUtf8=Caf\xC3\xA9\r\nLegacy=Caf\xE9\r\n; prices in \x80\r\n");
    EXPECT_EQ(Get(L"S", L"Utf8"), L"Café");
    EXPECT_EQ(Get(L"S", L"Legacy"), L"Café");

    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"Other", L"1", wpath.c_str()));
    // Other is put after Legacy, the last key, and ahead of the trailing comment, whose legacy
    // byte is saved as UTF-8 too.
    EXPECT_EQ(Content(), "[S]\r\nUtf8=Caf\xC3\xA9\r\nLegacy=Caf\xC3\xA9\r\nOther=1\r\n; prices in \xE2\x82\xAC\r\n");
    EXPECT_EQ(Get(L"S", L"Utf8"), L"Café");
    EXPECT_EQ(Get(L"S", L"Legacy"), L"Café");

    // After a UTF-8 mark too.
    Write("\xEF\xBB\xBF[S]\r\nUtf8=\xC3\xBC\r\nLegacy=\xFC\r\n");
    EXPECT_EQ(Get(L"S", L"Utf8"), L"ü");
    EXPECT_EQ(Get(L"S", L"Legacy"), L"ü");
}

// Administrators lock a player's settings by taking the write bits away; the
// write fails as on Windows, root or not.
TEST_F(PrivateProfile, ReadOnlyFileIsNotRewritten)
{
    Write("[S]\r\nk=locked\r\n");
    // With only read bits left, the write must fail as below even for root, which could otherwise
    // still open the file.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"changed", wpath.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A section delete is refused as well.
    EXPECT_FALSE(WritePrivateProfileStringA("S", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Content(), "[S]\r\nk=locked\r\n");
    EXPECT_EQ(Get(L"S", L"k"), L"locked");
}

TEST_F(PrivateProfile, WritesThroughALinkAtItsTarget)
{
    const auto real = dir / "shared" / "real.ini";
    QvTest::WriteFile(real, "[S]\r\nk=1\r\n");
    // The link lives in place of test.ini, while the real file lives in another folder.
    std::filesystem::create_symlink(real, path);

    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"n", L"2", wpath.c_str()));
    // The write goes through the link, which stays a link.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(QvTest::ReadFile(real), "[S]\r\nk=1\r\nn=2\r\n");
    EXPECT_EQ(Get(L"S", L"n"), L"2");
}

TEST_F(PrivateProfile, UnicodeMarksAreKeptAsUtf8Marks)
{
    Write("\xEF\xBB\xBF[S]\r\nk=1\r\n");
    EXPECT_EQ(Get(L"S", L"k"), L"1");
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"2", wpath.c_str()));
    // The mark is kept on rewrite.
    EXPECT_EQ(Content(), "\xEF\xBB\xBF[S]\r\nk=2\r\n");

    // A UTF-16 file (as Windows writes Unicode ini files) becomes UTF-8 with its mark.
    Write(std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 22));
    EXPECT_EQ(Get(L"S", L"k"), L"é");
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"n", L"1", wpath.c_str()));
    // Rewritten as UTF-8 behind a UTF-8 mark, with é converted.
    EXPECT_EQ(Content(), "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\nn=1\r\n");
}

TEST_F(PrivateProfile, SeesChangesOfOtherWriters)
{
    Write("[S]\r\nk=1\r\n");
    EXPECT_EQ(Get(L"S", L"k"), L"1");
    // Rewritten in place with the same size within one tick of a coarse file
    // system clock: the stamp stays the same, the content does not.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Write("[S]\r\nk=2\r\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    // Puts back the old times, and k=2 has the size of k=1, so the reader must see a change that
    // neither the size nor the stamp shows.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(Get(L"S", L"k"), L"2");
    // Replaced by another file.
    const std::string other = (dir / "other.ini").string();
    QvTest::WriteFile(other, "[S]\r\nk=3\r\n");
    // The rename puts a different file at the same path.
    std::filesystem::rename(other, path);
    EXPECT_EQ(Get(L"S", L"k"), L"3");
    // Our own write, then an outside one.
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"4", wpath.c_str()));
    EXPECT_EQ(Get(L"S", L"k"), L"4");
    Write("[S]\r\nk=5\r\n");
    EXPECT_EQ(Get(L"S", L"k"), L"5");
    std::filesystem::remove(path);
    // A removed file gives the default.
    EXPECT_EQ(Get(L"S", L"k", L"gone"), L"gone");
}

TEST_F(PrivateProfile, ThreadsWritingDifferentKeysLoseNoWrite)
{
    // Eight threads write 25 keys each, 200 in all, split between two sections of one file.
    constexpr int kThreads = 8, kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::wstring key = L"t" + std::to_wstring(t) + L"k" + std::to_wstring(k);
                // Each value equals its key, so the final check can compare the two; results are
                // not checked inside the threads.
                WritePrivateProfileStringW(t % 2 ? L"Odd" : L"Even", key.c_str(), key.c_str(), wpath.c_str());
                wchar_t value[16];
                GetPrivateProfileStringW(L"Odd", L"t1k0", L"", value, 16, wpath.c_str()); // readers in between
            }
        });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k) {
            const std::wstring key = L"t" + std::to_wstring(t) + L"k" + std::to_wstring(k);
            EXPECT_EQ(Get(t % 2 ? L"Odd" : L"Even", key.c_str()), key);
        }
}

TEST_F(PrivateProfile, ProcessesWritingDifferentKeysLoseNoWrite)
{
    // Four children write 25 keys each, 100 in all, to one section.
    constexpr int kProcesses = 4, kKeys = 25;
    Write("[Shared]\r\n");
    // Fills the parent's cache with the file as it was before the children ran, so the reads below
    // must notice their changes.
    Get(L"Shared", L"x"); // the parent's cache holds the old file
    // Each child is forked and so has its own copy of the caches, and it exits with failure on the
    // first refused write.
    ASSERT_TRUE(QvTest::RunInChildren(kProcesses, [&](int p) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
            if (!WritePrivateProfileStringA("Shared", key.c_str(), std::to_string(k).c_str(), path.c_str()))
                return false;
        }
        return true;
    }));
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
            // A lost key reads as -1, which as UINT never equals any k from 0 to 24.
            EXPECT_EQ(GetPrivateProfileIntA("Shared", key.c_str(), -1, path.c_str()), static_cast<UINT>(k)) << key;
        }
}

} // namespace
