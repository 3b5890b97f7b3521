// Writing pictures as JPEG files through libjpeg-turbo.
#pragma once

#include "Platform/Gfx/Bitmap.h"
#include "Platform/Win/WinTypes.h"

#include <string>

namespace QvGfx {

// Writes pictures to paths as baseline JPEG files. quality runs from 0.0 to
// 1.0 (1.0 is the encoder's 100; values outside are clamped); chroma is
// always subsampled 4:2:0, so files do not change with the library's
// defaults. Alpha is dropped: the premultiplied colours are the picture over
// black. Each file is written beside its target and renamed into place, so
// a failed write leaves an earlier file as it was. S_OK, E_INVALIDARG for an
// empty picture, E_FAIL when encoding or writing failed (the last error
// says why).
//
// An encoder keeps its compressor and its output buffer from one picture to
// the next: a writer of many pictures of one size allocates them once.
class JpegEncoder {
public:
    JpegEncoder() = default;
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    HRESULT Write(const std::string& path, const BitmapView& picture, float quality);

private:
    void* m_handle = nullptr; // the compressor (tjhandle)
    unsigned char* m_buffer = nullptr;
    unsigned long m_capacity = 0;
};

// One picture with an encoder of its own.
HRESULT WriteJpegFile(const std::string& path, const BitmapView& picture, float quality);

} // namespace QvGfx
