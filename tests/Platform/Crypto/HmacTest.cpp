/*
 * Checks HMAC-SHA-256 against published test cases and SHA-256 against published examples,
 * comparing each 32-byte digest as lowercase hex text.
 */
#include "Platform/Crypto/Hmac.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte becomes two hex digits, high nibble first, so the 32-byte digest gives 64 characters.
std::string Hex(const QvPlatform::Sha256Digest& digest)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

} // namespace

TEST(HmacSha256, Rfc4231TestCases)
{
    struct Case {
        std::string key;
        std::string message;
        const char* hex;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        // A key longer than the block is hashed first.
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    // The message is streamed on failure to name the case; the 131-byte key exceeds SHA-256's
    // 64-byte block, so it goes through the hash-first path.
    for (const auto& c : cases) EXPECT_EQ(Hex(QvPlatform::HmacSha256(c.key, c.message)), c.hex) << c.message;
}

TEST(Sha256, Fips180Examples)
{
    // The empty input still hashes one padding block; the 56-byte message needs two, because 0x80
    // plus the 8-byte length no longer fit in 64 bytes.
    EXPECT_EQ(Hex(QvPlatform::Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(QvPlatform::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(QvPlatform::Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
