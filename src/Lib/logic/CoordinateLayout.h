// Turns the four coordinates of an object (A left, B top, C right, D bottom,
// in design units) into pixel coordinates of the slide window, and fits
// range coordinates to the object's text or picture. What the layout needs
// from the window and the renderer comes through the small interfaces here;
// the slide window geometry and the renderer implement them.
#pragma once

#include "Lib/logic/DynamicCoordinates.h"
#include "Platform/Win/WinTypes.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace QvLib {

// The horizontal and vertical scale from design units to drawing units.
class ISlideWindowScales {
public:
    virtual double GetScaleX() const = 0;
    virtual double GetScaleY() const = 0;

protected:
    ~ISlideWindowScales() = default;
};

struct NeededSize {
    double width = 0;
    double height = 0;
};

// The size an object's text needs when laid out in the given rectangle (in
// pixels, paddings already taken off): the largest over its display states.
class ITextSizer {
public:
    virtual NeededSize MeasureText(double left, double top, double right, double bottom) = 0;

protected:
    ~ITextSizer() = default;
};

// Sizes of the files an object shows; none when a file is missing or
// unreadable.
class IMediaSizes {
public:
    // A bitmap picture in pixels.
    virtual std::optional<SIZE> GetImageSize(const CStringW& path) = 0;
    // An SVG drawing's own size.
    virtual std::optional<std::pair<float, float>> GetSvgSize(const CStringW& path) = 0;
    virtual std::optional<SIZE> GetVideoFrameSize(const CStringW& path) = 0;

protected:
    ~IMediaSizes() = default;
};

// The size a picture-mode object keeps the aspect of: its picture's (a
// bitmap, else an SVG drawing with the size truncated), replaced by the
// video's frame size when it plays a video. The paths are local ones,
// resolved when the channel was read; 0 x 0 when the size cannot be told
// or there are no sizes.
SIZE ReadPictureSize(IMediaSizes* sizes, const std::optional<CStringW>& pictureSource,
                     const std::optional<CStringW>& videoSource);

// One coordinate of an object with what its calculation keeps.
struct ObjectEdge {
    DynamicCoordinate* coordinate = nullptr;
    std::optional<int> logical;
    std::optional<int> pixel;
    double pixelFloat = 0;

    bool IsRange() const { return coordinate && coordinate->IsRange(); }
};

enum EdgeIndex { EdgeA = 0, EdgeB = 1, EdgeC = 2, EdgeD = 3 };

// A, B, C, D.
using ObjectEdges = std::array<ObjectEdge, 4>;

// Left, top, right, bottom in pixels (the object's PADDING already scaled).
using Paddings = std::array<double, 4>;

// The content a range is fitted to. Text mode measures through the sizer
// (none gives 0 x 0); picture mode keeps the aspect of a picture or video
// frame of the given size along the content-aspect edge (0 A ... 3 D).
struct EdgeContent {
    bool textMode = false;
    ITextSizer* textSizer = nullptr;
    Paddings paddings{};
    int pictureWidth = 0;
    int pictureHeight = 0;
    int contentAspect = 0;
};

// Evaluates the four coordinates against the slide and scales every one that
// has a logical value (also one kept from an earlier calculation); one that
// yields no value is logged with the object's name and keeps its earlier
// pixel. Then fits the range coordinates to the content. Never throws: a
// failure while fitting is logged and leaves the edges as they stand. True
// when an edge was moved to fit the content.
bool LayoutObjectEdges(ObjectEdges& edges, const IDynamicCoordinateHelper& slide, const ISlideWindowScales& scales,
                       const EdgeContent& content, const wchar_t* objectName);

// A polygon's box: every point's X and Y evaluated and scaled as above
// (kept on the point's coordinates), and the edges' pixel values the box
// around them, from the points that have a value; an axis where none has one
// keeps its edges.
void LayoutPolygonEdges(ObjectEdges& edges, const std::vector<std::unique_ptr<DynamicPoint>>& points,
                        const IDynamicCoordinateHelper& slide, const ISlideWindowScales& scales,
                        const wchar_t* objectName);

// Puts a range edge's pixel value back inside the range's minimum and
// maximum (design units) and sets the logical value. Throws
// std::logic_error when the pixel value or an end of the range is missing.
void ClampRangeEdge(ObjectEdge& edge, double scale);

} // namespace QvLib
