// Seeded mutations of a small channel (also bytes that are no UTF-8):
// whatever the text, the scanner moves forward with every token, stays
// inside the text, gives only token numbers it knows, and ends with the end
// token. Under the sanitizers this also
// catches every out-of-range read.
#include "Lib/reader/ChannelScanner.h"
#include "Platform/Win/Encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using QvLib::ChannelScanner;
namespace Tok = QvLib::ChannelToken;

const wchar_t kSeed[] = L"CHNL 1003\n"
                        L"TITLE \"A ^\"quoted^\" title ^^\" % comment\n"
                        L"SLIDE BEGIN SECONDS 12.5 ID 0x1F\n"
                        L"  TEXT \"x\" + \"y\" FROM (A+10, [B/2]) TO {a}b} $SALE(HH:MM:SS left) $v\tw\n"
                        L"  VAR_BEGIN NUMBER $n -5 - 7 VAR_END\n"
                        L"  BPOS SLIDE [2/5] Größe ((((x)))) [[y]]\r\nEND\n";

const wchar_t kAlphabet[] = L"\"^$([{}])%+-.\n\r\t _aZ09é€\x1A,";

std::set<int> KnownTokens()
{
    std::set<int> known = {Tok::kWord,        Tok::kEnd,      Tok::kString,     Tok::kSquareGroup,
                           Tok::kRoundGroup, Tok::kVariable, Tok::kBraceGroup, Tok::kPlus};
    for (const QvLib::ChannelKeyword& keyword : QvLib::ChannelKeywords())
        known.insert(keyword.token);
    return known;
}

std::wstring Mutate(std::wstring text, std::mt19937& random)
{
    std::uniform_int_distribution<int> edits(1, 8);
    for (int n = edits(random); n > 0; --n) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
        const wchar_t c = kAlphabet[std::uniform_int_distribution<std::size_t>(0, std::size(kAlphabet) - 2)(random)];
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0: text.insert(at, 1, c); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        case 2: if (at < text.size()) text[at] = c; break;
        default: text.insert(at, std::wstring(std::uniform_int_distribution<std::size_t>(1, 70)(random), c)); break;
        }
    }
    return text;
}

TEST(ChannelScannerMutationTest, EveryTextScansForwardToItsEnd)
{
    const std::set<int> known = KnownTokens();
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        std::string text = QvPlatform::WideToUtf8(Mutate(kSeed, random));
        // Every other round the bytes lose one, which may cut a character.
        if (round % 2) text.erase(std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random), 1);
        ChannelScanner scanner;
        scanner.SetText(text);
        const std::size_t size = scanner.GetText().size();
        int token = Tok::kWord;
        for (std::size_t count = 0; token != Tok::kEnd; ++count) {
            ASSERT_LE(count, size) << "no progress, round " << round;
            const std::size_t before = scanner.GetPosition();
            token = scanner.ScanToken();
            ASSERT_TRUE(known.count(token)) << token << " in round " << round;
            ASSERT_LE(scanner.GetPosition(), size);
            if (token != Tok::kEnd) {
                ASSERT_GT(scanner.GetPosition(), before) << "round " << round;
            }
            scanner.GetTokenText();
        }
        EXPECT_EQ(scanner.ScanToken(), Tok::kEnd);

        // the readers that convert or copy take any token at any place
        scanner.SetText(text);
        while (scanner.GetPosition() < size) {
            const std::size_t before = scanner.GetPosition();
            scanner.ReadInteger();
            scanner.ReadFloat();
            scanner.ReadHex();
            scanner.ReadSlideReference();
            scanner.ReadRestOfLine();
            ASSERT_GT(scanner.GetPosition(), before) << "round " << round;
        }
    }
}

} // namespace
