// AES-128 (Rijndael with a 128-bit key and a 128-bit block) over OpenSSL's
// libcrypto, used the way the system's enciphered stores use it: every
// 16-byte block is enciphered on its own with the same key schedule, without
// chaining (electronic code book), so a store file is simply its blocks one
// after another.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace QvPlatform {

constexpr std::size_t kAesBlockSize = 16;

using AesKey128 = std::array<std::uint8_t, 16>;
using AesBlock = std::array<std::uint8_t, kAesBlockSize>;

// One key schedule for both directions. Not thread-safe: each thread that
// ciphers keeps its own object.
class Aes128 {
public:
    explicit Aes128(const AesKey128& key);
    ~Aes128();
    Aes128(Aes128&&) noexcept;
    Aes128& operator=(Aes128&&) noexcept;
    Aes128(const Aes128&) = delete;
    Aes128& operator=(const Aes128&) = delete;

    AesBlock EncryptBlock(const AesBlock& plain);
    AesBlock DecryptBlock(const AesBlock& cipher);

    // The text cut into 16-byte blocks, the last one filled up with zero
    // bytes, each block enciphered by itself. An empty text gives no bytes.
    std::string EncryptZeroFilled(std::string_view plain);
    // Every whole block of the bytes deciphered, and of each block the bytes
    // before its first zero byte appended to the result: the inverse of
    // EncryptZeroFilled for texts without zero bytes. Bytes after the last
    // whole block are not read.
    std::string DecryptZeroFilled(std::string_view cipher);

private:
    struct Contexts;
    std::unique_ptr<Contexts> m_contexts;
};

// The key whose bytes are those of a 16-character ASCII text (how the stores
// keep their key); nothing for any other text.
bool AesKeyFromText(std::string_view text, AesKey128& key);

// A fresh key text: 16 letters and digits from the system's random source.
std::string RandomAesKeyText();

} // namespace QvPlatform
