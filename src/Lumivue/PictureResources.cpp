#include "Lumivue/PictureResources.h"

#include <cstddef>

namespace QvLumivue {

// Made at build time from resources/AboutLogo.svg.
extern const unsigned char kAboutLogoPng[];
extern const std::size_t kAboutLogoPngSize;

std::span<const std::uint8_t> PictureResource(int id)
{
    if (id == IDB_ABOUT_LOGO) return {kAboutLogoPng, kAboutLogoPngSize};
    return {};
}

} // namespace QvLumivue
