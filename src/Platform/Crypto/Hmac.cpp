/*
 * Wraps OpenSSL's one-shot SHA-256 digest and HMAC calls, turning a failed call or a result of
 * unexpected length into a runtime_error, so a returned array always holds a full 32-byte digest.
 */
#include "Platform/Crypto/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace QvPlatform {

Sha256Digest Sha256(std::string_view bytes)
{
    Sha256Digest digest{};
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) ||
        length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

Sha256Digest HmacSha256(std::string_view key, std::string_view message)
{
    Sha256Digest mac{};
    unsigned int length = 0;
    // The key length is passed explicitly as an int, so a key may hold any bytes, zero bytes
    // included.
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &length) ||
        length != mac.size())
        throw std::runtime_error("HMAC-SHA256 failed");
    return mac;
}

} // namespace QvPlatform
