// Writing pictures as JPEG files through libjpeg-turbo.
#pragma once

#include "Platform/Gfx/Bitmap.h"
#include "Platform/Win/WinTypes.h"

#include <string>

namespace QvGfx {

// Writes the bitmap to path as a baseline JPEG. quality runs from 0.0 to 1.0
// (1.0 is the encoder's 100; values outside are clamped); chroma is always
// subsampled 4:2:0, so files do not change with the library's defaults.
// Alpha is dropped: the premultiplied colours are the picture over black.
// The file is written beside the target and renamed into place, so a failed
// write leaves an earlier file as it was. S_OK, E_INVALIDARG for an empty
// bitmap, E_FAIL when encoding or writing failed (the last error says why).
HRESULT WriteJpegFile(const std::string& path, const Bitmap& bitmap, float quality);

} // namespace QvGfx
