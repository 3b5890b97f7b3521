// A click on an object that branches to a document opens it with the
// desktop's opener (a recording xdg-open first on PATH), the document's path
// its one argument whatever the name holds: quotes, blanks or shell text.
// The program a quote would split off the name never runs. The real player
// plays a channel of one slide whose bands each branch to one document.
#include "ChannelCorpus.h"

#include "Lib/reader/ChannelEscape.h"
#include "Platform/Win/Encoding.h"
#include "support/HostileNames.h"
#include "support/RecordingOpener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace QvTest;

// Design units of a slide's height (6400 x 4800) per band.
constexpr int kBand = 4800 / static_cast<int>(kHostileDocumentNames.size());

unsigned long BandColour(std::size_t band) { return band % 2 ? 0x2040C0 : 0xC04020; }

// One slide, a band per document that branches to it.
std::string BranchChannel(const fs::path& folder)
{
    std::string text = "CHNL 1003\nTITLE \"Documents\"\nSLIDE \"Documents\"\nBEGIN\n  ID 1\n";
    for (std::size_t i = 0; i < kHostileDocumentNames.size(); ++i) {
        const unsigned long rgb = BandColour(i);
        const std::string path = (folder / kHostileDocumentNames[i]).string();
        const std::string escaped =
            QvPlatform::WideToUtf8(QvLib::EscapeChannelString(CStringW(QvPlatform::Utf8ToWide(path).c_str())).Str());
        text += "  OBJECT_BEGIN\n    COLOR " + std::to_string(rgb >> 16) + " " + std::to_string((rgb >> 8) & 0xFF) + " " +
                std::to_string(rgb & 0xFF) + " TYPE 0\n    BRANCH \"" + escaped + "\"\n    RECTANGLE \"band " +
                std::to_string(i) + "\" 0 " + std::to_string(i * kBand) + " 6400 " + std::to_string((i + 1) * kBand) +
                "\n  OBJECT_END\n";
    }
    text += "  COLOR 0 0 0 TYPE 0\n  SECONDS 600\nEND\n";
    return text;
}

TEST(DocumentBranch, ADocumentOfAnyNameOpensWithItsPathAsTheOneArgument)
{
    RecordingOpener opener;
    opener.WriteProgram(kProgramBesideTheDocuments);
    const fs::path folder = fs::canonical(opener.Folder());
    for (const char* name : kHostileDocumentNames)
        WriteFile(folder / name, "%PDF");
    TempDir channelFolder;
    const fs::path channel = channelFolder / "Documents.chn";
    WriteFile(channel, BranchChannel(folder));

    CorpusPlayer player(channel.string(), Source::Folder);
    ASSERT_TRUE(player.Started());
    const auto band = [&](std::size_t i) { return player.ToScreen(0, static_cast<int>(i) * kBand, 6400, static_cast<int>(i + 1) * kBand); };
    ASSERT_TRUE(player.ShowsSoon("the bands", [&](const Picture& p) {
        for (std::size_t i = 0; i < kHostileDocumentNames.size(); ++i) {
            const Box box = band(i);
            if (!Near(p.At(box.x + box.width / 2, box.y + box.height / 2), BandColour(i), 2)) return false;
        }
        return true;
    }));
    for (std::size_t i = 0; i < kHostileDocumentNames.size(); ++i) {
        SCOPED_TRACE(kHostileDocumentNames[i]);
        player.PointAt(band(i));
        player.Click();
        const std::optional<OpenerRecord> record = opener.Next();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->program, "xdg-open");
        EXPECT_EQ(record->arguments, std::vector<std::string>{(folder / kHostileDocumentNames[i]).string()});
    }
}

} // namespace
