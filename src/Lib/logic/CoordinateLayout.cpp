#include "Lib/logic/CoordinateLayout.h"

#include "Utils/Log.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace QvLib {

namespace {

using QvUtils::RoundHalfAwayFromZero;

bool IsHorizontal(int index) { return index == EdgeA || index == EdgeC; }

double ScaleOf(int index, const ISlideWindowScales& scales)
{
    return IsHorizontal(index) ? scales.GetScaleX() : scales.GetScaleY();
}

void SetLogical(ObjectEdge& edge, int logical, double scale)
{
    edge.logical = logical;
    edge.pixelFloat = logical * scale;
    edge.pixel = RoundHalfAwayFromZero(edge.pixelFloat);
}

// Evaluates the coordinate in place (a range keeps its results for the
// clamping) into the logical value, and scales the logical value, also one
// kept from an earlier evaluation. False when the coordinate yields no value.
bool EvaluateScaled(DynamicCoordinate* coordinate, std::optional<int>& logical, std::optional<int>& pixel,
                    double& pixelFloat, double scale, const IDynamicCoordinateHelper& slide)
{
    DynamicCoordinate::Evaluate(coordinate, slide);
    const bool evaluated = coordinate && coordinate->GetResult1();
    if (evaluated) logical = RoundHalfAwayFromZero(*coordinate->GetResult1());
    if (logical) {
        pixelFloat = *logical * scale;
        pixel = RoundHalfAwayFromZero(pixelFloat);
    }
    return evaluated;
}

double Need(const std::optional<double>& value)
{
    if (!value) throw std::logic_error("Value of Nullable is not set.");
    return *value;
}

// The pixel distance from A to C or B to D, in double so that edges at the
// ends of the 32-bit range do not overflow.
double Extent(const ObjectEdges& edges, int start)
{
    return static_cast<double>(*edges[start + 2].pixel) - *edges[start].pixel;
}

// A picture's extent along one side at the window's extent along the other,
// in single precision and rounded down, as pictures were always fitted.
int PictureExtent(int extent, int otherExtent, double windowOther)
{
    const float scaled = static_cast<float>(extent) * (static_cast<float>(windowOther) / static_cast<float>(otherExtent));
    return RoundHalfAwayFromZero(std::floor(scaled));
}

// The width and height the content needs; none where nothing is asked or
// the content cannot say.
std::pair<std::optional<double>, std::optional<double>> MeasureContent(ObjectEdges& edges,
                                                                        const ISlideWindowScales& scales,
                                                                        const EdgeContent& content)
{
    const bool widthAsked = edges[EdgeA].IsRange() || edges[EdgeC].IsRange();
    const bool heightAsked = edges[EdgeB].IsRange() || edges[EdgeD].IsRange();
    for (const ObjectEdge& edge : edges)
        if (!edge.pixel) return {};
    if (!widthAsked && !heightAsked) return {};

    if (content.textMode) {
        // The text is laid out in the largest rectangle the ranges allow.
        for (int index : {EdgeC, EdgeD}) {
            ObjectEdge& edge = edges[index];
            if (edge.IsRange()) SetLogical(edge, RoundHalfAwayFromZero(Need(edge.coordinate->GetResult2())), ScaleOf(index, scales));
        }
        NeededSize needed;
        if (content.textSizer) {
            const Paddings& p = content.paddings;
            needed = content.textSizer->MeasureText(*edges[EdgeA].pixel + p[0], *edges[EdgeB].pixel + p[1],
                                                    *edges[EdgeC].pixel - p[2], *edges[EdgeD].pixel - p[3]);
        }
        return {widthAsked ? std::optional(needed.width) : std::nullopt,
                heightAsked ? std::optional(needed.height) : std::nullopt};
    }

    const int w = content.pictureWidth;
    const int h = content.pictureHeight;
    if (w == 0 || h == 0) return {};
    const int aspect = content.contentAspect;
    if ((aspect == EdgeA || aspect == EdgeC) && edges[aspect].IsRange())
        return {PictureExtent(w, h, Extent(edges, EdgeB)), std::nullopt};
    if ((aspect == EdgeB || aspect == EdgeD) && edges[aspect].IsRange())
        return {std::nullopt, PictureExtent(h, w, Extent(edges, EdgeA))};
    return {};
}

// Moves the range side of one axis (A or B when that is the range, else C
// or D) so the content fits, and clamps it to its range.
void ApplySize(ObjectEdges& edges, int start, double size, double paddings, double scale)
{
    ObjectEdge& first = edges[start];
    ObjectEdge& last = edges[start + 2];
    ObjectEdge& moved = first.IsRange() ? first : last;
    moved.pixel = first.IsRange() ? RoundHalfAwayFromZero(*last.pixel - size - paddings)
                                   : RoundHalfAwayFromZero(*first.pixel + size + paddings);
    ClampRangeEdge(moved, scale);
}

} // namespace

SIZE ReadPictureSize(IMediaSizes* sizes, const std::optional<CStringW>& pictureSource,
                     const std::optional<CStringW>& videoSource)
{
    if (!sizes) return {};
    SIZE size{};
    if (pictureSource) {
        const CStringW& path = *pictureSource;
        if (const auto image = sizes->GetImageSize(path)) {
            size = *image;
        } else if (const auto svg = sizes->GetSvgSize(path)) {
            // Truncated, and kept inside 32 bits for absurd drawing sizes.
            size = {RoundHalfAwayFromZero(std::trunc(svg->first)), RoundHalfAwayFromZero(std::trunc(svg->second))};
        }
    }
    if (videoSource) size = sizes->GetVideoFrameSize(*videoSource).value_or(SIZE{});
    return size;
}

void ClampRangeEdge(ObjectEdge& edge, double scale)
{
    if (!edge.pixel || !edge.coordinate) throw std::logic_error("Value of Nullable is not set.");
    const double minimum = Need(edge.coordinate->GetResult1());
    const double maximum = Need(edge.coordinate->GetResult2());
    const double designUnits = *edge.pixel / scale;
    if (designUnits < minimum) {
        SetLogical(edge, RoundHalfAwayFromZero(minimum), scale);
    } else if (designUnits < maximum) {
        edge.logical = RoundHalfAwayFromZero(designUnits);
        edge.pixelFloat = *edge.pixel;
    } else {
        SetLogical(edge, RoundHalfAwayFromZero(maximum), scale);
    }
}

bool LayoutObjectEdges(ObjectEdges& edges, const IDynamicCoordinateHelper& slide, const ISlideWindowScales& scales,
                       const EdgeContent& content, const wchar_t* objectName)
{
    static constexpr char kEdgeLetters[] = "ABCD";
    try {
        for (int index = EdgeA; index <= EdgeD; ++index) {
            ObjectEdge& edge = edges[index];
            if (!EvaluateScaled(edge.coordinate, edge.logical, edge.pixel, edge.pixelFloat, ScaleOf(index, scales),
                                slide) &&
                g_pLog)
                g_pLog->Printf(QvUtils::LOGFLAG_RENDERING,
                               "DynamicCoordinateManager::CalculateCoordinates: Object %ls, invalid coordinate %c",
                               objectName, kEdgeLetters[index]);
        }

        const auto [width, height] = MeasureContent(edges, scales, content);
        // Pictures fill the object to its edges; only text keeps paddings.
        const Paddings p = content.textMode ? content.paddings : Paddings{};
        if (width) ApplySize(edges, EdgeA, *width, p[0] + p[2], scales.GetScaleX());
        if (height) ApplySize(edges, EdgeB, *height, p[1] + p[3], scales.GetScaleY());
        return width || height;
    } catch (const std::exception&) {
        if (g_pLog) g_pLog->Printf("DynamicCoordinateManager::CalculateCoordinates: Crash");
    }
    return false;
}

void LayoutPolygonEdges(ObjectEdges& edges, const std::vector<std::unique_ptr<DynamicPoint>>& points,
                        const IDynamicCoordinateHelper& slide, const ISlideWindowScales& scales,
                        const wchar_t* objectName)
{
    // The box is seeded from the first point that has a value. A seed taken
    // from the design area (6400, 4800, 0, 0) would be compared with pixel
    // values and hold the box's left or top edge at 6400 or 4800 whenever the
    // points lie beyond them, as they do in a window larger than the design.
    std::array<std::optional<double>, 4> box;
    const auto place = [&](DynamicCoordinate* coordinate, double scale, int low, char name) {
        if (!coordinate) return;
        if (!EvaluateScaled(coordinate, coordinate->logical, coordinate->pixel, coordinate->pixelFloat, scale, slide) &&
            g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_RENDERING,
                           "DynamicCoordinateManager::CalculateCoordinatesPolygon: Object %ls, invalidate coordinate %c",
                           objectName, name);
        if (!coordinate->logical) return;
        const double value = coordinate->pixelFloat;
        box[low] = box[low] ? std::min(*box[low], value) : value;
        box[low + 2] = box[low + 2] ? std::max(*box[low + 2], value) : value;
    };
    for (const auto& point : points) {
        if (!point) continue;
        place(point->x.get(), scales.GetScaleX(), EdgeA, 'X');
        place(point->y.get(), scales.GetScaleY(), EdgeB, 'Y');
    }
    // An axis without any value keeps the edges it had.
    for (int index = EdgeA; index <= EdgeD; ++index) {
        if (!box[index]) continue;
        edges[index].pixelFloat = *box[index];
        edges[index].pixel = RoundHalfAwayFromZero(*box[index]);
    }
}

} // namespace QvLib
