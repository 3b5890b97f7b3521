/*
 * Builds RegistryHive trees in memory with Create and SetValue, turns them into REGEDIT4 text with
 * Serialize, and reads such text back with Parse. The tests check the exact text written, and that
 * Find and FindValue match names without regard to case. Serialize puts each key under its own
 * bracketed header, ordered by name, and gives parent keys headers of their own even when they
 * hold no values. Parse takes the root name so it can strip it from headers. Parsing and then
 * serializing again must give back the same text.
 */
#include "Platform/Profile/RegistryHive.h"

#include <gtest/gtest.h>

using QvPlatform::RegistryHive;
using QvPlatform::RegValue;

namespace {

// A string as stored with its terminator.
std::wstring Sz(const wchar_t* s) { return std::wstring(s) + L'\0'; }

// A value of a string type holds text, any other type bytes.
RegValue Value(std::wstring name, DWORD type, std::wstring text, std::string data = {})
{
    RegValue v;
    v.name = std::move(name);
    v.type = type;
    v.text = std::move(text);
    v.data = std::move(data);
    return v;
}

RegValue Bytes(std::wstring name, DWORD type, std::string data)
{
    return Value(std::move(name), type, {}, std::move(data));
}

TEST(RegistryHive, WritesRegedit4AndReadsItBack)
{
    RegistryHive hive;
    bool created = false;
    auto& player = hive.Create({L"Software", L"Quorvanta", L"Player"}, created);
    EXPECT_TRUE(created);
    // Backslashes and quotes are escaped inside a quoted string: C:\Program "Files" is written
    // between quotes as C:\\Program \"Files\".
    player.SetValue(Value(L"Path", 1, Sz(L"C:\\Program \"Files\"")));
    // The four little-endian bytes 01 00 00 00 of type 4 are written as dword:00000001.
    player.SetValue(Bytes(L"IsOrvexPlayer", 4, std::string("\x01\0\0\0", 4)));
    // An empty name is the default value and is written as @.
    player.SetValue(Value(L"", 1, Sz(L"default")));
    // A string holding a line break, or one without its terminator (next line), cannot be quoted
    // and falls back to hex(1) bytes, with the terminator included when present.
    player.SetValue(Value(L"Two lines", 1, Sz(L"a\r\nb")));
    player.SetValue(Value(L"NoEnd", 1, L"ab"));
    // Expand and multi-string values are written as the hex bytes of their text: one byte per
    // character here, and é as its UTF-8 pair c3,a9.
    player.SetValue(Value(L"Expand", 2, Sz(L"%TEMP%")));
    player.SetValue(Value(L"Multi", 7, std::wstring(L"a\0é\0\0", 5)));
    player.SetValue(Bytes(L"Q", 11, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)));
    // A type 4 value that is not four bytes long is kept as hex(4) rather than dword:.
    player.SetValue(Bytes(L"Odd dword", 4, std::string("\x01\x02", 2)));
    // An empty binary value is written as a bare hex: with no bytes.
    player.SetValue(Bytes(L"Empty", 3, ""));
    // Sorted without case, "Empty key" comes before "Quorvanta", and Software gets a header
    // although no value was set there.
    hive.Create({L"Software", L"Empty key"}, created);

    const std::string text = hive.Serialize(L"HKEY_CURRENT_USER");
    EXPECT_EQ(text, "REGEDIT4\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Software]\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Software\\Empty key]\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Software\\Quorvanta]\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Software\\Quorvanta\\Player]\r\n"
                    "\"Path\"=\"C:\\\\Program \\\"Files\\\"\"\r\n"
                    "\"IsOrvexPlayer\"=dword:00000001\r\n"
                    "@=\"default\"\r\n"
                    "\"Two lines\"=hex(1):61,0d,0a,62,00\r\n"
                    "\"NoEnd\"=hex(1):61,62\r\n"
                    "\"Expand\"=hex(2):25,54,45,4d,50,25,00\r\n"
                    "\"Multi\"=hex(7):61,00,c3,a9,00,00\r\n"
                    "\"Q\"=hex(b):08,07,06,05,04,03,02,01\r\n"
                    "\"Odd dword\"=hex(4):01,02\r\n"
                    "\"Empty\"=hex:\r\n");

    const RegistryHive back = RegistryHive::Parse(text, L"HKEY_CURRENT_USER");
    // The path is given in other cases than it was created with, so Find must match without case.
    const auto* node = back.Find({L"software", L"QUORVANTA", L"player"});
    ASSERT_TRUE(node);
    // Equal value lists mean every name, type and byte survived the round trip, including the
    // hex(1) and hex(4) fallbacks.
    EXPECT_EQ(node->values, player.values);
    EXPECT_TRUE(back.Find({L"Software", L"Empty key"}));
    EXPECT_EQ(back.Serialize(L"HKEY_CURRENT_USER"), text);
}

TEST(RegistryHive, WrapsLongHexValuesAndJoinsThemAgain)
{
    RegistryHive hive;
    bool created = false;
    std::string data;
    // 100 bytes, written as three characters each, are far more than fit on one 80-column line.
    for (int i = 0; i < 100; ++i)
        data += static_cast<char>(i);
    hive.Create({L"K"}, created).SetValue(Bytes(L"Blob", 3, data));
    const std::string text = hive.Serialize(L"HKEY_LOCAL_MACHINE");
    // A wrapped line ends with a comma and a backslash, and its continuation starts with two
    // spaces.
    EXPECT_NE(text.find(",\\\r\n  "), std::string::npos);
    // Each line between CRLFs is measured without the CRLF, so none may be longer than 80
    // characters.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 80u);
    const RegistryHive back = RegistryHive::Parse(text, L"HKEY_LOCAL_MACHINE");
    ASSERT_TRUE(back.Find({L"K"}));
    // FindValue with "blob" finds "Blob", and joining the continuation lines gives back all 100
    // bytes.
    EXPECT_EQ(back.Find({L"K"})->FindValue(L"blob")->data, data);
}

TEST(RegistryHive, ReadsHandWrittenAndVersion5Files)
{
    // The hand-written input uses bare LF, a ; comment line, spaces around =, a header without the
    // root name, a wrapped hex line, a deleted value, an unreadable dword and a key removal
    // section.
    const std::string regedit4 = "REGEDIT4\n"
                                 "; written by hand\n"
                                 "[Software\\Relative]\n"
                                 "\"Name\" = \"value\"\n"
                                 "[HKEY_USERS\\.DEFAULT\\Control Panel\\Desktop]\n"
                                 "\"ScreenSaveActive\"=\"1\"\n"
                                 "\"Wrapped\"=hex:01,02,\\\n"
                                 "    03\n"
                                 "\"Deleted\"=-\n"
                                 "\"Broken\"=dword:xyz\n"
                                 "[-HKEY_USERS\\Gone]\n"
                                 "\"Lost\"=\"x\"\n";
    // Parse is given HKEY_USERS, so "[Software\\Relative]" lands under the root as it is, and the
    // HKEY_USERS prefix is stripped from the Desktop header.
    const RegistryHive hive = RegistryHive::Parse(regedit4, L"HKEY_USERS");
    ASSERT_TRUE(hive.Find({L"Software", L"Relative"}));
    // A quoted string that is read back gains its terminator.
    EXPECT_EQ(hive.Find({L"Software", L"Relative"})->FindValue(L"NAME")->text, Sz(L"value"));
    const auto* desktop = hive.Find({L".DEFAULT", L"Control Panel", L"Desktop"});
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->FindValue(L"Wrapped")->data, "\x01\x02\x03");
    EXPECT_EQ(desktop->values.size(), 2u); // "-" and unreadable values are skipped
    // The "[-...]" section names a key to remove, so neither that key nor the value under it is
    // kept.
    EXPECT_FALSE(hive.Find({L"Gone"}));

    // Version 5 files hold UTF-16 bytes in the hex forms.
    const std::string version5 = "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Env]\r\n"
                                 "\"Temp\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\r\n";
    // The hex(2) bytes are read two at a time as UTF-16 little-endian, so 25,00,54,00,... becomes
    // "%TMP%" with its terminator.
    const RegistryHive v5 = RegistryHive::Parse(version5, L"HKEY_CURRENT_USER");
    ASSERT_TRUE(v5.Find({L"Env"}));
    EXPECT_EQ(v5.Find({L"Env"})->FindValue(L"Temp")->text, Sz(L"%TMP%"));
}

TEST(RegistryHive, KeysAreOrderedByNameWithoutCaseAndKeepTheirSpelling)
{
    RegistryHive hive;
    bool created = false;
    // "ALPHA" finds the existing "alpha" and creates nothing, so three keys remain and the first
    // spelling is kept.
    for (const wchar_t* name : {L"gamma", L"Beta", L"alpha", L"ALPHA"})
        hive.Create({name}, created);
    std::vector<std::wstring> names;
    for (const auto& key : hive.Root().subkeys)
        names.push_back(key.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"alpha", L"Beta", L"gamma"}));

    auto& key = hive.Root().subkeys[0];
    // SetValue reports whether the key changed. A new value gives true; the same data under a name
    // differing only in case gives false; new data gives true and keeps the name "Value".
    EXPECT_TRUE(key.SetValue(Value(L"Value", 1, Sz(L"1"))));
    EXPECT_FALSE(key.SetValue(Value(L"VALUE", 1, Sz(L"1")))); // nothing changed
    EXPECT_TRUE(key.SetValue(Value(L"VALUE", 1, Sz(L"2"))));
    ASSERT_EQ(key.values.size(), 1u);
    EXPECT_EQ(key.values[0].name, L"Value");
    EXPECT_EQ(key.values[0].text, Sz(L"2"));
}

} // namespace
