// Helpers shared by the tests of the values, variables and the manager.
#pragma once

#include "Lib/logic/VariableManager.h"

#include "Platform/Win/Encoding.h"

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Readable failure messages for wide strings of the string class.
inline void PrintTo(const CStringW& text, std::ostream* os)
{
    *os << '"' << QvPlatform::WideToUtf8(text.View()) << '"';
}

namespace QvLogicTest {

// What a writer puts on the stream for the given level.
template <class T> std::wstring Written(const T& writer, int level = 0)
{
    std::wostringstream stream;
    writer.Write(stream, level);
    return stream.str();
}

// A selector over slides held in a map: no reference gives the current
// slide's manager, the single form n the manager entered for n, the
// two-part form the one entered for first * 100 + second. Records what it
// was asked.
class FakeSelector : public QvLib::IVariableManagerSelectable {
public:
    explicit FakeSelector(QvLib::IVariableManager* current = nullptr) : m_current(current) {}

    QvLib::IVariableManager* SelectVariables(const QvLib::SlideReference* slide) override
    {
        asked.push_back(slide ? std::optional(*slide) : std::nullopt);
        if (!slide) return m_current;
        const int key = slide->IsTwoPart() ? slide->GetFirst() * 100 + slide->GetSecond() : slide->GetFirst();
        const auto found = m_slides.find(key);
        return found == m_slides.end() ? nullptr : found->second;
    }

    void Enter(int key, QvLib::IVariableManager* manager) { m_slides[key] = manager; }

    std::vector<std::optional<QvLib::SlideReference>> asked;

private:
    QvLib::IVariableManager* m_current;
    std::map<int, QvLib::IVariableManager*> m_slides;
};

} // namespace QvLogicTest
