// Slides for the slide renderer's tests: objects placed as the coordinate
// layout leaves them, with their own fills and borders.
#pragma once

#include "../../Lib/model/ObjectTestSupport.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/Design.h"
#include "Lib/model/ShapedObject.h"

#include <memory>
#include <vector>

namespace QvTest {

inline std::shared_ptr<QvLib::ColorWithAlpha> Color(BYTE r, BYTE g, BYTE b, BYTE a = 255)
{
    return std::make_shared<QvLib::ColorWithAlpha>(r, g, b, a);
}

// The object's own normal fill, of the kind and colours.
inline void SetFill(QvCommon::ObjectBase& object, int kind, std::vector<std::shared_ptr<QvLib::ColorWithAlpha>> colors)
{
    FillSpec& fill = object.GetDesignManager()->EnsureOwnDesign().EnsureFill(QvLib::OBJECT_STATE_NORMAL);
    fill.SetType(kind);
    fill.GetColors().clear();
    for (auto& color : colors)
        fill.AddColor(std::move(color));
}

// The object's own BORDER and THICKNESS, in the colour.
inline void SetBorder(QvCommon::ObjectBase& object, int kind, int thickness, BYTE r, BYTE g, BYTE b)
{
    BorderSpec& border = object.GetDesignManager()->EnsureOwnDesign().GetBorder();
    border.kind = kind;
    border.thickness = thickness;
    border.pen = MakeSharedColor(r, g, b);
}

inline std::shared_ptr<QvCommon::Object> Shape(const wchar_t* name, int left, int top, int right, int bottom,
                                               QvCommon::ObjectShape shape = QvCommon::SHAPE_RECTANGLE)
{
    auto object = std::make_shared<QvCommon::Object>();
    object->SetName(name);
    object->SetShape(shape);
    Place(*object, left, top, right, bottom);
    return object;
}

} // namespace QvTest
