// A Gaussian blur of premultiplied pixels. Blurring premultiplied values
// keeps transparent pixels from bleeding their (meaningless) colour into
// their neighbours.
#pragma once

#include "Platform/Gfx/Bitmap.h"

namespace QvGfx {

// What the blur sees beyond the picture's edges.
enum class BlurEdges {
    Transparent, // nothing: the picture fades out towards its edges
    Clamp,       // the edge pixels repeated: a full-frame photo keeps solid edges
};

// The picture blurred with the standard deviation in pixels, same size, in
// the picture's own pixels. The kernel is separable: each axis is blurred by
// three box passes whose widths are chosen so that their combined variance
// is sigma squared, which costs the same for any sigma; the passes keep 8
// bits below each channel's byte and only a few rows of the picture at a
// time. A sigma below 0.5 returns the picture unchanged.
Bitmap GaussianBlur(Bitmap picture, float standardDeviation, BlurEdges edges);

} // namespace QvGfx
