// A slide window that records what objects ask it to repaint, and shaped
// objects placed as the coordinate layout would place them.
#pragma once

#include "Lib/logic/SlideWindowInfo.h"
#include "Lib/model/ShapedObject.h"

#include <memory>
#include <optional>
#include <vector>

namespace QvTest {

class FakeSlideWindow : public QvLib::ISlideWindowInfo {
public:
    struct Repaint {
        HWND window;
        QvLib::RectF rect;
        bool renderAll;
        bool addOffset;
    };

    void GetSlideOffset(int* x, int* y) const override
    {
        if (x) *x = offsetX;
        if (y) *y = offsetY;
    }
    double GetScaleX() const override { return scaleX; }
    double GetScaleY() const override { return scaleY; }
    double GetUniformScale() const override { return std::min(scaleX, scaleY); }
    void InvalidateSlideRect(HWND window, const QvLib::RectF& rect, bool renderAll, bool addOffset) override
    {
        repaints.push_back({window, rect, renderAll, addOffset});
    }
    double GetDpiScaleX() const override { return dpiX; }
    double GetDpiScaleY() const override { return dpiY; }
    QvLib::RectF* GetBottomBandRect(QvLib::RectF* rect) const override
    {
        *rect = QvLib::RectF{};
        return rect;
    }

    int offsetX = 0;
    int offsetY = 0;
    double scaleX = 1;
    double scaleY = 1;
    double dpiX = 1;
    double dpiY = 1;
    std::vector<Repaint> repaints;
};

inline HWND TestWindow() { return reinterpret_cast<HWND>(0x1234); }

// Sets the coordinates in force as the layout leaves them.
inline void Place(QvCommon::ObjectBase& object, int left, int top, int right, int bottom)
{
    QvLib::ObjectEdges edges = object.GetEdges();
    const int values[] = {left, top, right, bottom};
    for (std::size_t i = 0; i < edges.size(); ++i) {
        edges[i].pixel = values[i];
        edges[i].pixelFloat = values[i];
    }
    object.SetEdges(edges);
}

inline std::unique_ptr<QvLib::DynamicPoint> Point(int x, int y)
{
    return std::make_unique<QvLib::DynamicPoint>(std::make_unique<QvLib::DynamicCoordinate>(x),
                                                 std::make_unique<QvLib::DynamicCoordinate>(y));
}

// A polygon through the points, laid out at scale 1 (each point's pixel is
// its value), its rectangle the box around them.
inline std::unique_ptr<QvCommon::Object> LaidOutPolygon(const std::vector<POINT>& points)
{
    auto object = std::make_unique<QvCommon::Object>();
    object->SetShape(QvCommon::SHAPE_POLY);
    LONG left = points.at(0).x, top = points.at(0).y, right = left, bottom = top;
    for (const POINT& p : points) {
        auto point = Point(p.x, p.y);
        point->x->pixel = p.x;
        point->y->pixel = p.y;
        object->AddPoint(std::move(point));
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    Place(*object, left, top, right, bottom);
    return object;
}

// A laid-out normal document with one link over the area (relative to the
// text origin).
inline std::unique_ptr<QvLib::TextDocument> LinkedDocument(const wchar_t* target, float left, float top, float right,
                                                            float bottom)
{
    auto document = std::make_unique<QvLib::TextDocument>();
    auto paragraph = std::make_shared<QvLib::TextParagraph>();
    QvLib::TextRun* run = paragraph->AddRun(std::make_unique<QvLib::TextRun>());
    run->hasLink = 1;
    run->linkTarget = CStringW(target);
    auto piece = std::make_shared<QvLib::DrawInfo>(paragraph);
    piece->linkAreas.emplace_back(left, top, right, bottom, run);
    document->AddParagraph(paragraph);
    document->AddPiece(piece);
    document->laidOut = 1;
    return document;
}

} // namespace QvTest
