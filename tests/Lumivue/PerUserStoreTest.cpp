// The per-user store keeps, per person, what must happen only once, across
// runs: what it writes reads back the same in both forms (plain and
// enciphered), files of older writers still read, and a failed write never
// costs the stored records.
#include "Lumivue/PerUserStore.h"

#include "Platform/Crypto/Aes.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

// POSIX leaves applications to declare environ themselves; it is passed to posix_spawnp so the
// openssl child runs with this process's environment, including the PATH it is looked up on.
extern char** environ;

namespace {

using QvCommon::PostBranchInfo;
using QvCommon::QvInfoManager;
using QvCommon::QvUser;
using QvCommon::UserStoreOptions;

// Sixteen characters for a 128-bit key: Key() hands them to the store and EncipherWithOpenSsl
// hex-encodes the same characters for openssl, so a file enciphered outside the store reads back
// only if both take the key alike.
constexpr char kKeyText[] = "0123456789abcdef";
// The FILETIME scale counts 100-nanosecond ticks, and this is its count at the Unix epoch;
// FileTimeOfUnix adds it after scaling seconds by 10,000,000.
constexpr LONGLONG kFileTimeAt1970 = 116444736000000000LL;

// EXPECT_TRUE rather than ASSERT_TRUE, because an ASSERT can return only from a function returning
// void; a failed conversion still marks the test as failed.
QvPlatform::AesKey128 Key()
{
    QvPlatform::AesKey128 key{};
    EXPECT_TRUE(QvPlatform::AesKeyFromText(kKeyText, key));
    return key;
}

// For example, FileTimeOfUnix(1) is kFileTimeAt1970 + 10,000,000. kNow × 10^7 plus the offset is
// about 1.6 × 10^17, far below the signed 64-bit limit, so the arithmetic in LONGLONG does not
// overflow.
ULONGLONG FileTimeOfUnix(LONGLONG seconds)
{
    return static_cast<ULONGLONG>(seconds * 10000000LL + kFileTimeAt1970);
}

// m_scoped is built from m_clock, so it is declared after it: members are built in declaration
// order and destroyed in reverse. Every store a test makes shares the one temporary folder m_dir.
class PerUserStore : public ::testing::Test {
protected:
    // Store times are Unix seconds while the clock takes FILETIME ticks, so the clock is set
    // through FileTimeOfUnix; records stamped from the clock then carry kNow, as the
    // DateLastPresent checks expect.
    void SetUp() override { m_clock.SetUtcNow(FileTimeOfUnix(kNow)); }

    // A new manager per call holds nothing in memory, so a second Store of the same folder sees
    // only what the file holds. hours is the expiry window, 720 by default, which
    // ExpiryIsStrictlyBeforeTheLimit turns into 720 × 3600 seconds.
    std::unique_ptr<QvInfoManager> Store(bool encrypt, int hours = 720)
    {
        auto store = std::make_unique<QvInfoManager>();
        store->SetOptions(UserStoreOptions{encrypt, hours, Key()});
        store->SetFolder(CStringW(m_dir.path().wstring().c_str()));
        return store;
    }
    // The file the store writes in the folder given to SetFolder; tests read it, cut it and
    // replace it directly.
    std::filesystem::path File() const { return m_dir.path() / "Users.xml"; }

    // Far past 2038, so that 32-bit times would show.
    static constexpr LONGLONG kNow = 4102444800LL; // 2100-01-01
    QvPlatform::ManualClock m_clock;
    QvPlatform::ScopedClock m_scoped{m_clock};
    QvTest::TempDir m_dir;
};

// Wraps literals so comparisons with the store's values use CStringW equality.
CStringW W(const wchar_t* text)
{
    return CStringW(text);
}

TEST_F(PerUserStore, BothFormsReadBackWhatWasWritten)
{
    for (bool encrypt : {false, true}) {
        // Removed first so each form starts with no file and the reading store cannot pick up the
        // other form's output.
        std::filesystem::remove(File());
        auto store = Store(encrypt);
        // The name mixes XML-special characters with letters outside ASCII, the URL holds an
        // ampersand and the toast ID holds the sequence that ends a CDATA section, so escaping and
        // encoding must both round-trip; alert1 is given twice to show that duplicates survive.
        store->SetCurrentUser(W(L"DOMAIN\\Łukasz 東京 & <co>"), kNow);
        store->AddPostBranch(W(L"http://post/a?x=1&y=2"));
        store->AddHiddenBranch(W(L"http://hidden/b"));
        store->AddToastNotificationId(W(L"Slide ]]> 1"));
        store->UpdateAlertIds({W(L"alert1"), W(L"alert2"), W(L"alert1")});
        ASSERT_TRUE(store->WriteToFile());
        if (encrypt) {
            // Enciphered output is whole 16-byte AES blocks, and the root element's name must not
            // appear in clear.
            EXPECT_EQ(std::filesystem::file_size(File()) % 16, 0u);
            EXPECT_EQ(QvTest::ReadFile(File()).find("Xml"), std::string::npos);
        } else {
            // The plain form writes &, < and > as entities.
            EXPECT_NE(QvTest::ReadFile(File()).find("<Name>DOMAIN\\Łukasz 東京 &amp; &lt;co&gt;</Name>"),
                      std::string::npos);
        }
        struct stat info{};
        ASSERT_EQ(stat(File().c_str(), &info), 0);
        // Both forms are created readable and writable by the owner alone, with the group and
        // other bits clear.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        auto again = Store(encrypt);
        ASSERT_TRUE(again->ReadFromFile()) << encrypt;
        const auto users = again->GetUsers();
        ASSERT_EQ(users.size(), 1u) << encrypt;
        const QvUser& user = *users[0];
        EXPECT_EQ(user.Name, W(L"DOMAIN\\Łukasz 東京 & <co>"));
        // LastConnected comes back as the seconds given to SetCurrentUser, and the branch's
        // DateLastPresent as the clock's time converted back to seconds: both are kNow.
        EXPECT_EQ(user.LastConnected, kNow);
        ASSERT_EQ(user.GetPostBranches().size(), 1u);
        EXPECT_EQ(user.GetPostBranches()[0]->Url, W(L"http://post/a?x=1&y=2"));
        EXPECT_EQ(user.GetPostBranches()[0]->DateLastPresent, kNow);
        ASSERT_EQ(user.GetHiddenBranches().size(), 1u);
        EXPECT_EQ(user.GetHiddenBranches()[0]->Url, W(L"http://hidden/b"));
        EXPECT_EQ(user.GetToastNotificationIds(), std::vector<CStringW>{W(L"Slide ]]> 1")});
        // Alert IDs keep their order and their duplicate, unlike the lists thinned in
        // DuplicatesAndEmptyEntriesAreDropped.
        EXPECT_EQ(user.GetAlertIds(), (std::vector<CStringW>{W(L"alert1"), W(L"alert2"), W(L"alert1")}));
    }
}

// The exact plain text uses one tab per nesting level, a newline after each element and times as
// decimal seconds; 4102444800 is above 2^31 − 1, so a signed 32-bit time could not print it.
TEST_F(PerUserStore, TheWrittenDocumentHasTheStoreLayout)
{
    auto store = Store(false);
    store->SetCurrentUser(W(L"u"), kNow);
    store->AddPostBranch(W(L"p"));
    EXPECT_EQ(store->SerializeForTest(), "<?xml version=\"1.0\"?>\n"
                                         "<Xml>\n"
                                         "\t<User>\n"
                                         "\t\t<Name>u</Name>\n"
                                         "\t\t<LastConnected>4102444800</LastConnected>\n"
                                         "\t\t<PostBranches>\n"
                                         "\t\t\t<PostBranch>\n"
                                         "\t\t\t\t<Url>p</Url>\n"
                                         "\t\t\t\t<DateLastPresent>4102444800</DateLastPresent>\n"
                                         "\t\t\t</PostBranch>\n"
                                         "\t\t</PostBranches>\n"
                                         "\t</User>\n"
                                         "</Xml>\n");
}

TEST_F(PerUserStore, BlocksAreFilledWithZeroBytesOnlyWhenShort)
{
    // The text's length follows the user's name: a text of whole blocks
    // gives no padding block, one byte more gives a whole block more.
    const auto storeWithName = [this](std::size_t length) {
        auto store = Store(true);
        auto user = std::make_shared<QvUser>();
        // An ASCII letter is one byte of the serialized text, so the text's size moves one for one
        // with length, as the size check below requires.
        user->Name = CStringW(std::wstring(length, L'n').c_str());
        store->AddUser(user);
        return store;
    };
    // fixedPart is the text without the one-character name, and whole rounds fixedPart + 1 up to a
    // multiple of 16. If fixedPart is 100, whole is (101 + 15) / 16 × 16 = 112, so names of 12 and
    // 13 characters give texts of 112 and 113 bytes and files of 112 and 128 bytes.
    const std::size_t fixedPart = storeWithName(1)->SerializeForTest().size() - 1;
    const std::size_t whole = (fixedPart + 1 + 15) / 16 * 16;
    for (std::size_t wanted : {whole, whole + 1}) {
        std::filesystem::remove(File());
        auto store = storeWithName(wanted - fixedPart);
        ASSERT_EQ(store->SerializeForTest().size(), wanted);
        ASSERT_TRUE(store->WriteToFile());
        EXPECT_EQ(std::filesystem::file_size(File()), wanted == whole ? whole : whole + 16);
        // Deciphered outside the store with the same key, the result must equal the text exactly,
        // so the zero fill that reached the block boundary is dropped again.
        const std::string plain = QvPlatform::Aes128(Key()).DecryptZeroFilled(QvTest::ReadFile(File()));
        EXPECT_EQ(plain, store->SerializeForTest());
    }
}

TEST_F(PerUserStore, AnEncipheredFileOfAnOddSizeReadsWithoutHarm)
{
    auto store = Store(true);
    store->SetCurrentUser(W(L"someone"), kNow);
    ASSERT_TRUE(store->WriteToFile());
    std::string bytes = QvTest::ReadFile(File());
    // The whole file is a block multiple, so size − 5 is not one; 7 is shorter than one block and
    // 0 leaves an empty file. The read's result is not checked, only that no user comes out of it.
    for (std::size_t cut : {bytes.size() - 5, std::size_t{7}, std::size_t{0}}) {
        QvTest::WriteFile(File(), bytes.substr(0, cut));
        auto again = Store(true);
        again->ReadFromFile();
        EXPECT_TRUE(again->GetUsers().empty()) << cut;
    }
    // Three bytes past the last whole block still leave the file readable: the whole blocks give
    // back the one user.
    QvTest::WriteFile(File(), bytes + "abc");
    auto whole = Store(true);
    EXPECT_TRUE(whole->ReadFromFile());
    EXPECT_EQ(whole->GetUsers().size(), 1u);
}

// Files as the Windows build wrote them: the plain form, and the enciphered
// form in ISO-8859-1, here enciphered by the openssl command, not by us.
void EncipherWithOpenSsl(const std::filesystem::path& in, const std::filesystem::path& out)
{
    std::string keyHex;
    // Each character becomes two lowercase hex digits, high nibble first, so 'a' (0x61) becomes
    // "61"; 16 characters give the 32 digits openssl's -K expects for a 128-bit key.
    for (char c : std::string(kKeyText)) {
        static constexpr char kHex[] = "0123456789abcdef";
        keyHex += kHex[static_cast<unsigned char>(c) >> 4];
        keyHex += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    const std::string inText = in.string(), outText = out.string();
    // -nopad stops openssl from adding its own padding, so the input must already be whole blocks;
    // ECB takes no IV, so -K alone sets up the cipher.
    std::vector<std::string> args{"openssl", "enc", "-aes-128-ecb", "-nopad", "-K", keyHex, "-in", inText, "-out", outText};
    std::vector<char*> argv;
    // std::string::data() is non-const since C++17; the pointers stay valid while args lives, and
    // posix_spawnp needs the list ended by a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // waitpid returns the child's pid once it has ended, and the output counts only if openssl
    // exited normally with status 0.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PerUserStore, FilesOfTheWindowsBuildRead)
{
    // The Latin-1 declaration makes the single byte 0xFC read as ü, and the second AlertId is
    // empty and must not come back as an ID.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Xml>\n\t<User>\n\t\t<Name>M\xFCller</Name>\n"
                               "\t\t<LastConnected>1700000000</LastConnected>\n\t\t<AlertIds>\n\t\t\t<AlertId>a</AlertId>\n"
                               "\t\t\t<AlertId></AlertId>\n\t\t</AlertIds>\n\t</User>\n</Xml>\n";
    std::string padded = latin1;
    // Zero bytes up to the next multiple of 16, since openssl runs with -nopad; a 150-byte text
    // becomes 160 bytes.
    padded.resize((padded.size() + 15) / 16 * 16, '\0');
    const std::filesystem::path plainBlocks = m_dir.path() / "plain.bin";
    QvTest::WriteFile(plainBlocks, padded);
    EncipherWithOpenSsl(plainBlocks, File());
    auto enciphered = Store(true);
    ASSERT_TRUE(enciphered->ReadFromFile());
    ASSERT_EQ(enciphered->GetUsers().size(), 1u);
    EXPECT_EQ(enciphered->GetUsers()[0]->Name, W(L"Müller"));
    EXPECT_EQ(enciphered->GetUsers()[0]->LastConnected, 1700000000);
    EXPECT_EQ(enciphered->GetUsers()[0]->GetAlertIds(), std::vector<CStringW>{W(L"a")});

    // This plain file has no encoding declaration and holds ü as two UTF-8 bytes. It also has a
    // negative time, an unknown element and an element of another name inside HiddenBranches,
    // which are passed over, so only the HiddenBranch counts.
    QvTest::WriteFile(File(), "<?xml version=\"1.0\"?>\n<Xml>\n\t<User>\n\t\t<Name>NT\\M\xC3\xBCller</Name>\n"
                              "\t\t<LastConnected>-5</LastConnected>\n\t\t<Unknown>x</Unknown>\n"
                              "\t\t<HiddenBranches>\n\t\t\t<HiddenBranch>\n\t\t\t\t<Url>h</Url>\n"
                              "\t\t\t\t<DateLastPresent>12</DateLastPresent>\n\t\t\t</HiddenBranch>\n"
                              "\t\t\t<Other><Url>o</Url></Other>\n\t\t</HiddenBranches>\n\t</User>\n</Xml>\n");
    auto plain = Store(false);
    ASSERT_TRUE(plain->ReadFromFile());
    ASSERT_EQ(plain->GetUsers().size(), 1u);
    const QvUser& user = *plain->GetUsers()[0];
    EXPECT_EQ(user.Name, W(L"NT\\Müller"));
    // A negative time is kept as read, not clamped.
    EXPECT_EQ(user.LastConnected, -5);
    ASSERT_EQ(user.GetHiddenBranches().size(), 1u);
    EXPECT_EQ(user.GetHiddenBranches()[0]->DateLastPresent, 12);
}

TEST_F(PerUserStore, DuplicatesAndEmptyEntriesAreDropped)
{
    // The second PostBranch with the same URL, the one with an empty URL, the repeated toast ID,
    // the second user named a and the user with no name are all dropped; a and A stay as two
    // users, so names compare by case.
    QvTest::WriteFile(File(), "<Xml><User><Name>a</Name><LastConnected>1</LastConnected>"
                              "<PostBranches><PostBranch><Url>p</Url><DateLastPresent>1</DateLastPresent></PostBranch>"
                              "<PostBranch><Url>p</Url><DateLastPresent>2</DateLastPresent></PostBranch>"
                              "<PostBranch><Url></Url></PostBranch></PostBranches>"
                              "<ToastNotificationIds><ToastNotificationId>t</ToastNotificationId>"
                              "<ToastNotificationId>t</ToastNotificationId></ToastNotificationIds></User>"
                              "<User><Name>a</Name><LastConnected>2</LastConnected></User>"
                              "<User><Name></Name></User><User><Name>A</Name></User></Xml>");
    auto store = Store(false);
    ASSERT_TRUE(store->ReadFromFile());
    const auto users = store->GetUsers();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->Name, W(L"a"));
    // The first of two entries wins: user a keeps LastConnected 1 and its branch keeps date 1, not
    // the 2 of the later duplicates.
    EXPECT_EQ(users[0]->LastConnected, 1);
    ASSERT_EQ(users[0]->GetPostBranches().size(), 1u);
    EXPECT_EQ(users[0]->GetPostBranches()[0]->DateLastPresent, 1);
    EXPECT_EQ(users[0]->GetToastNotificationIds().size(), 1u);
    EXPECT_EQ(users[1]->Name, W(L"A"));
}

TEST_F(PerUserStore, ExpiryIsStrictlyBeforeTheLimit)
{
    // 720 hours before now, the default window of Store. A time exactly at the limit stays and one
    // second earlier goes, and 31 days (2,678,400 s) exceeds the 2,592,000 s window.
    const LONGLONG limit = kNow - 720 * 3600;
    struct Case {
        LONGLONG time;
        bool stays;
    } cases[] = {{limit, true}, {limit - 1, false}, {kNow, true}, {kNow - 31LL * 86400, false}};
    for (const Case& c : cases) {
        auto store = Store(false);
        auto old = std::make_shared<QvUser>();
        old->Name = W(L"old");
        old->LastConnected = c.time;
        store->AddUser(old);
        store->SetCurrentUser(W(L"me"), kNow);
        store->AddPostBranch(W(L"post"));
        store->AddHiddenBranch(W(L"hidden"));
        store->GetCurrentUser()->FindPostBranch(W(L"post"))->DateLastPresent = c.time;
        store->GetCurrentUser()->FindHiddenBranch(W(L"hidden"))->DateLastPresent = c.time;
        // Both removals apply the same limit; the current user me, stamped kNow, stays in every
        // case, so the count is 2 or 1.
        store->RemoveExpiredUsers();
        store->RemoveExpiredBranches();
        EXPECT_EQ(store->GetUsers().size(), c.stays ? 2u : 1u) << c.time;
        EXPECT_EQ(store->HasPostBranch(W(L"post")), c.stays) << c.time;
        EXPECT_EQ(store->HasHiddenBranch(W(L"hidden")), c.stays) << c.time;
    }
}

TEST_F(PerUserStore, AChannelThatStillHoldsAPostBranchKeepsItsRecord)
{
    auto store = Store(false);
    store->SetCurrentUser(W(L"me"), kNow);
    store->AddPostBranch(W(L"kept"));
    store->AddPostBranch(W(L"gone"));
    // The clock moves 721 hours on, past the 720-hour window measured from when both branches were
    // stamped.
    m_clock.SetUtcNow(FileTimeOfUnix(kNow + 721 * 3600));
    // The predicate reports which targets are still present: a branch it reports is restamped with
    // the new time and stays, and one it does not report, now older than the window, is removed.
    store->RefreshBranches([](const CStringW& target) { return target == CStringW(L"kept"); });
    EXPECT_TRUE(store->HasPostBranch(W(L"kept")));
    EXPECT_FALSE(store->HasPostBranch(W(L"gone")));
    EXPECT_EQ(store->GetCurrentUser()->FindPostBranch(W(L"kept"))->DateLastPresent, kNow + 721 * 3600);
}

TEST_F(PerUserStore, AlertIdsReportWhatIsNew)
{
    auto store = Store(false);
    // With no current user, nothing is recorded, nothing is reported as new and no file is
    // written.
    EXPECT_TRUE(store->UpdateAlertIds({W(L"x")}).empty()) << "no current user";
    EXPECT_FALSE(std::filesystem::exists(File()));
    store->SetCurrentUser(W(L"me"), kNow);
    store->UpdateAlertIds({W(L"y"), W(L"z")});
    // The result lists each given ID that is not in the user's previous list, once per occurrence,
    // so x comes back twice; the stored list then becomes the given list as it is, dropping z and
    // keeping the duplicate.
    EXPECT_EQ(store->UpdateAlertIds({W(L"x"), W(L"y"), W(L"x")}), (std::vector<CStringW>{W(L"x"), W(L"x")}));
    EXPECT_EQ(store->GetCurrentUser()->GetAlertIds(), (std::vector<CStringW>{W(L"x"), W(L"y"), W(L"x")}));
    // UpdateAlertIds writes the file itself, without a WriteToFile call.
    ASSERT_TRUE(std::filesystem::exists(File()));
    auto again = Store(false);
    again->ReadFromFile();
    EXPECT_EQ(again->GetUsers()[0]->GetAlertIds(), (std::vector<CStringW>{W(L"x"), W(L"y"), W(L"x")}));
}

TEST_F(PerUserStore, RecordsNeedACurrentUser)
{
    auto store = Store(false);
    // Adds made before SetCurrentUser are dropped rather than kept for a later user, and they
    // write no file.
    store->AddPostBranch(W(L"p"));
    store->AddHiddenBranch(W(L"h"));
    store->AddToastNotificationId(W(L"t"));
    EXPECT_FALSE(store->HasPostBranch(W(L"p")));
    EXPECT_FALSE(store->HasHiddenBranch(W(L"h")));
    EXPECT_FALSE(store->HasToastNotificationId(W(L"t")));
    EXPECT_FALSE(store->HasCurrentUser());
    EXPECT_FALSE(std::filesystem::exists(File()));
    // An empty name does not make a current user.
    store->SetCurrentUser(CStringW(), kNow);
    EXPECT_FALSE(store->HasCurrentUser());
}

TEST_F(PerUserStore, ARecordedTargetIsNotWrittenAgain)
{
    auto store = Store(false);
    store->SetCurrentUser(W(L"me"), kNow);
    // The first add writes the file at once; removing the file afterwards shows whether a later
    // add writes again.
    store->AddPostBranch(W(L"p"));
    const std::string before = QvTest::ReadFile(File());
    std::filesystem::remove(File());
    // A target already recorded and an empty target change nothing, so the file is not written
    // again.
    store->AddPostBranch(W(L"p"));
    store->AddPostBranch(CStringW());
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_NE(before.find("<Url>p</Url>"), std::string::npos);
}

TEST_F(PerUserStore, ToastIdsAreTrimmedToTheChannel)
{
    auto store = Store(false);
    store->SetCurrentUser(W(L"me"), kNow);
    store->AddToastNotificationId(W(L"a"));
    store->AddToastNotificationId(W(L"b"));
    // Only stored IDs that are also in the given list stay, so a is dropped and b kept; an empty
    // list drops them all.
    store->KeepToastNotificationIds({W(L"b"), W(L"c")});
    EXPECT_FALSE(store->HasToastNotificationId(W(L"a")));
    EXPECT_TRUE(store->HasToastNotificationId(W(L"b")));
    store->KeepToastNotificationIds({});
    EXPECT_FALSE(store->HasToastNotificationId(W(L"b")));
}

TEST_F(PerUserStore, ARefusedWriteKeepsTheOldFile)
{
    auto store = Store(true);
    store->SetCurrentUser(W(L"me"), kNow);
    ASSERT_TRUE(store->WriteToFile());
    const std::string before = QvTest::ReadFile(File());
    // A read-only file is refused, as Windows refuses it.
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read);
    store->AddPostBranch(W(L"p"));
    // The write is refused and returns false, and the earlier enciphered content stays byte for
    // byte: the refused write did not truncate or replace the file.
    EXPECT_FALSE(store->WriteToFile());
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(QvTest::ReadFile(File()), before);
}

TEST_F(PerUserStore, OpenSelectsTheUserAndDropsExpiredOnes)
{
    {
        // me is stored 40 days old, beyond the window, and stale 31 days old; Open makes me
        // current and stamps it with now, so me stays and stale goes, and the file Open writes
        // holds only me with LastConnected kNow.
        auto store = Store(true);
        auto stale = std::make_shared<QvUser>();
        stale->Name = W(L"stale");
        stale->LastConnected = kNow - 31LL * 86400;
        store->AddUser(stale);
        auto me = std::make_shared<QvUser>();
        me->Name = W(L"me");
        me->LastConnected = kNow - 40LL * 86400;
        store->AddUser(me);
        ASSERT_TRUE(store->WriteToFile());
    }
    auto store = Store(true);
    // Open takes its time as FILETIME ticks, unlike SetCurrentUser, which takes seconds.
    store->Open(W(L"me"), FileTimeOfUnix(kNow));
    ASSERT_TRUE(store->HasCurrentUser());
    auto again = Store(true);
    ASSERT_TRUE(again->ReadFromFile());
    ASSERT_EQ(again->GetUsers().size(), 1u);
    EXPECT_EQ(again->GetUsers()[0]->Name, W(L"me"));
    EXPECT_EQ(again->GetUsers()[0]->LastConnected, kNow);
}

TEST_F(PerUserStore, TheCloudKeyIsADigestThatTakesOverTheTokenRecordOnce)
{
    const std::wstring token = L"secret-member-token";
    // CloudUserKey gives 64 characters for a token, and the fixed text Device for an empty token.
    const CStringW key = QvCommon::CloudUserKey(token);
    EXPECT_EQ(key.GetLength(), 64);
    EXPECT_EQ(QvCommon::CloudUserKey(L""), W(L"Device"));
    {
        // This store records a branch under the raw token; AddPostBranch writes the file, so the
        // record is on disk when the block ends.
        auto store = Store(false);
        store->SetCurrentUser(CStringW(token.c_str()), kNow - 10);
        store->AddPostBranch(W(L"p"));
    }
    auto store = Store(false);
    // OpenTakingOver moves the token's record to the key: the branch is still found, the token no
    // longer appears in the file and the key does.
    store->OpenTakingOver(key, CStringW(token.c_str()), FileTimeOfUnix(kNow));
    EXPECT_TRUE(store->HasPostBranch(W(L"p")));
    const std::string file = QvTest::ReadFile(File());
    EXPECT_EQ(file.find("secret-member-token"), std::string::npos);
    EXPECT_NE(file.find(QvPlatform::WideToUtf8(key.Str())), std::string::npos);
}

} // namespace
