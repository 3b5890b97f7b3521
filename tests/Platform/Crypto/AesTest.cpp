/*
 * Tests the AES-128 wrapper in two ways: single-block encryption against the standard's example,
 * and a zero-filled mode. That mode pads the text with zero bytes to whole 16-byte blocks and
 * ciphers each block on its own. On decryption it cuts each block at its first zero byte and drops
 * a partial tail. The tests also cover how key text is accepted or rejected, moving an Aes128, and
 * random key texts.
 */
#include "Platform/Crypto/Aes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

using QvPlatform::Aes128;
using QvPlatform::AesBlock;
using QvPlatform::AesKey128;

namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so 16 bytes give 32 characters;
// for example, byte 0x5a gives "5a".
std::string Hex(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// Views the block's bytes as chars so the string_view overload does the work.
std::string Hex(const AesBlock& block)
{
    return Hex(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
}

// EXPECT rather than ASSERT: a rejected text is reported with the text itself, and the test goes
// on with the key as AesKeyFromText left it.
AesKey128 TextKey(std::string_view text)
{
    AesKey128 key{};
    EXPECT_TRUE(QvPlatform::AesKeyFromText(text, key)) << text;
    return key;
}

} // namespace

TEST(Aes128, Fips197ExampleVector)
{
    // FIPS-197 appendix C.1.
    AesKey128 key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    AesBlock plain{};
    // i * 0x11 makes bytes 0x00, 0x11, …, 0xff; for example, i = 15 gives 0xff.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i * 0x11);

    Aes128 aes(key);
    const AesBlock cipher = aes.EncryptBlock(plain);
    EXPECT_EQ(Hex(cipher), "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(aes.DecryptBlock(cipher), plain);
}

TEST(Aes128, ZeroFilledLengthsAreWholeBlocks)
{
    Aes128 aes(TextKey("0123456789abcdef"));
    struct Case {
        std::size_t plain;
        std::size_t cipher;
    } cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
    for (const auto& c : cases) {
        const std::string plain(c.plain, 'x');
        const std::string cipher = aes.EncryptZeroFilled(plain);
        EXPECT_EQ(cipher.size(), c.cipher) << c.plain;
        EXPECT_EQ(aes.DecryptZeroFilled(cipher), plain) << c.plain;
    }
}

TEST(Aes128, BlocksAreCipheredIndependently)
{
    // No chaining: equal plaintext blocks give equal cipher blocks, and the
    // last block is the lone tail byte followed by zero bytes.
    Aes128 aes(TextKey("0123456789abcdef"));
    const std::string plain = std::string(16, 'A') + std::string(16, 'A') + "B";
    const std::string cipher = aes.EncryptZeroFilled(plain);
    ASSERT_EQ(cipher.size(), 48u);
    // Equal cipher blocks for equal plain blocks show there is no chaining or IV.
    EXPECT_EQ(cipher.substr(0, 16), cipher.substr(16, 16));

    AesBlock tail{};
    // The third block, bytes 32 to 47, holds the single tail byte.
    std::copy_n(reinterpret_cast<const std::uint8_t*>(cipher.data()) + 32, 16, tail.begin());
    AesBlock expected{};
    expected[0] = 'B';
    EXPECT_EQ(aes.DecryptBlock(tail), expected);
}

TEST(Aes128, DecryptKeepsEachBlockUpToItsFirstZeroAndIgnoresAPartialTail)
{
    Aes128 aes(TextKey("0123456789abcdef"));
    AesBlock first{};
    std::string text = "abc";
    std::copy(text.begin(), text.end(), first.begin());
    // Index 3 stays zero because the block was zero-initialized and "abc" fills only 0 to 2.
    first[4] = 'z'; // after the zero at index 3: dropped
    AesBlock second{};
    second.fill('q');
    const AesBlock c1 = aes.EncryptBlock(first);
    const AesBlock c2 = aes.EncryptBlock(second);
    std::string cipher(reinterpret_cast<const char*>(c1.data()), 16);
    cipher.append(reinterpret_cast<const char*>(c2.data()), 16);

    EXPECT_EQ(aes.DecryptZeroFilled(cipher), "abc" + std::string(16, 'q'));
    // Five extra bytes make a partial block, and it adds nothing to the output.
    EXPECT_EQ(aes.DecryptZeroFilled(cipher + "12345"), "abc" + std::string(16, 'q'));
    // With 31 bytes the second block is partial, so only the first block's "abc" is kept.
    EXPECT_EQ(aes.DecryptZeroFilled(cipher.substr(0, 31)), "abc");
}

TEST(Aes128, KeyTextMustBeSixteenPrintableAsciiCharacters)
{
    AesKey128 key{};
    EXPECT_TRUE(QvPlatform::AesKeyFromText("ABCDEFGHIJKLMNOP", key));
    EXPECT_EQ(key[0], 'A');
    EXPECT_EQ(key[15], 'P');

    // Rejected texts: empty, too short, 17 characters, a zero byte in the 16th place, and 16 bytes
    // whose last two lie outside ASCII.
    const std::string rejected[] = {"", "short", "ABCDEFGHIJKLMNOPQ", std::string("ABCDEFGHIJKLMNO\0", 16),
                                    "ABCDEFGHIJKLMN\xc3\xa4"};
    for (const auto& text : rejected) {
        AesKey128 untouched{};
        EXPECT_FALSE(QvPlatform::AesKeyFromText(text, untouched)) << Hex(text);
        // A rejected text must leave the output key as it was.
        EXPECT_EQ(untouched, AesKey128{});
    }
}

TEST(Aes128, MovedObjectKeepsItsKeySchedule)
{
    Aes128 a(TextKey("0123456789abcdef"));
    const std::string cipher = a.EncryptZeroFilled("moved");
    // The moved-to object must decrypt with the schedule built from a's key.
    Aes128 b(std::move(a));
    EXPECT_EQ(b.DecryptZeroFilled(cipher), "moved");
}

TEST(Aes128, RandomKeyTextsAreUsableAndDiffer)
{
    const std::string a = QvPlatform::RandomAesKeyText();
    const std::string b = QvPlatform::RandomAesKeyText();
    AesKey128 key{};
    EXPECT_TRUE(QvPlatform::AesKeyFromText(a, key));
    // Besides parsing as a key, each character is a letter or digit, and two calls give different
    // texts.
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
    EXPECT_NE(a, b);
}
