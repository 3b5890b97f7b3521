#include "Platform/Crypto/Aes.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace QvPlatform {

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext MakeContext(const AesKey128& key, bool encrypt)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw std::runtime_error("AES context allocation failed");
    // ECB needs no initialisation vector: each block is ciphered by itself,
    // which is what a cipher kit with an all-zero chain block does one block
    // at a time.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES key set-up failed");
    // Whole blocks only: the stores fill their last block themselves.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    return context;
}

AesBlock CipherBlock(EVP_CIPHER_CTX* context, const AesBlock& in)
{
    AesBlock out{};
    int written = 0;
    if (EVP_CipherUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size())) != 1 ||
        written != static_cast<int>(out.size()))
        throw std::runtime_error("AES block operation failed");
    return out;
}

} // namespace

struct Aes128::Contexts {
    CipherContext encrypt;
    CipherContext decrypt;
};

Aes128::Aes128(const AesKey128& key)
    : m_contexts(std::make_unique<Contexts>(Contexts{MakeContext(key, true), MakeContext(key, false)}))
{
}

Aes128::~Aes128() = default;
Aes128::Aes128(Aes128&&) noexcept = default;
Aes128& Aes128::operator=(Aes128&&) noexcept = default;

AesBlock Aes128::EncryptBlock(const AesBlock& plain) { return CipherBlock(m_contexts->encrypt.get(), plain); }

AesBlock Aes128::DecryptBlock(const AesBlock& cipher) { return CipherBlock(m_contexts->decrypt.get(), cipher); }

std::string Aes128::EncryptZeroFilled(std::string_view plain)
{
    std::string out;
    out.reserve((plain.size() + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize);
    for (std::size_t offset = 0; offset < plain.size(); offset += kAesBlockSize) {
        AesBlock block{};
        const std::size_t count = std::min(kAesBlockSize, plain.size() - offset);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(plain.data()) + offset, count, block.begin());
        const AesBlock cipher = EncryptBlock(block);
        out.append(reinterpret_cast<const char*>(cipher.data()), cipher.size());
    }
    return out;
}

std::string Aes128::DecryptZeroFilled(std::string_view cipher)
{
    std::string out;
    out.reserve(cipher.size());
    for (std::size_t offset = 0; offset + kAesBlockSize <= cipher.size(); offset += kAesBlockSize) {
        AesBlock block{};
        std::copy_n(reinterpret_cast<const std::uint8_t*>(cipher.data()) + offset, kAesBlockSize, block.begin());
        const AesBlock plain = DecryptBlock(block);
        const auto end = std::find(plain.begin(), plain.end(), std::uint8_t{0});
        out.append(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(end - plain.begin()));
    }
    return out;
}

bool AesKeyFromText(std::string_view text, AesKey128& key)
{
    if (text.size() != key.size()) return false;
    // Printable ASCII only: a key that a person types into a setting, and one
    // whose bytes do not depend on how the setting was encoded.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return false;
    std::copy(text.begin(), text.end(), key.begin());
    return true;
}

std::string RandomAesKeyText()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned kCount = sizeof(kAlphabet) - 1; // 62
    // Bytes of 248 and above are drawn again, so every character is equally likely.
    constexpr unsigned kLimit = 256 / kCount * kCount;
    std::string text;
    while (text.size() < sizeof(AesKey128)) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw std::runtime_error("random source failed");
        for (unsigned char b : bytes)
            if (b < kLimit && text.size() < sizeof(AesKey128)) text += kAlphabet[b % kCount];
    }
    return text;
}

} // namespace QvPlatform
