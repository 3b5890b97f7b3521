// SHA-1 and base64 against the published vectors, and the WebSocket opening
// handshake's accept value, which is built from both.
#include "Platform/Crypto/Base64.h"
#include "Platform/Crypto/Sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte becomes two hex digits, high nibble first, so SHA-1's 20-byte digest gives 40
// characters.
std::string Hex(const QvPlatform::Sha1Digest& digest)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (auto b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

} // namespace

TEST(Sha1, Fips180Vectors)
{
    struct Case {
        std::string in;
        const char* hex;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // Failures print the input's size rather than the input, since one case is a million bytes
    // long.
    for (const auto& c : cases) EXPECT_EQ(Hex(QvPlatform::Sha1(c.in)), c.hex) << c.in.size();
}

TEST(Base64, Rfc4648VectorsAndBinary)
{
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), "+/8A"}, // both alphabet ends and a zero byte
    };
    // Every 3 input bytes become 4 characters; a 1-byte rest gives 2 characters plus "==", and a
    // 2-byte rest gives 3 plus "=". For example, "f" gives "Zg==" and "fo" gives "Zm8=".
    for (const auto& c : cases) EXPECT_EQ(QvPlatform::Base64Encode(c.in), c.out) << c.out;
}

TEST(Sha1, WebSocketAcceptOfTheRfc6455Example)
{
    // The client's key text is followed by the protocol's fixed GUID. The raw 20 digest bytes, not
    // their hex, are encoded: 6 full groups plus a 2-byte rest give 24 + 3 characters + "=", so
    // 28.
    const auto digest = QvPlatform::Sha1("dGhlIHNhbXBsZSBub25jZQ==258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    EXPECT_EQ(QvPlatform::Base64Encode(std::string(digest.begin(), digest.end())), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}
