#include "Platform/Crypto/Md5.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace QvPlatform {

Md5Digest Md5(std::string_view bytes)
{
    Md5Digest digest{};
    unsigned int length = 0;
    // EVP_Digest is the one-shot form; MD5 is always present in the default provider.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) || length != digest.size())
        throw std::runtime_error("MD5 digest failed");
    return digest;
}

std::string Md5Hex(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const Md5Digest digest = Md5(bytes);
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

} // namespace QvPlatform
