#include "Platform/Crypto/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace QvPlatform {

Sha256Digest HmacSha256(std::string_view key, std::string_view message)
{
    Sha256Digest mac{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &length) ||
        length != mac.size())
        throw std::runtime_error("HMAC-SHA256 failed");
    return mac;
}

} // namespace QvPlatform
