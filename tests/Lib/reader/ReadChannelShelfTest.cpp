// A channel file kept on the shelf is given out once, and only while the
// file is still the version that was read: a rewritten file is read again.
#include "Lib/reader/ReadChannelShelf.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Every test writes to the same file path under the temporary folder, so entries on the shelf are
// keyed by that one path.
class ReadChannelShelfTest : public ::testing::Test {
protected:
    // Each call overwrites the whole file and returns its path as a narrow string.
    std::string Write(const std::string& text) const
    {
        QvTest::WriteFile(m_file, text);
        return m_file.string();
    }
    // The file read and kept.
    void ReadAndKeep(const std::string& path)
    {
        ChannelModel header;
        // Read fills the header model and returns the read; a failing ASSERT here leaves only this
        // helper, not the test.
        std::optional<QvLib::ReadChannel> read = QvLib::ReadChannelShelf::Read(header, path);
        ASSERT_TRUE(read);
        // The read is moved onto the shelf, so the shelf alone holds it afterwards.
        m_shelf.Keep(path, std::move(*read));
    }

    QvTest::TempDir m_dir;
    std::filesystem::path m_file = m_dir.path() / "cache" / "channel.chn";
    QvLib::ReadChannelShelf m_shelf;
};

TEST_F(ReadChannelShelfTest, AKeptReadIsTakenOnceWithItsHeaderAndSlides)
{
    const std::string path = Write("CHNL 1003\nTITLE \"News\"\nAUTHOR \"Desk\"\nSLIDE \"a\"\nEND\nSLIDE \"b\"\nEND\n");
    ReadAndKeep(path);
    // Both spellings of the path name one file.
    std::string windowsPath = path;
    // Turning every '/' into '\\' must still find the entry kept under the '/' spelling.
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    std::optional<QvLib::ReadChannel> taken = m_shelf.Take(windowsPath);
    ASSERT_TRUE(taken);
    ChannelModel channel;
    taken->ApplyHeader(channel);
    EXPECT_EQ(channel.GetTitle(), L"News");
    EXPECT_EQ(channel.GetAuthor(), L"Desk");
    ASSERT_EQ(taken->slides.size(), 2u);
    EXPECT_EQ(taken->slides[1]->GetName(), L"b");
    // A second Take finds nothing, so the first one removed the entry.
    EXPECT_FALSE(m_shelf.Take(path));
    EXPECT_TRUE(m_shelf.IsEmpty());
}

TEST_F(ReadChannelShelfTest, AFileChangedSinceItWasReadIsNotTaken)
{
    const std::string path = Write("CHNL 1003\nSLIDE \"old\"\nEND\n");
    // Rewritten in place, replaced by another file, or only touched.
    const std::function<void()> changes[] = {
        [&] { Write("CHNL 1003\nSLIDE \"new one\"\nEND\n"); },
        [&] {
            QvTest::WriteFile(m_dir.path() / "other.chn", "CHNL 1003\nSLIDE \"old\"\nEND\n");
            std::filesystem::rename(m_dir.path() / "other.chn", m_file);
        },
        [&] {
            // Only the modification time moves, by five seconds, with the content unchanged, and
            // that alone makes the kept read stale.
            std::filesystem::last_write_time(m_file, std::filesystem::last_write_time(m_file) + std::chrono::seconds(5));
        },
    };
    for (const auto& change : changes) {
        // Each round restores the original text and keeps a fresh read, so each change is judged
        // on its own.
        Write("CHNL 1003\nSLIDE \"old\"\nEND\n");
        ReadAndKeep(path);
        change();
        EXPECT_FALSE(m_shelf.Take(path));
        // A Take that refuses a stale read also drops it from the shelf.
        EXPECT_TRUE(m_shelf.IsEmpty());
    }
}

TEST_F(ReadChannelShelfTest, ANewReadReplacesTheKeptOneAndClearDropsAll)
{
    const std::string path = Write("CHNL 1003\nSLIDE \"a\"\nEND\n");
    ReadAndKeep(path);
    // Keeping a second read under the same path replaces the first, so only one Take succeeds.
    ReadAndKeep(path);
    EXPECT_TRUE(m_shelf.Take(path));
    EXPECT_FALSE(m_shelf.Take(path));
    ReadAndKeep(path);
    m_shelf.Clear();
    EXPECT_FALSE(m_shelf.Take(path));
}

TEST_F(ReadChannelShelfTest, AFileThatIsNoChannelGivesNoRead)
{
    ChannelModel header;
    // Text without a CHNL line gives no read, and neither does a missing file.
    EXPECT_FALSE(QvLib::ReadChannelShelf::Read(header, Write("SLIDE \"a\"\nEND\n")));
    EXPECT_FALSE(QvLib::ReadChannelShelf::Read(header, (m_dir.path() / "missing.chn").string()));
}

} // namespace
