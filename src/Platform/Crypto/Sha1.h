// SHA-1 (FIPS 180-4) over OpenSSL's libcrypto. Used where a protocol fixes
// it (the WebSocket opening handshake), never to protect a secret.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace QvPlatform {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest Sha1(std::string_view bytes);

} // namespace QvPlatform
