// Random (version 4) UUIDs over OpenSSL's random generator.
#pragma once

#include <optional>
#include <string>

namespace QvPlatform {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower case; none when the
// generator has no randomness to give.
std::optional<std::string> NewUuidText();

} // namespace QvPlatform
