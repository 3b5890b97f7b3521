// Building blocks of the slide tests: shaped objects with a name and parts,
// IF/ELSE/ENDIF nodes, and the capture of a slide's channel text.
#pragma once

#include "Lib/logic/Condition.h"
#include "Lib/model/DerivedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/Slide.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace QvSlideTest {

using QvCommon::Object;

inline std::shared_ptr<Object> MakeObject(const wchar_t* name)
{
    auto object = std::make_shared<Object>();
    object->SetName(CStringW(name));
    return object;
}

// An object with a rectangle of plain coordinates.
inline std::shared_ptr<Object> MakePlacedObject(const wchar_t* name, int a, int b, int c, int d)
{
    auto object = MakeObject(name);
    const int values[] = {a, b, c, d};
    for (const QvLib::EdgeIndex edge : {QvLib::EdgeA, QvLib::EdgeB, QvLib::EdgeC, QvLib::EdgeD})
        object->SetCoordinate(edge, std::make_unique<QvLib::DynamicCoordinate>(values[edge]));
    return object;
}

// An object showing the given text items.
inline std::shared_ptr<Object> MakeTextObject(const wchar_t* name, std::initializer_list<const wchar_t*> items)
{
    auto object = MakeObject(name);
    auto content = std::make_shared<QvLib::ContentObjectText>();
    for (const wchar_t* item : items)
        content->AddText(CStringW(item), false);
    object->SetTextObject(std::make_unique<QvLib::TextObject>(content));
    return object;
}

inline std::shared_ptr<QvLib::SlideIdentifier> Target(std::int32_t number, const wchar_t* text, std::int32_t kind)
{
    return std::make_shared<QvLib::SlideIdentifier>(QvLib::SlideIdentifier{number, CStringW(text), kind});
}

// IF (condition) or ELSE with the given branch; ENDIF.
inline std::shared_ptr<QvLib::ConditionObject> Branch(QvLib::ConditionType type, const wchar_t* condition,
                                                      std::initializer_list<TextNode::Ptr> children)
{
    auto node = type == QvLib::kConditionElse ? std::make_shared<QvLib::ConditionObject>(type)
                                              : std::make_shared<QvLib::ConditionObject>(type, CStringW(condition));
    for (const auto& child : children)
        node->AddChild(child);
    return node;
}

inline TextNode::Ptr EndIf() { return std::make_shared<QvLib::ConditionObject>(QvLib::kConditionEndIf); }

// Appends the statements to the root of the build tree and lists every
// object below the root afresh, as the channel reader does.
inline void AddStatements(QvLib::CSlide& slide, std::initializer_list<TextNode::Ptr> statements)
{
    for (const auto& statement : statements)
        slide.GetBuildTree()->AddChild(statement);
    slide.GetAllObjects().clear();
    slide.CollectObjects(*slide.GetBuildTree());
}

// The slide block the slide writes.
inline std::wstring WrittenSlide(QvLib::ISlide& slide, int number = 1, bool master = false)
{
    std::wostringstream out;
    slide.Write(out, number, master, nullptr);
    return out.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What an object, the slide's own object included, writes at level 1.
inline std::wstring ObjectBlock(const QvLib::CObj& object, bool slideItself)
{
    std::wostringstream out;
    object.Write(out, slideItself, nullptr, 1);
    return out.str();
}

} // namespace QvSlideTest
