#include "Lib/model/ShapedObject.h"

#include "Lib/model/ModelWriting.h"
#include "Utils/SettingsRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QvCommon {
namespace {

constexpr QvLib::EdgeIndex kEdges[] = {QvLib::EdgeA, QvLib::EdgeB, QvLib::EdgeC, QvLib::EdgeD};

// A polygon point read from a channel may lack a coordinate.
bool IsComplete(const QvLib::DynamicPoint& point) { return point.x && point.y; }

// Where p lies against the line through a and b: positive on its left,
// negative on its right, 0 on it.
std::int64_t Side(const POINT& a, const POINT& b, const POINT& p)
{
    return (std::int64_t{b.x} - a.x) * (std::int64_t{p.y} - a.y) - (std::int64_t{p.x} - a.x) * (std::int64_t{b.y} - a.y);
}

bool OnSegment(const POINT& a, const POINT& b, const POINT& p)
{
    return Side(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Non-zero winding: a point that the outline circles (in either direction)
// any number of times is inside; a point on the outline is too.
bool PolygonContains(const std::vector<POINT>& points, const POINT& p)
{
    int winding = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % points.size()];
        if (OnSegment(a, b, p)) return true;
        if (a.y <= p.y) {
            if (b.y > p.y && Side(a, b, p) > 0) ++winding; // crosses upwards with p on its left
        } else if (b.y <= p.y && Side(a, b, p) < 0) {
            --winding; // crosses downwards with p on its right
        }
    }
    return winding != 0;
}

// (x, y) relative to the centre of an ellipse with the given radii lies on
// or inside it.
bool InEllipse(double dx, double dy, double radiusX, double radiusY)
{
    const double u = dx / radiusX;
    const double v = dy / radiusY;
    return u * u + v * v <= 1.0;
}

// The point of the rectangle (edges included) is not cut away by a corner
// ellipse of the given radii.
bool InRoundedRect(const RECT& r, double radiusX, double radiusY, int x, int y)
{
    radiusX = std::min(radiusX, (r.right - r.left) / 2.0);
    radiusY = std::min(radiusY, (r.bottom - r.top) / 2.0);
    if (radiusX <= 0 || radiusY <= 0) return true;
    const double centreX = x < r.left + radiusX ? r.left + radiusX : x > r.right - radiusX ? r.right - radiusX : x;
    const double centreY = y < r.top + radiusY ? r.top + radiusY : y > r.bottom - radiusY ? r.bottom - radiusY : y;
    return InEllipse(x - centreX, y - centreY, radiusX, radiusY);
}

bool InEllipseOf(const RECT& r, int x, int y)
{
    const double radiusX = (r.right - r.left) / 2.0;
    const double radiusY = (r.bottom - r.top) / 2.0;
    if (radiusX <= 0 || radiusY <= 0) return true; // a line: the rectangle test has decided
    return InEllipse(x - (r.left + radiusX), y - (r.top + radiusY), radiusX, radiusY);
}

const wchar_t* ShapeKeyword(ObjectShape shape)
{
    switch (shape) {
    case SHAPE_RECTANGLE: return L"RECTANGLE";
    case SHAPE_ROUNDRECT: return L"ROUNDRECT";
    case SHAPE_ELLIPSE: return L"ELLIPSE";
    case SHAPE_POLY: return L"POLY";
    }
    return nullptr;
}

// The design has a look for the hover (clicked) state; else, when the
// picture names one for it, whether that is not empty; else whether the text
// has an external text for it.
bool HasStateVariant(const Object& object, std::int32_t state)
{
    const bool clicked = state == QvLib::OBJECT_STATE_CLICKED;
    const auto design = object.GetDesignManager();
    if (clicked ? design->HasClickedVariant() : design->HasHoverVariant()) return true;
    if (const ImagePart* image = object.GetImagePart(); image && image->GetImageContent()) {
        const auto& content = *image->GetImageContent();
        if (const auto picture = clicked ? content.GetClickedImage() : content.GetHoverImage())
            return !picture->IsEmpty();
    }
    const auto text = object.GetTextContent();
    return text && (clicked ? text->GetClickedText() : text->GetHoverText());
}

} // namespace

Object::Object(const Object& other)
    : ObjectBase(other), m_legacyDelay(other.m_legacyDelay), m_legacyErase(other.m_legacyErase), m_shape(other.m_shape)
{
    m_points.reserve(other.m_points.size());
    for (const auto& point : other.m_points)
        m_points.push_back(point->Clone());
}

Object::~Object() { RegisterPrivateFonts(false); }

std::unique_ptr<QvLib::CObj> Object::CloneObject() const { return std::make_unique<Object>(*this); }

std::unique_ptr<ObjectBase> Object::CloneInstance() const { return std::make_unique<Object>(*this); }

void Object::AddPoint(std::unique_ptr<QvLib::DynamicPoint> point) { QvLib::AppendBounded(m_points, std::move(point)); }

std::optional<std::vector<POINT>> Object::ComputedPolygonPoints() const
{
    std::vector<POINT> points;
    points.reserve(m_points.size());
    for (const auto& point : m_points) {
        if (!IsComplete(*point) || !point->x->pixel || !point->y->pixel) return std::nullopt;
        points.push_back(POINT{*point->x->pixel, *point->y->pixel});
    }
    return points;
}

std::vector<POINT> Object::GetPolygonPoints() const
{
    auto points = ComputedPolygonPoints();
    if (!points) QvUtils::ThrowNullableNotSet();
    return std::move(*points);
}

bool Object::HitTest(int x, int y) const
{
    if (IsHidden() || !AreCoordinatesValid()) return false;
    if (x < GetLeft() || y < GetTop() || x > GetRight() || y > GetBottom()) return false;
    return HitsShape(x, y);
}

bool Object::HitsShape(int x, int y) const
{
    const RECT bounds{GetLeft(), GetTop(), GetRight(), GetBottom()};
    switch (m_shape) {
    case SHAPE_RECTANGLE: return true;
    case SHAPE_ROUNDRECT: {
        const SIZE radii = GetCornerRadii();
        return InRoundedRect(bounds, radii.cx, radii.cy, x, y);
    }
    case SHAPE_ELLIPSE: return InEllipseOf(bounds, x, y);
    case SHAPE_POLY: {
        // A polygon whose points are not laid out yet is not there to hit.
        const auto points = ComputedPolygonPoints();
        return points && PolygonContains(*points, POINT{x, y});
    }
    }
    return false;
}

bool Object::IsActiveAt(int x, int y) const
{
    const auto branchContent = GetBranchContent();
    const bool clickable = GetBranch() || (branchContent && !branchContent->IsEmpty());
    const bool playsOnClick = HasMediaContent() && GetMediaContent()->GetPlayValue() == 1;
    const bool active = clickable || GetPostBranch() || playsOnClick;
    if (HasClickedVariant() || active) return HitTest(x, y);

    if (const QvLib::TextDocument* document = GetLaidOutNormalDocument(); document && HitTest(x, y)) {
        std::int32_t paddingLeft = 0;
        std::int32_t paddingTop = 0;
        GetPadding(&paddingLeft, &paddingTop, nullptr, nullptr);
        return document->HasLinkAt(x, y, GetLeft() + static_cast<int>(std::floor(paddingLeft * GetScaleX())),
                                   GetTop() + static_cast<int>(std::floor(paddingTop * GetScaleY())));
    }
    if (GetTickerInstance() && HitTest(x, y)) return GetTickerInstance()->HasLinkAt(x, y, 0, 0);
    return false;
}

void Object::ChangeState(HWND window, std::int32_t state)
{
    SetDisplayState(state);
    InvalidateOwnRect(window, true);
}

void Object::OnMouseDown(HWND window, int x, int y)
{
    // A post branch shows the clicked look once it has run, not on the press.
    if (!HasClickedVariant() || GetPostBranch() || GetDisplayState() == QvLib::OBJECT_STATE_CLICKED ||
        !HitTest(x, y))
        return;
    ChangeState(window, QvLib::OBJECT_STATE_CLICKED);
}

void Object::OnMouseMove(HWND window, int x, int y)
{
    if ((HasClickedVariant() && GetDisplayState() == QvLib::OBJECT_STATE_CLICKED) || !HasHoverVariant()) return;
    const bool hit = HitTest(x, y);
    if (hit && GetDisplayState() == QvLib::OBJECT_STATE_NORMAL)
        ChangeState(window, QvLib::OBJECT_STATE_HOVER);
    else if (!hit && GetDisplayState() == QvLib::OBJECT_STATE_HOVER)
        ChangeState(window, QvLib::OBJECT_STATE_NORMAL);
}

bool Object::HasClickedVariant() const { return HasStateVariant(*this, QvLib::OBJECT_STATE_CLICKED); }

bool Object::HasHoverVariant() const { return HasStateVariant(*this, QvLib::OBJECT_STATE_HOVER); }

void Object::WriteShape(std::wostream& out, int level) const
{
    const wchar_t* keyword = ShapeKeyword(m_shape);
    // A point the channel gave only one coordinate cannot be written back.
    const bool placed = m_shape == SHAPE_POLY ? !m_points.empty() && std::all_of(m_points.begin(), m_points.end(),
                                                                                [](const auto& p) { return IsComplete(*p); })
                                              : std::all_of(std::begin(kEdges), std::end(kEdges), [&](EdgeIndex edge) {
                                                    return GetCoordinate(edge) != nullptr;
                                                });
    if (!keyword || !placed) return;
    QvLib::WriteIndentation(out, level);
    out << keyword;
    if (const CStringW name = GetName(); !name.IsEmpty()) {
        out << L' ';
        QvLib::WriteQuoted(out, name);
    }
    if (m_shape == SHAPE_POLY) {
        const wchar_t* joint = L" FROM ";
        for (const auto& point : m_points) {
            out << joint;
            point->x->Write(out);
            out << L' ';
            point->y->Write(out);
            joint = L" TO ";
        }
    } else {
        for (const EdgeIndex edge : kEdges) {
            out << L' ';
            GetCoordinate(edge)->Write(out);
        }
        if (m_shape == SHAPE_ROUNDRECT) out << L' ' << GetCornerSize().cx << L' ' << GetCornerSize().cy;
    }
    QvLib::EndLine(out);
}

} // namespace QvCommon
