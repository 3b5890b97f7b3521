/*
 * Computes a SHA-1 digest with OpenSSL's one-shot EVP_Digest, throwing runtime_error when the call
 * fails or yields other than 20 bytes.
 */
#include "Platform/Crypto/Sha1.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace QvPlatform {

Sha1Digest Sha1(std::string_view bytes)
{
    Sha1Digest digest{};
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) ||
        length != digest.size())
        throw std::runtime_error("SHA-1 digest failed");
    return digest;
}

} // namespace QvPlatform
