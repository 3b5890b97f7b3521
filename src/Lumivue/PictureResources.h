// The program's picture resources: PNG documents linked into the program
// (drawn at build time from the SVG drawings in resources/), found by their
// resource numbers.
#pragma once

#include <cstdint>
#include <span>

namespace QvLumivue {

// The About page's logo, 354 x 89 pixels.
constexpr int IDB_ABOUT_LOGO = 162;

// The PNG bytes of the picture; empty for a number the program has none of.
std::span<const std::uint8_t> PictureResource(int id);

} // namespace QvLumivue
