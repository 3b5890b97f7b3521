// Values whose content a test can change after handing them out, to see
// whether a copy shares them or holds its own; a path visitor that records
// what it is told; and capture of channel text.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/Design.h"

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace QvTest {

class MutableColor : public QvLib::IColor {
public:
    MutableColor(BYTE red, BYTE green, BYTE blue) : red(red), green(green), blue(blue) {}
    void Write(std::wostream& out, int) const override
    {
        out << unsigned(red) << L' ' << unsigned(green) << L' ' << unsigned(blue);
    }
    std::shared_ptr<QvLib::IColor> Clone() const override { return std::make_shared<MutableColor>(*this); }
    BYTE GetRed() const override { return red; }
    BYTE GetGreen() const override { return green; }
    BYTE GetBlue() const override { return blue; }

    BYTE red, green, blue;
};

class MutableNumber : public QvLib::INumber {
public:
    explicit MutableNumber(std::int32_t value) : value(value) {}
    void Write(std::wostream& out, int) const override { out << value; }
    std::int32_t GetValue() const override { return value; }
    std::shared_ptr<QvLib::INumber> Clone() const override { return std::make_shared<MutableNumber>(*this); }

    std::int32_t value;
};

inline std::shared_ptr<MutableColor> Rgb(BYTE red, BYTE green, BYTE blue)
{
    return std::make_shared<MutableColor>(red, green, blue);
}

inline std::shared_ptr<MutableNumber> Num(std::int32_t value) { return std::make_shared<MutableNumber>(value); }

inline std::shared_ptr<QvLib::Text> Txt(const wchar_t* text) { return std::make_shared<QvLib::Text>(CStringW(text)); }

// The red byte of a colour, or -1 for none: enough to tell colours apart.
inline int RedOf(const std::shared_ptr<QvLib::IColor>& color) { return color ? color->GetRed() : -1; }

template <class WriteFn> std::wstring Written(WriteFn&& write)
{
    std::wostringstream out;
    write(out);
    return out.str();
}

class RecordingVisitor : public QvLib::IPathVisitor {
public:
    void OnPath(const CStringW& path, bool marker) override
    {
        seen.push_back(path.GetString());
        markers.push_back(marker);
    }
    bool RewritePath(const CStringW& path, CStringW& result) override
    {
        const auto found = rewrites.find(path.GetString());
        if (found == rewrites.end()) return false;
        result = CStringW(found->second);
        return true;
    }

    std::map<std::wstring, std::wstring> rewrites;
    std::vector<std::wstring> seen;
    std::vector<bool> markers;
};

} // namespace QvTest
