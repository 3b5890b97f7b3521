#include "Platform/Gfx/JpegWriter.h"

#include "Platform/Files/LockedFile.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace QvGfx {

HRESULT WriteJpegFile(const std::string& path, const Bitmap& bitmap, float quality)
{
    if (bitmap.width <= 0 || bitmap.height <= 0) return E_INVALIDARG;
    const int encoderQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100.0f));
    tjhandle handle = tjInitCompress();
    if (!handle) return E_OUTOFMEMORY;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle, reinterpret_cast<const unsigned char*>(bitmap.pixels.data()), bitmap.width,
                                   bitmap.Stride(), bitmap.height, TJPF_BGRX, &jpeg, &size, TJSAMP_420,
                                   std::max(1, encoderQuality), TJFLAG_ACCURATEDCT);
    bool written = false;
    if (result == 0)
        written = QvPlatform::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(jpeg), size));
    tjFree(jpeg);
    tjDestroy(handle);
    return written ? S_OK : E_FAIL;
}

} // namespace QvGfx
