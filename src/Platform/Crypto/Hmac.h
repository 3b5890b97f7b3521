// SHA-256 and HMAC-SHA256 (RFC 2104 with SHA-256) over OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace QvPlatform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of the bytes.
Sha256Digest Sha256(std::string_view bytes);

// The keyed digest of message; key and message are bytes.
Sha256Digest HmacSha256(std::string_view key, std::string_view message);

} // namespace QvPlatform
