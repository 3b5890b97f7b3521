/*
 * Exercises the Windows registry functions as provided over REGEDIT4 hive files kept in
 * RegistryFolder, one file per root, which the tests read back through RegistryHive. The Registry
 * fixture empties that folder before each test. In TearDown it closes every handle that Create and
 * Open collected, so no handle from one test reaches the next. The tests cover value types in
 * narrow and wide form, the byte-count rules of queries and enumeration, and names matched without
 * case. They also cover deletion, per-handle access rights, refused input, file and folder modes,
 * symbolic links, and several processes sharing a hive.
 */
#include "Platform/Profile/Registry.h"
#include "Platform/Profile/RegistryHive.h"
#include "Platform/System/Folders.h"

#include "ChildProcesses.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Each test starts with an empty registry.
class Registry : public ::testing::Test {
protected:
    // Removing the whole folder drops every hive, so a call that reads finds nothing and a call
    // that writes starts a new file.
    void SetUp() override { std::filesystem::remove_all(QvPlatform::RegistryFolder()); }

    void TearDown() override
    {
        // Only handles recorded by Create, Open or the tests themselves are closed here.
        for (HKEY key : opened)
            RegCloseKey(key);
    }

    // Expects the create to succeed, and records the handle for TearDown whatever the result.
    HKEY Create(HKEY root, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        opened.push_back(key);
        return key;
    }

    LSTATUS Open(HKEY root, const wchar_t* path, REGSAM access, HKEY& key)
    {
        const LSTATUS rc = RegOpenKeyExW(root, path, 0, access, &key);
        // Only a successful open yields a handle to record, so a failed one leaves nothing to
        // close.
        if (rc == ERROR_SUCCESS) opened.push_back(key);
        return rc;
    }

    // Copies raw bytes, embedded zeros included, so std::string comparisons see every byte.
    static std::string Bytes(const void* data, std::size_t size)
    {
        return std::string(static_cast<const char*>(data), size);
    }

    std::vector<HKEY> opened;
};

TEST_F(Registry, ValueTypesRoundTripInBothWidthsAndInTheHiveFile)
{
    const HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Types");
    struct Case {
        const char* name;
        DWORD type;
        bool wide;           // set through the wide or the narrow function
        std::string data;    // as given to the set function
        std::string narrow;  // as RegQueryValueExA gives it back
        std::wstring wideAs; // as RegQueryValueExW gives it back (string types)
    };
    // The ë becomes the two UTF-8 bytes C3 AB in narrow results.
    const std::wstring sz = std::wstring(L"tëxt") + L'\0';
    // Narrow string data is taken as UTF-8 and converted for a wide query. Data without a
    // terminator comes back without one in both widths. Non-string types come back byte for byte.
    const Case cases[] = {
        {"WideSz", REG_SZ, true, Bytes(sz.data(), sz.size() * sizeof(wchar_t)), std::string("t\xC3\xABxt\0", 6), sz},
        {"NarrowSz", REG_SZ, false, std::string("t\xC3\xABxt\0", 6), std::string("t\xC3\xABxt\0", 6), sz},
        {"NoTerminator", REG_SZ, false, "abc", "abc", L"abc"},
        {"Lines", REG_SZ, false, std::string("a\r\nb\0", 5), std::string("a\r\nb\0", 5), std::wstring(L"a\r\nb\0", 5)},
        {"Expand", REG_EXPAND_SZ, false, std::string("%TEMP%\\x\0", 9), std::string("%TEMP%\\x\0", 9),
         std::wstring(L"%TEMP%\\x\0", 9)},
        {"Multi", REG_MULTI_SZ, false, std::string("a\0bc\0\0", 6), std::string("a\0bc\0\0", 6),
         std::wstring(L"a\0bc\0\0", 6)},
        {"Dword", REG_DWORD, false, std::string("\x78\x56\x34\x12", 4), std::string("\x78\x56\x34\x12", 4), L""},
        {"Qword", REG_QWORD, true, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8),
         std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8), L""},
        {"Binary", REG_BINARY, false, std::string("\x00\x01\xFF", 3), std::string("\x00\x01\xFF", 3), L""},
        {"EmptyBinary", REG_BINARY, true, "", "", L""},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const BYTE*>(c.data.data());
        const auto size = static_cast<DWORD>(c.data.size());
        const std::wstring wname(c.name, c.name + std::strlen(c.name));
        // Each case picks RegSetValueExW or RegSetValueExA by its wide flag; the size is a byte
        // count for both.
        ASSERT_EQ(c.wide ? RegSetValueExW(key, wname.c_str(), 0, c.type, data, size)
                         : RegSetValueExA(key, c.name, 0, c.type, data, size),
                  ERROR_SUCCESS)
            << c.name;
    }
    // The file is parsed right after the sets, so each set must already have reached the hive
    // file.
    const QvPlatform::RegistryHive file = QvPlatform::RegistryHive::Parse(
        QvTest::ReadFile(*QvPlatform::RegistryHivePath(HKEY_CURRENT_USER)), L"HKEY_CURRENT_USER");
    const auto* stored = file.Find({L"Software", L"Quorvanta", L"Types"});
    ASSERT_TRUE(stored);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE buffer[64];
        DWORD type = 0, size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(Bytes(buffer, size), c.narrow);

        const std::wstring wname(c.name, c.name + std::strlen(c.name));
        // The narrow query overwrote size with the byte count, so it is reset to the buffer size.
        size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExW(key, wname.c_str(), nullptr, &type, buffer, &size), ERROR_SUCCESS);
        // Only the three string types change form between widths, and the wide query returns them
        // as wchar_t text.
        if (c.type == REG_SZ || c.type == REG_EXPAND_SZ || c.type == REG_MULTI_SZ)
            EXPECT_EQ(Bytes(buffer, size), Bytes(c.wideAs.data(), c.wideAs.size() * sizeof(wchar_t)));
        else
            EXPECT_EQ(Bytes(buffer, size), c.narrow);

        // The hive file holds the same value.
        const auto* value = stored->FindValue(wname);
        // The parsed file must hold each value under the same name with the same type.
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, c.type);
    }
}

TEST_F(Registry, QueriesFollowTheByteCountContract)
{
    const HKEY key = Create(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player");
    const wchar_t id[] = L"player-1";
    ASSERT_EQ(RegSetValueExW(key, L"UniquePlayerId", 0, REG_SZ, reinterpret_cast<const BYTE*>(id), sizeof id),
              ERROR_SUCCESS);
    constexpr DWORD needed = sizeof id; // 9 wchar_t

    struct Case {
        bool withData;
        bool withSize;
        DWORD sizeIn;
        LSTATUS result;
        DWORD sizeOut;
    };
    // Each case chooses which of the data and size pointers are passed and what size is offered.
    // For example, needed - 1 bytes gives ERROR_MORE_DATA with size set to needed, and a buffer 40
    // bytes larger still reports needed rather than the buffer size.
    const Case cases[] = {
        {false, true, 0, ERROR_SUCCESS, needed},           // the size alone
        {true, true, needed - 1, ERROR_MORE_DATA, needed}, // too small: the needed size
        {true, true, needed, ERROR_SUCCESS, needed},
        {true, true, needed + 40, ERROR_SUCCESS, needed},
        {false, false, 0, ERROR_SUCCESS, 0}, // the type alone
        {true, false, 0, ERROR_INVALID_PARAMETER, 0},
    };
    for (const auto& c : cases) {
        BYTE buffer[128] = {};
        DWORD type = 0, size = c.sizeIn;
        // The name is given in lower case, so the lookup of "UniquePlayerId" must ignore case.
        EXPECT_EQ(RegQueryValueExW(key, L"uniqueplayerid", nullptr, &type, c.withData ? buffer : nullptr,
                                   c.withSize ? &size : nullptr),
                  c.result);
        // size is checked only when its pointer was passed.
        if (c.withSize) {
            EXPECT_EQ(size, c.sizeOut);
        }
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(type, REG_SZ);
            if (c.withData) {
                // Comparing sizeof id bytes checks that the terminator was copied as well.
                EXPECT_EQ(std::memcmp(buffer, id, sizeof id), 0);
            }
        }
    }

    DWORD size = 0;
    // A missing value is not found even when only its size is asked for.
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    HKEY missing = nullptr;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Nothing", KEY_READ, missing), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the handle null.
    EXPECT_EQ(missing, nullptr);

    // The default value: null and empty names are the same.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("dflt"), 5), ERROR_SUCCESS);
    // The 5 bytes set above are "dflt" and its terminator, so STREQ can read text directly.
    char text[8];
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "dflt");
}

TEST_F(Registry, NamesMatchWithoutCaseAndKeepTheirSpelling)
{
    const HKEY key = Create(HKEY_CURRENT_USER, L"Software\\MixedCase");
    HKEY again = nullptr;
    DWORD disposition = 0;
    // The second create spells the path in other cases and ends it with a backslash, yet opens the
    // same key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase\\", 0, nullptr, 0, KEY_READ, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    opened.push_back(again);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    const DWORD one = 1, two = 2;
    ASSERT_EQ(RegSetValueExW(key, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    // This set uses a name differing only in case, so it replaces the data of "Value" without
    // renaming it.
    ASSERT_EQ(RegSetValueExW(key, L"VALUE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), ERROR_SUCCESS);

    wchar_t name[32];
    DWORD nameSize = 32, data = 0, dataSize = 4;
    // Enumerating through the second handle shows a single value: the first spelling with the
    // second data.
    ASSERT_EQ(RegEnumValueW(again, 0, name, &nameSize, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &dataSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Value");
    EXPECT_EQ(data, 2u);
    // Enumeration overwrote nameSize with the name's length, so it is reset before each call.
    nameSize = 32;
    EXPECT_EQ(RegEnumValueW(again, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    nameSize = 32;
    HKEY software = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"software", KEY_READ, software), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyExW(software, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"MixedCase");
    // The returned size counts the 9 characters of "MixedCase" without the terminator.
    EXPECT_EQ(nameSize, 9u);
}

TEST_F(Registry, EnumeratesKeysInNameOrderAndValuesInCreationOrder)
{
    const HKEY parent = Create(HKEY_USERS, L".DEFAULT\\Control Panel");
    for (const wchar_t* name : {L"gamma", L"Alpha", L"beta"})
        Create(parent, name);
    for (const char* name : {"z", "a", "m"})
        ASSERT_EQ(RegSetValueExA(parent, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(name), 1), ERROR_SUCCESS);

    std::vector<std::string> keys, values;
    char name[16];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        // written starts at zero, so a non-zero high part shows the call filled in a last-write
        // time.
        FILETIME written{};
        const LSTATUS rc = RegEnumKeyExA(parent, i, name, &size, nullptr, nullptr, nullptr, &written);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        // On success, size is the name length without the terminator.
        EXPECT_EQ(size, std::strlen(name));
        EXPECT_NE(written.dwHighDateTime, 0u);
        keys.emplace_back(name);
    }
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name, type = 0;
        const LSTATUS rc = RegEnumValueA(parent, i, name, &size, nullptr, &type, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(type, REG_BINARY);
        values.emplace_back(name);
    }
    // Keys come back sorted without case, while values keep the order in which they were set.
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));

    // A name buffer without room for the terminator.
    DWORD size = 5;
    // "Alpha" needs 6 chars with its terminator: a size of 5 gives ERROR_MORE_DATA, while 6
    // succeeds and returns 5.
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    size = 6;
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    // A data buffer too small: the name still comes, the needed size too.
    BYTE data[1];
    // A data size of 0 against the one-byte value "z" fails and sets dataSize to 1.
    DWORD dataSize = 0;
    size = sizeof name;
    EXPECT_EQ(RegEnumValueA(parent, 0, name, &size, nullptr, nullptr, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 1u);
}

TEST_F(Registry, DeletesValuesAndKeys)
{
    const HKEY parent = Create(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex");
    const HKEY child = Create(parent, L"Child");
    const DWORD v = 7;
    ASSERT_EQ(RegSetValueExW(parent, L"MemberContentToken", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_SUCCESS);

    // The value is deleted under a lower-case spelling, and a second delete then finds nothing.
    EXPECT_EQ(RegDeleteValueW(parent, L"membercontenttoken"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(parent, L"MemberContentToken", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(parent, L"MemberContentToken"), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quorvanta"), ERROR_ACCESS_DENIED); // has subkeys
    EXPECT_EQ(RegDeleteKeyW(parent, L"Missing"), ERROR_FILE_NOT_FOUND);
    // A null subkey name is refused, unlike "" which names the handle's own key.
    EXPECT_EQ(RegDeleteKeyW(parent, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED); // a root stays
    // The extended narrow form matches "CHILD" without case, and KEY_WOW64_64KEY does not stop the
    // deletion.
    ASSERT_EQ(RegDeleteKeyExA(parent, "CHILD", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(Open(parent, L"Child", KEY_READ, gone), ERROR_FILE_NOT_FOUND);

    // A handle outlives its key: it reports the deletion and recreates nothing.
    EXPECT_EQ(RegQueryValueExW(child, L"x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(child, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_KEY_DELETED);
    EXPECT_EQ(Open(parent, L"Child", KEY_READ, gone), ERROR_FILE_NOT_FOUND);

    // A handle's own key goes with DELETE access.
    HKEY readOnly = nullptr;
    // readOnly and parent name the same key, but only parent was created with KEY_ALL_ACCESS.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex", KEY_READ, readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(readOnly, L""), ERROR_ACCESS_DENIED);
    // Child was deleted above, so Orvex has no subkeys left and can go. With a subkey it would be
    // refused, as Software\Quorvanta was.
    EXPECT_EQ(RegDeleteKeyW(parent, L""), ERROR_SUCCESS);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex", KEY_READ, gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HandlesGrantOnlyTheirAccessRights)
{
    // Creating Existing also creates Control Panel\Desktop, which the three handles below open.
    Create(HKEY_CURRENT_USER, L"Control Panel\\Desktop\\Existing");
    HKEY reader = nullptr, writer = nullptr, wow = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Control Panel\\Desktop", KEY_READ, reader), ERROR_SUCCESS);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Control Panel\\Desktop", KEY_WRITE, writer), ERROR_SUCCESS);
    // KEY_WOW64_64KEY adds no rights, so this handle is read-only too.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Control Panel\\Desktop", KEY_READ | KEY_WOW64_64KEY, wow), ERROR_SUCCESS);
    const char one[] = "1";
    const auto* data = reinterpret_cast<const BYTE*>(one);

    // Two bytes are "1" with its terminator.
    EXPECT_EQ(RegSetValueExA(reader, "ScreenSaveActive", 0, REG_SZ, data, 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(wow, "ScreenSaveActive", 0, REG_SZ, data, 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "ScreenSaveActive"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(writer, "ScreenSaveActive", 0, REG_SZ, data, 2), ERROR_SUCCESS);
    // A write-only handle may set values but may neither query nor enumerate values or subkeys.
    EXPECT_EQ(RegQueryValueExA(writer, "ScreenSaveActive", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    char name[32];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumValueA(writer, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(writer, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExA(reader, "ScreenSaveActive", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    // Creating through a read handle opens what exists and makes nothing new.
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(reader, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
    opened.push_back(sub);
    EXPECT_EQ(RegCreateKeyExA(reader, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    DWORD disposition = 0;
    // Through a KEY_WRITE parent handle the new key is created, even though its own handle asks
    // only for KEY_READ.
    ASSERT_EQ(RegCreateKeyExA(writer, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, &disposition), ERROR_SUCCESS);
    opened.push_back(sub);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
}

TEST_F(Registry, RefusesBadHandlesPathsAndNames)
{
    HKEY key = nullptr;
    // A made-up handle value is refused by open and close alike.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), L"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
    // Closing or flushing a predefined root succeeds, and the root stays usable for the create
    // below.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Closed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle that is already closed is invalid for a second close and for a flush.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);

    // A leading backslash or an empty path component counts as a bad path name.
    for (const wchar_t* path : {L"\\Leading", L"A\\\\B"})
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_BAD_PATHNAME)
            << path;
    // Line breaks are refused in key names and value names alike.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Line\nBreak", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    const DWORD v = 1;
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"a\r\nb", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_INVALID_PARAMETER);
    // A null data pointer with a non-zero size gives ERROR_NOACCESS.
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

TEST_F(Registry, HiveFilesArePrivateReadableRegedit4)
{
    const HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex");
    // The token holds quotes, so the file must show them escaped.
    const char token[] = "secret \"token\"";
    ASSERT_EQ(RegSetValueExA(key, "MemberContentToken", 0, REG_SZ, reinterpret_cast<const BYTE*>(token), sizeof token),
              ERROR_SUCCESS);
    const std::string path = *QvPlatform::RegistryHivePath(HKEY_CURRENT_USER);
    // The HKEY_CURRENT_USER hive is a file named after its root with a .reg suffix.
    EXPECT_EQ(path, QvPlatform::RegistryFolder() + "/HKEY_CURRENT_USER.reg");
    // The file starts with the REGEDIT4 header and uses CRLF lines. The parent keys Software and
    // Quorvanta get headers of their own. The narrow string is quoted without its terminator.
    EXPECT_EQ(QvTest::ReadFile(path), "REGEDIT4\r\n"
                                      "\r\n[HKEY_CURRENT_USER\\Software]\r\n"
                                      "\r\n[HKEY_CURRENT_USER\\Software\\Quorvanta]\r\n"
                                      "\r\n[HKEY_CURRENT_USER\\Software\\Quorvanta\\Orvex]\r\n"
                                      "\"MemberContentToken\"=\"secret \\\"token\\\"\"\r\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the hive, and only the owner may enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QvPlatform::RegistryFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Reading or deleting in a registry that has no hive yet makes no file.
    EXPECT_EQ(RegDeleteValueW(HKEY_LOCAL_MACHINE, L"x"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(*QvPlatform::RegistryHivePath(HKEY_LOCAL_MACHINE)));

    // A hive edited by hand is read at the next call.
    QvTest::WriteFile(
        path, "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Quorvanta\\Orvex]\r\n\"MemberContentToken\"=\"new\"\r\n");
    // 16 bytes hold "new" and its terminator.
    char text[16];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key, "MemberContentToken", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "new");
}

// The hives hold a member token: a folder made or opened up by someone else
// is closed again as soon as the registry reads or writes it.
TEST_F(Registry, AWiderRegistryFolderIsMadePrivate)
{
    const std::string folder = QvPlatform::RegistryFolder();
    const auto modeOfFolder = [&] {
        struct stat st {};
        EXPECT_EQ(stat(folder.c_str(), &st), 0);
        // The mask keeps the set-id and sticky bits as well as the permissions, so 0700 means
        // those bits are clear too.
        return st.st_mode & 07777;
    };
    std::filesystem::create_directories(folder);
    // Each step widens the folder and then checks that the next create, set or open narrows it
    // back to 0700.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Quorvanta");
    EXPECT_EQ(modeOfFolder(), 0700u);

    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, L"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one), ERROR_SUCCESS);
    EXPECT_EQ(modeOfFolder(), 0700u);

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    HKEY opened = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Quorvanta", KEY_READ, opened), ERROR_SUCCESS);
    EXPECT_EQ(modeOfFolder(), 0700u);
}

// A link planted where the registry folder belongs is not followed: nothing
// is read from or written to where it leads, whose mode stays as it is.
TEST_F(Registry, ALinkInPlaceOfTheFolderIsNeitherReadNorWritten)
{
    QvTest::TempDir dir;
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
    const std::string hiveName = std::filesystem::path(*QvPlatform::RegistryHivePath(HKEY_CURRENT_USER)).filename();
    // The planted hive holds a key that the open below would find if the link were followed.
    QvTest::WriteFile(elsewhere / hiveName, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Planted]\r\n");
    // The link can only be made once the folder's parent exists.
    std::filesystem::create_directories(std::filesystem::path(QvPlatform::RegistryFolder()).parent_path());
    std::filesystem::create_directory_symlink(elsewhere, QvPlatform::RegistryFolder());

    HKEY key = nullptr;
    // Both reading and writing are refused with ERROR_ACCESS_DENIED while the link is in place.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Planted", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvanta", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    // The target keeps its single file unchanged, and keeps its 0755 mode.
    EXPECT_EQ(QvTest::ReadFile(elsewhere / hiveName), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Planted]\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), std::filesystem::directory_iterator()), 1);
    struct stat st {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // std::filesystem::remove deletes the link itself, not the folder it points to.
    std::filesystem::remove(QvPlatform::RegistryFolder());
}

TEST_F(Registry, AHiveIsRewrittenAtItsLinksTargetAndNotWhenReadOnly)
{
    QvTest::TempDir dir;
    const auto real = dir / "HKEY_CURRENT_USER.reg";
    QvTest::WriteFile(real, "REGEDIT4\r\n");
    const std::string hive = *QvPlatform::RegistryHivePath(HKEY_CURRENT_USER);
    std::filesystem::create_directories(QvPlatform::RegistryFolder());
    // Here the folder is real, and only the hive file is a link to a file elsewhere.
    std::filesystem::create_symlink(real, hive);

    const HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Quorvanta");
    DWORD value = 1;
    ASSERT_EQ(RegSetValueExW(key, L"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    // The write went through the link: the link stays a link, and the target holds the new key and
    // value.
    EXPECT_TRUE(std::filesystem::is_symlink(hive));
    const std::string written = QvTest::ReadFile(real);
    EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Quorvanta]\r\n\"N\"=dword:00000001\r\n"), std::string::npos)
        << written;

    // A hive without its owner's write bit stays as it is, root or not.
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    value = 2;
    // With the target at 0444, set and delete are refused and the file keeps the text written
    // before.
    EXPECT_EQ(RegSetValueExW(key, L"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(key, L"N"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(QvTest::ReadFile(real), written);
    DWORD read = 0, size = sizeof read;
    // The value written before the mode change is still read back as 1.
    ASSERT_EQ(RegQueryValueExW(key, L"N", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
    EXPECT_EQ(read, 1u);
}

// A child process writes; the parent, which read the hive before, sees it all.
TEST_F(Registry, ChangesOfAnotherProcessAreSeenAtOnce)
{
    const HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex");
    // The value is not there yet, so any later success must come from the child's write.
    EXPECT_EQ(RegQueryValueExA(key, "MemberContentToken", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    // The child's calls are chained with &&, so its first failing call makes the child report
    // failure and ASSERT_TRUE stop the test.
    ASSERT_TRUE(QvTest::RunInChildren(1, [](int) {
        HKEY child = nullptr;
        const char token[] = "from the child";
        const DWORD one = 1;
        return RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvanta\\Orvex", 0, nullptr, 0, KEY_WRITE, nullptr,
                               &child, nullptr) == ERROR_SUCCESS &&
               RegSetValueExA(child, "MemberContentToken", 0, REG_SZ, reinterpret_cast<const BYTE*>(token),
                              sizeof token) == ERROR_SUCCESS &&
               RegSetValueExA(child, "Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) == ERROR_SUCCESS &&
               RegCreateKeyExA(child, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr) == ERROR_SUCCESS;
    }));

    wchar_t token[32];
    DWORD size = sizeof token, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"MemberContentToken", nullptr, &type, reinterpret_cast<BYTE*>(token), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(token, L"from the child");
    // The child set a narrow string, yet the wide query returns wide text. size is the byte count
    // of L"from the child" with its terminator.
    EXPECT_EQ(size, sizeof L"from the child");

    std::vector<std::wstring> values;
    wchar_t name[32];
    // The comma expression resets size to 32 before every call. The loop ends at the first result
    // other than 0, which is ERROR_NO_MORE_ITEMS once both values are listed.
    for (DWORD i = 0; size = 32, RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == 0; ++i)
        values.emplace_back(name);
    // The values keep the order in which the child set them.
    EXPECT_EQ(values, (std::vector<std::wstring>{L"MemberContentToken", L"Flag"}));
    size = 32;
    ASSERT_EQ(RegEnumKeyExW(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Sub");
}

TEST_F(Registry, ProcessesWritingDifferentValuesLoseNone)
{
    // Four processes write 20 values each, 80 in all, to one key.
    constexpr int kProcesses = 4, kValues = 20;
    const HKEY key = Create(HKEY_LOCAL_MACHINE, L"Software\\Shared");
    // Each child uses the key handle created in the parent. Names such as p2v7 differ for every
    // process and value, so no two children write the same name.
    ASSERT_TRUE(QvTest::RunInChildren(kProcesses, [&](int p) {
        for (DWORD v = 0; v < kValues; ++v) {
            const std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
            // Any non-zero status ends the child with failure.
            if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4)) return false;
        }
        return true;
    }));
    for (int p = 0; p < kProcesses; ++p)
        for (DWORD v = 0; v < kValues; ++v) {
            const std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
            // data starts at 99, which no child writes, so a lost write fails the check.
            DWORD data = 99, size = 4;
            ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(data, v);
        }
}

} // namespace
