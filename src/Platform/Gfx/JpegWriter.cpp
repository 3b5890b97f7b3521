/*
 * Encodes a BGRX picture into a turbojpeg buffer and passes the encoded bytes to an atomic file
 * write. The compressor and the buffer are made on the first Write and kept for later calls. The
 * buffer is replaced only when a picture needs more than it holds, and the destructor frees both.
 */
#include "Platform/Gfx/JpegWriter.h"

#include "Platform/Files/LockedFile.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace QvGfx {

JpegEncoder::~JpegEncoder()
{
    tjFree(m_buffer);
    if (m_handle) tjDestroy(m_handle);
}

HRESULT JpegEncoder::Write(const std::string& path, const BitmapView& picture, float quality)
{
    if (picture.width <= 0 || picture.height <= 0 || !picture.pixels) return E_INVALIDARG;
    if (!m_handle) m_handle = tjInitCompress();
    if (!m_handle) return E_OUTOFMEMORY;
    // The largest file the picture can give: the compressor never needs to
    // grow the buffer, which is kept for the next picture.
    const unsigned long needed = tjBufSize(picture.width, picture.height, TJSAMP_420);
    // tjBufSize answers (unsigned long)-1 for dimensions it cannot bound, so such a picture is
    // refused before anything is allocated.
    if (needed == static_cast<unsigned long>(-1)) return E_INVALIDARG;
    if (needed > m_capacity) {
        tjFree(m_buffer);
        m_buffer = tjAlloc(static_cast<int>(needed));
        // Capacity drops to 0 when the allocation fails, so the next Write tries to allocate again
        // instead of trusting a freed buffer.
        m_capacity = m_buffer ? needed : 0;
        if (!m_buffer) return E_OUTOFMEMORY;
    }
    // For example, 0.85 gives 85; 0 or a negative value gives 0, which max below raises to 1.
    const int encoderQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100.0f));
    unsigned char* jpeg = m_buffer;
    unsigned long size = m_capacity;
    // With TJFLAG_NOREALLOC the compressor writes into the buffer as given; afterwards size holds
    // the length of the encoded file.
    const int result = tjCompress2(m_handle, reinterpret_cast<const unsigned char*>(picture.pixels), picture.width,
                                   picture.stride, picture.height, TJPF_BGRX, &jpeg, &size, TJSAMP_420,
                                   std::max(1, encoderQuality), TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC);
    if (result != 0) return E_FAIL;
    return QvPlatform::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(jpeg), size)) ? S_OK
                                                                                                          : E_FAIL;
}

HRESULT WriteJpegFile(const std::string& path, const BitmapView& picture, float quality)
{
    // A temporary encoder, so the compressor and buffer are made and freed on every call.
    return JpegEncoder().Write(path, picture, quality);
}

} // namespace QvGfx
