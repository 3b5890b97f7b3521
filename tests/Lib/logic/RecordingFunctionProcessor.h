// A function processor for tests of the FUNCTION blocks: it answers
// "Variable(name).Equals(n)" from the number variables of a real manager and
// records every variable it was asked about; every other question is
// answered false.
#pragma once

#include "Lib/logic/Condition.h"
#include "Lib/logic/IFunctionProcessor.h"
#include "Lib/logic/VariableManager.h"

#include <string>
#include <vector>

namespace QvLogicTest {

// Only VariableEquals consults anything. Every other condition question returns false, or null for
// a slide scope, whatever its arguments.
class RecordingFunctionProcessor : public QvLib::IFunctionProcessor {
public:
    // Keeps a reference to the manager and does not own it, so the manager must outlive the
    // processor.
    explicit RecordingFunctionProcessor(const QvLib::IVariableManager& variables) : m_variables(variables) {}

    // The variable names in the order they were asked, duplicates kept.
    std::vector<std::wstring> asked;

    bool VariableEquals(QvLib::ISlide*, const CStringW& variable, const QvLib::FunctionObject& item) override
    {
        // Recorded before the lookup, so names of variables the manager lacks are listed too.
        asked.push_back(variable.Str());
        const auto number = m_variables.FindNumber(variable);
        // A name with no number variable answers false. Otherwise the value is compared with the
        // item's first integer argument, e.g. a variable at 3 with Equals(3) gives true and
        // Equals(4) gives false.
        return number && number->GetValue() == item.GetIntArgument(0);
    }
    bool CheckSlideIndex(int, int) override { return false; }
    bool IsXmlWidgetEmpty(const CStringW&) override { return false; }
    bool IsXmlWidgetOffsetEmpty(const CStringW&, int) override { return false; }
    bool IsXmlWidgetElementEmpty(const CStringW&, int, const CStringW&) override { return false; }
    bool IsObjectTextEmpty(QvLib::ISlide*, const CStringW&) override { return false; }
    bool ObjectTextEquals(QvLib::ISlide*, const CStringW&, const CStringW&) override { return false; }
    bool ObjectTextContains(QvLib::ISlide*, const CStringW&, const CStringW&) override { return false; }
    bool IsObjectMediaEmpty(QvLib::ISlide*, const CStringW&) override { return false; }
    // No slide scopes exist here, so both scope lookups give null.
    QvLib::ISlide* GetSlideScope(int) override { return nullptr; }
    QvLib::ISlide* GetIndexedSlideScope(int, int) override { return nullptr; }
    bool IsContentObjectEmpty(QvLib::ISlide*, const CStringW&) override { return false; }
    bool HasContentObjectText(QvLib::ISlide*, const CStringW&) override { return false; }
    bool HasContentObjectImage(QvLib::ISlide*, const CStringW&) override { return false; }
    bool HasContentObjectVideo(QvLib::ISlide*, const CStringW&) override { return false; }
    bool HasContentObjectBrowser(QvLib::ISlide*, const CStringW&) override { return false; }
    bool IsVariableEmpty(QvLib::ISlide*, const CStringW&) override { return false; }
    bool VariableContains(QvLib::ISlide*, const CStringW&, const CStringW&) override { return false; }
    bool IsVariableLessThan(QvLib::ISlide*, const CStringW&, int) override { return false; }
    bool IsVariableGreaterThan(QvLib::ISlide*, const CStringW&, int) override { return false; }
    bool IsDeviceKind(int) override { return false; }

private:
    const QvLib::IVariableManager& m_variables;
};

} // namespace QvLogicTest
