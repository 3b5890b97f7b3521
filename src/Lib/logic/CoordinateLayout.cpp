#include "Lib/logic/CoordinateLayout.h"

#include "Utils/Log.h"
#include "Utils/TextUtils.h"

#include <cmath>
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

double Need(const std::optional<double>& value)
{
    if (!value) throw std::logic_error("Value of Nullable is not set.");
    return *value;
}

// A picture's extent along one side at the window's extent along the other,
// in single precision and rounded down, as pictures were always fitted.
int PictureExtent(int extent, int otherExtent, int windowOther)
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
            needed = content.textSizer->MeasureText(*edges[EdgeA].pixel + p[0] * scales.GetScaleX(),
                                                    *edges[EdgeB].pixel + p[1] * scales.GetScaleY(),
                                                    *edges[EdgeC].pixel - p[2] * scales.GetScaleX(),
                                                    *edges[EdgeD].pixel - p[3] * scales.GetScaleY());
        }
        return {widthAsked ? std::optional(needed.width) : std::nullopt,
                heightAsked ? std::optional(needed.height) : std::nullopt};
    }

    const int w = content.pictureWidth;
    const int h = content.pictureHeight;
    if (w == 0 || h == 0) return {};
    const int aspect = content.contentAspect;
    if ((aspect == EdgeA || aspect == EdgeC) && edges[aspect].IsRange())
        return {PictureExtent(w, h, *edges[EdgeD].pixel - *edges[EdgeB].pixel), std::nullopt};
    if ((aspect == EdgeB || aspect == EdgeD) && edges[aspect].IsRange())
        return {std::nullopt, PictureExtent(h, w, *edges[EdgeC].pixel - *edges[EdgeA].pixel)};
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

void LayoutObjectEdges(ObjectEdges& edges, const IDynamicCoordinateHelper& slide, const ISlideWindowScales& scales,
                       const EdgeContent& content, const wchar_t* objectName)
{
    static constexpr char kEdgeLetters[] = "ABCD";
    try {
        for (int index = EdgeA; index <= EdgeD; ++index) {
            ObjectEdge& edge = edges[index];
            // The coordinate is evaluated in place: its results are what a
            // range is later clamped to.
            DynamicCoordinate::Evaluate(edge.coordinate, slide);
            if (edge.coordinate && edge.coordinate->GetResult1())
                edge.logical = RoundHalfAwayFromZero(*edge.coordinate->GetResult1());
            else if (g_pLog)
                g_pLog->Printf(QvUtils::LOGFLAG_RENDERING,
                               "DynamicCoordinateManager::CalculateCoordinates: Object %ls, invalid coordinate %c",
                               objectName, kEdgeLetters[index]);
            if (edge.logical) SetLogical(edge, *edge.logical, ScaleOf(index, scales));
        }

        const auto [width, height] = MeasureContent(edges, scales, content);
        // Pictures fill the object to its edges; only text keeps paddings.
        const Paddings p = content.textMode ? content.paddings : Paddings{};
        if (width)
            ApplySize(edges, EdgeA, *width, (p[0] + p[2]) * scales.GetScaleX(), scales.GetScaleX());
        if (height)
            ApplySize(edges, EdgeB, *height, (p[1] + p[3]) * scales.GetScaleY(), scales.GetScaleY());
    } catch (const std::exception&) {
        if (g_pLog) g_pLog->Printf("DynamicCoordinateManager::CalculateCoordinates: Crash");
    }
}

} // namespace QvLib
