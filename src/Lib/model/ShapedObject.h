// The class of every object a slide holds: an object instance with a shape
// that decides which points of its rectangle belong to it (the whole
// rectangle, a rounded rectangle, an ellipse or a polygon), and that answers
// the pointer: whether a point hits it, whether a click there does
// something, and how its display state (normal, hover, clicked) follows the
// mouse.
#pragma once

#include "Lib/model/ObjectBase.h"

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace QvCommon {

enum ObjectShape : std::int32_t {
    SHAPE_RECTANGLE = 0,
    SHAPE_ROUNDRECT = 1,
    SHAPE_ELLIPSE = 2,
    SHAPE_POLY = 3,
};

class Object : public ObjectBase {
public:
    using PointList = std::vector<std::unique_ptr<QvLib::DynamicPoint>>;

    // A rectangle without coordinates, points or legacy values.
    Object() = default;
    // The object instance's copy, the shape, the legacy values and a copy of
    // every polygon point.
    Object(const Object& other);
    // Unloads the design's fonts.
    ~Object() override;

    std::unique_ptr<QvLib::CObj> CloneObject() const override;
    std::unique_ptr<ObjectBase> CloneInstance() const override;

    // The point is inside the shape, edges included. Never for a hidden
    // object, nor before the layout has computed the coordinates (or a
    // polygon's points).
    bool HitTest(int x, int y) const;
    // A click at the point does something: the object leads somewhere, runs
    // a post branch, plays its media on click or has a clicked look (and is
    // hit), or a text or ticker link lies under the point.
    bool IsActiveAt(int x, int y) const;
    // A press shows the clicked variant, unless a post branch decides.
    void OnMouseDown(HWND window, int x, int y);
    // Hover follows the pointer in and out of the shape.
    void OnMouseMove(HWND window, int x, int y);
    // The design, an image or an external text has a clicked (hover) variant.
    bool HasClickedVariant() const override;
    bool HasHoverVariant() const override;

    // The polygon's corners in pixels; throws std::logic_error("Value of
    // Nullable is not set.") when a point has not been computed.
    std::vector<POINT> GetPolygonPoints() const;

    ObjectShape GetShape() const noexcept { return m_shape; }
    void SetShape(ObjectShape shape) noexcept { m_shape = shape; }
    const PointList& GetPoints() const noexcept { return m_points; }
    // Appends a polygon corner; throws std::length_error on a full list.
    void AddPoint(std::unique_ptr<QvLib::DynamicPoint> point);
    // The integers after DELAY and ERASE of a legacy shape statement.
    std::int32_t GetLegacyDelay() const noexcept { return m_legacyDelay; }
    void SetLegacyDelay(std::int32_t delay) noexcept { m_legacyDelay = delay; }
    std::int32_t GetLegacyErase() const noexcept { return m_legacyErase; }
    void SetLegacyErase(std::int32_t erase) noexcept { m_legacyErase = erase; }

protected:
    // RECTANGLE, ROUNDRECT or ELLIPSE "name" with A B C D (ROUNDRECT then
    // its two corner numbers), or POLY "name" FROM x y TO x y ...; nothing
    // for an object without coordinates.
    void WriteShape(std::wostream& out, int level) const override;
    LegacyTiming GetLegacyTiming() const override { return {m_legacyDelay, m_legacyErase}; }

private:
    // The polygon's corners, none while a point is not computed.
    std::optional<std::vector<POINT>> ComputedPolygonPoints() const;
    bool HitsShape(int x, int y) const;
    // Sets the display state and repaints the object.
    void ChangeState(HWND window, std::int32_t state);

    PointList m_points;
    std::int32_t m_legacyDelay = 0;
    std::int32_t m_legacyErase = 0;
    ObjectShape m_shape = SHAPE_RECTANGLE;
};

} // namespace QvCommon
