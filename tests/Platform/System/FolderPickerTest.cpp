/*
 * Checks the shell folder items and SHBrowseForFolderA. CSIDL_DRIVES resolves to "/", and
 * CSIDL_DESKTOP resolves to the path SHGetFolderPathA reports, while an unknown id and null
 * pointers are refused. The browse call asks the IFolderPicker installed with SetFolderPicker.
 * ScriptedFolderPicker answers from a queue and records every question; an empty queue means
 * cancelled.
 */
#include "Platform/System/FolderPicker.h"

#include "Platform/System/ShellFolders.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FolderPicker, ItemsOfTheSpecialFolders)
{
    PIDLIST_ABSOLUTE item = nullptr;
    char path[MAX_PATH];
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &item), S_OK);
    EXPECT_TRUE(SHGetPathFromIDListA(item, path));
    EXPECT_STREQ(path, "/");
    ILFree(item);

    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &item), S_OK);
    char desktop[MAX_PATH];
    SHGetFolderPathA(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop);
    EXPECT_TRUE(SHGetPathFromIDListA(item, path));
    EXPECT_STREQ(path, desktop);
    ILFree(item);

    // An id with no mapping fails with E_INVALIDARG and sets the out pointer to null.
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7F, &item), E_INVALIDARG);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, nullptr), E_INVALIDARG);
    // A failed conversion writes an empty string to the buffer.
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_STREQ(path, "");
    ILFree(nullptr);
}

TEST(FolderPicker, TheChosenFolderAndItsName)
{
    QvTest::TempDir dir;
    QvPlatform::ScriptedFolderPicker picker;
    picker.QueueAnswer(dir.path().string() + "/Chosen Folder");
    // This answer is MAX_PATH + 1 characters long. An item is still returned, but converting it to
    // a path fails and empties the buffer.
    picker.QueueAnswer(std::string("/") + std::string(MAX_PATH, 'x')); // a path too long for the buffer
    QvPlatform::IFolderPicker* previous = QvPlatform::SetFolderPicker(&picker);

    char name[MAX_PATH];
    // pszDisplayName carries the starting folder in. After the call it holds only the chosen
    // folder's last component.
    std::strcpy(name, dir.path().c_str());
    BROWSEINFOA info{};
    info.pszDisplayName = name;
    info.lpszTitle = "Pick";
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(name, "Chosen Folder");
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(item, path));
    EXPECT_EQ(std::string(path), dir.path().string() + "/Chosen Folder");
    ILFree(item);

    item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(SHGetPathFromIDListA(item, path));
    EXPECT_STREQ(path, "");
    ILFree(item);

    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr); // nothing queued: cancelled
    EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
    QvPlatform::SetFolderPicker(previous);

    // There are three questions: two answered and one cancelled. The call with null info asks
    // nothing.
    const auto questions = picker.Questions();
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0].title, "Pick");
    EXPECT_EQ(questions[0].root, "/");
    EXPECT_EQ(questions[0].start, dir.path().string());
}
